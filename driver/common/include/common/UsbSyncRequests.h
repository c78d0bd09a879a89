#pragma once
// The synchronous requests the adapter makes of the USB stack below it, one copy for the adapter and
// its test doubles: a URB on an IRP of its own, waited for within a time limit, and the USBDI bus
// interface. Both go straight to the lower device object (IoCallDriver) and run at PASSIVE_LEVEL.

#include "common/UsbDeviceAccess.h"
#include "usb/usbbusif.h"

// How long a synchronous URB may take before it is cancelled.
constexpr ULONG kUsbSyncTimeoutMs = 500;

// Sends `urb` to `usb`'s lower device on an IRP of `usb`'s own and waits for it; one still out after
// kUsbSyncTimeoutMs is cancelled and waited for. A device that has left fails at once with
// STATUS_UNSUCCESSFUL; an answer of STATUS_DEVICE_NOT_CONNECTED marks it gone. Returns the IRP's
// status (STATUS_INSUFFICIENT_RESOURCES without an IRP).
NTSTATUS SubmitUrbAndWait(IUsbDeviceAccess& usb, PURB urb);

// Asks `usb`'s lower device for its USBDI version 1 bus interface, into `bus` (zeroed first).
// STATUS_UNSUCCESSFUL, with no bus context, when the stack answers without one.
NTSTATUS QueryUsbBusInterface(IUsbDeviceAccess& usb, USB_BUS_INTERFACE_USBDI_V1* bus);

// What the bus says of the device's speed; a bus without the query counts as full speed.
BOOLEAN BusIsHighSpeed(const USB_BUS_INTERFACE_USBDI_V1& bus);
