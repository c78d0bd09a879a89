#pragma once
// Helpers of the USB driver library: walking a configuration descriptor and building URBs.
// The walkers trust no length in the descriptors: a descriptor shorter than 2 bytes or running past
// the configuration's end stops the walk.

#include "usb/usb.h"

// Wildcard for the interface search.
constexpr LONG USBD_ANY = -1;

// The first interface descriptor at or after `startPosition` that matches every argument that is not
// -1; NULL when none does.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                                              PVOID startPosition, LONG interfaceNumber,
                                                              LONG alternateSetting, LONG interfaceClass,
                                                              LONG interfaceSubClass, LONG interfaceProtocol);
// The first descriptor of `descriptorType` at or after `startPosition` inside the `totalLength`
// bytes at `buffer`; NULL when none.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID buffer, ULONG totalLength, PVOID startPosition,
                                             LONG descriptorType);

struct USBD_INTERFACE_LIST_ENTRY {
  PUSB_INTERFACE_DESCRIPTOR InterfaceDescriptor;  // NULL ends the list
  PUSBD_INTERFACE_INFORMATION Interface;          // set to the interface's record inside the URB
};
using PUSBD_INTERFACE_LIST_ENTRY = USBD_INTERFACE_LIST_ENTRY*;

// A select-configuration URB for the listed interfaces (non-paged pool, tag "USBD"; free with
// ExFreePool); NULL when the pool refuses.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                       PUSBD_INTERFACE_LIST_ENTRY interfaceList);

void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR index, USHORT languageId,
                                  PVOID transferBuffer, PVOID transferBufferMdl, ULONG transferBufferLength,
                                  PURB link);
// Class and vendor requests: `function` names the kind and the recipient (URB_FUNCTION_CLASS_...).
void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG transferFlags,
                           UCHAR reservedBits, UCHAR request, USHORT value, USHORT index, PVOID transferBuffer,
                           PVOID transferBufferMdl, ULONG transferBufferLength, PURB link);
// A bulk or interrupt transfer of `transferBufferLength` bytes on `pipe`.
void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID transferBuffer,
                                            PVOID transferBufferMdl, ULONG transferBufferLength,
                                            ULONG transferFlags, PURB link);
