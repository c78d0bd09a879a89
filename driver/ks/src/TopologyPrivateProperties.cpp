// The topology filter's private node properties: every DEV_SPECIFIC item and the endpoint-type,
// type-20 and DSP sets, dispatched on the node's type. Counts and indexes of parameter blocks come
// from user mode: they are checked against the node's count without additions that could wrap, and
// byte sizes are computed in 64 bits, before the node is called.

#include <algorithm>

#include "TopologyReplies.h"
#include "ks/PrivateNodes.h"

namespace topology {
namespace {

// Two DWORDs, 8 bytes. GetBlock and EndpointTypeList put the total byte size in the first; in
// SetBlock the first is the start index.
constexpr ULONG kBlockHeader = 2 * sizeof(ULONG);  // {size or index, count}
constexpr ULONG kInfoBytes = 3 * sizeof(ULONG);
// The allocation and the free in EndpointTypeList must both name this tag.
constexpr ULONG kEndpointTypeTag = CTopologyMiniport::kPoolTag;

// Serves as the limit a 64-bit size must stay under before it is cast to ULONG, and as the top of
// the range DefaultNode reports.
constexpr ULONG kMaxUlong = 0xFFFFFFFF;

bool InSet(const PCPROPERTY_REQUEST* r, const GUID& set) { return *r->PropertyItem->Set == set; }
ULONG ItemId(const PCPROPERTY_REQUEST* r) { return r->PropertyItem->Id; }

// ValueSize changes only on success, so a failed node call leaves the caller's size as it was.
NTSTATUS Done(PCPROPERTY_REQUEST* r, NTSTATUS status, ULONG size) {
  if (NT_SUCCESS(status)) r->ValueSize = size;
  return status;
}

// A GET of one DWORD through `read`.
template <typename Read>
NTSTATUS GetDword(PCPROPERTY_REQUEST* r, Read read) {
  if (!ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  // The node writes into a local, so a failing read leaves the caller's buffer untouched.
  ULONG value = 0;
  const NTSTATUS status = read(&value);
  if (NT_SUCCESS(status)) WriteDword(r, 0, value);
  return Done(r, status, kDwordBytes);
}

// A SET of one DWORD through `write`.
template <typename Write>
NTSTATUS SetDword(PCPROPERTY_REQUEST* r, Write write) {
  // The size check has to come first, because the value is read out of the buffer as an argument
  // of the next call.
  if (!ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  return Done(r, write(ValueDword(r)), kDwordBytes);
}

template <typename Read>
NTSTATUS GetGuid(PCPROPERTY_REQUEST* r, Read read) {
  // Here the node writes straight into the caller's buffer, with no local in between, so the full
  // 16 bytes must be there before the call.
  if (!ValueHolds(r, sizeof(GUID))) return STATUS_INVALID_PARAMETER;
  return Done(r, read(static_cast<GUID*>(r->Value)), sizeof(GUID));
}

// Instance {index}; value: three DWORDs of information.
template <typename Read>
NTSTATUS GetInfo(PCPROPERTY_REQUEST* r, Read read) {
  // Both buffers are checked: the index comes from the instance, the three results go to the
  // value. The index itself is not compared with a count here; the node receives it as given.
  if (!InstanceHolds(r, kDwordBytes) || !ValueHolds(r, kInfoBytes)) return STATUS_INVALID_PARAMETER;
  auto* out = static_cast<ULONG*>(r->Value);
  return Done(r, read(InstanceDword(r, 0), out, out + 1, out + 2), kInfoBytes);
}

// Instance {index, count}; value {8 + 4 x count, count, count values}.
template <typename Read>
NTSTATUS GetBlock(PCPROPERTY_REQUEST* r, ULONG available, Read read) {
  if (!InstanceHolds(r, kBlockHeader)) return STATUS_INVALID_PARAMETER;
  const ULONG index = InstanceDword(r, 0);
  const ULONG count = InstanceDword(r, 1);
  // The cast widens the product before it is formed. A count of 0x40000000 times 4 would be 0 in
  // 32 bits and leave 8 bytes in all; in 64 bits it stays 0x100000008.
  const ULONGLONG bytes = kBlockHeader + static_cast<ULONGLONG>(count) * kDwordBytes;
  // With 4 values available, index 3 and count 2 fail because 3 is greater than 4 - 2, while index
  // 2 and count 2 pass.
  if (!BlockFits(index, count, available) || !ValueHolds(r, bytes)) return STATUS_INVALID_PARAMETER;
  // The node fills the area behind the header. The header and ValueSize follow only after success,
  // so a failed read never leaves a header that announces values.
  const NTSTATUS status = read(index, count, reinterpret_cast<ULONG*>(static_cast<UCHAR*>(r->Value) + kBlockHeader));
  if (!NT_SUCCESS(status)) return status;
  // The first DWORD counts the header too: 3 values give 8 + 12 = 20.
  WriteDword(r, 0, static_cast<ULONG>(bytes));
  WriteDword(r, kDwordBytes, count);
  r->ValueSize = static_cast<ULONG>(bytes);
  return status;
}

// Instance {index, count, count values}: exactly `count` values, inside the node's `available`.
template <typename Write>
NTSTATUS SetBlock(PCPROPERTY_REQUEST* r, ULONG available, Write write) {
  // Room for the header and one value is required. That keeps the subtraction below from wrapping
  // and means a count of 0 can never match.
  if (!InstanceHolds(r, kBlockHeader + kDwordBytes)) return STATUS_INVALID_PARAMETER;
  const ULONG index = InstanceDword(r, 0);
  const ULONG count = InstanceDword(r, 1);
  // The count must agree with the instance size: 20 bytes give (20 - 8) / 4 = 3. The division
  // drops a remainder, so 21 to 23 bytes also count as 3 values.
  if ((r->InstanceSize - kBlockHeader) / kDwordBytes != count || !BlockFits(index, count, available))
    return STATUS_INVALID_PARAMETER;
  // The values travel in the instance behind the index and count; the value buffer is not used,
  // and ValueSize stays as it is.
  return write(index, count, reinterpret_cast<const ULONG*>(static_cast<const UCHAR*>(r->Instance) + kBlockHeader));
}

// GET and SET go through LevelGetSet, which takes the channel from the instance. Only the
// basic-support reply is particular to this node: a single named member instead of one range per
// channel.
NTSTATUS PrivateLevel(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  CInterface<ILevelNode> node(entity, IID_ILevelNode);
  if (!node) return node.Status();
  if (!IsSupport(r)) return LevelGetSet(r, node.Get());
  LONG maximum = 0, minimum = 0, step = 0;
  node->GetRange(&maximum, &minimum, &step);
  // One variable-length member: its own size, a name GUID, the number of value bytes that follow
  // (12, three LONGs), then maximum, minimum and step in that order.
  struct Member {
    ULONG size;
    GUID name;
    ULONG valueBytes;
    LONG maximum, minimum, step;
  } const member{36, kNodeNamePrivateLevel, 12, maximum, minimum, step};
  // The struct is copied out as raw bytes, so padding would shift the fields for the reader: 4 +
  // 16 + 4 + 12 = 36.
  static_assert(sizeof(Member) == 36);
  const KSPROPERTY_MEMBERSHEADER header{KSPROPERTY_MEMBER_VALUES, sizeof(Member), 1, 0};
  // The total must equal what the callback writes after the description: 40 + 16 + 36 = 92 bytes.
  const ReplyShape shape{kAccessGetSetSupport, VT_I4, kDescriptionBytes + sizeof(header) + sizeof(Member), 0, 1, false};
  return ReplyBasicSupport(r, shape, [&](UCHAR* out) { WriteMembers(out, header, member, 1); });
}

// Works on channel 0 throughout and needs no instance data, unlike PropertyHandlerSwitch, which
// reads a channel number.
NTSTATUS PrivateSwitch(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  CInterface<ISwitchNode> node(entity, IID_ISwitchNode);
  if (!node) return node.Status();
  if (IsSupport(r)) return ReplyDescriptionOnly(r, {kAccessGetSetSupport, VT_BOOL, kDescriptionBytes, 0, 0, false});
  if (!ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
  // Any nonzero DWORD becomes 1, so the node sees only 0 or 1.
  if (IsSet(r)) return Done(r, node->SetValue(0, ValueDword(r) != 0 ? 1 : 0), kDwordBytes);
  // The node writes a single BYTE. Clearing the DWORD first keeps the caller's old data out of the
  // other three bytes.
  WriteDword(r, 0, 0);
  return Done(r, node->GetValue(0, static_cast<BYTE*>(r->Value)), kDwordBytes);
}

// Supports the two-call pattern: a first call with size 0 learns the required size, a second one
// with a buffer that large gets {total bytes, count, list}.
NTSTATUS EndpointTypeList(PCPROPERTY_REQUEST* r, IEndpointTypeNode* node) {
  ULONG count = 0;
  NTSTATUS status = node->GetCount(&count);
  if (!NT_SUCCESS(status)) return status;
  const ULONGLONG required = kBlockHeader + static_cast<ULONGLONG>(count) * kDwordBytes;
  // The count comes from the node, so the size is checked here as well; past this line the casts
  // to ULONG and count * 4 lose nothing.
  if (required > kMaxUlong) return STATUS_INVALID_PARAMETER;
  if (r->ValueSize == 0) {
    r->ValueSize = static_cast<ULONG>(required);
    return STATUS_BUFFER_OVERFLOW;
  }
  if (r->Value == nullptr) return STATUS_INVALID_PARAMETER;
  if (r->ValueSize < required) return STATUS_BUFFER_TOO_SMALL;
  // An empty list still allocates one DWORD, so the request is never for zero bytes. Copying
  // through this temporary list leaves the caller's buffer alone if CopyList fails.
  auto* list = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, std::max(count, 1u) * kDwordBytes, kEndpointTypeTag));
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  status = node->CopyList(list);
  if (NT_SUCCESS(status)) {
    WriteDword(r, 0, static_cast<ULONG>(required));
    WriteDword(r, kDwordBytes, count);
    std::memcpy(static_cast<UCHAR*>(r->Value) + kBlockHeader, list, count * kDwordBytes);
    r->ValueSize = static_cast<ULONG>(required);
  }
  // Reached on success and failure alike, so the list is released on both paths.
  ExFreePoolWithTag(list, kEndpointTypeTag);
  return status;
}

// The two sets split the work: the audio set takes basic support and SET, the private set answers
// GET for the list and the current type. Other combinations are refused.
NTSTATUS EndpointType(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  if (!InSet(r, KSPROPSETID_Audio) && !InSet(r, PROPSETID_EndpointType)) return STATUS_INVALID_PARAMETER;
  CInterface<IEndpointTypeNode> node(entity, IID_IEndpointTypeNode);
  if (!node) return node.Status();
  if (InSet(r, KSPROPSETID_Audio)) {
    if (IsSupport(r)) return BasicSupportReply(r, VT_I4, kNodeNameEndpointType);
    if (!IsSet(r)) return STATUS_INVALID_PARAMETER;
    return SetDword(r, [&](ULONG value) { return node->SetCurrent(value); });
  }
  if (!IsGet(r)) return STATUS_INVALID_PARAMETER;
  if (ItemId(r) == kEndpointTypeList) return EndpointTypeList(r, node.Get());
  if (ItemId(r) != kEndpointTypeCurrent) return STATUS_INVALID_PARAMETER;
  // Size query for the single DWORD, answered without asking the node.
  if (r->ValueSize == 0) {
    r->ValueSize = kDwordBytes;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (r->Value == nullptr) return STATUS_INVALID_PARAMETER;
  // Tested ahead of GetDword, which would report a short buffer as STATUS_INVALID_PARAMETER
  // instead.
  if (r->ValueSize < kDwordBytes) return STATUS_BUFFER_TOO_SMALL;
  return GetDword(r, [&](ULONG* value) { return node->GetCurrent(value); });
}

// The audio set switches the node on and off; the private set reads its name, count and parameter
// details and moves parameter blocks in either direction.
NTSTATUS DspNode(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  if (!InSet(r, KSPROPSETID_Audio) && !InSet(r, PROPSETID_DspNode)) return STATUS_UNSUCCESSFUL;
  CInterface<IDspNode> node(entity, IID_IDspNode);
  if (!node) return node.Status();
  ULONG parameters = 0;
  // Read up front because both block transfers are bounded by it. If it fails, every request
  // fails, including those that do not use the count.
  NTSTATUS status = node->GetParameterCount(&parameters);
  if (!NT_SUCCESS(status)) return status;
  if (InSet(r, KSPROPSETID_Audio)) {
    if (IsSupport(r)) return BasicSupportReply(r, VT_BOOL, PROPSETID_DspNode);
    if (!ValueHolds(r, kDwordBytes)) return STATUS_INVALID_PARAMETER;
    if (IsSet(r)) return Done(r, node->SetEnable(*static_cast<const BYTE*>(r->Value)), kDwordBytes);
    // As in PrivateSwitch, GetEnable fills one byte and the other three must be 0.
    WriteDword(r, 0, 0);
    return Done(r, node->GetEnable(static_cast<BYTE*>(r->Value)), kDwordBytes);
  }
  if (IsSet(r)) {
    // The parameter block is the only item that can be set; name, count and info are read-only.
    if (ItemId(r) != kDspNodeParameters) return STATUS_INVALID_PARAMETER;
    return SetBlock(r, parameters, [&](ULONG i, ULONG n, const ULONG* v) { return node->SetParameters(i, n, v); });
  }
  switch (ItemId(r)) {
    case kDspNodeName: return GetGuid(r, [&](GUID* name) { return node->GetNameGuid(name); });
    case kDspNodeCount: return GetDword(r, [&](ULONG* count) { return node->GetParameterCount(count); });
    case kDspNodeInfo:
      return GetInfo(r, [&](ULONG i, ULONG* a, ULONG* b, ULONG* c) { return node->GetParameterInfo(i, a, b, c); });
    case kDspNodeParameters:
      return GetBlock(r, parameters, [&](ULONG i, ULONG n, ULONG* v) { return node->GetParameters(i, n, v); });
    default: return STATUS_INVALID_PARAMETER;
  }
}

// Laid out like DspNode, but blocks are written and read under two different item ids,
// kType20SetValues and kType20GetValues, and neither id works in the other direction.
NTSTATUS Type20Node(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  if (!InSet(r, KSPROPSETID_Audio) && !InSet(r, PROPSETID_Type20Node)) return STATUS_INVALID_PARAMETER;
  CInterface<IType20Node> node(entity, IID_IType20Node);
  if (!node) return node.Status();
  ULONG values = 0;
  NTSTATUS status = node->GetValueCount(&values);
  if (!NT_SUCCESS(status)) return status;
  if (InSet(r, KSPROPSETID_Audio)) {
    if (IsSupport(r)) return BasicSupportReply(r, VT_I4, PROPSETID_Type20Node);
    if (!IsSet(r)) return STATUS_INVALID_PARAMETER;
    return SetDword(r, [](ULONG) { return STATUS_SUCCESS; });  // accepted, nothing changes
  }
  if (IsSet(r)) {
    if (ItemId(r) != kType20SetValues) return STATUS_INVALID_PARAMETER;
    return SetBlock(r, values, [&](ULONG i, ULONG n, const ULONG* v) { return node->SetValues(i, n, v); });
  }
  switch (ItemId(r)) {
    case kType20Name: return GetGuid(r, [&](GUID* name) { return node->GetNameGuid(name); });
    case kType20Count: return GetDword(r, [&](ULONG* count) { return node->GetValueCount(count); });
    case kType20GetValues:
      return GetBlock(r, values, [&](ULONG i, ULONG n, ULONG* v) { return node->GetValues(i, n, v); });
    case kType20Info:
      return GetInfo(r, [&](ULONG i, ULONG* a, ULONG* b, ULONG* c) { return node->GetValueInfo(i, a, b, c); });
    default: return STATUS_INVALID_PARAMETER;
  }
}

// Types 15 and 19: a two-state control (set first, get second) behind DEV_SPECIFIC.
template <typename Node>
NTSTATUS TwoStateNode(PCPROPERTY_REQUEST* r, IAudioEntity* entity, REFIID iid, const GUID& name) {
  // The GUID passed as `name` does double duty: it is the private set accepted here and the name
  // given in the basic-support reply.
  if (!InSet(r, KSPROPSETID_Audio) && !InSet(r, name)) return STATUS_UNSUCCESSFUL;
  CInterface<Node> node(entity, iid);
  if (!node) return node.Status();
  if (IsSupport(r)) return BasicSupportReply(r, VT_BOOL, name);
  if (IsSet(r)) return SetDword(r, [&](ULONG value) { return node->SetValue(value); });
  return GetDword(r, [&](ULONG* value) { return node->GetValue(value); });
}

// Does not look at the property set; the verb alone decides. The range is unsigned, hence VT_UI4.
NTSTATUS Type17Node(PCPROPERTY_REQUEST* r, IAudioEntity* entity) {
  CInterface<IType17Node> node(entity, IID_IType17Node);
  if (!node) return node.Status();
  if (IsSet(r)) return SetDword(r, [&](ULONG value) { return node->SetValue(value); });
  if (!IsSupport(r)) return GetDword(r, [&](ULONG* value) { return node->GetValue(value); });
  ULONG maximum = 0, minimum = 0;
  node->GetRange(&maximum, &minimum);
  const KSPROPERTY_MEMBERSHEADER header{KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_BOUNDS_LONG), 1, 0};
  // GetRange delivers the maximum first, while the bounds structure starts with the minimum, so
  // the order is swapped here.
  const KSPROPERTY_BOUNDS_LONG bounds{minimum, maximum};
  const ReplyShape shape{kAccessGetSetSupport, VT_UI4, kDescriptionBytes + sizeof(header) + sizeof(bounds), 0, 1, false};
  return ReplyBasicSupport(r, shape, [&](UCHAR* out) { WriteMembers(out, header, bounds, 1); });
}

// Fallback for node types without a case in PropertyHandlerPrivate. It advertises SET over the
// full DWORD range, and accordingly refuses GET.
NTSTATUS DefaultNode(PCPROPERTY_REQUEST* r) {
  if (IsSupport(r)) {
    const KSPROPERTY_MEMBERSHEADER header{KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_BOUNDS_LONG), 1, 0};
    const KSPROPERTY_BOUNDS_LONG bounds{0, kMaxUlong};
    const ReplyShape shape{kAccessSetSupport, VT_UI4, kDescriptionBytes + sizeof(header) + sizeof(bounds), 0, 1, false};
    return ReplyBasicSupport(r, shape, [&](UCHAR* out) { WriteMembers(out, header, bounds, 1); });
  }
  // Support was answered above, so once GET is refused what remains is handled as a SET, which
  // must still carry a full DWORD.
  if (IsGet(r)) return STATUS_UNSUCCESSFUL;
  return SetDword(r, [](ULONG) { return STATUS_SUCCESS; });  // accepted, nothing changes
}

}  // namespace

NTSTATUS PropertyHandlerPrivate(PPCPROPERTY_REQUEST r) {
  CTopologyMiniport* miniport = nullptr;
  IAudioEntity* entity = nullptr;
  const NTSTATUS status = ResolveNode(r, &miniport, &entity);
  if (!NT_SUCCESS(status)) return status;
  // The type only picks the handler. Each handler except DefaultNode then queries the entity for
  // its interface and returns the query's status if that fails.
  switch (entity->GetType()) {
    case kNodePrivateLevel: return PrivateLevel(r, entity);
    case kNodeEndpointType: return EndpointType(r, entity);
    case kNodePrivate15: return TwoStateNode<IType15Node>(r, entity, IID_IType15Node, kNodeNamePrivate15);
    case kNodePrivate17: return Type17Node(r, entity);
    // Type 19 shares the two-state code with type 15 but goes under the private switch name, which
    // PrivateNodeTypeGuid also gives for types 18 and 19.
    case kNodePrivate19: return TwoStateNode<IType19Node>(r, entity, IID_IType19Node, kNodeNamePrivateSwitch);
    case kNodePrivate20: return Type20Node(r, entity);
    case kNodePrivateSwitch18:
    case kNodePrivateSwitch22: return PrivateSwitch(r, entity);
    case kNodeDsp: return DspNode(r, entity);
    default: return DefaultNode(r);
  }
}

}  // namespace topology
