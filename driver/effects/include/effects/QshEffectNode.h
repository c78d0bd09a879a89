#pragma once
// The QSH headphone virtual surround as a node of the render chain. The stream's channels are
// converted to the node's internal rate (48000 Hz for stream rates that are multiples of 1000,
// else 44100 Hz), kept twice (a plain stereo fold-down and the QSH binaural fold, each behind a
// limiter of gain 1.0), one of them is chosen, cross-faded when the user switched the node, and
// converted back to the stream rate. A carry set of up to 512 frames evens out the frame counts of
// the two conversions, so that exactly as many frames leave the node as came in.
//
// Room size and angle variant (the node's two parameters) go to the wrapper's active parameter
// set; IDspNode reads and writes them under the node's mutex and keeps them in the settings as
// "Unit%02d_" + the parameter index (4 bytes each), read again at the next initialisation. A room
// size above 2 is not sent to the wrapper but is kept and stored as given (the wrapper clamps it when
// a later initialisation applies it). Processing runs at DISPATCH_LEVEL under the engine spin lock and allocates nothing. A node
// without its wrapper, or whose converters refused the stream format, passes the audio on untouched.

#include "dsp/DspLimiter.h"
#include "dsp/DspSrc.h"
#include "effects/EffectChain.h"
#include "ks/DspNode.h"
#include "qsh/QshSurround.h"

// {C7600B33-1AA6-4383-918D-30D848BBAD3E}
inline constexpr GUID KSNODE_QSH_EFFECT = {0xC7600B33, 0x1AA6, 0x4383, {0x91, 0x8D, 0x30, 0xD8, 0x48, 0xBB, 0xAD, 0x3E}};

class CQshEffectNode : public CDspNode {
 public:
  static constexpr ULONG kPoolTag = MakeTag("7184");
  static constexpr ULONG kConverterTag = MakeTag("DoHP");
  static constexpr ULONG kControl = 140;  // the feature unit's vendor control 0x8C
  static constexpr ULONG kParameterCount = 2;
  static constexpr ULONG kParameterRoomSize = 0;
  static constexpr ULONG kParameterAngleVariant = 1;
  static constexpr ULONG kOutputCapacityBytes = 16384;
  static constexpr DWORD kInternalRate48k = 48000;
  static constexpr DWORD kInternalRate44k = 44100;
  static constexpr float kMaxGain = 1.0f;
  static constexpr float kLimiterThreshold = 1.0f;
  static constexpr ULONG kLimiterMode = 0;

  CQshEffectNode(PUNKNOWN outerUnknown, ULONG id);
  ~CQshEffectNode() override;

  // The processing objects (plain, internal and carry sets, both converters, both limiters and the
  // wrapper), the wrapper's start settings (enabled, crosstalk off, speaker angle index 3) and the
  // parameters read back from it. FALSE when the pool refused one; what was made stays.
  BOOL CreateEffect();
  // The base initialisation for the unit's vendor control, the processing objects, then the stored
  // parameters (each one that cannot be read keeps the wrapper's value) applied to the wrapper. The
  // base's status: a node whose objects could not all be made passes the audio on untouched.
  NTSTATUS Initialize(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);

  // ---- IDspNode parameters (0: room size 0-2, 1: angle variant) ----
  // count <= 2 and index <= 2 - count, else STATUS_INVALID_PARAMETER.
  NTSTATUS GetParameters(ULONG index, ULONG count, ULONG* values) override;
  // As GetParameters, and count 0 is refused. Each value goes to the wrapper; a room size above 2 is
  // skipped. When at least one value was taken, all of them are kept and stored; else
  // STATUS_INVALID_PARAMETER and nothing changes.
  NTSTATUS SetParameters(ULONG index, ULONG count, const ULONG* values) override;

  // Room size index to the active set's room setter and the angle variant (as 0 or 1) to both
  // variant setters, each only when the wrapper's value differs; both kept as the parameters.
  void ApplyRoomSize(ULONG roomSize);
  void ApplyAngleVariant(ULONG variant);
  ULONG Parameter(ULONG index) const { return m_Parameters[index]; }

  // ---- IProcessingClient ----
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS Reset() override;
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override;
  NTSTATUS Stop() override;

  LONG FadeState() const { return m_FadeState; }
  ULONG CarryCount() const { return m_CarryCount; }
  DWORD InternalRate() const { return m_InternalFormat.Format.nSamplesPerSec; }
  const CQshSurround* Surround() const { return m_Surround; }
  const CDspNonInterleaveSrc* InputConverter() const { return m_InputConverter; }
  const CDspNonInterleaveSrc* OutputConverter() const { return m_OutputConverter; }

 private:
  bool IsReady() const;
  static CDspNonInterleaveSrc* CreateConverter();
  // Whether `value` at parameter `index` is taken (sent to the wrapper when it differs).
  bool TakeParameter(ULONG index, ULONG value);
  NTSTATUS StoredParameter(ULONG operation, ULONG index, ULONG* value);

  CChannelSet m_InternalSet;
  CChannelSet m_PlainSet;
  CChannelSet m_CarrySet;
  ULONG m_CarryCount = 0;
  CDspNonInterleaveSrc* m_InputConverter = nullptr;
  CDspNonInterleaveSrc* m_OutputConverter = nullptr;
  BOOL m_ConvertersReady = FALSE;
  CDspLimiter m_EffectLimiter;
  CDspLimiter m_PlainLimiter;
  CQshSurround* m_Surround = nullptr;
  WAVEFORMATEXTENSIBLE m_InternalFormat{};
  WAVEFORMATEXTENSIBLE m_StreamFloatFormat{};
  ULONG m_Parameters[kParameterCount] = {};
  LONG m_FadeState = kFadeSteady;
};
