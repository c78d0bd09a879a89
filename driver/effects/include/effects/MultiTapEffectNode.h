#pragma once
// The multi-tap room effect as a node of the render chain. Each chunk is kept twice: a plain
// stereo fold-down behind a limiter of gain 1.0, and the multi-tap room presentation behind a
// limiter of gain up to 2.8183. The node hands one of them on; when the user switches the node
// (IDspNode enable) it cross-fades from one to the other inside the next chunk, with ramps of
// 2 x (rate / 1000) samples. The limiters and the effect write channels 0 and 1 only; channels 2 to
// 7 leave the node as they came in (full scale ±1.0).
//
// When a surround node follows on the same stream (the device builds both from one feature unit), a
// fold-down here would make that node render the centre, low-frequency and surround channels twice,
// once at their own place and once late from the front pair. So then the plain version is the input
// unchanged on every channel, the effect version is the room stereo in channels 0 and 1 with
// channels 2 to 7 silent, and the cross-fade covers every channel.
//
// Processing runs at DISPATCH_LEVEL under the engine spin lock and additionally holds the node spin
// lock; it allocates nothing. A node whose effect objects could not be created passes the audio on
// untouched.

#include "dsp/DspLimiter.h"
#include "dsp/MultiTapDelay.h"
#include "effects/EffectChain.h"
#include "ks/DspNode.h"

// {AC02E636-CB62-42EF-A97C-5F4C1CDFEC13}
inline constexpr GUID KSNODE_MULTITAP_EFFECT = {0xAC02E636, 0xCB62, 0x42EF,
                                                {0xA9, 0x7C, 0x5F, 0x4C, 0x1C, 0xDF, 0xEC, 0x13}};

class CMultiTapEffectNode : public CDspNode {
 public:
  static constexpr ULONG kPoolTag = MakeTag("7184");
  static constexpr ULONG kControl = 139;  // the feature unit's vendor control 0x8B
  static constexpr float kEffectMaxGain = 2.8183f;
  static constexpr float kPlainMaxGain = 1.0f;
  static constexpr float kLimiterThreshold = 1.0f;
  static constexpr ULONG kLimiterMode = 0;

  CMultiTapEffectNode(PUNKNOWN outerUnknown, ULONG id);
  ~CMultiTapEffectNode() override;

  // The processing objects: plain and effect sets, the multi-tap effect (initialised) and both
  // limiters. FALSE when the pool refused one; what was made stays until destruction.
  BOOL CreateEffect();
  // The base initialisation for the unit's vendor control, then the processing objects. The base's
  // status: a node whose objects could not all be made passes the audio on untouched.
  NTSTATUS Initialize(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);
  // Whether a surround node follows on the stream; set before the stream runs.
  void SetSurroundFollows(bool follows) { m_SurroundFollows = follows; }
  bool SurroundFollows() const { return m_SurroundFollows; }

  // ---- IProcessingClient ----
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS Reset() override;
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
  NTSTATUS Stop() override;

  // Takes a pending enable change into the active enable, under the node spin lock.
  void LatchEnable();

  LONG FadeState() const { return m_FadeState; }
  LONG ActiveEnable() const { return m_ActiveEnable; }
  const CMultiTapDelay* Delay() const { return m_Delay; }
  const CDspLimiter& EffectLimiter() const { return m_EffectLimiter; }
  const CDspLimiter& PlainLimiter() const { return m_PlainLimiter; }

 private:
  class NodeLock;

  bool IsReady() const { return m_Delay != nullptr && m_PlainSet.IsAllocated() && m_EffectSet.IsAllocated(); }
  void Run(float* const* stream, ULONG channels, ULONG frames, bool changed);
  void MakePlain(ULONG channels, ULONG frames);
  void MakeEffect(ULONG channels, ULONG frames);

  CChannelSet m_PlainSet;
  CChannelSet m_EffectSet;
  CMultiTapDelay* m_Delay = nullptr;
  CDspLimiter m_EffectLimiter;
  CDspLimiter m_PlainLimiter;
  LONG m_FadeState = kFadeSteady;
  bool m_SurroundFollows = false;
};
