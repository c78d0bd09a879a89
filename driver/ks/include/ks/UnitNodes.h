#pragma once
// Control nodes bound to a control of a feature or selector unit. Setting a value sends the class
// request through the unit and stores the value under the driver's settings (NodeSettings.h), one
// set per endpoint type; a node re-reads the device (ReadSettings), re-sends what it holds
// (ApplySettings, on return to full power) and reloads its values when told the endpoint type of
// the output it feeds (IEndpointTypeSink). Also the two software nodes of the stream path: a mute
// that silences the stream and a volume that applies its gains in software.
//
// Values that come from the device are taken with care: a read that fails counts as 0, a
// resolution of 0 sends levels unrounded, a minimum above the maximum is taken as the range between
// them, and channel counts above kMaxNodeChannels are refused.

#include "common/ProcessingClient.h"
#include "ks/NodeBases.h"

// ---- switches ----------------------------------------------------------------------------------------

class CUnitSwitchNode : public CSwitchNodeBase {
 public:
  // Whether SetValue reaches the device and when the value is kept.
  enum class DeviceWrite {
    Always,     // sent; kept whatever the device answers
    OnSuccess,  // sent; kept only when the device accepts it
    Never,      // not sent; kept
  };

  // Type 2 (mute), 6 (AGC) or 7 (loudness).
  CUnitSwitchNode(PUNKNOWN outerUnknown, ULONG id, ULONG type);

  using CSwitchNodeBase::Init;
  // Channels from the unit; each value read from the device, replaced by the one stored under
  // endpoint type 0. Nothing is sent.
  NTSTATUS Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);
  // A device refusal is not reported: past the channel check the result is success.
  NTSTATUS SetValue(ULONG channel, BYTE value) override;
  // Reloads and re-sends every visible channel for the new endpoint type; with a callback object,
  // broadcasts the node's change record on it.
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;
  NTSTATUS ApplySettings() override;
  NTSTATUS ReadSettings() override;

 protected:
  CUnitSwitchNode(PUNKNOWN outerUnknown, ULONG id, ULONG type, DeviceWrite deviceWrite);
  NTSTATUS Keep(ULONG channel, BYTE value);

  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Unit = nullptr;  // the owning unit, not referenced: it holds the node
  ULONG m_Control = 0;
  DeviceWrite m_DeviceWrite;
};

// Type 18: a private switch on a vendor control; kept only when the device accepts it.
class CUnitPrivateSwitchNode18 : public CUnitSwitchNode {
 public:
  CUnitPrivateSwitchNode18(PUNKNOWN outerUnknown, ULONG id);
};

// Type 22: a private switch the device never sees; one channel, kept in the settings only.
class CUnitPrivateSwitchNode22 : public CUnitSwitchNode {
 public:
  CUnitPrivateSwitchNode22(PUNKNOWN outerUnknown, ULONG id);
  using CUnitSwitchNode::Init;
  NTSTATUS Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject);
  NTSTATUS ReadSettings() override { return STATUS_SUCCESS; }
};

// A mute that also lies on a selector input (ISelectorLink).
class CUnitMuteNodeEx : public ISelectorLink, public CUnitSwitchNode {
 public:
  DECLARE_STD_UNKNOWN()
  CUnitMuteNodeEx(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS OnSelectionChanging(ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetSelectorValue(ULONG input) override;
  NTSTATUS SetInputIndex(ULONG input) override;
  // The selector input the node lies on, and the input the selector has selected.
  ULONG InputIndex() const { return m_InputIndex; }
  ULONG SelectedInput() const { return m_CurrentSelection; }

 protected:
  ULONG m_InputIndex = 0;
  ULONG m_CurrentSelection = 0;
};

// ---- levels ------------------------------------------------------------------------------------------

class CUnitLevelNode : public CLevelNodeBase {
 public:
  // What SetLevel makes of a level of silence (kLevelSilence).
  enum class Silence {
    Send,          // sent and kept as silence
    SendMinimum,   // the minimum is sent; kept as silence
    StoreMinimum,  // the minimum is sent and kept
  };
  static constexpr ULONG kAllChannels = ~0u;

  using CLevelNodeBase::Init;
  // Channels and range from the unit; each level read from the device, replaced by the one stored
  // under endpoint type 0. Nothing is sent.
  NTSTATUS Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);
  NTSTATUS GetLevel(ULONG channel, LONG* level) override;
  // The level is clamped to the range and sent truncated toward zero to a multiple of the step; it
  // is kept only when the device accepts it, but a refusal is not reported.
  NTSTATUS SetLevel(ULONG channel, LONG level) override;
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;
  NTSTATUS ApplySettings() override;
  NTSTATUS ReadSettings() override;

 protected:
  CUnitLevelNode(PUNKNOWN outerUnknown, ULONG id, ULONG type, Silence silence, bool acceptsAllChannels);
  void Quantise(LONG level, LONG* kept, LONG* sent) const;
  void Keep(ULONG channel, LONG level);
  // Reads `channels` stored levels for the current endpoint type and sets each of them.
  void Reload(ULONG channels, PCALLBACK_OBJECT callbackObject);
  // A level read back from the device.
  virtual NTSTATUS TakeDeviceLevel(ULONG channel, LONG level);

  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Unit = nullptr;  // not referenced
  ULONG m_Control = 0;
  Silence m_Silence;
  bool m_AcceptsAllChannels;
};

// Type 3, control 2.
class CUnitVolumeNode : public CUnitLevelNode {
 public:
  CUnitVolumeNode(PUNKNOWN outerUnknown, ULONG id);
};

// Type 9 (bass, control 3), 10 (mid, 4) or 11 (treble, 5).
class CUnitToneNode : public CUnitLevelNode {
 public:
  CUnitToneNode(PUNKNOWN outerUnknown, ULONG id, ULONG type);
};

// Type 8 on a vendor control; channel kAllChannels sets (and reads as) every channel.
class CUnitPrivateLevelNode : public CUnitLevelNode {
 public:
  CUnitPrivateLevelNode(PUNKNOWN outerUnknown, ULONG id);
};

// A volume (type 3) whose levels also scale the PCM of the stream in software, while the node lies
// on the selected input of its selector. Channels of the stream beyond the node's own pass through.
class CSoftGainVolumeNode : public IProcessingClient, public ISelectorLink, public CUnitLevelNode {
 public:
  DECLARE_STD_UNKNOWN()
  CSoftGainVolumeNode(PUNKNOWN outerUnknown, ULONG id);
  ~CSoftGainVolumeNode() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  using CUnitLevelNode::Init;
  NTSTATUS Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);
  NTSTATUS SetLevel(ULONG channel, LONG level) override;
  // Reloads the visible channels, then every channel.
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;

  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
  NTSTATUS Stop() override { return STATUS_SUCCESS; }

  NTSTATUS OnSelectionChanging(ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetSelectorValue(ULONG input) override;
  NTSTATUS SetInputIndex(ULONG input) override;

 protected:
  NTSTATUS TakeDeviceLevel(ULONG channel, LONG level) override;
  // gains[channel] from a level, inside a saved floating-point state.
  NTSTATUS ComputeGain(ULONG channel, LONG level);

  float* m_Gains = nullptr;  // channel count + 1, non-paged: read by Process
  volatile ULONG m_InputIndex = 0;
  volatile ULONG m_CurrentSelection = 0;
};

// ---- selector ----------------------------------------------------------------------------------------

class CUnitSelectorNode : public CSelectorNode {
 public:
  CUnitSelectorNode(PUNKNOWN outerUnknown, ULONG id);
  // Inputs from the unit; the current one from the device, replaced by the stored one, kept in 1..inputs.
  NTSTATUS Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject);
  // Input 1..inputs; sent to the unit, and only when it accepts: listeners told and the input stored.
  NTSTATUS SetCurrent(ULONG input) override;
  NTSTATUS ApplySettings() override { return SetCurrent(m_Current); }
  NTSTATUS ReadSettings() override;

 protected:
  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Unit = nullptr;  // not referenced
};

// ---- software mute ---------------------------------------------------------------------------------

// Zeroes one chunk of the stream: the float channel buffers (up to the format's channels) for PCM,
// frames x nBlockAlign bytes of the raw buffer for any other sample kind.
void SilenceChunk(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames);

// A one-channel mute (type 2) that silences the stream while its channel-0 value is set.
class CSoftMuteNode : public IProcessingClient, public CSwitchNodeBase {
 public:
  static constexpr ULONG kValueTag = MakeTag("DSPs");

  DECLARE_STD_UNKNOWN()
  CSoftMuteNode(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  // Only one channel (else STATUS_INSUFFICIENT_RESOURCES).
  NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;

  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
};
