// Device variant A's feature units with their level laws, software nodes and processing clients.

#include <cstring>

#include "common/FloatingPointSection.h"
#include "core/Settings.h"
#include "dsp/DspPow.h"
#include "uac/Uac1DeviceA.h"
#include "uac/Uac1EntitiesA.h"
#include "uac/TerminalSupport.h"
#include "uac/UnitRequests.h"

namespace {

using namespace level_law;

// ---- level laws ----
constexpr LONG kScaledStep = 0x18000;  // 1.5 dB
// The chip's attenuation table: reported level, device level, both 1/256 dB.
constexpr LevelPair kAttenuationPairs[] = {
    {0, 0},          {-62, -256},     {-128, -512},    {-192, -768},    {-263, -1024},   {-331, -1280},
    {-402, -1536},   {-477, -1792},   {-556, -2048},   {-638, -2304},   {-717, -2560},   {-804, -2816},
    {-894, -3072},   {-989, -3328},   {-1088, -3584},  {-1188, -3840},  {-1298, -4096},  {-1411, -4352},
    {-1529, -4608},  {-1657, -4864},  {-1785, -5120},  {-1920, -5376},  {-2082, -5632},  {-2240, -5888},
    {-2420, -6144},  {-2612, -6400},  {-2816, -6656},  {-3072, -6912},  {-3303, -7168},  {-3584, -7424},
    {-3917, -7680},  {-4301, -7936},  {-4788, -8192},  {-5402, -8448},  {-6221, -8704},  {-7578, -8960},
    {-8500, -9216},  {-8832, -9728},  {-32768, -9728},
};

// Depends on bass, mid and treble having consecutive control numbers. Where this test is used,
// tone controls keep the plain Class 1 values.
bool IsTone(ULONG control) { return control >= kControlBass && control <= kControlTreble; }

// Register 1 bits 4-5: the mute LED (lit 0x30, dark 0x10) and the private switch.
constexpr ULONG kSwitchRegister = 1;
constexpr USHORT kSwitchMask = 0x30;
// Lit and dark differ in bit 5 alone. Both are written under the two-bit mask, so the other bits
// of the register are not part of the write.
constexpr USHORT kLedLit = 0x30;
constexpr USHORT kLedDark = 0x10;


constexpr double kFixedPointOne = 65536.0;  // 16.16 decibels
// For amplitudes, 20 dB is a factor of ten, so -20 dB becomes a gain of 0.1.
constexpr double kDecibelsPerDecade = 20.0;

}  // namespace

const ScaleLaw kLawA9 = {3, 1, 3, 2, 0xFFF0};
const ScaleLaw kLawA2 = {3, 1, 3, 8, 0xFF00};
// The length is taken from the array, so rows can be added without touching a count.
const LevelTable kAttenuationTable = {kAttenuationPairs, sizeof kAttenuationPairs / sizeof kAttenuationPairs[0]};

// ---- scale-law units ----------------------------------------------------------------------------------

CFeatureUnitA9::CFeatureUnitA9(PUNKNOWN outerUnknown, ULONG id) : CScaledFeatureUnitA(outerUnknown, id, kLawA9) {}
CFeatureUnitA2::CFeatureUnitA2(PUNKNOWN outerUnknown, ULONG id) : CScaledFeatureUnitA(outerUnknown, id, kLawA2) {}

NTSTATUS CScaledFeatureUnitA::GetLevel(ULONG control, ULONG channel, LONG* level) {
  // The base class does the channel lookup and the request; the law is applied only to a level
  // that was really read.
  const NTSTATUS status = CUac1FeatureUnit::GetLevel(control, channel, level);
  if (NT_SUCCESS(status)) *level = ScaleToNode(m_Law, *level);
  return status;
}

NTSTATUS CScaledFeatureUnitA::SetLevel(ULONG control, ULONG channel, LONG level) {
  // The inverse direction: the node's level goes through the law first, and the base class sends
  // the result.
  return CUac1FeatureUnit::SetLevel(control, channel, ScaleToDevice(m_Law, level));
}

NTSTATUS CScaledFeatureUnitA::GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) {
  NTSTATUS status = CUac1FeatureUnit::GetRange(control, maximum, minimum, step);
  // A failed read leaves nothing to convert, and tone ranges are returned just as the base class
  // read them. For other controls the step read from the device is replaced by the fixed 1.5 dB
  // one.
  if (!NT_SUCCESS(status) || IsTone(control)) return status;
  // The Class 1 range is the raw values in 16.16; the law works on the raw values.
  *maximum = ScaleMaximum(m_Law, static_cast<SHORT>(*maximum >> kDeviceShift));
  *minimum = ScaleMinimum(m_Law, static_cast<SHORT>(*minimum >> kDeviceShift));
  *step = kScaledStep;
  return status;
}

// ---- CFeatureUnitA11 ------------------------------------------------------------------------------------

NTSTATUS CFeatureUnitA11::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  // The forced mute interface is added here; the rest, including the two feature unit interfaces,
  // is answered further up the class chain.
  if (iid == IID_IForcedMuteUnit) return ReturnInterface(static_cast<IForcedMuteUnit*>(this), object);
  return CFeatureUnitA9::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CFeatureUnitA11::GetByteControl(ULONG control, ULONG channel, BYTE* value) {
  // Channel 0 alone is accepted, and the request goes straight to the master without the lookup in
  // Position.
  if (channel != 0 || value == nullptr) return STATUS_INVALID_PARAMETER;
  // Held across the transfer so that the stored user value cannot change between the device's
  // answer and the update below.
  CMutexGuard guard(m_MuteLock);
  const NTSTATUS status = ControlRequest(control, true, AUDIO_REQUEST_GET_CUR, 0, value, 1);
  if (NT_SUCCESS(status)) m_User = *value;
  return status;
}

NTSTATUS CFeatureUnitA11::SetByteControl(ULONG control, ULONG channel, BYTE value) {
  if (channel != 0) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_MuteLock);
  // Stored before sending, so the user's choice is kept even if the transfer fails or a forced
  // mute currently hides it.
  m_User = value;
  return SendMute(control);
}

// Forced and user mute are kept apart, so lifting the forced one sends the user's own choice again
// instead of simply unmuting.
NTSTATUS CFeatureUnitA11::SetForcedMute(BYTE forced) {
  CMutexGuard guard(m_MuteLock);
  m_Forced = forced;
  return SendMute(kControlMute);
}

// The caller must hold m_MuteLock, since both halves are combined here. User 0 with forced 1 sends
// 1; once forced returns to 0, the same user value sends 0.
NTSTATUS CFeatureUnitA11::SendMute(ULONG control) {
  BYTE wire = m_User | m_Forced;
  return ControlRequest(control, false, AUDIO_REQUEST_SET_CUR, 0, &wire, 1);
}

// ---- CFeatureUnitA2V1 -----------------------------------------------------------------------------------

NTSTATUS CFeatureUnitA2V1::BuildNodes(IAudioHal* device) {
  // Only mute and volume are built. Tone, AGC, loudness and DSP controls get no node here, even if
  // the descriptor has them.
  NTSTATUS status = BuildMuteNode<CSoftMuteNodeA1>(device);
  if (NT_SUCCESS(status) && HasControl(kControlVolume)) status = BuildControlNode(device, kControlVolume);
  return status;
}

// ---- CFeatureUnitA2V2 -----------------------------------------------------------------------------------

NTSTATUS CFeatureUnitA2V2::BuildNodes(IAudioHal* device) {
  // The regular nodes come first, and the private switch is added only when they all succeeded.
  NTSTATUS status = CFeatureUnitA2::BuildNodes(device);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CPrivateSwitchNodeA>(device);
  // Unlike an optional control in BuildControlNode, a switch that cannot be allocated fails the
  // whole unit.
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AdoptNode(device, node, node->Init(static_cast<IFeatureUnitControl*>(this), DeviceObject(), m_DeviceA));
}

NTSTATUS CPrivateSwitchNodeA::Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject, CUac1DeviceA* device) {
  const NTSTATUS status = CUnitPrivateSwitchNode22::Init(unit, deviceObject);
  // Set only after the base Init succeeded; until then SetValue finds a null pointer and refuses
  // to write.
  if (NT_SUCCESS(status)) m_DeviceA = device;
  return status;
}

NTSTATUS CPrivateSwitchNodeA::SetValue(ULONG channel, BYTE value) {
  constexpr USHORT kSwitchOn = 0x10;
  constexpr USHORT kSwitchOff = 0x30;
  if (channel != 0 || m_DeviceA == nullptr) return STATUS_INVALID_PARAMETER;
  // The register is written first, and the base class gets the new value only if that worked, so
  // the node does not report a state the hardware never took. On is the lower value here: 0x10 for
  // on, 0x30 for off.
  const NTSTATUS status = m_DeviceA->WriteRegister(kSwitchRegister, value ? kSwitchOn : kSwitchOff, kSwitchMask);
  return NT_SUCCESS(status) ? CUnitPrivateSwitchNode22::SetValue(channel, value) : status;
}

// ---- CFeatureUnitA13 ------------------------------------------------------------------------------------

NTSTATUS CFeatureUnitA13::Prepare() {
  // The settings are read whatever the base class returns, but its status is the one passed on.
  const NTSTATUS status = CUac1FeatureUnit::Prepare();
  m_NeedMuteLed = static_cast<UCHAR>(ReadSettingFlag(DeviceObject(), u"NeedMuteLED"));
  m_ReverseMuteLed = static_cast<UCHAR>(ReadSettingFlag(DeviceObject(), u"ReverseMuteLED"));
  return status;
}

NTSTATUS CFeatureUnitA13::BuildNodes(IAudioHal* device) {
  const NTSTATUS status = BuildMuteNode<CSoftMuteNodeA2>(device);
  // A unit without volume is complete with its mute node, so the status returned here can be
  // success.
  if (!NT_SUCCESS(status) || !HasControl(kControlVolume)) return status;
  return BuildUnitNode<CSoftVolumeNodeA>(device, kControlVolume);
}

NTSTATUS CFeatureUnitA13::SetByteControl(ULONG control, ULONG channel, BYTE value) {
  // The control is sent before the LED changes, so the LED does not show a state the device
  // refused. If the register write then fails, its status is returned although the control has
  // already been set.
  const NTSTATUS status = CUac1FeatureUnit::SetByteControl(control, channel, value);
  if (!NT_SUCCESS(status) || !m_NeedMuteLed) return status;
  // Normally a nonzero value lights the LED with 0x30. With the reverse setting at 1, value 0
  // lights it and value 1 writes 0x10.
  const bool lit = m_ReverseMuteLed == 1 ? value == 0 : value != 0;
  return m_DeviceA->WriteRegister(kSwitchRegister, lit ? kLedLit : kLedDark, kSwitchMask);
}

NTSTATUS CFeatureUnitA13::GetLevel(ULONG control, ULONG channel, LONG* level) {
  const NTSTATUS status = CUac1FeatureUnit::GetLevel(control, channel, level);
  if (!NT_SUCCESS(status) || IsTone(control)) return status;
  // Silence is a marker and not a level, so it is translated before the table is consulted. Other
  // levels go through the table: its row {-128, -512} pairs a device level of -2 dB with a
  // reported -0.5 dB. Multiplying restores the 16.16 scale without shifting a negative number
  // left.
  if (*level >> kDeviceShift == kDeviceSilence) *level = kLevelSilence;
  else *level = TableReported(kAttenuationTable, *level >> kDeviceShift) * (1 << kDeviceShift);
  return status;
}

NTSTATUS CFeatureUnitA13::SetLevel(ULONG control, ULONG channel, LONG level) {
  // Tone levels and the silence marker bypass the table and go to the base class as they are.
  if (IsTone(control) || level == kLevelSilence) return CUac1FeatureUnit::SetLevel(control, channel, level);
  return CUac1FeatureUnit::SetLevel(control, channel,
                                    TableDevice(kAttenuationTable, level >> kDeviceShift) * (1 << kDeviceShift));
}

NTSTATUS CFeatureUnitA13::GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) {
  NTSTATUS status = CUac1FeatureUnit::GetRange(control, maximum, minimum, step);
  // The minimum has its own lookup because the last two table rows share the device level -9728,
  // so that level alone does not single out a row. The step is a constant, since the table's
  // spacing is uneven.
  if (!NT_SUCCESS(status) || IsTone(control)) return status;
  *maximum = TableReported(kAttenuationTable, *maximum >> kDeviceShift) * (1 << kDeviceShift);
  *minimum = TableReportedMinimum(kAttenuationTable, *minimum >> kDeviceShift) * (1 << kDeviceShift);
  *step = kStep;
  return status;
}

// ---- CFeatureUnitA16 ------------------------------------------------------------------------------------

NTSTATUS CFeatureUnitA16::BuildNodes(IAudioHal* device) { return BuildMuteNode<CSoftMuteNodeA3>(device); }

// ---- software nodes ---------------------------------------------------------------------------------------

CSoftMuteNodeA1::CSoftMuteNodeA1(PUNKNOWN outerUnknown, ULONG id)
    : CSoftMuteNodeOf<CUnitSwitchNode>(outerUnknown, id, kNodeMute, DeviceWrite::Never) {}

CSoftMuteNodeA2::CSoftMuteNodeA2(PUNKNOWN outerUnknown, ULONG id)
    : CSoftMuteNodeOf<CUnitSwitchNode>(outerUnknown, id, kNodeMute) {}

NTSTATUS CSoftVolumeNodeA::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
  return CUnitVolumeNode::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSoftVolumeNodeA::Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  // The channel count is checked before the base Init, because gains are computed for no more than
  // kProcessingMaxChannels channels. If the unit has no level interface, the check is skipped and
  // the base Init decides.
  CInterface<IFeatureUnitLevel> levels(unit, IID_IFeatureUnitLevel);
  ULONG channels = 0;
  if (levels && NT_SUCCESS(levels->GetLevelChannelCount(control, &channels)) && channels > kProcessingMaxChannels)
    return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = CUnitVolumeNode::Init(unit, control, deviceObject);
  // The gains must exist before Process first runs, as it multiplies without checking them.
  if (NT_SUCCESS(status)) ComputeGains();
  return status;
}

// Converts each 16.16 decibel level to a linear factor. A level of -0x60000 is -393216 / 65536 =
// -6 dB, and 10 to the power -6 / 20 gives about 0.5.
void CSoftVolumeNodeA::ComputeGains() {
  KFLOATING_SAVE save;
  // Kernel code has to save the floating point state before using it and restore it afterwards. If
  // saving fails, the previous gains stay in force.
  if (!NT_SUCCESS(KeSaveFloatingPointState(&save))) {
    DbgPrint("Save FPU error\n");
    return;
  }
  // Silence gets an exact zero, because the formula would only give a very small factor.
  for (ULONG c = 0; c < m_ChannelCount && c < kProcessingMaxChannels; ++c)
    m_Gains[c] = m_Levels[c] == kLevelSilence
                     ? 0.0f
                     : static_cast<float>(DspPow(10.0, m_Levels[c] / kFixedPointOne / kDecibelsPerDecade));
  KeRestoreFloatingPointState(&save);
}

NTSTATUS CSoftVolumeNodeA::SetLevel(ULONG channel, LONG level) {
  const NTSTATUS status = CUnitVolumeNode::SetLevel(channel, level);
  // Runs after the base class, because the gains are derived from the levels it holds.
  if (NT_SUCCESS(status)) ComputeGains();
  return status;
}

NTSTATUS CSoftVolumeNodeA::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) {
  const NTSTATUS status = CUnitVolumeNode::SetEndpointType(endpointType, callbackObject);
  // The gains are refreshed whatever the status, so they match the levels as the base class left
  // them.
  ComputeGains();
  return status;
}

NTSTATUS CSoftVolumeNodeA::ReadSettings() {
  const NTSTATUS status = CUnitVolumeNode::ReadSettings();
  // Loading settings can replace the levels, so the gains are computed again here too, even after
  // a failure.
  ComputeGains();
  return status;
}

NTSTATUS CSoftVolumeNodeA::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  // The software gain applies to the S/PDIF endpoint alone. Non-PCM data is passed through, since
  // scaling would destroy an encoded stream. Passing through counts as success.
  if (m_EndpointType != kEndpointSpdif || WaveFormatKind(format->Format) != WAVE_FORMAT_PCM) return STATUS_SUCCESS;
  // The data is an array of pointers, one float buffer per channel, not interleaved samples.
  auto* const* channels = static_cast<float* const*>(data);
  // Channels beyond the limit have no gain entry and are left unchanged.
  const ULONG count = format->Format.nChannels < kProcessingMaxChannels ? format->Format.nChannels
                                                                          : kProcessingMaxChannels;
  for (ULONG c = 0; c < count; ++c)
    for (ULONG i = 0; i < frames; ++i) channels[c][i] *= m_Gains[c];
  return STATUS_SUCCESS;
}

// ---- processing clients -----------------------------------------------------------------------------------

NTSTATUS CProcessingClientA::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CAttenuateClient::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  // Read once, so the whole chunk is handled in a single mode.
  const ULONG mode = Mode();
  // Tested before the silence case, so encoded data stays untouched in that mode as well.
  if (mode == kPass || WaveFormatKind(format->Format) != WAVE_FORMAT_PCM) return STATUS_SUCCESS;
  if (mode == kSilence) {
    SilenceChunk(format, data, frames);
    return STATUS_SUCCESS;
  }
  // A mode other than the three known ones behaves like pass.
  if (mode != kAttenuate) return STATUS_SUCCESS;
  auto* const* channels = static_cast<float* const*>(data);
  const ULONG count = format->Format.nChannels < kProcessingMaxChannels ? format->Format.nChannels
                                                                          : kProcessingMaxChannels;
  for (ULONG c = 0; c < count; ++c)
    for (ULONG i = 0; i < frames; ++i) channels[c][i] *= kAttenuation;
  return STATUS_SUCCESS;
}

NTSTATUS CChannelSwapClient::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG) {
  constexpr ULONG kEightChannels = 8;
  // The swap concerns channels 4 to 7 of an eight-channel layout; other formats pass unchanged,
  // which also keeps the indexes below within the array.
  if (WaveFormatKind(format->Format) != WAVE_FORMAT_PCM || format->Format.nChannels != kEightChannels)
    return STATUS_SUCCESS;
  auto** channels = static_cast<float**>(data);
  // Exchanges the buffer pointers and not the samples, so the cost does not depend on the frame
  // count. The caller's pointer array is changed, and a second pass would restore the old order.
  std::swap(channels[4], channels[6]);
  std::swap(channels[5], channels[7]);
  return STATUS_SUCCESS;
}
