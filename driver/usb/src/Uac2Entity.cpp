// The Audio Class 2 entity base, the clock source and the mixer, extension and selector units.

#include <algorithm>
#include <cstring>

#include "ks/TerminalNodes.h"
#include "ks/UnitNodes.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac2Entities.h"

namespace {

constexpr ULONG kRangeCountBytes = 2;  // wNumSubRanges
constexpr ULONG kRateSubrangeBytes = 12;  // dMIN, dMAX, dRES
constexpr ULONG kRateBytes = 4;
constexpr UCHAR kMixerPinsOffset = 4;

}  // namespace

// Both request values hold the control selector in the high byte and the channel in the low byte,
// the layout CUac2Entity::Request builds. They differ only in the channel.
const JackRequests kClass2Jacks = {
    {URB_FUNCTION_CLASS_INTERFACE, true, AUDIO2_REQUEST_CUR, (AUDIO2_TE_CONNECTOR << 8) | AUDIO2_CHANNEL_ALL},
    {URB_FUNCTION_CLASS_INTERFACE, true, AUDIO2_REQUEST_CUR, AUDIO2_TE_CONNECTOR << 8},
    false,
    true,
    CUac2Entity::kBufferTag};

CUac2Entity::CUac2Entity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype)
    : CDescriptorEntity(outerUnknown, id, subtype, kUac2ControlRules, kBufferTag) {}

// Common path for the class requests of this file's entities. The control selector goes in the
// high byte of the value and the channel in the low byte, so selector 1 on channel 0 becomes
// 0x0100.
NTSTATUS CUac2Entity::Request(bool in, UCHAR request, UCHAR selector, UCHAR channel, PVOID buffer, ULONG length,
                              ULONG* received) {
  const auto value = static_cast<USHORT>((selector << 8) | channel);
  return SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_CLASS_INTERFACE, in, request, value}, buffer, length,
                         received);
}

// ---- CUac2ClockSource -----------------------------------------------------------------------------

CUac2ClockSource::CUac2ClockSource(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO2_AC_CLOCK_SOURCE) {}

NTSTATUS CUac2ClockSource::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IClockNode) return ReturnInterface(static_cast<IClockNode*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac2ClockSource::BuildNodes(IAudioHal* device) {
  // A clock source takes no audio input, so its source list is empty.
  NTSTATUS status = SetSourceIds(0, nullptr);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CClockSourceNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AdoptNode(device, node, node->Init(static_cast<IClockNode*>(this)));
}

// Returns the number of subranges the clock announces, which can exceed the number of discrete
// rates CopyRates yields. The buffer has room for the count and one subrange, but only the count
// is used. On failure the caller sees 0.
NTSTATUS CUac2ClockSource::GetRateCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  UCHAR head[kRangeCountBytes + kRateSubrangeBytes];
  ULONG received = 0;
  NTSTATUS status = Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_CS_SAM_FREQ, 0, head, sizeof head, &received);
  if (NT_SUCCESS(status) && received < kRangeCountBytes) status = STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) *count = ReadLittle16(head);
  return status;
}

// On entry count holds the room in rates, on return the number of rates written. The list is
// requested again in full, because GetRateCount keeps none of the subranges it receives.
NTSTATUS CUac2ClockSource::CopyRates(ULONG* count, ULONG* rates) {
  if (count == nullptr || rates == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG reported = 0;
  NTSTATUS status = GetRateCount(&reported);
  // The caller's capacity must be read before count is cleared on the next line. It limits both
  // the request and the number of rates stored.
  const ULONG wanted = std::min(reported, *count);
  *count = 0;
  if (!NT_SUCCESS(status)) return status;
  // Three wanted subranges need 2 + 3 * 12 = 38 bytes.
  const ULONG bytes = kRangeCountBytes + wanted * kRateSubrangeBytes;
  auto* answer = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, bytes, kBufferTag));
  if (answer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG received = 0;
  status = Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_CS_SAM_FREQ, 0, answer, bytes, &received);
  // A subrange cut off at the end is ignored: 30 bytes received give (30 - 2) / 12 = 2 whole ones.
  const ULONG whole = received > kRangeCountBytes ? (received - kRangeCountBytes) / kRateSubrangeBytes : 0;
  for (ULONG i = 0; NT_SUCCESS(status) && i < std::min(wanted, whole); ++i) {
    const UCHAR* subrange = answer + kRangeCountBytes + i * kRateSubrangeBytes;
    const ULONG minimum = ReadLittle32(subrange);
    // Only a subrange with equal minimum and maximum and a zero step is a single rate, such as
    // 48000, 48000, 0. Others are skipped, so count can end up below wanted.
    if (minimum == ReadLittle32(subrange + kRateBytes) && ReadLittle32(subrange + 2 * kRateBytes) == 0)
      rates[(*count)++] = minimum;
  }
  ExFreePoolWithTag(answer, kBufferTag);
  // A clock that also reports a continuous range keeps its discrete rates; one without any fails.
  return NT_SUCCESS(status) && *count == 0 ? STATUS_INVALID_PARAMETER : status;
}

// Copies the rate in memory order, which is little-endian on Windows and therefore already what
// USB expects: 48000 (0xBB80) goes out as 80 BB 00 00.
NTSTATUS CUac2ClockSource::SetRate(ULONG rate) {
  UCHAR data[kRateBytes];
  std::memcpy(data, &rate, sizeof data);
  return Request(false, AUDIO2_REQUEST_CUR, AUDIO2_CS_SAM_FREQ, 0, data, sizeof data);
}

// An answer shorter than four bytes is treated as a failure, and every failure leaves the rate at
// 0 instead of a partly filled value.
NTSTATUS CUac2ClockSource::GetRate(ULONG* rate) {
  if (rate == nullptr) return STATUS_INVALID_PARAMETER;
  UCHAR data[kRateBytes];
  ULONG received = 0;
  NTSTATUS status = Request(true, AUDIO2_REQUEST_CUR, AUDIO2_CS_SAM_FREQ, 0, data, sizeof data, &received);
  if (NT_SUCCESS(status) && received < sizeof data) status = STATUS_UNSUCCESSFUL;
  *rate = NT_SUCCESS(status) ? ReadLittle32(data) : 0;
  return status;
}

NTSTATUS CUac2ClockSource::IsValid(BYTE* valid) {
  if (valid == nullptr) return STATUS_INVALID_PARAMETER;
  return Request(true, AUDIO2_REQUEST_CUR, AUDIO2_CS_CLOCK_VALID, 0, valid, 1);
}

// ---- CUac2GenericUnit -----------------------------------------------------------------------------------

CUac2GenericUnit::CUac2GenericUnit(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype)
    : CUac2Entity(outerUnknown, id, subtype) {}

NTSTATUS CUac2GenericUnit::BuildNodes(IAudioHal* device) {
  // The two unit kinds keep their pin count at different offsets, and any subtype other than a
  // mixer is read as an extension unit. In both, the source ids start right after the count.
  const ULONG pins = m_Subtype == AUDIO_AC_MIXER_UNIT ? kMixerPinsOffset : AUDIO2_EXTENSION_PINS_OFFSET;
  const NTSTATUS status = TakeSources(m_Descriptor[pins], m_Descriptor + pins + 1);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CSumNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Mixer and extension units alike are shown as a sum node; the extension's own processing is not
  // represented.
  return AdoptNode(device, node, node->Init(static_cast<IAudioEntity*>(this)));
}

// ---- CUac2SelectorUnit --------------------------------------------------------------------------------

CUac2SelectorUnit::CUac2SelectorUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO_AC_SELECTOR_UNIT) {}

NTSTATUS CUac2SelectorUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISelectorNode) return ReturnInterface(static_cast<ISelectorNode*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac2SelectorUnit::BuildNodes(IAudioHal* device) {
  // A Class 2 selector has its pin count at the same offset as a mixer, so the mixer constant
  // serves here and in the methods below.
  const NTSTATUS status = TakeSources(m_Descriptor[kMixerPinsOffset], m_Descriptor + kMixerPinsOffset + 1);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CUnitSelectorNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AdoptNode(device, node, node->Init(static_cast<ISelectorNode*>(this), DeviceObject()));
}

// The pin comes from the device on each call and counts from 1, so the 0 left by a request that
// delivers nothing cannot be mistaken for a pin.
NTSTATUS CUac2SelectorUnit::GetCurrent(ULONG* input) {
  if (input == nullptr) return STATUS_INVALID_PARAMETER;
  UCHAR value = 0;
  const NTSTATUS status = Request(true, AUDIO2_REQUEST_CUR, AUDIO2_SU_SELECTOR, 0, &value, 1);
  *input = value;
  return status;
}

NTSTATUS CUac2SelectorUnit::SetCurrent(ULONG input) {
  // Rejects 0 and anything above the descriptor's pin count. That count is a single byte, so an
  // accepted input always fits the one-byte request data.
  if (input == 0 || input > m_Descriptor[kMixerPinsOffset]) return STATUS_INVALID_PARAMETER;
  UCHAR value = static_cast<UCHAR>(input);
  return Request(false, AUDIO2_REQUEST_CUR, AUDIO2_SU_SELECTOR, 0, &value, 1);
}

// Answered from the descriptor without a transfer; this is also the highest value SetCurrent
// accepts.
NTSTATUS CUac2SelectorUnit::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_Descriptor[kMixerPinsOffset];
  return STATUS_SUCCESS;
}
