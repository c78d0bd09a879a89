// The topology filter's standard property handlers (switches, levels, multiplexer, node type), the
// filter's own properties (interface version, jack descriptions, pin record) and the automation
// tables that name them.

#include <algorithm>

#include "TopologyReplies.h"
#include "ks/NodeBases.h"
#include "ks/PrivateNodes.h"

namespace topology {
namespace {

constexpr ULONG kStepMemberBytes = sizeof(KSPROPERTY_STEPPING_LONG);
constexpr ULONG kHeaderBytes = sizeof(KSPROPERTY_MEMBERSHEADER);
// A 40-byte description plus a 16-byte members header; the per-channel entries start at this
// offset.
constexpr ULONG kChannelReplyBase = kDescriptionBytes + kHeaderBytes;  // 56
constexpr ULONG kJackReplyHeader = sizeof(KSMULTIPLE_ITEM);
constexpr ULONG kPinRecordBytes = kCapabilityDwords * sizeof(ULONG);
// ReplyJacks allocates and frees its temporary records under this tag.
constexpr ULONG kJackTemporaryTag = MakeTag("Temp");
constexpr ULONG kJackPresenceUndetected = 0x1;  // flags bit 0

// Two channels take 56 + 2 x 16 = 88 bytes. Callers clamp the channel count first, which keeps the
// product small.
ULONG ChannelReplySize(ULONG channels) { return kChannelReplyBase + kStepMemberBytes * channels; }

// Builds the multichannel form of basic support: the same stepped range repeated once per channel,
// with the channel count as the header's member count.
NTSTATUS ReplyChannels(PCPROPERTY_REQUEST* r, ULONG variantType, ULONG channels, const KSPROPERTY_STEPPING_LONG& step) {
  const ReplyShape shape{kAccessGetSetSupport, variantType, ChannelReplySize(channels), 1, 1, false};
  const KSPROPERTY_MEMBERSHEADER header{KSPROPERTY_MEMBER_STEPPEDRANGES, kStepMemberBytes, channels,
                                        KSPROPERTY_MEMBER_FLAG_BASICSUPPORT_MULTICHANNEL};
  return ReplyBasicSupport(r, shape, [&](UCHAR* out) { WriteMembers(out, header, step, channels); });
}

// Compares the id only, not the property set.
bool IsSwitchProperty(ULONG id) {
  return id == KSPROPERTY_AUDIO_MUTE || id == KSPROPERTY_AUDIO_AGC || id == KSPROPERTY_AUDIO_LOUDNESS;
}

// The (node type, property) pairs a level node answers.
bool IsLevelPair(ULONG type, const GUID& set, ULONG id) {
  // In the private set a single id serves every node type. Whether the node really has a level is
  // settled later, by the ILevelNode query in PropertyHandlerLevel.
  if (set == PROPSETID_DeviceControl) return id == kDeviceControlLevel;
  // In the audio set each property belongs to its own node type: bass on a volume node, for
  // instance, is refused.
  if (set != KSPROPSETID_Audio) return false;
  switch (type) {
    case kNodeVolume:
    case kNodeVolume16: return id == KSPROPERTY_AUDIO_VOLUMELEVEL;
    case kNodeBass: return id == KSPROPERTY_AUDIO_BASS;
    case kNodeMid: return id == KSPROPERTY_AUDIO_MID;
    case kNodeTreble: return id == KSPROPERTY_AUDIO_TREBLE;
    default: return false;
  }
}

// Returns a pointer to a constant, or null for a type without a private name, which the caller
// must check. Types 18 and 19 share one GUID, type 22 has its own.
const GUID* PrivateNodeTypeGuid(ULONG type) {
  switch (type) {
    case kNodePrivateLevel: return &kNodeNamePrivateLevel;
    case kNodeEndpointType: return &kNodeNameEndpointType;
    case kNodePrivate15: return &kNodeNamePrivate15;
    case kNodePrivate17: return &kNodeNamePrivate17;
    case kNodePrivateSwitch18:
    case kNodePrivate19: return &kNodeNamePrivateSwitch;
    case kNodePrivate20: return &PROPSETID_Type20Node;
    case kNodePrivateSwitch22: return &kNodeNamePrivateSwitch22;
    case kNodeDsp: return &PROPSETID_DspNode;
    default: return nullptr;
  }
}

// The filter's pin properties: the instance names a pin below the pin count.
NTSTATUS ResolvePin(PCPROPERTY_REQUEST* r, CTopologyMiniport** miniport, ULONG* pinId) {
  *miniport = CTopologyMiniport::FromTarget(r->MajorTarget);
  // The instance is looked at only when the miniport is known, and its DWORD is read only after
  // this check.
  if (*miniport == nullptr || !InstanceHolds(r, kDwordBytes)) return STATUS_INVALID_DEVICE_REQUEST;
  *pinId = InstanceDword(r, 0);
  // With 4 pins, ids 0 to 3 pass. The output already holds the rejected id on failure, so callers
  // must go by the status.
  return *pinId < (*miniport)->PinCount() ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_REQUEST;
}

// Pin properties are read-only and have no member list, so the reply ends after the description.
const ReplyShape kPinPropertyReply{kAccessGetSupport, 0, kDescriptionBytes, 0, 0, true};

// What every pin property does first: the pin, the basic-support reply (*answered), and for a GET
// the pin's terminal node (on failure the value size is 0).
NTSTATUS BeginPinProperty(PCPROPERTY_REQUEST* r, CInterface<ITerminalNode>* node, bool* answered) {
  CTopologyMiniport* miniport = nullptr;
  ULONG pinId = 0;
  *answered = false;
  // The pin is validated for basic support as well, so a bad pin id fails whatever the verb.
  const NTSTATUS status = ResolvePin(r, &miniport, &pinId);
  if (!NT_SUCCESS(status)) return status;
  // `answered` is set even if the reply itself fails. Callers must return when it is set, because
  // `node` has not been filled on this path and a success status alone would not tell them.
  if (IsSupport(r)) {
    *answered = true;
    return ReplyDescriptionOnly(r, kPinPropertyReply);
  }
  IAudioEntity* terminal = miniport->FindPinTerminal(pinId);
  // With support already handled, GET is the only verb left to accept. A pin without a terminal
  // node gets the same status as a wrong verb.
  if (!IsGet(r) || terminal == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  if (!NT_SUCCESS(node->Query(terminal, IID_ITerminalNode))) r->ValueSize = 0;
  return node->Status();
}

// Writes {size, count} and one `jackBytes` entry per jack, each from its 36-byte record.
template <typename Fill>
NTSTATUS ReplyJacks(PCPROPERTY_REQUEST* r, ULONG jackBytes, Fill fill) {
  // Stays empty until BeginPinProperty succeeds without having answered; only then may it be used.
  CInterface<ITerminalNode> node;
  bool answered = false;
  NTSTATUS status = BeginPinProperty(r, &node, &answered);
  if (answered || !NT_SUCCESS(status)) return status;
  // Space for the maximum number of records is taken at once, so the count need not be known
  // before the copy.
  constexpr ULONG bytes = kMaxJackRecords * kJackRecordBytes;
  auto* records = static_cast<JackRecord*>(ExAllocatePoolWithTag(PagedPool, bytes, kJackTemporaryTag));
  if (records == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Pool memory arrives with old contents. Zeroing it means fields the node leaves unwritten reach
  // the caller as 0.
  std::memset(records, 0, bytes);
  ULONG count = 0;
  status = node->CopyJacks(&count, bytes, records, 0);
  // Keeps the loop below inside the allocated records even if the node reports a larger count.
  count = std::min(count, kMaxJackRecords);
  // Two 28-byte KSJACK_DESCRIPTION entries need 8 + 56 = 64 bytes.
  const ULONG required = kJackReplyHeader + jackBytes * count;
  // Comes before the size query, so a pin without jacks fails outright instead of asking for a
  // buffer that holds only a header.
  if (NT_SUCCESS(status) && count == 0) status = STATUS_INVALID_DEVICE_REQUEST;
  // Size query: the caller learns the required bytes and calls again with a buffer.
  if (NT_SUCCESS(status) && r->ValueSize == 0) {
    r->ValueSize = required;
    status = STATUS_BUFFER_OVERFLOW;
  } else if (NT_SUCCESS(status) && (r->Value == nullptr || r->ValueSize < required)) {
    status = STATUS_BUFFER_TOO_SMALL;
  } else if (NT_SUCCESS(status)) {
    // The size field covers the header and the entries together, the same number that goes into
    // ValueSize.
    const KSMULTIPLE_ITEM header{required, count};
    std::memcpy(r->Value, &header, sizeof(header));
    auto* out = static_cast<UCHAR*>(r->Value) + kJackReplyHeader;
    for (ULONG i = 0; i < count; ++i) fill(records[i], out + i * jackBytes);
    r->ValueSize = required;
  }
  // All outcomes after the allocation meet here, so new branches above must not return early or
  // the records leak.
  ExFreePoolWithTag(records, kJackTemporaryTag);
  return status;
}

// The same reply is offered under two sets, the standard jack set and the private device-control
// set.
bool IsJackDescription(const PCPROPERTY_REQUEST* r) {
  const PCPROPERTY_ITEM& item = *r->PropertyItem;
  return (*item.Set == KSPROPSETID_Jack && item.Id == KSPROPERTY_JACK_DESCRIPTION) ||
         (*item.Set == PROPSETID_DeviceControl && item.Id == kDeviceControlJacks);
}

bool IsItem(const PCPROPERTY_REQUEST* r, const GUID& set, ULONG id) {
  return *r->PropertyItem->Set == set && r->PropertyItem->Id == id;
}

}  // namespace

// First step of the node handlers in both source files. It hands back the miniport too, which
// PropertyHandlerLevel needs to raise its event. The outputs may be used only on success.
NTSTATUS ResolveNode(PCPROPERTY_REQUEST* r, CTopologyMiniport** miniport, IAudioEntity** entity) {
  *miniport = CTopologyMiniport::FromTarget(r->MajorTarget);
  if (*miniport == nullptr) return STATUS_INVALID_PARAMETER;
  return (*miniport)->FindNode(r->Node, entity);
}

NTSTATUS BasicSupportReply(PCPROPERTY_REQUEST* r, ULONG variantType, const GUID& name) {
  // The verb must equal the flag exactly; one combined with further bits is refused.
  if (r->Verb != KSPROPERTY_TYPE_BASICSUPPORT) return STATUS_UNSUCCESSFUL;
  // 4 bytes of size, 16 of GUID and 4 for a trailing DWORD.
  constexpr ULONG kMemberBytes = 2 * sizeof(ULONG) + sizeof(GUID);  // 24
  // 40 + 16 + 24 = 80 bytes, which must match what the callback writes.
  const ReplyShape shape{kAccessSetSupport, variantType, kDescriptionBytes + kHeaderBytes + kMemberBytes, 0, 1, false};
  const KSPROPERTY_MEMBERSHEADER header{KSPROPERTY_MEMBER_VALUES, kMemberBytes, 1, 0};
  return ReplyBasicSupport(r, shape, [&](UCHAR* out) {
    std::memcpy(out, &header, sizeof(header));
    const ULONG size = kMemberBytes;
    const ULONG zero = 0;
    std::memcpy(out + kHeaderBytes, &size, sizeof(size));
    std::memcpy(out + kHeaderBytes + sizeof(ULONG), &name, sizeof(GUID));
    // The same slot that holds 12 in PrivateLevel's member: zero here, as no value bytes follow
    // the name.
    std::memcpy(out + kHeaderBytes + sizeof(ULONG) + sizeof(GUID), &zero, sizeof(zero));
  });
}

// Avoids index + count, which can wrap: 0xFFFFFFFF + 2 is 1 and would seem to fit into 4. Here
// 0xFFFFFFFF is compared with 4 - 2 = 2 and fails. The count test must come first, or the
// subtraction itself could wrap. A count of 0 passes for any index up to and including
// `available`.
bool BlockFits(ULONG index, ULONG count, ULONG available) { return count <= available && index <= available - count; }

NTSTATUS ReplySwitchChannels(PCPROPERTY_REQUEST* r, ISwitchNode* node) {
  ULONG channels = 0;
  node->GetChannelCount(&channels);
  // Bounds the size of the reply whatever the node reports.
  channels = std::min(channels, kMaxNodeChannels);
  // Step 1, reserved 0, then minimum 0 and maximum 1: a switch expressed as a range.
  return ReplyChannels(r, VT_BOOL, channels, KSPROPERTY_STEPPING_LONG{1, 0, 0, 1});
}

NTSTATUS ReplyLevelChannels(PCPROPERTY_REQUEST* r, ILevelNode* node) {
  ULONG channels = 0;
  LONG maximum = 0, minimum = 0, step = 0;
  node->GetChannelCount(&channels);
  node->GetRange(&maximum, &minimum, &step);
  channels = std::min(channels, kMaxNodeChannels);
  // The structure wants step, reserved, minimum, maximum, whereas GetRange returns the maximum
  // first.
  return ReplyChannels(r, VT_I4, channels, KSPROPERTY_STEPPING_LONG{static_cast<ULONG>(step), 0, minimum, maximum});
}

// Shared by PropertyHandlerLevel and PrivateLevel. Both answer basic support before calling it,
// which matters because any verb other than GET is carried out as a SET here.
NTSTATUS LevelGetSet(PCPROPERTY_REQUEST* r, ILevelNode* node) {
  if (!InstanceHolds(r, kDwordBytes) || !ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  const ULONG channel = InstanceDword(r, 0);
  LONG level = 0;
  const NTSTATUS status = IsGet(r) ? node->GetLevel(channel, &level)
                                   : node->SetLevel(channel, static_cast<LONG>(ValueDword(r)));
  if (!NT_SUCCESS(status)) return status;
  // The signed level keeps its bit pattern in the DWORD: -1 is returned as 0xFFFFFFFF, and the SET
  // path casts it back the same way.
  if (IsGet(r)) WriteDword(r, 0, static_cast<ULONG>(level));
  r->ValueSize = kDwordBytes;
  return status;
}

NTSTATUS PropertyHandlerSwitch(PPCPROPERTY_REQUEST r) {
  // A property this handler does not serve is turned away before the node is looked up.
  if (!IsSwitchProperty(r->PropertyItem->Id)) return STATUS_INVALID_PARAMETER;
  CTopologyMiniport* miniport = nullptr;
  IAudioEntity* entity = nullptr;
  NTSTATUS status = ResolveNode(r, &miniport, &entity);
  if (!NT_SUCCESS(status)) return status;
  CInterface<ISwitchNode> node(entity, IID_ISwitchNode);
  if (!node) return node.Status();
  // Answered before the instance check, since basic support covers all channels and needs no
  // channel number.
  if (IsSupport(r)) return ReplySwitchChannels(r, node.Get());
  if (!InstanceHolds(r, kDwordBytes) || !ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  const ULONG channel = InstanceDword(r, 0);
  if (IsGet(r)) {
    // GetValue writes one BYTE, so the DWORD is cleared first to give a clean 0 or 1 in all four
    // bytes.
    WriteDword(r, 0, 0);
    status = node->GetValue(channel, static_cast<BYTE*>(r->Value));
  } else {
    status = node->SetValue(channel, ValueDword(r) != 0 ? 1 : 0);
  }
  if (NT_SUCCESS(status)) r->ValueSize = kDwordBytes;
  return status;
}

NTSTATUS PropertyHandlerLevel(PPCPROPERTY_REQUEST r) {
  CTopologyMiniport* miniport = nullptr;
  IAudioEntity* entity = nullptr;
  NTSTATUS status = ResolveNode(r, &miniport, &entity);
  if (!NT_SUCCESS(status)) return status;
  // Has to wait until the node is resolved, because the pair depends on the entity's type.
  if (!IsLevelPair(entity->GetType(), *r->PropertyItem->Set, r->PropertyItem->Id)) return STATUS_INVALID_PARAMETER;
  CInterface<ILevelNode> node(entity, IID_ILevelNode);
  if (!node) return node.Status();
  if (IsSupport(r)) return ReplyLevelChannels(r, node.Get());
  status = LevelGetSet(r, node.Get());
  // Levels set through the private set are announced; the standard properties are not.
  if (NT_SUCCESS(status) && IsSet(r) && *r->PropertyItem->Set == PROPSETID_DeviceControl)
    miniport->GenerateNodeEvent(r->Node);
  return status;
}

NTSTATUS PropertyHandlerMux(PPCPROPERTY_REQUEST r) {
  // The value check covers both directions, as GET writes and SET reads one DWORD.
  if (r->PropertyItem->Id != KSPROPERTY_AUDIO_MUX_SOURCE || !ValueHolds(r, kDwordBytes))
    return STATUS_INVALID_PARAMETER;
  CTopologyMiniport* miniport = nullptr;
  IAudioEntity* entity = nullptr;
  NTSTATUS status = ResolveNode(r, &miniport, &entity);
  if (!NT_SUCCESS(status)) return status;
  CInterface<ISelectorNode> node(entity, IID_ISelectorNode);
  if (!node) return node.Status();
  if (IsGet(r)) {
    // Read into a local, so the caller's value changes only if the node call succeeds.
    ULONG input = 0;
    status = node->GetCurrent(&input);
    if (NT_SUCCESS(status)) WriteDword(r, 0, input);
  } else {
    const ULONG input = ValueDword(r);
    status = input != 0 ? node->SetCurrent(input) : STATUS_INVALID_PARAMETER;  // inputs count from 1
  }
  if (NT_SUCCESS(status)) r->ValueSize = kDwordBytes;
  return status;
}

NTSTATUS PropertyHandlerNodeType(PPCPROPERTY_REQUEST r) {
  if (r->PropertyItem->Id != kNodeTypeGuid) return STATUS_INVALID_PARAMETER;
  CTopologyMiniport* miniport = nullptr;
  IAudioEntity* entity = nullptr;
  const NTSTATUS status = ResolveNode(r, &miniport, &entity);
  // Every failure up to here, including the status from ResolveNode, is reported as
  // STATUS_INVALID_PARAMETER.
  if (!NT_SUCCESS(status) || !IsGet(r) || !ValueHolds(r, sizeof(GUID))) return STATUS_INVALID_PARAMETER;
  const GUID* type = PrivateNodeTypeGuid(entity->GetType());
  // Nodes of types without a private GUID, such as the volume and tone controls, end here.
  if (type == nullptr) return STATUS_INVALID_PARAMETER;
  std::memcpy(r->Value, type, sizeof(GUID));
  r->ValueSize = sizeof(GUID);
  return STATUS_SUCCESS;
}

// Answers with a constant, so neither a node nor a pin is resolved.
NTSTATUS PropertyHandlerVersion(PPCPROPERTY_REQUEST r) {
  if (!IsItem(r, PROPSETID_DeviceControl, kDeviceControlVersion)) return STATUS_INVALID_DEVICE_REQUEST;
  if (!ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  WriteDword(r, 0, kInterfaceVersion);
  r->ValueSize = kDwordBytes;
  return STATUS_SUCCESS;
}

NTSTATUS PropertyHandlerJackDescription(PPCPROPERTY_REQUEST r) {
  if (!IsJackDescription(r)) return STATUS_INVALID_DEVICE_REQUEST;
  return ReplyJacks(r, sizeof(KSJACK_DESCRIPTION), [](const JackRecord& jack, UCHAR* out) {
    // Picks the seven public fields out of the larger 36-byte record, in the order
    // KSJACK_DESCRIPTION declares them; `Connected` is cast to the BOOL that the structure ends
    // with.
    const KSJACK_DESCRIPTION description{jack.ChannelMapping, jack.Color,          jack.ConnectionType,
                                         jack.GeoLocation,    jack.GenLocation,    jack.PortConnection,
                                         static_cast<BOOL>(jack.Connected)};
    std::memcpy(out, &description, sizeof(description));
  });
}

NTSTATUS PropertyHandlerJackDescription2(PPCPROPERTY_REQUEST r) {
  if (!IsItem(r, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2)) return STATUS_INVALID_DEVICE_REQUEST;
  return ReplyJacks(r, sizeof(KSJACK_DESCRIPTION2), [](const JackRecord& jack, UCHAR* out) {
    // The flag is inverted: a set bit means presence cannot be detected, so the capability is
    // reported only when the bit is clear.
    const bool detects = (jack.Flags & kJackPresenceUndetected) == 0;
    // The first field, the device state information, is always 0. An entry takes 8 bytes, so two
    // jacks reply with 8 + 16 = 24.
    const KSJACK_DESCRIPTION2 description{0, detects ? JACKDESC2_PRESENCE_DETECT_CAPABILITY : 0};
    std::memcpy(out, &description, sizeof(description));
  });
}

NTSTATUS PropertyHandlerPinRecord(PPCPROPERTY_REQUEST r) {
  if (!IsItem(r, PROPSETID_PinRecord, kPinRecordId)) return STATUS_INVALID_DEVICE_REQUEST;
  CInterface<ITerminalNode> node;
  bool answered = false;
  NTSTATUS status = BeginPinProperty(r, &node, &answered);
  if (answered || !NT_SUCCESS(status)) return status;
  // The size query comes after the pin has been resolved, so an invalid pin gets an error rather
  // than a size.
  if (r->ValueSize == 0) {
    r->ValueSize = kPinRecordBytes;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (!ValueHolds(r, kPinRecordBytes)) return STATUS_BUFFER_TOO_SMALL;
  // The node fills a zeroed local copy; the caller's buffer is written only once GetPinRecord has
  // succeeded.
  ULONG record[kCapabilityDwords] = {};
  status = node->GetPinRecord(record);
  if (!NT_SUCCESS(status)) return status;
  std::memcpy(r->Value, record, sizeof(record));
  r->ValueSize = kPinRecordBytes;
  return STATUS_SUCCESS;
}

}  // namespace topology
