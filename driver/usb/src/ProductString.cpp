/*
 * Fetches a device's product string and answers questions about how it starts. ReadProductString
 * fills a counted text, so the prefix test checks units before each character instead of looking
 * for a terminator. ProductSubModel builds on that test to pick the digit after one known prefix.
 */
#include "uac/ProductString.h"

#include <algorithm>
#include <cstring>

#include "usb/usbdlib.h"

namespace {

constexpr ULONG kStringTag = MakeTag("temp");
constexpr UCHAR kProductStringIndex = 0x50;
constexpr UCHAR kFallbackStringIndex = 0x32;
constexpr USHORT kEnglish = 0x0409;
constexpr ULONG kStringHeaderBytes = 2;
constexpr const char16_t* kVariantDPrefix = u"DVR845";

}  // namespace

NTSTATUS ReadProductString(IUsbDeviceAccess* usb, ProductString* product) {
  // Cleared first, so a failed read leaves a string of zero units.
  std::memset(product, 0, sizeof(*product));
  auto* buffer = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, kProductStringBytes, kStringTag));
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kStringTag));
  NTSTATUS status = buffer != nullptr && urb != nullptr ? STATUS_UNSUCCESSFUL : STATUS_INSUFFICIENT_RESOURCES;
  for (UCHAR index : {kProductStringIndex, kFallbackStringIndex}) {
    // Covers failed allocations and also a request that ran out of memory, where the second index
    // is not tried.
    if (status == STATUS_INSUFFICIENT_RESOURCES) break;
    std::memset(urb, 0, sizeof(URB));
    std::memset(buffer, 0, kProductStringBytes);
    UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                                 kEnglish, buffer, nullptr, kProductStringBytes, nullptr);
    status = usb->SubmitUrbSync(urb);
    if (NT_SUCCESS(status)) break;
  }
  if (NT_SUCCESS(status)) {
    // The smaller of the bytes received and the descriptor's own bLength counts. With both 14, the
    // 2-byte header goes and 12 bytes give 6 units; an odd count loses its last byte.
    ULONG bytes = std::min<ULONG>(urb->UrbControlDescriptorRequest.TransferBufferLength, buffer[0]);
    bytes = std::min<ULONG>(bytes, kProductStringBytes) & ~1u;
    product->units = std::min<ULONG>(bytes > kStringHeaderBytes ? (bytes - kStringHeaderBytes) / sizeof(WCHAR) : 0,
                              kProductStringUnits);
    std::memcpy(product->text, buffer + kStringHeaderBytes, product->units * sizeof(WCHAR));
  }
  if (urb != nullptr) ExFreePoolWithTag(urb, kStringTag);
  if (buffer != nullptr) ExFreePoolWithTag(buffer, kStringTag);
  return status;
}

bool ProductStartsWith(const ProductString& product, const char16_t* prefix) {
  for (ULONG i = 0; prefix[i] != 0; ++i)
    if (i >= product.units || product.text[i] != prefix[i]) return false;
  return true;
}

// "DVR8453" gives 3. A 0 can mean another product, no digit, or the digit 0.
UCHAR ProductSubModel(const ProductString& product) {
  if (!ProductStartsWith(product, kVariantDPrefix)) return 0;
  const ULONG at = static_cast<ULONG>(std::char_traits<char16_t>::length(kVariantDPrefix));
  const WCHAR digit = at < product.units ? product.text[at] : 0;
  return digit >= u'0' && digit <= u'9' ? static_cast<UCHAR>(digit - u'0') : 0;
}
