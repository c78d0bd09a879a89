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

// Reads descriptor `type` (index 0) of `usb`'s device into `buffer`, zeroed first, with a URB from
// the non-paged pool under `tag`; *received: the bytes that arrived (at most `length`).
NTSTATUS ReadDescriptorSync(IUsbDeviceAccess& usb, ULONG tag, UCHAR type, PVOID buffer, ULONG length, ULONG* received);

// Reads `usb`'s configuration descriptor whole: its header first, which must arrive whole, be a
// configuration's and announce a total no shorter than itself; then that total, which must arrive
// whole and still announce the length it was read with. On success *configuration is a block of the
// non-paged pool under `tag`, the caller's to free; a configuration that fails a check gives
// STATUS_UNSUCCESSFUL and no block, so no caller parses bytes that never arrived.
NTSTATUS ReadConfigurationDescriptor(IUsbDeviceAccess& usb, ULONG tag, PUSB_CONFIGURATION_DESCRIPTOR* configuration);

// Asks `usb`'s lower device for its USBDI version 1 bus interface, into `bus` (zeroed first).
// STATUS_UNSUCCESSFUL, with no bus context, when the stack answers without one.
NTSTATUS QueryUsbBusInterface(IUsbDeviceAccess& usb, USB_BUS_INTERFACE_USBDI_V1* bus);

// What the bus says of the device's speed; a bus without the query counts as full speed.
BOOLEAN BusIsHighSpeed(const USB_BUS_INTERFACE_USBDI_V1& bus);
