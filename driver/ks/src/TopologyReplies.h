#pragma once
// The pieces every topology property handler shares: the node a request addresses, the size checks
// of the value and instance, and the three-tier basic-support reply.

#include <cstring>

#include "ks/TopologyMiniport.h"

namespace topology {

constexpr ULONG kDescriptionBytes = sizeof(KSPROPERTY_DESCRIPTION);  // 40
constexpr ULONG kDwordBytes = sizeof(ULONG);
constexpr ULONG kAccessGetSetSupport = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kAccessSetSupport = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kAccessGetSupport = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT;

inline bool IsGet(const PCPROPERTY_REQUEST* r) { return (r->Verb & KSPROPERTY_TYPE_GET) != 0; }
inline bool IsSet(const PCPROPERTY_REQUEST* r) { return (r->Verb & KSPROPERTY_TYPE_SET) != 0; }
inline bool IsSupport(const PCPROPERTY_REQUEST* r) { return (r->Verb & KSPROPERTY_TYPE_BASICSUPPORT) != 0; }
inline bool ValueHolds(const PCPROPERTY_REQUEST* r, ULONGLONG bytes) { return r->Value != nullptr && r->ValueSize >= bytes; }
inline bool InstanceHolds(const PCPROPERTY_REQUEST* r, ULONGLONG bytes) {
  return r->Instance != nullptr && r->InstanceSize >= bytes;
}
inline ULONG InstanceDword(const PCPROPERTY_REQUEST* r, ULONG index) {
  ULONG value;
  std::memcpy(&value, static_cast<const UCHAR*>(r->Instance) + index * kDwordBytes, sizeof(value));
  return value;
}
inline void WriteDword(PCPROPERTY_REQUEST* r, ULONG offset, ULONG value) {
  std::memcpy(static_cast<UCHAR*>(r->Value) + offset, &value, sizeof(value));
}
inline ULONG ValueDword(const PCPROPERTY_REQUEST* r) {
  ULONG value;
  std::memcpy(&value, r->Value, sizeof(value));
  return value;
}

// The miniport and the entity of the node the request addresses; STATUS_INVALID_PARAMETER when
// there is none.
NTSTATUS ResolveNode(PCPROPERTY_REQUEST* r, CTopologyMiniport** miniport, IAudioEntity** entity);

// What a basic-support reply says about itself.
struct ReplyShape {
  ULONG accessFlags;
  ULONG variantType;
  ULONG fullSize;          // F
  ULONG membersInShort;    // MembersListCount of the 40-byte tier
  ULONG membersInFull;     // MembersListCount of the full reply
  bool shortSizeIsZero;    // below 4 bytes, value size 0 instead of F
};

// Writes the tier that fits the value: below 4 bytes the size (STATUS_BUFFER_TOO_SMALL), 4 to 39 the
// access flags, 40 to F - 1 the description, else the description and `writeTail(value + 40)`.
template <typename Tail>
NTSTATUS ReplyBasicSupport(PCPROPERTY_REQUEST* r, const ReplyShape& shape, Tail writeTail) {
  if (r->Value == nullptr || r->ValueSize < kDwordBytes) {
    r->ValueSize = shape.shortSizeIsZero ? 0 : shape.fullSize;
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (r->ValueSize < kDescriptionBytes) {
    WriteDword(r, 0, shape.accessFlags);
    r->ValueSize = kDwordBytes;
    return STATUS_SUCCESS;
  }
  const bool full = r->ValueSize >= shape.fullSize;
  KSPROPERTY_DESCRIPTION description{shape.accessFlags, shape.fullSize, {KSPROPTYPESETID_General, shape.variantType, 0},
                                     full ? shape.membersInFull : shape.membersInShort, 0};
  std::memcpy(r->Value, &description, sizeof(description));
  if (!full) {
    r->ValueSize = kDescriptionBytes;
    return STATUS_SUCCESS;
  }
  writeTail(static_cast<UCHAR*>(r->Value) + kDescriptionBytes);
  r->ValueSize = shape.fullSize;
  return STATUS_SUCCESS;
}

inline NTSTATUS ReplyDescriptionOnly(PCPROPERTY_REQUEST* r, const ReplyShape& shape) {
  return ReplyBasicSupport(r, shape, [](UCHAR*) {});
}

// A members header followed by `count` copies of `member`.
template <typename Member>
void WriteMembers(UCHAR* out, const KSPROPERTY_MEMBERSHEADER& header, const Member& member, ULONG count) {
  std::memcpy(out, &header, sizeof(header));
  for (ULONG i = 0; i < count; ++i) std::memcpy(out + sizeof(header) + i * sizeof(Member), &member, sizeof(Member));
}

// The named-value reply (DEV_SPECIFIC of types 13, 15, 19, 20, 23): STATUS_UNSUCCESSFUL for any verb
// but BASICSUPPORT.
NTSTATUS BasicSupportReply(PCPROPERTY_REQUEST* r, ULONG variantType, const GUID& name);

// The private sets' parameter blocks: {index, count, count values} checked against `available`
// without additions that could wrap.
bool BlockFits(ULONG index, ULONG count, ULONG available);

}  // namespace topology

namespace topology {

// The handlers the automation tables name (TopologyProperties.cpp, TopologyPrivateProperties.cpp).
NTSTATUS PropertyHandlerSwitch(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerLevel(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerMux(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerNodeType(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerPrivate(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerVersion(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerJackDescription(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerJackDescription2(PPCPROPERTY_REQUEST r);
NTSTATUS PropertyHandlerPinRecord(PPCPROPERTY_REQUEST r);

// GET and SET of one channel's level (instance: the channel), for the level and private-level nodes.
NTSTATUS LevelGetSet(PCPROPERTY_REQUEST* r, ILevelNode* node);
// Basic support of a switch node or a level node: one stepped range per channel.
NTSTATUS ReplySwitchChannels(PCPROPERTY_REQUEST* r, ISwitchNode* node);
NTSTATUS ReplyLevelChannels(PCPROPERTY_REQUEST* r, ILevelNode* node);

}  // namespace topology
