/*
 * Sends control requests to units and terminals on the device's control interface and turns the
 * jack replies into JackRecord entries. All traffic goes through SendUnitRequest, which fills and
 * submits one URB. ReadJackRecords asks twice, first for the count and then for the whole list,
 * and hands the caller a pool array that FreeJacks releases with the same JackRequests.
 * ReadLiveJackMask fetches the current mask, and ApplyLiveJacks folds it into records read
 * earlier.
 */
#include "uac/UnitRequests.h"

#include <algorithm>
#include <cstring>

#include "common/UsbDeviceAccess.h"
#include "usb/usbdlib.h"

namespace {

// An entry is two 32-bit words: the channel mapping, then the configuration word that
// FillJackRecord splits.
constexpr ULONG kJackEntryBytes = 8;
constexpr ULONG kJackCountBytes = 1;
constexpr ULONG kLiveJackBytes = 6;
constexpr ULONG kLiveMaskOffset = 1;

// Colours of the configuration word's bits 12-15.
constexpr ULONG kColours[16] = {0,        0,        0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF8000, 0xFFFF00,
                                0x800080, 0xFF0080, 0,        0,        0,        0,        0xFFFFFF, 0};

// Width must stay below 32. Bits(0x01014010, 12, 4) shifts to 0x1014 and masks to 4, which is
// green in kColours.
ULONG Bits(ULONG word, ULONG shift, ULONG width) { return (word >> shift) & ((1u << width) - 1); }

}  // namespace

const JackRequests kChipJacks = {{URB_FUNCTION_VENDOR_INTERFACE, true, kChipRead, kChipJackEntries},
                                 {URB_FUNCTION_VENDOR_INTERFACE, true, kChipRead, kChipLiveJacks},
                                 true,
                                 false,
                                 MakeTag("UA10")};

NTSTATUS SendUnitRequest(PUNKNOWN device, UCHAR entityId, const UnitRequest& request, PVOID buffer, ULONG length,
                         ULONG* received) {
  // Cleared before anything can fail, so the caller may read it whatever the status.
  if (received != nullptr) *received = 0;
  CInterface<IUsbDeviceAccess> usb(device, IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  // Short replies are accepted as success, so the bytes the device leaves out must read as zero.
  if (request.in && buffer != nullptr) std::memset(buffer, 0, length);
  URB urb{};
  // Entity in the high byte, interface in the low one: entity 5 on interface 0 gives 0x0500.
  const USHORT index = static_cast<USHORT>((entityId << 8) | usb->GetControlInterfaceNumber());
  const ULONG flags = request.in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : USBD_TRANSFER_DIRECTION_OUT;
  UsbBuildVendorRequest(&urb, request.function, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, 0, request.request,
                        request.value, index, buffer, nullptr, length, nullptr);
  const NTSTATUS status = usb->SubmitUrbSync(&urb);
  // Limited to the buffer size because callers derive entry counts from it.
  if (NT_SUCCESS(status) && request.in && received != nullptr)
    *received = std::min(urb.UrbControlVendorClassRequest.TransferBufferLength, length);
  return status;
}

void FillJackRecord(JackRecord* record, const UCHAR* entry, bool presenceField) {
  ULONG mapping;
  ULONG configuration;
  // Entries start at odd offsets behind the count byte, so the words are copied out instead of
  // read through a ULONG pointer.
  std::memcpy(&mapping, entry, sizeof mapping);
  std::memcpy(&configuration, entry + sizeof mapping, sizeof configuration);
  const bool detects = Bits(configuration, 8, 4) == 0;
  const bool marked = presenceField && detects;
  *record = {mapping,
             kColours[Bits(configuration, 12, 4)],
             Bits(configuration, 16, 8),
             Bits(configuration, 24, 4),
             Bits(configuration, 28, 4),
             0,
             0,
             detects ? 0u : 1u,
             marked ? 1u : 0u};
}

NTSTATUS ReadJackRecords(PUNKNOWN device, UCHAR terminalId, ULONG* count, JackRecord** records,
                         const JackRequests& how) {
  *count = 0;
  *records = nullptr;
  UCHAR first[kJackCountBytes + kJackEntryBytes];
  ULONG received = 0;
  NTSTATUS status = SendUnitRequest(device, terminalId, how.entries, first, sizeof first, &received);
  // Unless the count is required, a device that refuses the request is reported as success with no
  // jacks.
  if (!NT_SUCCESS(status)) return how.countRequired ? status : STATUS_SUCCESS;
  const ULONG announced = received != 0 ? std::min<ULONG>(first[0], kMaxJackRecords) : 0;
  if (announced == 0) return STATUS_SUCCESS;
  // Three jacks take 1 + 3 * 8 = 25 bytes.
  const ULONG bytes = kJackCountBytes + announced * kJackEntryBytes;
  auto* entries = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, bytes, how.tag));
  auto* jacks = static_cast<JackRecord*>(ExAllocatePoolWithTag(PagedPool, announced * kJackRecordBytes, how.tag));
  status = entries != nullptr && jacks != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
  if (NT_SUCCESS(status)) status = SendUnitRequest(device, terminalId, how.entries, entries, bytes, &received);
  // Only whole entries count: if three are announced but 20 bytes arrive, (20 - 1) / 8 leaves two.
  // After a failed allocation this still uses the first reply's length, and the status test below
  // keeps the result unused.
  const ULONG arrived = received > kJackCountBytes ? (received - kJackCountBytes) / kJackEntryBytes : 0;
  const ULONG jackCount = std::min(announced, arrived);
  if (NT_SUCCESS(status) && jackCount != 0) {
    for (ULONG i = 0; i < jackCount; ++i)
      FillJackRecord(&jacks[i], entries + kJackCountBytes + i * kJackEntryBytes, how.presenceField);
    *count = jackCount;
    *records = jacks;
    // The caller owns the array now; clearing the pointer keeps the cleanup below from freeing it.
    jacks = nullptr;
  }
  if (entries != nullptr) ExFreePoolWithTag(entries, how.tag);
  if (jacks != nullptr) ExFreePoolWithTag(jacks, how.tag);
  return status;
}

// Needs the JackRequests the records were read with, because its tag is the allocation's tag. The
// pointer is reset, so a second call does nothing.
void FreeJacks(JackRecord*& jacks, const JackRequests& how) {
  if (jacks != nullptr) ExFreePoolWithTag(jacks, how.tag);
  jacks = nullptr;
}

// Returns 0 both on failure and when no bit is set; a caller that must tell them apart passes
// status.
ULONG ReadLiveJackMask(PUNKNOWN device, UCHAR terminalId, const JackRequests& how, NTSTATUS* status) {
  UCHAR reply[kLiveJackBytes];
  const NTSTATUS result = SendUnitRequest(device, terminalId, how.live, reply, sizeof reply);
  if (status != nullptr) *status = result;
  if (!NT_SUCCESS(result)) return 0;
  ULONG mask;
  std::memcpy(&mask, reply + kLiveMaskOffset, sizeof mask);  // zero where nothing arrived
  return mask;
}

void ApplyLiveJacks(JackRecord* records, ULONG count, ULONG mask, const JackRequests& how) {
  for (ULONG i = 0; i < count; ++i) {
    JackRecord& r = records[i];
    // One shared bit is enough: mapping 0x3 with mask 0x2 is connected. With the presence field in
    // use, a record whose Reserved is 0 counts as connected whatever the mask says.
    r.Connected = (mask & r.ChannelMapping) != 0 || (how.presenceField && r.Reserved == 0) ? 1 : 0;
  }
}
