// The Audio Class 2 feature unit: the 2-bit control fields of each channel and of the vendor control
// map, the channel numbers and level units of its requests, and the nodes of its controls.

#include <algorithm>

#include "ks/UnitNodes.h"
#include "uac/LevelUnits.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac2Entities.h"

using namespace level_units;

namespace {

// Finds out which channels of a USB Audio Class 2 feature unit carry a control and turns reads and
// writes of it into class requests. Prepare fetches an optional vendor map. Field then looks a
// control up in that map or in the unit's own descriptor, and the channel queries build on Field.
// The get and set calls turn a zero-based channel into the device's number before they send
// anything. BuildNodes creates a node for each listed control it finds, and OnInterrupt makes such
// a node read its settings again.
constexpr USHORT kVendorMapOffset = 0x0010;  // wValue of the MEM request
constexpr ULONG kVendorMapHeader = 18;       // the control fields start here
constexpr ULONG kVendorInnerLengthOffset = 16;
constexpr ULONG kFieldBits = 32;
// The low bit of a 2-bit field says that the control exists, the high bit that the host may change
// it: 01 can only be read, 11 can also be set.
constexpr ULONG kPresent = 0x1;
constexpr ULONG kSettable = 0x2;
constexpr ULONG kRangeCountBytes = 2;

// The node type an interrupt of a control selector refers to; ~0u for none.
ULONG InterruptNodeType(ULONG control) {
  switch (control) {
    case kControlMute: return kNodeMute;
    // Both selectors lead to the volume node type, so an interrupt of either one refreshes the
    // first node of that type.
    case kControlVolume: case CUac2FeatureUnit::kSoftGain: return kNodeVolume;
    case kControlBass: return kNodeBass;
    case kControlMid: return kNodeMid;
    case kControlTreble: return kNodeTreble;
    case kControlAgc: return kNodeAgc;
    case kControlLoudness: return kNodeLoudness;
    default: return ~0u;
  }
}

}  // namespace

CUac2FeatureUnit::CUac2FeatureUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO_AC_FEATURE_UNIT) {}

CUac2FeatureUnit::~CUac2FeatureUnit() {
  // The tag must match the one ReadVendorMap allocates with.
  if (m_VendorFields != nullptr) ExFreePoolWithTag(m_VendorFields, kBufferTag);
}

NTSTATUS CUac2FeatureUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
  if (iid == IID_IFeatureUnitLevel) return ReturnInterface(static_cast<IFeatureUnitLevel*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

// A device without a vendor map is still usable, so the outcome of the read does not reach the
// caller. Vendor controls are looked up in this map, so it has to be read before BuildNodes asks
// for them.
NTSTATUS CUac2FeatureUnit::Prepare() {
  ReadVendorMap();
  return STATUS_SUCCESS;
}

// The vendor control map, when the device has one: its length, then the whole block, whose inner
// length must lie between the fixed part and what arrived. Anything else: no map.
void CUac2FeatureUnit::ReadVendorMap() {
  const UnitRequest request{URB_FUNCTION_CLASS_INTERFACE, true, AUDIO2_REQUEST_MEM, kVendorMapOffset};
  UCHAR head[sizeof(USHORT)];
  ULONG received = 0;
  if (!NT_SUCCESS(SendUnitRequest(Device(), UsbId(), request, head, sizeof head, &received)) || received < sizeof head)
    return;
  const ULONG total = ReadLittle16(head);
  // A length below the fixed part would leave the inner length at offset 16 outside the block.
  if (total < kVendorMapHeader) return;
  auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, total, kBufferTag));
  if (block == nullptr) return;
  const NTSTATUS status = SendUnitRequest(Device(), UsbId(), request, block, total, &received);
  const ULONG inner = received >= kVendorMapHeader ? ReadLittle16(block + kVendorInnerLengthOffset) : 0;
  // Only whole fields count: with 4-byte fields an inner length of 30 gives (30 - 18) / 4 = 3
  // fields, the master and two channels. An inner length below the header gives 0, which also
  // keeps the subtraction from wrapping.
  const ULONG fields = inner >= kVendorMapHeader ? (inner - kVendorMapHeader) / AUDIO2_FEATURE_FIELD_BYTES : 0;
  if (NT_SUCCESS(status) && inner <= received && fields != 0) {
    m_VendorFields = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, fields * sizeof(ULONG), kBufferTag));
    for (ULONG f = 0; m_VendorFields != nullptr && f < fields; ++f)
      m_VendorFields[f] = ReadLittle32(block + kVendorMapHeader + f * AUDIO2_FEATURE_FIELD_BYTES);
    // The count stays 0 when the allocation failed, so the range check in Field keeps the null
    // pointer from being read.
    m_VendorFieldCount = m_VendorFields != nullptr ? fields : 0;
  }
  ExFreePoolWithTag(block, kBufferTag);
}

// ---- which channels carry a control -----------------------------------------------------------------

LONG CUac2FeatureUnit::LogicalChannels(ULONG control) const {
  // The result is the highest valid position, not a number of fields, because position 0 is the
  // master. Three fields give 2, and an absent vendor map gives -1, for which no position is
  // valid.
  if ((control & kVendorFlag) != 0) return static_cast<LONG>(m_VendorFieldCount) - 1;
  return static_cast<LONG>((m_Descriptor[0] - AUDIO2_FEATURE_FIXED_BYTES) / AUDIO2_FEATURE_FIELD_BYTES) - 1;
}

ULONG CUac2FeatureUnit::Field(ULONG control, ULONG position) const {
  // Selector 0 names no control. The signed comparison matters: with -1 logical channels even
  // position 0 is refused, which an unsigned comparison would let through.
  if (control == 0 || static_cast<LONG>(position) > LogicalChannels(control)) return 0;
  // Selector 1 occupies bits 0 and 1, selector 2 bits 2 and 3, selector 10 bits 18 and 19. The
  // modulo keeps the shift inside the 32-bit field when the selector carries the vendor flag.
  const ULONG shift = (2 * control - 2) % kFieldBits;
  const ULONG field = (control & kVendorFlag) != 0
                          ? m_VendorFields[position]
                          : ReadLittle32(m_Descriptor + AUDIO2_FEATURE_CONTROLS_OFFSET +
                                         position * AUDIO2_FEATURE_FIELD_BYTES);
  return (field >> shift) & (kPresent | kSettable);
}

bool CUac2FeatureUnit::HasControl(ULONG control) const {
  // The loop starts at the master and is signed, so a limit of -1 runs no pass.
  for (LONG p = 0; p <= LogicalChannels(control); ++p)
    if (Field(control, static_cast<ULONG>(p)) != 0) return true;
  return false;
}

NTSTATUS CUac2FeatureUnit::ChannelCount(ULONG control, ULONG* count) const {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  // Channels with a field of their own are counted first. The master stands for one channel only
  // when no other position has the control, so a master plus two channels reports 2, not 3.
  for (LONG p = 1; p <= LogicalChannels(control); ++p) *count += Field(control, static_cast<ULONG>(p)) != 0 ? 1 : 0;
  if (*count != 0) return STATUS_SUCCESS;
  if (Field(control, 0) == 0) return STATUS_UNSUCCESSFUL;
  *count = 1;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2FeatureUnit::ChannelNumber(ULONG control, ULONG channel, bool setter, ULONG* number) const {
  ULONG count = 0;
  // The status can be dropped because a failed count leaves 0, and then every channel is out of
  // range on the next line.
  ChannelCount(control, &count);
  if (channel >= count) return STATUS_INVALID_PARAMETER;
  const ULONG bit = setter ? kSettable : kPresent;
  // With several channels, the zero-based channel 0 is device channel 1. With a single one, the
  // master is taken if it has the wanted bit, otherwise channel 1.
  if (count > 1) *number = channel + 1;
  else *number = (Field(control, 0) & bit) != 0 ? 0 : 1;
  // The chosen position must itself have the bit, so a setter on a read-only control ends here
  // without a request.
  return (Field(control, *number) & bit) != 0 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUac2FeatureUnit::GetControlChannelCount(ULONG control, ULONG* count) { return ChannelCount(control, count); }

NTSTATUS CUac2FeatureUnit::GetLevelChannelCount(ULONG control, ULONG* count) { return ChannelCount(control, count); }

// ---- requests ------------------------------------------------------------------------------------------

NTSTATUS CUac2FeatureUnit::GetByteControl(ULONG control, ULONG channel, BYTE* value) {
  ULONG number = 0;
  NTSTATUS status = value != nullptr ? ChannelNumber(control, channel, false, &number) : STATUS_INVALID_PARAMETER;
  if (NT_SUCCESS(status))
    status = Request(true, AUDIO2_REQUEST_CUR, static_cast<UCHAR>(control), static_cast<UCHAR>(number), value, 1);
  return status;
}

NTSTATUS CUac2FeatureUnit::SetByteControl(ULONG control, ULONG channel, BYTE value) {
  ULONG number = 0;
  NTSTATUS status = ChannelNumber(control, channel, true, &number);
  if (NT_SUCCESS(status))
    status = Request(false, AUDIO2_REQUEST_CUR, static_cast<UCHAR>(control), static_cast<UCHAR>(number), &value, 1);
  return status;
}

NTSTATUS CUac2FeatureUnit::GetLevel(ULONG control, ULONG channel, LONG* level) {
  ULONG number = 0;
  NTSTATUS status = level != nullptr ? ChannelNumber(control, channel, false, &number) : STATUS_INVALID_PARAMETER;
  // The buffer starts as zeros because the level is converted and stored even when the request was
  // refused or failed.
  UCHAR raw[sizeof(USHORT)] = {};
  if (NT_SUCCESS(status))
    status = Request(true, AUDIO2_REQUEST_CUR, static_cast<UCHAR>(control), static_cast<UCHAR>(number), raw,
                     LevelBytes(control));
  if (level != nullptr) *level = ToLevel(control, raw);
  return status;
}

NTSTATUS CUac2FeatureUnit::SetLevel(ULONG control, ULONG channel, LONG level) {
  ULONG number = 0;
  NTSTATUS status = ChannelNumber(control, channel, true, &number);
  const USHORT wire = ToWire(control, level);
  // The device expects the low byte first: a wire value of 0x1234 goes out as 34 12.
  UCHAR raw[sizeof(USHORT)] = {static_cast<UCHAR>(wire), static_cast<UCHAR>(wire >> 8)};
  if (NT_SUCCESS(status))
    status = Request(false, AUDIO2_REQUEST_CUR, static_cast<UCHAR>(control), static_cast<UCHAR>(number), raw,
                     LevelBytes(control));
  return status;
}

// The answer must be one whole subrange: wNumSubRanges 1, then MIN, MAX and RES.
NTSTATUS CUac2FeatureUnit::GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) {
  if (maximum == nullptr || minimum == nullptr || step == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG number = 0;
  // The range is asked of the lowest channel that has the control. If no channel has it, the
  // number stays 0, the master.
  for (LONG p = 1; number == 0 && p <= LogicalChannels(control); ++p)
    if (Field(control, static_cast<ULONG>(p)) != 0) number = static_cast<ULONG>(p);
  const ULONG bytes = LevelBytes(control);
  UCHAR answer[kRangeCountBytes + 3 * sizeof(USHORT)] = {};
  ULONG received = 0;
  NTSTATUS status = Request(true, AUDIO2_REQUEST_RANGE, static_cast<UCHAR>(control), static_cast<UCHAR>(number),
                            answer, kRangeCountBytes + 3 * bytes, &received);
  // With 2-byte levels the answer takes 2 + 3 * 2 = 8 bytes, with MIN at offset 2, MAX at 4 and
  // RES at 6. The three outputs are filled on failure too, so a caller has to go by the status.
  if (NT_SUCCESS(status) && (received < kRangeCountBytes + 3 * bytes || ReadLittle16(answer) != 1))
    status = STATUS_UNSUCCESSFUL;
  *minimum = ToLevel(control, answer + kRangeCountBytes);
  *maximum = ToLevel(control, answer + kRangeCountBytes + bytes);
  *step = ToLevel(control, answer + kRangeCountBytes + 2 * bytes);
  return status;
}

// ---- nodes and interrupts ---------------------------------------------------------------------------

NTSTATUS CUac2FeatureUnit::BuildNodes(IAudioHal* device) {
  NTSTATUS status = TakeSources(1, m_Descriptor + 4);
  // Nodes are built in this order, and the first failure stops the rest. A control added here also
  // needs its own case in BuildControlNode, or the default there makes it a soft gain node.
  constexpr ULONG kControls[] = {kControlMute,  kControlVolume, kControlBass,  kControlMid,    kControlTreble,
                                 kControlAgc,   kControlLoudness, kPrivateLevel, kPrivateSwitch, kSoftGain};
  for (ULONG control : kControls)
    if (NT_SUCCESS(status) && HasControl(control)) status = BuildControlNode(device, control);
  return status;
}

NTSTATUS CUac2FeatureUnit::BuildControlNode(IAudioHal* device, ULONG control) {
  auto build = [&](auto* node) {
    if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    // Init runs first and its status is passed along with the node, so AdoptNode also receives a
    // node whose Init failed.
    return AdoptNode(device, node, node->Init(static_cast<IFeatureUnitControl*>(this), control, DeviceObject()));
  };
  switch (control) {
    case kControlMute: return build(NewNode<CUnitSwitchNode>(device, kNodeMute));
    case kControlVolume: return build(NewNode<CUnitVolumeNode>(device));
    case kControlBass: return build(NewNode<CUnitToneNode>(device, kNodeBass));
    case kControlMid: return build(NewNode<CUnitToneNode>(device, kNodeMid));
    case kControlTreble: return build(NewNode<CUnitToneNode>(device, kNodeTreble));
    case kControlAgc: return build(NewNode<CUnitSwitchNode>(device, kNodeAgc));
    case kControlLoudness: return build(NewNode<CUnitSwitchNode>(device, kNodeLoudness));
    case kPrivateLevel: return build(NewNode<CUnitPrivateLevelNode>(device));
    case kPrivateSwitch: return build(NewNode<CUnitPrivateSwitchNode18>(device));
    default: return build(NewNode<CSoftGainVolumeNode>(device));
  }
}

NTSTATUS CUac2FeatureUnit::OnInterrupt(ULONG control, ULONG, ULONG* nodeId) {
  const ULONG type = InterruptNodeType(control);
  // A control that the unit lacks, or one without a node type, is reported as not handled. A known
  // control whose node does not exist counts as handled, but nodeId is then left unwritten.
  if (!HasControl(control) || type == ~0u) return STATUS_UNSUCCESSFUL;
  IAudioEntity* node = FirstNode(type);
  if (node == nullptr) return STATUS_SUCCESS;
  node->ReadSettings();
  if (nodeId != nullptr) *nodeId = node->GetId();
  return STATUS_SUCCESS;
}
