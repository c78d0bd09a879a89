/*
 * Implements the topology nodes that sit on a unit's switch, level and selector controls, plus a
 * mute done purely in software. The unit-backed nodes hold the unit's IUnknown and query a control
 * interface for each operation, while a cached value per channel and a stored setting per endpoint
 * type sit beside the hardware value. Init has to come first: it sizes the cache and fills it from
 * the unit and then the settings, without writing to the unit. Later changes pass through the
 * setters, ApplySettings pushes the cache to the unit, and ReadSettings pulls the unit's values
 * into it. The soft gain and soft mute nodes also alter samples in Process.
 */
#include "ks/UnitNodes.h"

#include <cstring>

#include "core/Settings.h"
#include "dsp/DspPow.h"
#include "ks/NodeSettings.h"

namespace {

constexpr double kFixedPointOne = 65536.0;  // 16.16 decibels
// Amplitude rather than power scale: -20 dB multiplies a sample by 0.1.
constexpr double kDecibelsPerDecade = 20.0;

}  // namespace

// ---- CUnitSwitchNode -----------------------------------------------------------------------------

CUnitSwitchNode::CUnitSwitchNode(PUNKNOWN outerUnknown, ULONG id, ULONG type)
    : CUnitSwitchNode(outerUnknown, id, type, DeviceWrite::Always) {}

CUnitSwitchNode::CUnitSwitchNode(PUNKNOWN outerUnknown, ULONG id, ULONG type, DeviceWrite deviceWrite)
    : CSwitchNodeBase(outerUnknown, id, type), m_DeviceWrite(deviceWrite) {}

// The unit's value serves as the starting value and the setting is read over the same variable, so
// whatever it holds afterwards enters the cache. A failed count query is treated as zero channels,
// and a failed value query as zero.
NTSTATUS CUnitSwitchNode::Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  m_Unit = unit;
  CInterface<IFeatureUnitControl> controls(unit, IID_IFeatureUnitControl);
  if (!controls) return controls.Status();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG channels = 0;
  if (!NT_SUCCESS(controls->GetControlChannelCount(control, &channels))) channels = 0;
  m_Control = control;
  status = CSwitchNodeBase::Init(0, channels);
  m_DeviceObject = deviceObject;
  // Runs only once the base Init has succeeded, because it relies on m_ChannelCount and m_Values.
  // m_DeviceObject must also be set by now, since the settings are read through it.
  for (ULONG i = 0; NT_SUCCESS(status) && i < m_ChannelCount; ++i) {
    BYTE value = 0;
    if (!NT_SUCCESS(controls->GetByteControl(control, i, &value))) value = 0;
    ReadWriteChannelSetting(m_DeviceObject, kSettingRead, m_Id, m_EndpointType, i, &value, sizeof value);
    m_Values[i] = value;
  }
  return status;
}

// Updates the cache and the stored setting together. The caller must have checked the channel, as
// there is no bounds check here.
NTSTATUS CUnitSwitchNode::Keep(ULONG channel, BYTE value) {
  m_Values[channel] = value;
  return ReadWriteChannelSetting(m_DeviceObject, kSettingWrite, m_Id, m_EndpointType, channel, &value, sizeof value);
}

// m_DeviceWrite selects the path. Never skips the unit and just keeps the value; OnSuccess keeps
// it only if the unit accepted it; Always keeps it even when the unit refused. If the unit lacks
// the control interface, the call fails before anything is kept.
NTSTATUS CUnitSwitchNode::SetValue(ULONG channel, BYTE value) {
  if (channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  NTSTATUS sent = STATUS_SUCCESS;
  if (m_DeviceWrite != DeviceWrite::Never) {
    CInterface<IFeatureUnitControl> controls(m_Unit, IID_IFeatureUnitControl);
    if (!controls) return controls.Status();
    sent = controls->SetByteControl(m_Control, channel, value);
  }
  if (m_DeviceWrite != DeviceWrite::OnSuccess || NT_SUCCESS(sent)) Keep(channel, value);
  return STATUS_SUCCESS;
}

NTSTATUS CUnitSwitchNode::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) {
  // The type is part of the key for stored settings, so it has to change before the loop;
  // otherwise the old endpoint's values would be loaded again.
  m_EndpointType = endpointType;
  const ULONG channels = VisibleChannels(m_ChannelCount, m_EndpointType);
  for (ULONG i = 0; i < channels; ++i) {
    ReadWriteChannelSetting(m_DeviceObject, kSettingRead, m_Id, m_EndpointType, i, &m_Values[i], sizeof(BYTE));
    // Goes through SetValue so that the unit follows the newly loaded value under the same
    // m_DeviceWrite rule as a client's change.
    SetValue(i, m_Values[i]);
  }
  // Sent once, after all channels are updated, so a listener that reads the node back doesn't find
  // a half-switched state.
  BroadcastEntityChange(callbackObject, m_Id);
  return STATUS_SUCCESS;
}

NTSTATUS CUnitSwitchNode::ApplySettings() {
  // This is the result when the node has no channels, because the loop then never assigns a
  // status.
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < m_ChannelCount; ++i) {
    status = SetValue(i, m_Values[i]);
    if (!NT_SUCCESS(status)) break;
  }
  return status;
}

// Copies the unit's values into the cache and the stored settings. It stops at the first channel
// that can't be read; channels before it keep their new values and later ones their old.
NTSTATUS CUnitSwitchNode::ReadSettings() {
  CInterface<IFeatureUnitControl> controls(m_Unit, IID_IFeatureUnitControl);
  if (!controls) return controls.Status();
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; i < m_ChannelCount; ++i) {
    BYTE value = 0;
    status = controls->GetByteControl(m_Control, i, &value);
    if (!NT_SUCCESS(status)) break;
    Keep(i, value);
  }
  return status;
}

// With OnSuccess, a value the unit rejects leaves both the cache and the stored setting as they
// were.
CUnitPrivateSwitchNode18::CUnitPrivateSwitchNode18(PUNKNOWN outerUnknown, ULONG id)
    : CUnitSwitchNode(outerUnknown, id, kNodePrivateSwitch18, DeviceWrite::OnSuccess) {}

// With Never, SetValue works on the cache and the stored setting alone.
CUnitPrivateSwitchNode22::CUnitPrivateSwitchNode22(PUNKNOWN outerUnknown, ULONG id)
    : CUnitSwitchNode(outerUnknown, id, kNodePrivateSwitch22, DeviceWrite::Never) {}

// Asks the unit for neither a channel count nor a value: there is always one channel, and its
// start value comes from the stored setting.
NTSTATUS CUnitPrivateSwitchNode22::Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject) {
  m_Unit = unit;
  const NTSTATUS status = CSwitchNodeBase::Init(0, 1);
  if (!NT_SUCCESS(status)) return status;
  m_DeviceObject = deviceObject;
  ReadWriteChannelSetting(m_DeviceObject, kSettingRead, m_Id, m_EndpointType, 0, &m_Values[0], sizeof(BYTE));
  return STATUS_SUCCESS;
}

CUnitMuteNodeEx::CUnitMuteNodeEx(PUNKNOWN outerUnknown, ULONG id) : CUnitSwitchNode(outerUnknown, id, kNodeMute) {}

NTSTATUS CUnitMuteNodeEx::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISelectorLink) return ReturnInterface(static_cast<ISelectorLink*>(this), object);
  return CUnitSwitchNode::NonDelegatingQueryInterface(iid, object);
}

// Only records the selection; neither the unit nor the stored settings are touched.
NTSTATUS CUnitMuteNodeEx::SetSelectorValue(ULONG input) {
  m_CurrentSelection = input;
  return STATUS_SUCCESS;
}

NTSTATUS CUnitMuteNodeEx::SetInputIndex(ULONG input) {
  m_InputIndex = input;
  return STATUS_SUCCESS;
}

// ---- CUnitLevelNode ------------------------------------------------------------------------------

CUnitLevelNode::CUnitLevelNode(PUNKNOWN outerUnknown, ULONG id, ULONG type, Silence silence, bool acceptsAllChannels)
    : CLevelNodeBase(outerUnknown, id, type), m_Silence(silence), m_AcceptsAllChannels(acceptsAllChannels) {}

// Seeds each level from the unit and then from the stored setting, as the switch node does. These
// levels are cached as read, without passing through Quantise.
NTSTATUS CUnitLevelNode::Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  m_Unit = unit;
  CInterface<IFeatureUnitLevel> levels(unit, IID_IFeatureUnitLevel);
  if (!levels) return levels.Status();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG channels = 0;
  LONG maximum = 0, minimum = 0, step = 0;
  if (!NT_SUCCESS(levels->GetLevelChannelCount(control, &channels))) channels = 0;
  // A failed query may have filled some of the outputs, so all three are reset. A zero step turns
  // rounding off in Quantise, and a zero range clamps every level except silence to 0.
  if (!NT_SUCCESS(levels->GetRange(control, &maximum, &minimum, &step))) maximum = minimum = step = 0;
  m_Control = control;
  status = CLevelNodeBase::Init(0, channels, maximum, minimum, step);
  m_DeviceObject = deviceObject;
  for (ULONG i = 0; NT_SUCCESS(status) && i < m_ChannelCount; ++i) {
    LONG level = 0;
    if (!NT_SUCCESS(levels->GetLevel(control, i, &level))) level = 0;
    ReadWriteChannelSetting(m_DeviceObject, kSettingRead, m_Id, m_EndpointType, i, &level, sizeof level);
    m_Levels[i] = level;
  }
  return status;
}

NTSTATUS CUnitLevelNode::GetLevel(ULONG channel, LONG* level) {
  // A query for all channels is answered with channel 0's level. The substitution comes before the
  // bounds check, so a node without channels still rejects it.
  if (m_AcceptsAllChannels && channel == kAllChannels) channel = 0;
  if (level == nullptr || channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  *level = m_Levels[channel];
  return STATUS_SUCCESS;
}

// Splits a requested level into the one to remember and the one for the unit. The kept level is
// clamped but not rounded, so a client reads back what it set within the range. The sent level is
// a multiple of the step, cut toward zero: with step 256, 1000 is kept as 1000 and sent as 768,
// and -1000 is sent as -768.
void CUnitLevelNode::Quantise(LONG level, LONG* kept, LONG* sent) const {
  const auto round = [this](LONG value) { return m_Step != 0 ? value / m_Step * m_Step : value; };
  // Silence is a marker, not a point in the range, so it is handled before clamping. Send keeps
  // and sends the marker; SendMinimum keeps the marker but sends the rounded minimum; StoreMinimum
  // keeps the minimum itself and sends it rounded.
  if (level == kLevelSilence) {
    *kept = m_Silence == Silence::StoreMinimum ? m_Minimum : kLevelSilence;
    *sent = m_Silence == Silence::Send ? kLevelSilence : round(m_Minimum);
    return;
  }
  *kept = level < m_Minimum ? m_Minimum : (level > m_Maximum ? m_Maximum : level);
  *sent = round(*kept);
}

void CUnitLevelNode::Keep(ULONG channel, LONG level) {
  m_Levels[channel] = level;
  ReadWriteChannelSetting(m_DeviceObject, kSettingWrite, m_Id, m_EndpointType, channel, &level, sizeof level);
}

// Handles one channel or, if the node accepts kAllChannels, the whole range with the same pair of
// levels. Each channel is kept only after the unit has taken it. The first refusal ends the loop,
// leaving earlier channels changed and the rest untouched.
NTSTATUS CUnitLevelNode::SetLevel(ULONG channel, LONG level) {
  const bool everyChannel = m_AcceptsAllChannels && channel == kAllChannels;
  if (!everyChannel && channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  CInterface<IFeatureUnitLevel> levels(m_Unit, IID_IFeatureUnitLevel);
  if (!levels) return levels.Status();
  LONG kept = 0, sent = 0;
  Quantise(level, &kept, &sent);
  const ULONG first = everyChannel ? 0 : channel;
  const ULONG end = everyChannel ? m_ChannelCount : channel + 1;
  for (ULONG i = first; i < end; ++i) {
    if (!NT_SUCCESS(levels->SetLevel(m_Control, i, sent))) break;
    Keep(i, kept);
  }
  return STATUS_SUCCESS;
}

// Loads each channel's setting for the current m_EndpointType straight into the cache, then
// applies it through SetLevel. In the soft gain node that call also refreshes the channel's gain.
void CUnitLevelNode::Reload(ULONG channels, PCALLBACK_OBJECT callbackObject) {
  for (ULONG i = 0; i < channels; ++i) {
    ReadWriteChannelSetting(m_DeviceObject, kSettingRead, m_Id, m_EndpointType, i, &m_Levels[i], sizeof(LONG));
    SetLevel(i, m_Levels[i]);
  }
  BroadcastEntityChange(callbackObject, m_Id);
}

NTSTATUS CUnitLevelNode::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) {
  m_EndpointType = endpointType;
  Reload(VisibleChannels(m_ChannelCount, m_EndpointType), callbackObject);
  return STATUS_SUCCESS;
}

NTSTATUS CUnitLevelNode::ApplySettings() {
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < m_ChannelCount; ++i) {
    status = SetLevel(i, m_Levels[i]);
    if (!NT_SUCCESS(status)) break;
  }
  return status;
}

NTSTATUS CUnitLevelNode::ReadSettings() {
  CInterface<IFeatureUnitLevel> levels(m_Unit, IID_IFeatureUnitLevel);
  if (!levels) return levels.Status();
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; i < m_ChannelCount; ++i) {
    LONG level = 0;
    status = levels->GetLevel(m_Control, i, &level);
    // Passes through TakeDeviceLevel so that a derived node can do more than cache the level.
    if (NT_SUCCESS(status)) status = TakeDeviceLevel(i, level);
    if (!NT_SUCCESS(status)) break;
  }
  return status;
}

// Keeps the level exactly as the unit reported it, with no clamping, rounding or write back to the
// unit.
NTSTATUS CUnitLevelNode::TakeDeviceLevel(ULONG channel, LONG level) {
  Keep(channel, level);
  return STATUS_SUCCESS;
}

CUnitVolumeNode::CUnitVolumeNode(PUNKNOWN outerUnknown, ULONG id)
    : CUnitLevelNode(outerUnknown, id, kNodeVolume, Silence::Send, false) {}

CUnitToneNode::CUnitToneNode(PUNKNOWN outerUnknown, ULONG id, ULONG type)
    : CUnitLevelNode(outerUnknown, id, type, Silence::SendMinimum, false) {}

CUnitPrivateLevelNode::CUnitPrivateLevelNode(PUNKNOWN outerUnknown, ULONG id)
    : CUnitLevelNode(outerUnknown, id, kNodePrivateLevel, Silence::StoreMinimum, true) {}

// ---- CSoftGainVolumeNode -------------------------------------------------------------------------

CSoftGainVolumeNode::CSoftGainVolumeNode(PUNKNOWN outerUnknown, ULONG id)
    : CUnitLevelNode(outerUnknown, id, kNodeVolume, Silence::Send, false) {}

CSoftGainVolumeNode::~CSoftGainVolumeNode() {
  if (m_Gains != nullptr) ExFreePoolWithTag(m_Gains, kLevelTag);
}

NTSTATUS CSoftGainVolumeNode::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
  if (iid == IID_ISelectorLink) return ReturnInterface(static_cast<ISelectorLink*>(this), object);
  return CUnitLevelNode::NonDelegatingQueryInterface(iid, object);
}

// Turns a level into a linear sample factor. For -6 dB the level is -393216; dividing by 65536
// gives -6, by 20 gives -0.3, and 10 to that power is about 0.501. Silence skips the clamp, which
// would otherwise raise it to the minimum and leave the channel audible.
NTSTATUS CSoftGainVolumeNode::ComputeGain(ULONG channel, LONG level) {
  if (level != kLevelSilence) level = level < m_Minimum ? m_Minimum : (level > m_Maximum ? m_Maximum : level);
  // Kernel code on x86 must save the floating-point state before using it, or it could corrupt the
  // registers of the interrupted thread. All arithmetic on doubles therefore stays between the
  // save and the restore.
  KFLOATING_SAVE save;
  if (!NT_SUCCESS(KeSaveFloatingPointState(&save))) {
    DbgPrint("Save FPU error\n");
    return STATUS_ILLEGAL_FLOAT_CONTEXT;
  }
  m_Gains[channel] = DspPow(10.0, static_cast<double>(level) / kFixedPointOne / kDecibelsPerDecade);
  KeRestoreFloatingPointState(&save);
  return STATUS_SUCCESS;
}

NTSTATUS CSoftGainVolumeNode::Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  NTSTATUS status = CUnitLevelNode::Init(unit, control, deviceObject);
  if (!NT_SUCCESS(status)) return status;
  // The extra element keeps the request above zero bytes when there are no channels.
  const SIZE_T bytes = (SIZE_T{m_ChannelCount} + 1) * sizeof(float);
  // Allocated only after the base Init, which sets m_ChannelCount. Until then m_Gains is null, and
  // both SetLevel and Process check for that.
  m_Gains = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, bytes, kLevelTag));
  if (m_Gains == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(m_Gains, 0, bytes);
  for (ULONG i = 0; NT_SUCCESS(status) && i < m_ChannelCount; ++i) status = ComputeGain(i, m_Levels[i]);
  if (!NT_SUCCESS(status)) {
    // Clearing the pointer after the free keeps the destructor from freeing the block twice and
    // makes Process pass audio through.
    ExFreePoolWithTag(m_Gains, kLevelTag);
    m_Gains = nullptr;
  }
  return status;
}

// The base call stores the level and sends it to the unit; the gain is then computed from the
// requested level. ComputeGain clamps but does not round to the step, so the software gain can be
// finer than the level sent.
NTSTATUS CSoftGainVolumeNode::SetLevel(ULONG channel, LONG level) {
  if (channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = CUnitLevelNode::SetLevel(channel, level);
  if (!NT_SUCCESS(status)) return status;
  if (m_Gains != nullptr) ComputeGain(channel, level);
  return STATUS_SUCCESS;
}

NTSTATUS CSoftGainVolumeNode::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) {
  CUnitLevelNode::SetEndpointType(endpointType, callbackObject);
  // The base call reloads only the count VisibleChannels returns. This pass covers every channel,
  // so the remaining gains also follow the new endpoint type.
  Reload(m_ChannelCount, callbackObject);
  return STATUS_SUCCESS;
}

// Caching alone would leave the gain stale, so the unit's level takes the full SetLevel path. As a
// result it is also clamped, rounded and written back to the unit.
NTSTATUS CSoftGainVolumeNode::TakeDeviceLevel(ULONG channel, LONG level) { return SetLevel(channel, level); }

// Scales the samples in place, and only while this node's input is the selected one. Other formats
// pass unchanged, because their data is not the float arrays the loop expects.
NTSTATUS CSoftGainVolumeNode::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  if (m_InputIndex != m_CurrentSelection || m_Gains == nullptr || WaveFormatKind(format->Format) != WAVE_FORMAT_PCM)
    return STATUS_SUCCESS;
  // The data is an array of pointers, one float buffer per channel, not interleaved samples.
  auto* const* channels = static_cast<float* const*>(data);
  ULONG count = format->Format.nChannels;
  if (count > kProcessingMaxChannels) count = kProcessingMaxChannels;
  // Bounds the index into m_Gains. With 8 channels in the format and 2 in the node, the first two
  // are scaled and the other six are left alone.
  if (count > m_ChannelCount) count = m_ChannelCount;
  for (ULONG c = 0; c < count; ++c) {
    const float gain = m_Gains[c];
    for (ULONG i = 0; i < frames; ++i) channels[c][i] *= gain;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CSoftGainVolumeNode::SetSelectorValue(ULONG input) {
  // Process compares this with m_InputIndex, so changing the selection switches the gain on or off
  // without touching the levels.
  m_CurrentSelection = input;
  return STATUS_SUCCESS;
}

NTSTATUS CSoftGainVolumeNode::SetInputIndex(ULONG input) {
  m_InputIndex = input;
  return STATUS_SUCCESS;
}

// ---- CUnitSelectorNode ---------------------------------------------------------------------------

CUnitSelectorNode::CUnitSelectorNode(PUNKNOWN outerUnknown, ULONG id) : CSelectorNode(outerUnknown, id) {}

NTSTATUS CUnitSelectorNode::Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject) {
  m_Unit = unit;
  CInterface<ISelectorNode> selector(unit, IID_ISelectorNode);
  if (!selector) return selector.Status();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG inputs = 0;
  if (!NT_SUCCESS(selector->GetCount(&inputs))) inputs = 0;
  ULONG current = 0;
  if (!NT_SUCCESS(selector->GetCurrent(&current))) current = 0;
  // Caps the count reported by the unit before it is used to size the allocation.
  if (inputs > kMaxNodeChannels) return STATUS_INVALID_PARAMETER;
  auto* ids = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, (SIZE_T{inputs} + 1) * sizeof(ULONG), kSourceTag));
  if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The sources are registered with zero ids; here only their number comes from the unit.
  std::memset(ids, 0, (SIZE_T{inputs} + 1) * sizeof(ULONG));
  status = SetSourceIds(inputs, ids);
  ExFreePoolWithTag(ids, kSourceTag);
  if (!NT_SUCCESS(status)) return status;
  m_DeviceObject = deviceObject;
  ReadWriteNodeSetting(m_DeviceObject, kSettingRead, m_Id, &current, sizeof current);
  // The setting is clamped after it is read, since it may not match the unit's present input
  // count. Inputs count from 1: with 4 inputs, a stored 9 becomes 4 and a 0 becomes 1.
  if (current > inputs) current = inputs;
  m_Current = current == 0 ? 1 : current;
  return STATUS_SUCCESS;
}

// The unit goes first: if it refuses, the cached selection and the stored setting still describe
// the input in use.
NTSTATUS CUnitSelectorNode::SetCurrent(ULONG input) {
  if (input == 0 || input > m_SourceCount) return STATUS_INVALID_PARAMETER;
  CInterface<ISelectorNode> selector(m_Unit, IID_ISelectorNode);
  if (!selector) return selector.Status();
  NTSTATUS status = STATUS_SUCCESS;
  status = selector->SetCurrent(input);
  if (!NT_SUCCESS(status)) return status;
  CSelectorNode::SetCurrent(input);
  ReadWriteNodeSetting(m_DeviceObject, kSettingWrite, m_Id, &input, sizeof input);
  return status;
}

NTSTATUS CUnitSelectorNode::ReadSettings() {
  CInterface<ISelectorNode> selector(m_Unit, IID_ISelectorNode);
  if (!selector) return selector.Status();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG current = 0;
  status = selector->GetCurrent(&current);
  // A failed query leaves the previous selection in place. The stored setting is not updated here.
  if (NT_SUCCESS(status)) m_Current = current;
  return status;
}

// ---- software mute -------------------------------------------------------------------------------

void SilenceChunk(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  // Non-PCM data is one contiguous buffer, so its size is frames times block size: 480 frames of 4
  // bytes clear 1920 bytes. Widening to SIZE_T first keeps a 64-bit build from wrapping the
  // product at 32 bits.
  if (WaveFormatKind(format->Format) != WAVE_FORMAT_PCM) {
    std::memset(data, 0, SIZE_T{frames} * format->Format.nBlockAlign);
    return;
  }
  // PCM arrives as one float buffer per channel, and an all-zero bit pattern is 0.0f, so memset
  // gives silence.
  auto* const* channels = static_cast<float* const*>(data);
  ULONG count = format->Format.nChannels;
  if (count > kProcessingMaxChannels) count = kProcessingMaxChannels;
  for (ULONG c = 0; c < count; ++c) std::memset(channels[c], 0, SIZE_T{frames} * sizeof(float));
}

CSoftMuteNode::CSoftMuteNode(PUNKNOWN outerUnknown, ULONG id) : CSwitchNodeBase(outerUnknown, id, kNodeMute) {}

NTSTATUS CSoftMuteNode::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
  return CSwitchNodeBase::NonDelegatingQueryInterface(iid, object);
}

// One value mutes the whole stream, so any other channel count is refused. The value sits in
// nonpaged pool, which Process can read without risking a page fault.
NTSTATUS CSoftMuteNode::Init(ULONG sourceId, ULONG channelCount) {
  if (channelCount != 1) return STATUS_INSUFFICIENT_RESOURCES;
  return AllocateValues(sourceId, 1, NonPagedPool, kValueTag);
}

// Any nonzero value mutes. A node whose values were never allocated lets audio through unchanged.
NTSTATUS CSoftMuteNode::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  if (m_Values != nullptr && m_Values[0] != 0) SilenceChunk(format, data, frames);
  return STATUS_SUCCESS;
}
