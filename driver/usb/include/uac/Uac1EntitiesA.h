#pragma once
// Device variant A's entity classes, software nodes and processing clients. Its parser picks them by
// descriptor and unit id: feature units whose levels follow the chip's own laws (LevelLaws.h), one
// whose mute can be forced by the device, units whose mute and volume act in software on the S/PDIF
// output, a selector that sends the chip's input codes, output terminal 3 whose endpoint type is
// switched through the chip registers, and the two render clients (attenuation, pair exchange).

#include "common/ProcessingClient.h"
#include "ks/UnitNodes.h"
#include "uac/LevelLaws.h"
#include "uac/Uac1Entities.h"

class CUac1DeviceA;

// The laws of the variant's units: units 9 and 11, units 2, 8 and 15, and unit 13's attenuation table.
extern const level_law::ScaleLaw kLawA9;
extern const level_law::ScaleLaw kLawA2;
extern const level_law::LevelTable kAttenuationTable;

// {6C0E5A21-4B7D-4D0B-9B8E-2F9A11D4C3A7}
inline constexpr GUID IID_IForcedMuteUnit = {0x6C0E5A21, 0x4B7D, 0x4D0B, {0x9B, 0x8E, 0x2F, 0x9A, 0x11, 0xD4, 0xC3, 0xA7}};

// A unit whose mute the device can force on over the user's.
struct IForcedMuteUnit : IUnknown {
  virtual NTSTATUS SetForcedMute(BYTE forced) = 0;
};

// ---- terminals, selector ------------------------------------------------------------------------------

// An input terminal without jack records.
class CInputTerminalA : public CUac1InputTerminal {
 public:
  using CUac1InputTerminal::CUac1InputTerminal;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// Output terminal 3: speaker always, headphones and S/PDIF as the start flags allow; the current type
// is selected on the chip (registers 0-2) and stored as the terminal's "UACUnit" value. A stored type
// that is not on the list gives the speaker type. Its jacks are fixed records per type.
class COutputTerminalA : public CUac1OutputTerminal {
 public:
  static constexpr ULONG kMaxTypes = 3;

  COutputTerminalA(PUNKNOWN outerUnknown, ULONG id, CUac1DeviceA* device);

  NTSTATUS SetCurrent(ULONG endpointType) override;
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  // A NULL buffer or size 0: STATUS_INVALID_PARAMETER; a buffer too small for the type's records:
  // STATUS_INVALID_PARAMETER with nothing written; a type without records: success, nothing written.
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  // Every output terminal node re-reads its state; *nodeId the last one.
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;

 private:
  NTSTATUS WriteTypeRegisters(ULONG endpointType);
  bool Listed(ULONG endpointType) const;

  CUac1DeviceA* m_DeviceA;  // not referenced: the device owns the entity
};

// Selections sent as the chip's input codes (source 8: 1, 15: 2, 16: 3, 2: 4); input 1 selected when
// the nodes are built.
class CSelectorUnitA : public CUac1SelectorUnit {
 public:
  static constexpr ULONG kMaxInputs = 16;
  using CUac1SelectorUnit::CUac1SelectorUnit;

  // The first input whose code the device answers; none: input 1, which is selected again.
  NTSTATUS GetCurrent(ULONG* input) override;
  NTSTATUS SetCurrent(ULONG input) override;
  // `node` (an ISelectorLink) follows the selector node: told the input that `source` feeds and
  // every selection. STATUS_UNSUCCESSFUL when no input has that source.
  NTSTATUS AddFollower(IAudioEntity* node, UCHAR source);

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;

 private:
  NTSTATUS SendCode(UCHAR code);
  UCHAR m_Codes[kMaxInputs] = {};
};

// ---- feature units ------------------------------------------------------------------------------------

// Levels through a scale law: the device's steps are a fraction of the node's.
class CScaledFeatureUnitA : public CUac1FeatureUnit {
 public:
  CScaledFeatureUnitA(PUNKNOWN outerUnknown, ULONG id, const level_law::ScaleLaw& law)
      : CUac1FeatureUnit(outerUnknown, id), m_Law(law) {}
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override;
  // Bass, mid and treble: the device's quarter decibels unscaled; others through the law.
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override;

 private:
  const level_law::ScaleLaw& m_Law;
};

// A feature unit whose nodes the variant chooses: helpers to build them.
template <class Base>
class CChosenNodesUnitA : public Base {
 public:
  using Base::Base;

 protected:
  // A node of class Node on `control` of the unit; STATUS_INSUFFICIENT_RESOURCES without memory.
  template <class Node>
  NTSTATUS BuildUnitNode(IAudioHal* device, ULONG control) {
    auto* node = this->template NewNode<Node>(device);
    if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    return this->AdoptNode(device, node,
                           node->Init(static_cast<IFeatureUnitControl*>(this), control, this->DeviceObject()));
  }
  // The unit's source, then its mute as a node of class Mute; a unit without a mute control fails
  // with STATUS_INSUFFICIENT_RESOURCES.
  template <class Mute>
  NTSTATUS BuildMuteNode(IAudioHal* device) {
    const NTSTATUS status = this->TakeSources(1, &this->m_Descriptor[kSourceOffset]);
    if (!NT_SUCCESS(status)) return status;
    if (!this->HasControl(kControlMute)) return STATUS_INSUFFICIENT_RESOURCES;
    return BuildUnitNode<Mute>(device, kControlMute);
  }

 private:
  static constexpr ULONG kSourceOffset = 4;
};

// Units 9 and 11: three node steps per two device steps below 0 dB, three per one above.
class CFeatureUnitA9 : public CScaledFeatureUnitA {
 public:
  CFeatureUnitA9(PUNKNOWN outerUnknown, ULONG id);
};

// Unit 11 of the polled product: the device forces its mute over the user's. The forced flag and the
// user's byte change under one lock, together with the request that sends them.
class CFeatureUnitA11 : public IForcedMuteUnit, public CFeatureUnitA9 {
 public:
  DECLARE_STD_UNKNOWN()
  using CFeatureUnitA9::CFeatureUnitA9;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  // Channel 0 only (else STATUS_INVALID_PARAMETER).
  NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) override;
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override;
  NTSTATUS SetForcedMute(BYTE forced) override;

 private:
  NTSTATUS SendMute(ULONG control);
  CMutexLock m_MuteLock;
  BYTE m_Forced = 0;
  BYTE m_User = 0;
};

// Units 2, 8 and 15: three node steps per eight device steps below 0 dB, three per one above.
class CFeatureUnitA2 : public CScaledFeatureUnitA {
 public:
  CFeatureUnitA2(PUNKNOWN outerUnknown, ULONG id);
};

// Units 2, 8 and 15 of one product: a software mute that never reaches the device, then the volume.
class CFeatureUnitA2V1 : public CChosenNodesUnitA<CFeatureUnitA2> {
 public:
  using CChosenNodesUnitA<CFeatureUnitA2>::CChosenNodesUnitA;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// Units 2, 8 and 15 of another product: the Class 1 nodes and a private switch on the chip.
class CFeatureUnitA2V2 : public CFeatureUnitA2 {
 public:
  CFeatureUnitA2V2(PUNKNOWN outerUnknown, ULONG id, CUac1DeviceA* device)
      : CFeatureUnitA2(outerUnknown, id), m_DeviceA(device) {}
  NTSTATUS BuildNodes(IAudioHal* device) override;

 private:
  CUac1DeviceA* m_DeviceA;  // not referenced
};

// Unit 13, the render unit: its volume follows the chip's attenuation table; mute and volume act in
// software while the output is S/PDIF; the mute may light the chip's mute LED.
class CFeatureUnitA13 : public CChosenNodesUnitA<CUac1FeatureUnit> {
 public:
  static constexpr LONG kStep = 0x4000;  // 0.25 dB
  CFeatureUnitA13(PUNKNOWN outerUnknown, ULONG id, CUac1DeviceA* device)
      : CChosenNodesUnitA<CUac1FeatureUnit>(outerUnknown, id), m_DeviceA(device) {}
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override;
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override;
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override;
  NTSTATUS BuildNodes(IAudioHal* device) override;

 protected:
  NTSTATUS Prepare() override;

 private:
  CUac1DeviceA* m_DeviceA;  // not referenced
  UCHAR m_NeedMuteLed = 0;
  UCHAR m_ReverseMuteLed = 0;
};

// Unit 16, the S/PDIF-in unit: a software mute while the selector has its input (3) selected.
class CFeatureUnitA16 : public CChosenNodesUnitA<CUac1FeatureUnit> {
 public:
  using CChosenNodesUnitA<CUac1FeatureUnit>::CChosenNodesUnitA;
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// ---- software nodes -------------------------------------------------------------------------------------

// A unit mute whose channel-0 value also silences the stream while Silencing() holds.
template <class Base>
class CSoftMuteNodeOf : public IProcessingClient, public Base {
 public:
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {
    return this->GetOuterUnknown()->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return this->GetOuterUnknown()->AddRef(); }
  ULONG Release() override { return this->GetOuterUnknown()->Release(); }
  using Base::Base;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
    return Base::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override {
    if (this->m_Values != nullptr && this->m_Values[0] != 0 && Silencing()) SilenceChunk(format, data, frames);
    return STATUS_SUCCESS;
  }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }

 protected:
  virtual bool Silencing() const = 0;
};

// A mute kept in the settings only, silencing always.
class CSoftMuteNodeA1 : public CSoftMuteNodeOf<CUnitSwitchNode> {
 public:
  CSoftMuteNodeA1(PUNKNOWN outerUnknown, ULONG id);

 protected:
  bool Silencing() const override { return true; }
};

// The unit's mute, silencing while the node's endpoint type is S/PDIF.
class CSoftMuteNodeA2 : public CSoftMuteNodeOf<CUnitSwitchNode> {
 public:
  CSoftMuteNodeA2(PUNKNOWN outerUnknown, ULONG id);

 protected:
  bool Silencing() const override { return m_EndpointType == kEndpointSpdif; }
};

// The unit's mute on a selector input, silencing while the selector has input 3.
class CSoftMuteNodeA3 : public CSoftMuteNodeOf<CUnitMuteNodeEx> {
 public:
  static constexpr ULONG kSilencedInput = 3;
  using CSoftMuteNodeOf<CUnitMuteNodeEx>::CSoftMuteNodeOf;

 protected:
  bool Silencing() const override { return SelectedInput() == kSilencedInput; }
};

// The unit's volume, also applied as a gain per channel while the node's endpoint type is S/PDIF.
// At most eight channels (more: STATUS_INSUFFICIENT_RESOURCES); stream channels the node does not
// have keep gain 1.0.
class CSoftVolumeNodeA : public IProcessingClient, public CUnitVolumeNode {
 public:
  DECLARE_STD_UNKNOWN()
  using CUnitVolumeNode::CUnitVolumeNode;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  using CUnitVolumeNode::Init;
  NTSTATUS Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);
  NTSTATUS SetLevel(ULONG channel, LONG level) override;
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;
  NTSTATUS ReadSettings() override;

  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
  NTSTATUS Stop() override { return STATUS_SUCCESS; }

 private:
  // Every channel's gain from its level, in one floating-point section; unchanged when it fails.
  void ComputeGains();
  float m_Gains[kProcessingMaxChannels] = {1, 1, 1, 1, 1, 1, 1, 1};
};

// A one-channel private switch (type 22) that sets chip register 1 bits 4-5 (on 0x10, off 0x30)
// and is kept only when the chip takes it.
class CPrivateSwitchNodeA : public CUnitPrivateSwitchNode22 {
 public:
  using CUnitPrivateSwitchNode22::CUnitPrivateSwitchNode22;
  using CUnitPrivateSwitchNode22::Init;
  NTSTATUS Init(PUNKNOWN unit, PDEVICE_OBJECT deviceObject, CUac1DeviceA* device);
  // Channel 0 only, and only with a device (else STATUS_INVALID_PARAMETER).
  NTSTATUS SetValue(ULONG channel, BYTE value) override;

 private:
  CUac1DeviceA* m_DeviceA = nullptr;  // not referenced
};

// ---- processing clients ---------------------------------------------------------------------------------

class CProcessingClientA : public IProcessingClient, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  explicit CProcessingClientA(PUNKNOWN outerUnknown) : CUnknown(outerUnknown) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
};

// PCM only: mode 1 scales every channel by 0.25, mode 2 silences them, mode 0 passes. The mode is
// set by the polling thread and read by the stream's processing without a lock: one word, stored and
// loaded whole, that orders nothing else (a chunk takes the mode it finds).
class CAttenuateClient : public CProcessingClientA {
 public:
  enum Mode : ULONG { kPass = 0, kAttenuate = 1, kSilence = 2 };
  static constexpr float kAttenuation = 0.25f;
  using CProcessingClientA::CProcessingClientA;
  NTSTATUS Reset() override {
    SetMode(kPass);
    return STATUS_SUCCESS;
  }
  void SetMode(ULONG mode) { WriteNoFence(&m_Mode, static_cast<LONG>(mode)); }
  ULONG Mode() const { return static_cast<ULONG>(ReadNoFence(&m_Mode)); }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;

 private:
  volatile LONG m_Mode = kPass;
};

// PCM of exactly eight channels: back and side pairs trade places for the rest of the chunk.
class CChannelSwapClient : public CProcessingClientA {
 public:
  using CProcessingClientA::CProcessingClientA;
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
};

// A client with one reference; NULL without memory.
template <class Client>
Client* NewProcessingClient() {
  auto* client = new (NonPagedPool, MakeTag("2919")) Client(nullptr);
  if (client != nullptr) client->AddRef();
  return client;
}
