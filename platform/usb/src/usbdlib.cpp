/*
 * Searches configuration descriptors and fills in URBs for the USB stack. The searches rest on one
 * bounds check that each step passes through: the type search steps from descriptor to descriptor,
 * and the interface search calls it repeatedly and filters the results. The configuration builder
 * makes two passes over the caller's list, one to size the block and one to fill it, while the
 * other builders write into a URB the caller supplies.
 */
#include "usb/usbdlib.h"

#include <cstring>

namespace {

constexpr ULONG kUrbTag = MakeTag("USBD");

UCHAR* Bytes(PVOID p) { return static_cast<UCHAR*>(p); }

// The descriptor at `position` when it lies whole inside [begin, end); NULL otherwise.
PUSB_COMMON_DESCRIPTOR DescriptorAt(UCHAR* position, UCHAR* end) {
  // The two header bytes must fit before bLength may be read.
  if (position + sizeof(USB_COMMON_DESCRIPTOR) > end) return nullptr;
  auto* descriptor = reinterpret_cast<PUSB_COMMON_DESCRIPTOR>(position);
  // A bLength of 0 would keep the walk on the same spot forever. A descriptor may end exactly at
  // `end`; one byte further is refused.
  if (descriptor->bLength < sizeof(USB_COMMON_DESCRIPTOR) || position + descriptor->bLength > end) return nullptr;
  return descriptor;
}

// `wanted` is wider than a byte, so the wildcard -1 cannot be mistaken for a field value of 255.
bool Matches(LONG wanted, UCHAR actual) { return wanted == USBD_ANY || wanted == actual; }

}  // namespace

// A descriptor at the start position itself can be the result, so to search on, pass the previous
// match plus its bLength. A null start means the beginning of the buffer.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID buffer, ULONG totalLength, PVOID startPosition,
                                             LONG descriptorType) {
  if (buffer == nullptr) return nullptr;
  UCHAR* end = Bytes(buffer) + totalLength;
  UCHAR* position = startPosition != nullptr ? Bytes(startPosition) : Bytes(buffer);
  // A start below the buffer is refused here; one at or beyond the end fails the bounds check on
  // the first step.
  if (position < Bytes(buffer)) return nullptr;
  // The advance uses the old descriptor's length before `d` is replaced. After the last
  // descriptor, `position` equals `end` and the loop stops.
  for (PUSB_COMMON_DESCRIPTOR d = DescriptorAt(position, end); d != nullptr;
       position += d->bLength, d = DescriptorAt(position, end)) {
    if (d->bDescriptorType == descriptorType) return d;
  }
  return nullptr;
}

// Lets the type search find each interface descriptor, then tests its fields. Alternate settings
// of one interface are separate descriptors, so a wildcard there yields the first in bus order.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                                              PVOID startPosition, LONG interfaceNumber,
                                                              LONG alternateSetting, LONG interfaceClass,
                                                              LONG interfaceSubClass, LONG interfaceProtocol) {
  if (configuration == nullptr) return nullptr;
  // The bound comes from the descriptor itself, so the caller must have the full wTotalLength
  // bytes in memory, not just the 9-byte head.
  const ULONG total = configuration->wTotalLength;
  PVOID position = startPosition != nullptr ? startPosition : configuration;
  for (;;) {
    auto* d = USBD_ParseDescriptors(configuration, total, position, USB_INTERFACE_DESCRIPTOR_TYPE);
    if (d == nullptr) return nullptr;
    // Moves on before the tests below, so that a skipped or unmatched descriptor is not found
    // again.
    position = Bytes(d) + d->bLength;
    // The walker guarantees just 2 bytes; an interface descriptor of 2 to 8 bytes lacks some of
    // the fields read below, so it is passed over and the search continues.
    if (d->bLength < sizeof(USB_INTERFACE_DESCRIPTOR)) continue;
    auto* i = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(d);
    if (Matches(interfaceNumber, i->bInterfaceNumber) && Matches(alternateSetting, i->bAlternateSetting) &&
        Matches(interfaceClass, i->bInterfaceClass) && Matches(interfaceSubClass, i->bInterfaceSubClass) &&
        Matches(interfaceProtocol, i->bInterfaceProtocol))
      return i;
  }
}

PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                       PUSBD_INTERFACE_LIST_ENTRY interfaceList) {
  if (configuration == nullptr || interfaceList == nullptr) return nullptr;
  // The struct already contains one interface record. Taking it out lets the loop count every
  // record by its own pipe number.
  SIZE_T size = sizeof(URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION);
  for (auto* entry = interfaceList; entry->InterfaceDescriptor != nullptr; ++entry)
    size += GET_USBD_INTERFACE_SIZE(entry->InterfaceDescriptor->bNumEndpoints);
  // The header's Length is a USHORT, so a larger size would be cut off when stored.
  if (size > 0xFFFF) return nullptr;
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, size, kUrbTag));
  if (urb == nullptr) return nullptr;
  std::memset(urb, 0, size);
  urb->UrbHeader.Length = static_cast<USHORT>(size);
  urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
  // Stores the pointer, not a copy: the configuration must stay allocated while the URB is in use.
  urb->UrbSelectConfiguration.ConfigurationDescriptor = configuration;
  UCHAR* next = Bytes(&urb->UrbSelectConfiguration.Interface);
  for (auto* entry = interfaceList; entry->InterfaceDescriptor != nullptr; ++entry) {
    auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(next);
    const PUSB_INTERFACE_DESCRIPTOR d = entry->InterfaceDescriptor;
    // The same macro sized the allocation, so stepping by this Length keeps the records within it.
    // The list must not change between the passes.
    info->Length = GET_USBD_INTERFACE_SIZE(d->bNumEndpoints);
    info->InterfaceNumber = d->bInterfaceNumber;
    info->AlternateSetting = d->bAlternateSetting;
    info->NumberOfPipes = d->bNumEndpoints;
    for (ULONG p = 0; p < d->bNumEndpoints; ++p) info->Pipes[p].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
    // Points into the URB, so the caller must not use it after freeing the URB.
    entry->Interface = info;
    next += info->Length;
  }
  return urb;
}

// Assigns just the fields below and leaves the rest of the URB as it was; `urb` must point to
// writable memory large enough for this request type.
void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR index, USHORT languageId,
                                  PVOID transferBuffer, PVOID transferBufferMdl, ULONG transferBufferLength,
                                  PURB link) {
  auto& r = urb->UrbControlDescriptorRequest;
  r.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
  r.Hdr.Length = length;
  r.TransferBufferLength = transferBufferLength;
  r.TransferBufferMDL = transferBufferMdl;
  r.TransferBuffer = transferBuffer;
  r.DescriptorType = descriptorType;
  r.Index = index;
  r.LanguageId = languageId;
  r.UrbLink = link;
}

// Class and vendor requests share one layout, so `function` alone tells them apart and is stored
// unchecked.
void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG transferFlags, UCHAR reservedBits,
                           UCHAR request, USHORT value, USHORT index, PVOID transferBuffer, PVOID transferBufferMdl,
                           ULONG transferBufferLength, PURB link) {
  auto& r = urb->UrbControlVendorClassRequest;
  r.Hdr.Function = function;
  r.Hdr.Length = length;
  r.TransferFlags = transferFlags;
  r.RequestTypeReservedBits = reservedBits;
  r.Request = request;
  r.Value = value;
  r.Index = index;
  r.TransferBuffer = transferBuffer;
  r.TransferBufferMDL = transferBufferMdl;
  r.TransferBufferLength = transferBufferLength;
  r.UrbLink = link;
}

// Does not derive the direction from the pipe: `transferFlags` is stored as given.
void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID transferBuffer,
                                            PVOID transferBufferMdl, ULONG transferBufferLength,
                                            ULONG transferFlags, PURB link) {
  auto& r = urb->UrbBulkOrInterruptTransfer;
  r.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
  r.Hdr.Length = length;
  r.PipeHandle = pipe;
  r.TransferFlags = transferFlags;
  r.TransferBuffer = transferBuffer;
  r.TransferBufferMDL = transferBufferMdl;
  r.TransferBufferLength = transferBufferLength;
  r.UrbLink = link;
}
