// Device variant A's terminals, selector and feature units.

#include <cstring>

#include "core/Settings.h"
#include "ks/TerminalNodes.h"
#include "uac/Uac1DeviceA.h"
#include "uac/Uac1EntitiesA.h"
#include "uac/TerminalSupport.h"
#include "uac/UnitRequests.h"

namespace {

using namespace level_law;

// ---- output terminal 3 ----
constexpr ULONG kRegisterSelect = 0;
constexpr ULONG kRegisterSwitch = 1;
constexpr ULONG kRegisterRoute = 2;
struct TypeRegisters {
  ULONG endpointType;
  USHORT route;   // register 2, every bit
  USHORT output;  // register 1, bit 1
  USHORT spdif;   // register 0, bit 15
};
// Each row spells out both the output bit and the S/PDIF bit, so a change of type also clears what
// the previous type had set. From speaker to S/PDIF, register 1 bit 1 goes to 0 and register 0 bit
// 15 to 1.
constexpr TypeRegisters kTypeRegisters[] = {
    {kEndpointSpeaker, 0xE000, 0x0002, 0x0000},
    {kEndpointHeadphone, 0xFFE0, 0x0002, 0x0000},
    {kEndpointSpdif, 0xE7F8, 0x0000, 0x8000},
};
constexpr USHORT kOutputMask = 0x0002;
constexpr USHORT kSpdifMask = 0x8000;

// The fixed jacks of each type: {channel mapping, colour, connection type, geometric location}.
struct FixedJack {
  ULONG channelMapping;
  ULONG color;
  ULONG connectionType;
  ULONG geoLocation;
};
// Three jacks of two channels each, without overlap: 0x3, 0xC and 0x30 together make 0x3F, six
// channels.
constexpr FixedJack kSpeakerJacks[] = {{0x3, 0x00FF00, 1, 1}, {0xC, 0xFF8000, 1, 1}, {0x30, 0x000000, 1, 1}};
constexpr FixedJack kHeadphoneJacks[] = {{0x3, 0x00FF00, 1, 1}};
constexpr FixedJack kSpdifJacks[] = {{0x3, 0, 5, 1}};
struct TypeJacks {
  ULONG endpointType;
  const FixedJack* jacks;
  ULONG count;
};
// The counts are written by hand and must equal the array lengths, because CopyJackRecords reads
// that many entries.
constexpr TypeJacks kTypeJacks[] = {
    {kEndpointSpeaker, kSpeakerJacks, 3},
    {kEndpointHeadphone, kHeadphoneJacks, 1},
    {kEndpointSpdif, kSpdifJacks, 1},
};

const TypeJacks* JacksOf(ULONG endpointType) {
  for (const TypeJacks& t : kTypeJacks)
    if (t.endpointType == endpointType) return &t;
  return nullptr;
}



// ---- selector ----
struct InputCode {
  UCHAR source;
  UCHAR code;
};
// Pairs a source id from the selector's descriptor with the byte the device uses for it: a pin fed
// by unit 15 is chosen with code 2.
constexpr InputCode kInputCodes[] = {{8, 1}, {15, 2}, {16, 3}, {2, 4}};

}  // namespace

// ---- CInputTerminalA ----------------------------------------------------------------------------------

NTSTATUS CInputTerminalA::BuildNodes(IAudioHal* device) {
  const NTSTATUS status = SetSourceIds(0, nullptr);
  return NT_SUCCESS(status) ? BuildInputTerminalNode(device, this, TerminalType()) : status;
}

// ---- COutputTerminalA ---------------------------------------------------------------------------------

COutputTerminalA::COutputTerminalA(PUNKNOWN outerUnknown, ULONG id, CUac1DeviceA* device)
    : CUac1OutputTerminal(outerUnknown, id), m_DeviceA(device) {}

bool COutputTerminalA::Listed(ULONG endpointType) const {
  for (ULONG i = 0; i < m_Types.count; ++i)
    if (m_Types.endpointTypes[i] == endpointType) return true;
  return false;
}

NTSTATUS COutputTerminalA::BuildNodes(IAudioHal* device) {
  const UCHAR source = m_Descriptor[7];
  NTSTATUS status = TakeSources(1, &source);
  const VariantAFlags& flags = m_DeviceA->Flags();
  // Must equal the number of entries appended below. The order also numbers the jack sets: S/PDIF
  // is set 2 when headphones are supported and set 1 when they are not.
  const ULONG count = 1 + (flags[kSupportHPOut] ? 1 : 0) + (flags[kSupportSpdifOut] ? 1 : 0);
  if (NT_SUCCESS(status)) status = m_Types.Allocate(count, kBufferTag);
  if (!NT_SUCCESS(status)) return status;
  ULONG n = 0;
  m_Types.endpointTypes[n++] = kEndpointSpeaker;
  if (flags[kSupportHPOut]) m_Types.endpointTypes[n++] = kEndpointHeadphone;
  if (flags[kSupportSpdifOut]) m_Types.endpointTypes[n++] = kEndpointSpdif;
  for (ULONG i = 0; i < n; ++i) m_Types.terminalTypes[i] = TerminalType();
  // The saved choice is used only if it can be read and is still offered by the current flags;
  // otherwise the speaker is taken.
  ULONG stored = kEndpointSpeaker;
  if (!NT_SUCCESS(ReadWriteTerminalType(DeviceObject(), kSettingRead, UsbId(), &stored)) || !Listed(stored))
    stored = kEndpointSpeaker;
  m_Current = stored;
  status = BuildOutputTerminalNodes(device, this, m_Types);
  if (NT_SUCCESS(status)) WriteTypeRegisters(m_Current);
  return status;
}

// Writes route, output switch and S/PDIF bit in that order and stops at the first failure, leaving
// the earlier writes in place. For headphones these are 0xFFE0 to register 2, 0x0002 to register 1
// and 0 to register 0, the last two under one-bit masks.
NTSTATUS COutputTerminalA::WriteTypeRegisters(ULONG endpointType) {
  for (const TypeRegisters& r : kTypeRegisters) {
    if (r.endpointType != endpointType) continue;
    NTSTATUS status = m_DeviceA->WriteRegister(kRegisterRoute, r.route, 0xFFFF);
    if (NT_SUCCESS(status)) status = m_DeviceA->WriteRegister(kRegisterSwitch, r.output, kOutputMask);
    if (NT_SUCCESS(status)) status = m_DeviceA->WriteRegister(kRegisterSelect, r.spdif, kSpdifMask);
    return status;
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS COutputTerminalA::SetCurrent(ULONG endpointType) {
  if (!Listed(endpointType)) return STATUS_UNSUCCESSFUL;
  m_Current = endpointType;
  WriteTypeRegisters(endpointType);
  // Saves the choice under the unit's USB id, where BuildNodes looks for it at the next build.
  ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &endpointType);
  return STATUS_SUCCESS;
}

// The jack set is an index into m_Types; one past the end gives a count of 0 with success.
NTSTATUS COutputTerminalA::GetJackCount(ULONG* count, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  const TypeJacks* jacks = jackSet < m_Types.count ? JacksOf(m_Types.endpointTypes[jackSet]) : nullptr;
  *count = jacks != nullptr ? jacks->count : 0;
  return STATUS_SUCCESS;
}

NTSTATUS COutputTerminalA::CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) {
  if (records == nullptr || bytes == 0) return STATUS_INVALID_PARAMETER;
  const TypeJacks* jacks = jackSet < m_Types.count ? JacksOf(m_Types.endpointTypes[jackSet]) : nullptr;
  if (jacks == nullptr) return STATUS_SUCCESS;
  // The buffer must hold the whole set: the speaker needs three records, and a shorter buffer gets
  // none.
  if (bytes < jacks->count * kJackRecordBytes) return STATUS_INVALID_PARAMETER;
  const ULONG forced = ReadSettingFlag(DeviceObject(), u"SetJackConnect");
  auto* out = static_cast<JackRecord*>(records);
  for (ULONG i = 0; i < jacks->count; ++i) {
    const FixedJack& j = jacks->jacks[i];
    out[i] = JackRecord{j.channelMapping, j.color, j.connectionType, j.geoLocation, 0, 0, 0, 0, 0};
    // Only the jacks of the current type count as connected, unless the setting is nonzero and
    // marks them all.
    out[i].Connected = m_Types.endpointTypes[jackSet] == m_Current || forced != 0 ? 1 : 0;
  }
  return STATUS_SUCCESS;
}

// Lets the output terminal nodes read their settings again and reports the id of the last one
// found. Without such a node it fails and leaves nodeId untouched.
NTSTATUS COutputTerminalA::OnInterrupt(ULONG, ULONG, ULONG* nodeId) {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  ULONG count = 0;
  GetNodeCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* node = nullptr;
    if (!NT_SUCCESS(GetNode(i, &node)) || node->GetType() != kNodeOutputTerminal) continue;
    node->ReadSettings();
    if (nodeId != nullptr) *nodeId = node->GetId();
    status = STATUS_SUCCESS;
  }
  return status;
}

// ---- CSelectorUnitA -----------------------------------------------------------------------------------

NTSTATUS CSelectorUnitA::BuildNodes(IAudioHal* device) {
  const NTSTATUS status = CUac1SelectorUnit::BuildNodes(device);
  if (!NT_SUCCESS(status)) return status;
  const UCHAR pins = m_Descriptor[4];
  // Pins are bounded by both the descriptor and kMaxInputs. Sources 8 and 16 on two pins give the
  // codes 1 and 3; a source missing from the table leaves its entry as it was.
  for (ULONG pin = 0; pin < pins && pin < kMaxInputs; ++pin)
    for (const InputCode& c : kInputCodes)
      if (m_Descriptor[5 + pin] == c.source) m_Codes[pin] = c.code;
  // Puts the device on the first pin, so a selector without pins or a failed request fails the
  // build.
  return SetCurrent(1);
}

NTSTATUS CSelectorUnitA::SendCode(UCHAR code) {
  return SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_CLASS_INTERFACE, false, AUDIO_REQUEST_SET_CUR, 0}, &code, 1);
}

// Inputs count from 1, and 0 is refused before the subtraction could wrap. With the codes 1 and 3,
// input 2 sends 3.
NTSTATUS CSelectorUnitA::SetCurrent(ULONG input) {
  if (input == 0 || input > m_Descriptor[4] || input > kMaxInputs) return STATUS_INVALID_PARAMETER;
  return SendCode(m_Codes[input - 1]);
}

// The base class reads the raw value, which is a code here, and the loop turns it back into a pin
// number: with the codes 1 and 3, a reading of 3 gives input 2.
NTSTATUS CSelectorUnitA::GetCurrent(ULONG* input) {
  if (input == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG code = 0;
  const NTSTATUS status = CUac1SelectorUnit::GetCurrent(&code);
  if (!NT_SUCCESS(status)) return status;
  for (ULONG pin = 0; pin < m_Descriptor[4] && pin < kMaxInputs; ++pin) {
    if (m_Codes[pin] != code) continue;
    *input = pin + 1;
    return STATUS_SUCCESS;
  }
  *input = 1;
  // No pin has the code the device reported, so the first pin is sent to make the device agree
  // with the answer.
  return SendCode(m_Codes[0]);
}

// Ties a node to the selector pin fed by the given source. It needs the selector's node 0, so
// BuildNodes must have run, and it fails if no pin has that source.
NTSTATUS CSelectorUnitA::AddFollower(IAudioEntity* node, UCHAR source) {
  CInterface<ISelectorLink> link(node, IID_ISelectorLink);
  IAudioEntity* selectorNode = nullptr;
  if (!link || !NT_SUCCESS(GetNode(0, &selectorNode))) return STATUS_UNSUCCESSFUL;
  CInterface<ISelectorNode> selector(selectorNode, IID_ISelectorNode);
  for (ULONG pin = 0; selector && pin < m_Descriptor[4]; ++pin) {
    if (m_Descriptor[5 + pin] != source) continue;
    ULONG current = 0;
    selector->GetCurrent(&current);
    // The follower learns its own pin, counted from 1, and the present selection before it is
    // registered, so it has both when the first change reaches it.
    link->SetInputIndex(pin + 1);
    link->SetSelectorValue(current);
    return selector->AddListener(link.Get());
  }
  return STATUS_UNSUCCESSFUL;
}
