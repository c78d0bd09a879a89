// The Audio Class 1 feature unit: which controls each channel carries, the control requests with
// their channel numbering and level units, and the nodes of its controls.

#include <algorithm>
#include <cstring>

#include "ks/DspNode.h"
#include "ks/UnitNodes.h"
#include "uac/LevelUnits.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1Entities.h"
#include "uac/UnitRequests.h"

using namespace level_units;

namespace {

// The descriptor bytes that are not channel bitmaps; what is left of the descriptor length after
// them is the bitmap area.
constexpr ULONG kFeatureFixed = sizeof(AUDIO_FEATURE_UNIT_HEADER) + 1;  // with iFeature
constexpr ULONG kVendorBlockHeader = 19;
constexpr ULONG kVendorInnerLengthOffset = 16;
constexpr ULONG kVendorEntrySizeOffset = 18;
constexpr ULONG kVendorEntryBytes = 2;
constexpr USHORT kVendorBlockValue = 0x0010;
// Keeps the shift in Carries below 32. The vendor bitmaps have 16 bits, so a control whose masked
// bit is 16 or more reads as absent.
constexpr ULONG kVendorBitMask = 31;

const AUDIO_FEATURE_UNIT_HEADER* Header(const UCHAR* d) {
  return reinterpret_cast<const AUDIO_FEATURE_UNIT_HEADER*>(d);
}

// The channel number a position is sent as: the device numbers channels 5 and 6 after 7 and 8.
ULONG WireChannel(ULONG position) {
  // The mapping is its own inverse: position 5 goes out as 7 and position 7 as 5. The master,
  // position 0, passes through unchanged.
  switch (position) {
    case 5: return 7;
    case 6: return 8;
    case 7: return 5;
    case 8: return 6;
    default: return position;
  }
}

}  // namespace

CUac1FeatureUnit::CUac1FeatureUnit(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_FEATURE_UNIT, nodeTag) {}

// The unit owns the bitmap array for its whole life, because Carries looks into it on every query
// about a vendor control.
CUac1FeatureUnit::~CUac1FeatureUnit() {
  if (m_VendorBitmaps != nullptr) ExFreePoolWithTag(m_VendorBitmaps, kBufferTag);
}

NTSTATUS CUac1FeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
  if (iid == IID_IFeatureUnitLevel) return ReturnInterface(static_cast<IFeatureUnitLevel*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac1FeatureUnit::Prepare() {
  // The layout check comes first because later methods divide by the control size it verifies. The
  // vendor block is optional, so failing to read it does not change the result.
  const NTSTATUS status = CheckLayout();
  if (NT_SUCCESS(status)) ReadVendorBlock();
  return status;
}

NTSTATUS CUac1FeatureUnit::CheckLayout() const {
  // LogicalChannels divides by this size, so zero is refused. The descriptor must also have room
  // for at least one bitmap, the master's.
  const UCHAR size = Header(m_Descriptor)->bControlSize;
  return size == 0 || m_Descriptor[0] < kFeatureFixed + size ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS;
}

// The chip's vendor block, when it has one: a length, then the whole block, whose bitmap part (its own
// length, clamped to what arrived) holds a 2-byte control bitmap per position. Anything else: none.
void CUac1FeatureUnit::ReadVendorBlock() {
  const UnitRequest request{URB_FUNCTION_CLASS_INTERFACE, true, AUDIO_REQUEST_GET_MEM, kVendorBlockValue};
  UCHAR head[sizeof(USHORT)];
  ULONG received = 0;
  // The first request asks for the two length bytes only; the second then fetches the block with a
  // buffer of exactly that size.
  if (!NT_SUCCESS(SendUnitRequest(Device(), UsbId(), request, head, sizeof head, &received)) || received < sizeof head)
    return;
  const ULONG total = ReadLittle16(head);
  // A shorter block would end before the entry size byte at offset 18, which is read below.
  if (total < kVendorBlockHeader) return;
  auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, total, kBufferTag));
  if (block == nullptr) return;
  // The order of the conditions matters: the entry size byte is looked at only once at least 19
  // bytes have arrived.
  if (NT_SUCCESS(SendUnitRequest(Device(), UsbId(), request, block, total, &received)) &&
      received >= kVendorBlockHeader && block[kVendorEntrySizeOffset] == kVendorEntryBytes) {
    // The inner length comes from the device, so it is limited to the bytes received; otherwise
    // the copy loop would read past the data. An inner length of 37, fully received, gives (37 -
    // 19) / 2 = 9 positions.
    const ULONG inner = std::min<ULONG>(ReadLittle16(block + kVendorInnerLengthOffset), received);
    // The comparison keeps the unsigned subtraction from wrapping when the inner length is below
    // the header size. An odd last byte is dropped by the division.
    const ULONG positions = inner > kVendorBlockHeader ? (inner - kVendorBlockHeader) / kVendorEntryBytes : 0;
    m_VendorBitmaps =
        positions != 0 ? static_cast<USHORT*>(ExAllocatePoolWithTag(PagedPool, positions * sizeof(USHORT), kBufferTag))
                       : nullptr;
    for (ULONG p = 0; m_VendorBitmaps != nullptr && p < positions; ++p)
      m_VendorBitmaps[p] = ReadLittle16(block + kVendorBlockHeader + p * kVendorEntryBytes);
    // The count stays zero when the array could not be allocated, so the bounds test in Carries
    // fails before the null pointer is used.
    m_VendorPositions = m_VendorBitmaps != nullptr ? positions : 0;
  }
  ExFreePoolWithTag(block, kBufferTag);
}

// ---- which channels carry a control -----------------------------------------------------------------

bool CUac1FeatureUnit::Carries(ULONG control, ULONG position) const {
  // Controls are numbered from 1 and bits from 0, so control 0 has no bit and would wrap the
  // subtraction below.
  if (control == 0) return false;
  const ULONG bit = control - 1;
  if (control >= kVendorControlFirst)
    return position < m_VendorPositions && (m_VendorBitmaps[position] >> (bit & kVendorBitMask) & 1) != 0;
  // Class controls are looked up in the descriptor itself, in bitmaps of bControlSize bytes each.
  // A control beyond the width of the bitmap counts as absent, not as an error.
  const ULONG size = Header(m_Descriptor)->bControlSize;
  if (static_cast<LONG>(position) > LogicalChannels(control) || bit >= size * 8) return false;
  // The bitmaps follow the header back to back, master first. With a size of 2, position 3 starts
  // 6 bytes after the header; control 9 is bit 8, so it is bit 0 of the second byte there.
  const UCHAR* bitmap = m_Descriptor + sizeof(AUDIO_FEATURE_UNIT_HEADER) + position * size;
  return (bitmap[bit / 8] >> (bit % 8) & 1) != 0;
}

// Logical channels (positions after the master); -1 when not even the master has a bitmap.
LONG CUac1FeatureUnit::LogicalChannels(ULONG control) const {
  if (control >= kVendorControlFirst) return static_cast<LONG>(m_VendorPositions) - 1;
  // Bitmaps that fit, less the master. Three one-byte bitmaps after the fixed part give 3 - 1 = 2
  // logical channels.
  return static_cast<LONG>((m_Descriptor[0] - kFeatureFixed) / Header(m_Descriptor)->bControlSize) - 1;
}

bool CUac1FeatureUnit::HasControl(ULONG control) const {
  // Starts at the master, position 0. The index is signed because LogicalChannels can return -1,
  // which must end the loop at once.
  for (LONG p = 0; p <= LogicalChannels(control); ++p)
    if (Carries(control, static_cast<ULONG>(p))) return true;
  return false;
}

// The logical channels that carry the control; 1 when only the master does.
NTSTATUS CUac1FeatureUnit::ChannelCount(ULONG control, ULONG* count) const {
  // The master is counted only as a fallback: a control on the master and two channels reports 2,
  // one on the master alone reports 1, and one carried nowhere fails with a count of 0.
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  for (LONG p = 1; p <= LogicalChannels(control); ++p) *count += Carries(control, static_cast<ULONG>(p)) ? 1 : 0;
  if (*count != 0) return STATUS_SUCCESS;
  if (!Carries(control, 0)) return STATUS_UNSUCCESSFUL;
  *count = 1;
  return STATUS_SUCCESS;
}

// Turns a caller's channel index, counted from 0, into a bitmap position, where 0 is the master.
// With several channels, index 0 means position 1. With one, the master is tried first and then
// position 1.
NTSTATUS CUac1FeatureUnit::Position(ULONG control, ULONG channel, ULONG* position) const {
  ULONG count = 0;
  // The status can be ignored: on failure the count is 0, and the next line then refuses whatever
  // channel was passed.
  ChannelCount(control, &count);
  if (channel >= count) return STATUS_INVALID_PARAMETER;
  *position = count > 1 ? channel + 1 : channel;
  if (!Carries(control, *position) && count == 1) *position = 1;
  return Carries(control, *position) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUac1FeatureUnit::GetControlChannelCount(ULONG control, ULONG* count) { return ChannelCount(control, count); }

NTSTATUS CUac1FeatureUnit::GetLevelChannelCount(ULONG control, ULONG* count) { return ChannelCount(control, count); }

// ---- requests ------------------------------------------------------------------------------------------

NTSTATUS CUac1FeatureUnit::ControlRequest(ULONG control, bool in, UCHAR request, ULONG wireChannel, PVOID buffer,
                                          ULONG length) {
  // Vendor controls use the same request layout but are sent as vendor requests.
  const USHORT function = control >= kVendorControlFirst ? URB_FUNCTION_VENDOR_INTERFACE : URB_FUNCTION_CLASS_INTERFACE;
  // The control goes in the high byte and the channel in the low byte: control 2 on wire channel 7
  // is sent as 0x0207.
  const auto value = static_cast<USHORT>((control << 8) | (wireChannel & 0xFF));
  return SendUnitRequest(Device(), UsbId(), {function, in, request, value}, buffer, length);
}

NTSTATUS CUac1FeatureUnit::GetByteControl(ULONG control, ULONG channel, BYTE* value) {
  ULONG position = 0;
  // The null test runs before any request, and the conditional keeps Position from being called
  // when there is nowhere to store the answer.
  NTSTATUS status = value != nullptr ? Position(control, channel, &position) : STATUS_INVALID_PARAMETER;
  if (NT_SUCCESS(status)) status = ControlRequest(control, true, AUDIO_REQUEST_GET_CUR, WireChannel(position), value, 1);
  return status;
}

NTSTATUS CUac1FeatureUnit::SetByteControl(ULONG control, ULONG channel, BYTE value) {
  ULONG position = 0;
  NTSTATUS status = Position(control, channel, &position);
  if (NT_SUCCESS(status))
    status = ControlRequest(control, false, AUDIO_REQUEST_SET_CUR, WireChannel(position), &value, 1);
  return status;
}

NTSTATUS CUac1FeatureUnit::ReadRaw(ULONG control, UCHAR request, ULONG wireChannel, LONG* level) {
  // Zeroed so that a one-byte level, or a transfer that fails, still leaves defined bytes to
  // convert. The level is written even on failure, so callers must go by the status.
  UCHAR raw[sizeof(USHORT)] = {};
  const NTSTATUS status = ControlRequest(control, true, request, wireChannel, raw, LevelBytes(control));
  *level = ToLevel(control, raw);
  return status;
}

NTSTATUS CUac1FeatureUnit::GetLevel(ULONG control, ULONG channel, LONG* level) {
  ULONG position = 0;
  NTSTATUS status = level != nullptr ? Position(control, channel, &position) : STATUS_INVALID_PARAMETER;
  if (NT_SUCCESS(status)) status = ReadRaw(control, AUDIO_REQUEST_GET_CUR, WireChannel(position), level);
  return status;
}

NTSTATUS CUac1FeatureUnit::SetLevel(ULONG control, ULONG channel, LONG level) {
  ULONG position = 0;
  NTSTATUS status = Position(control, channel, &position);
  const USHORT wire = ToWire(control, level);
  // Low byte first, as USB sends it. When LevelBytes is 1, just the low byte goes out.
  UCHAR raw[sizeof(USHORT)] = {static_cast<UCHAR>(wire), static_cast<UCHAR>(wire >> 8)};
  if (NT_SUCCESS(status))
    status = ControlRequest(control, false, AUDIO_REQUEST_SET_CUR, WireChannel(position), raw, LevelBytes(control));
  return status;
}

// Asked of the first logical channel that carries the control (the master when none does), by its
// own number.
NTSTATUS CUac1FeatureUnit::GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) {
  if (maximum == nullptr || minimum == nullptr || step == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG position = FirstLogicalChannel(control);
  // The three reads stop at the first failure, which leaves the later outputs untouched while the
  // earlier ones may already be written.
  NTSTATUS status = ReadRaw(control, AUDIO_REQUEST_GET_MAX, position, maximum);
  if (NT_SUCCESS(status)) status = ReadRaw(control, AUDIO_REQUEST_GET_MIN, position, minimum);
  if (NT_SUCCESS(status)) status = ReadRaw(control, AUDIO_REQUEST_GET_RES, position, step);
  return status;
}

ULONG CUac1FeatureUnit::FirstLogicalChannel(ULONG control) const {
  for (LONG p = 1; p <= LogicalChannels(control); ++p)
    if (Carries(control, static_cast<ULONG>(p))) return static_cast<ULONG>(p);
  return 0;
}

// ---- nodes ------------------------------------------------------------------------------------------

NTSTATUS CUac1FeatureUnit::BuildNodes(IAudioHal* device) {
  // The unit has a single input, so the one source ID in the header is passed as an array of
  // length one.
  NTSTATUS status = TakeSources(1, &Header(m_Descriptor)->bSourceID);
  if (!NT_SUCCESS(status)) return status;
  // Mute is the one control that must exist: without it the unit fails here, before any node is
  // made.
  if (!HasControl(kControlMute)) return STATUS_INSUFFICIENT_RESOURCES;
  auto* mute = NewNode<CUnitSwitchNode>(device, kNodeMute);
  if (mute == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  status = AdoptNode(device, mute, mute->Init(static_cast<IFeatureUnitControl*>(this), kControlMute, DeviceObject()));
  constexpr ULONG kOptional[] = {kControlVolume, kControlBass,   kControlMid,  kControlTreble,
                                 kControlAgc,    kControlLoudness, kDspControl1, kDspControl2};
  // Each optional control gets a node only if some position carries it. After the first failure
  // the rest are skipped and that status is returned.
  for (ULONG control : kOptional)
    if (NT_SUCCESS(status) && HasControl(control)) status = BuildControlNode(device, control);
  return status;
}

NTSTATUS CUac1FeatureUnit::BuildControlNode(IAudioHal* device, ULONG control) {
  // Generic because the node classes differ but take the same Init arguments. The unit offers two
  // interfaces, so the cast fixes which pointer the node receives.
  auto build = [&](auto* node) {
    if (node == nullptr) return STATUS_SUCCESS;  // an optional control without memory is left out
    return AdoptNode(device, node, node->Init(static_cast<IFeatureUnitControl*>(this), control, DeviceObject()));
  };
  switch (control) {
    case kControlVolume: return build(NewNode<CUnitVolumeNode>(device));
    case kControlBass: return build(NewNode<CUnitToneNode>(device, kNodeBass));
    case kControlMid: return build(NewNode<CUnitToneNode>(device, kNodeMid));
    case kControlTreble: return build(NewNode<CUnitToneNode>(device, kNodeTreble));
    case kControlAgc: return build(NewNode<CUnitSwitchNode>(device, kNodeAgc));
    case kControlLoudness: return build(NewNode<CUnitSwitchNode>(device, kNodeLoudness));
    // Both DSP controls end up here with the same node class; the control number given to Init
    // tells them apart.
    default: return build(NewNode<CDspNode>(device));
  }
}
