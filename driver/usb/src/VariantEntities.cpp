// The feature units and terminals of device variants B and C.

#include "ks/TerminalNodes.h"
#include "uac/LevelLaws.h"
#include "uac/LevelUnits.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1DeviceBC.h"
#include "usb/usbaudio.h"

namespace {

constexpr ULONG kMaster = 0;

}  // namespace

// ---- CVariantFeatureUnit ------------------------------------------------------------------------------

CVariantFeatureUnit::CVariantFeatureUnit(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag, const VariantUnitLaw& law)
    : CUac1FeatureUnit(outerUnknown, id, nodeTag), m_Law(law) {}

// The chip has no vendor block: only the descriptor's layout is checked.
NTSTATUS CVariantFeatureUnit::Prepare() { return CheckLayout(); }

NTSTATUS CVariantFeatureUnit::GetByteControl(ULONG control, ULONG channel, BYTE* value) {
  // Byte controls exist for the whole unit only, so channel 0 is the one accepted and the request
  // goes to the master position.
  if (channel != 0 || value == nullptr) return STATUS_INVALID_PARAMETER;
  return ControlRequest(control, true, AUDIO_REQUEST_GET_CUR, kMaster, value, 1);
}

NTSTATUS CVariantFeatureUnit::SetByteControl(ULONG control, ULONG channel, BYTE value) {
  if (channel != 0) return STATUS_INVALID_PARAMETER;
  return ControlRequest(control, false, AUDIO_REQUEST_SET_CUR, kMaster, &value, 1);
}

NTSTATUS CVariantFeatureUnit::GetControlChannelCount(ULONG, ULONG* count) {
  // Matches the byte accessors above, which accept channel 0 alone.
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 1;
  return STATUS_SUCCESS;
}

bool CVariantFeatureUnit::IsToneByte(ULONG control) const { return m_Law.toneBytes && level_units::IsTone(control); }

// Reads, writes and range queries all take their transfer size from here, so they agree on one
// byte for tone controls under a toneBytes law and two otherwise.
ULONG CVariantFeatureUnit::WireBytes(ULONG control) const { return IsToneByte(control) ? 1 : sizeof(USHORT); }

// Converts a device value to a level. The law must supply a linear rule when it has no table.
LONG CVariantFeatureUnit::LevelOf(ULONG control, const UCHAR* raw) const {
  using namespace level_law;
  if (IsToneByte(control)) return level_units::ToLevel(control, raw);
  // The cast restores the sign: the bytes 00 FF become 0xFF00, which is -256.
  const LONG device = static_cast<SHORT>(ReadLittle16(raw));
  // Silence is a marker and not a point on the curve, so it is handled before either conversion.
  if (device == kDeviceSilence) return kLevelSilence;
  // Widened before the shift so that a large table value cannot overflow 32 bits; ToLevel then
  // receives the full number.
  if (m_Law.table != nullptr) return ToLevel(LONGLONG{TableReported(*m_Law.table, device)} << kDeviceShift);
  return LinearToLevel(*m_Law.linear, device);
}

// The reverse of LevelOf, with the cases in the same order so that silence maps back to the
// device's own marker.
USHORT CVariantFeatureUnit::WireOf(ULONG control, LONG level) const {
  using namespace level_law;
  if (IsToneByte(control)) return level_units::ToWire(control, level);
  if (level == kLevelSilence) return static_cast<USHORT>(kDeviceSilence);
  const LONG device = m_Law.table != nullptr
                          ? TableDevice(*m_Law.table, Clamp(level >> kDeviceShift, kDeviceSilence, kDeviceMaximum))
                          : LinearToDevice(*m_Law.linear, level, m_Law.minimum, m_Law.maximum);
  return static_cast<USHORT>(device);
}

NTSTATUS CVariantFeatureUnit::GetLevel(ULONG control, ULONG channel, LONG* level) {
  ULONG position = 0;
  NTSTATUS status = level != nullptr ? Position(control, channel, &position) : STATUS_INVALID_PARAMETER;
  UCHAR raw[sizeof(USHORT)] = {};
  // Position has translated the caller's channel into the number used on the wire. The output is
  // written only once the device has answered.
  if (NT_SUCCESS(status)) status = ControlRequest(control, true, AUDIO_REQUEST_GET_CUR, position, raw, WireBytes(control));
  if (NT_SUCCESS(status)) *level = LevelOf(control, raw);
  return status;
}

NTSTATUS CVariantFeatureUnit::SetLevel(ULONG control, ULONG channel, LONG level) {
  ULONG position = 0;
  const NTSTATUS status = Position(control, channel, &position);
  if (!NT_SUCCESS(status)) return status;
  const USHORT wire = WireOf(control, level);
  // Low byte first. For a tone byte WireBytes is 1, so only the first element is sent.
  UCHAR raw[sizeof(USHORT)] = {static_cast<UCHAR>(wire), static_cast<UCHAR>(wire >> 8)};
  return ControlRequest(control, false, AUDIO_REQUEST_SET_CUR, position, raw, WireBytes(control));
}

// Asks the device for maximum, minimum and step, then usually replaces them with the law's values.
// The queries still matter then, because one refusal fails the call.
NTSTATUS CVariantFeatureUnit::GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) {
  if (maximum == nullptr || minimum == nullptr || step == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG count = 0;
  NTSTATUS status = GetLevelChannelCount(control, &count);
  if (!NT_SUCCESS(status)) return status;
  // One channel answers for the whole control.
  const ULONG position = FirstLogicalChannel(control);
  constexpr UCHAR kRequests[] = {AUDIO_REQUEST_GET_MAX, AUDIO_REQUEST_GET_MIN, AUDIO_REQUEST_GET_RES};
  // Must stay in the order of kRequests, since the loop pairs them by index.
  LONG* const answers[] = {maximum, minimum, step};
  for (ULONG i = 0; i < sizeof kRequests; ++i) {
    UCHAR raw[sizeof(USHORT)] = {};
    status = ControlRequest(control, true, kRequests[i], position, raw, WireBytes(control));
    if (!NT_SUCCESS(status)) return status;
    *answers[i] = level_units::ToLevel(control, raw);
  }
  // Only one-byte tone controls whose law asks for it keep the device's own range.
  if (IsToneByte(control) && m_Law.toneRangeFromDevice) return STATUS_SUCCESS;
  *maximum = m_Law.maximum;
  *minimum = m_Law.minimum;
  *step = m_Law.step;
  return STATUS_SUCCESS;
}

// ---- terminals --------------------------------------------------------------------------------------------

CVariantInputTerminal::CVariantInputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : CUac1InputTerminal(outerUnknown, id, nodeTag) {}

NTSTATUS CVariantInputTerminal::BuildNodes(IAudioHal* device) {
  // An input terminal starts a signal path, so it registers an empty source list before its node
  // is built.
  const NTSTATUS status = SetSourceIds(0, nullptr);
  return NT_SUCCESS(status) ? BuildInputTerminalNode(device, this, TerminalType()) : status;
}

CVariantOutputTerminal::CVariantOutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : CUac1OutputTerminal(outerUnknown, id, nodeTag) {}

NTSTATUS CVariantOutputTerminal::BuildNodes(IAudioHal* device) {
  const auto* descriptor = reinterpret_cast<const AUDIO_OUTPUT_TERMINAL_DESCRIPTOR*>(m_Descriptor);
  NTSTATUS status = TakeSources(1, &descriptor->bSourceID);
  // Room for the single type this terminal offers; it must exist before the entries below are
  // filled.
  if (NT_SUCCESS(status)) status = m_Types.Allocate(1, kBufferTag);
  if (!NT_SUCCESS(status)) return status;
  // The same endpoint type becomes both the current choice and the only entry in the list.
  m_Current = TerminalTypeToOutputEndpoint(TerminalType());
  m_Types.endpointTypes[0] = m_Current;
  m_Types.terminalTypes[0] = TerminalType();
  return BuildOutputTerminalNodes(device, this, m_Types);
}
