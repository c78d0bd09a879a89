/*
 * Defines the GUID and version that identify the USBDI bus interface and the function table
 * returned for them. A caller passes the table's BusContext as the first argument of every
 * function in it.
 */
#pragma once
// The bus interface the USB hub driver hands out through IRP_MN_QUERY_INTERFACE: bus time (the
// current USB frame) and the device's speed.

#include "usb/usb.h"

// {B1A96A13-3DE0-4574-9B01-C08FEAB318D6}
inline constexpr GUID USB_BUS_INTERFACE_USBDI_GUID = {0xB1A96A13, 0x3DE0, 0x4574,
                                                      {0x9B, 0x01, 0xC0, 0x8F, 0xEA, 0xB3, 0x18, 0xD6}};
constexpr USHORT USB_BUSIF_USBDI_VERSION_1 = 1;

struct USBD_VERSION_INFORMATION {
  ULONG USBDI_Version;
  ULONG Supported_USB_Version;
};

using PUSB_BUSIFFN_GETUSBDI_VERSION = void (*)(PVOID busContext, USBD_VERSION_INFORMATION* version,
                                               ULONG* hcdCapabilities);
using PUSB_BUSIFFN_QUERY_BUS_TIME = NTSTATUS (*)(PVOID busContext, ULONG* currentUsbFrame);
using PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB = NTSTATUS (*)(PVOID busContext, PURB urb);
using PUSB_BUSIFFN_QUERY_BUS_INFORMATION = NTSTATUS (*)(PVOID busContext, ULONG level, PVOID buffer,
                                                        ULONG* bufferLength, ULONG* actualLength);
using PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED = BOOLEAN (*)(PVOID busContext);

// The first five fields match the generic INTERFACE header, through which a query passes the
// table, so their order must not change. A holder calls InterfaceDereference with BusContext when
// it has finished with the table.
struct USB_BUS_INTERFACE_USBDI_V1 {
  USHORT Size;
  USHORT Version;
  PVOID BusContext;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  // Reports through its two pointers: a USBD_VERSION_INFORMATION and the host controller's
  // capability bits.
  PUSB_BUSIFFN_GETUSBDI_VERSION GetUSBDIVersion;
  PUSB_BUSIFFN_QUERY_BUS_TIME QueryBusTime;
  PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB SubmitIsoOutUrb;
  PUSB_BUSIFFN_QUERY_BUS_INFORMATION QueryBusInformation;
  PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED IsDeviceHighSpeed;
};
