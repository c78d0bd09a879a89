/*
 * Runs a chunk through a multi-tap delay and sends on either that result or the plain version,
 * fading between them when the node is switched. Process takes over a pending switch, then holds
 * the node spin lock while Run copies the chunk into two sets, builds both versions, picks one and
 * writes it back over the stream. Stop clears the delay and the limiter state under the same lock,
 * so it cannot cut into a chunk. m_FadeState hands the direction of a fade from Process to Run,
 * which uses it up in one chunk.
 */
#include "effects/MultiTapEffectNode.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps denormal numbers out of the delay and limiter arithmetic.
constexpr float kDenormalOffset = 1e-12f;
constexpr ULONG kHertzPerRampStep = 1000;
constexpr WORD kLimiterChannels = 2;

// The effect is handed on only for the layouts it is made for.
bool TakesEffect(ULONG channels) { return channels >= 6 && channels <= kProcessingMaxChannels; }

BOOL SetUpLimiter(CDspLimiter* limiter, float maxGain) {
  if (!limiter->Allocate()) return FALSE;
  limiter->SetMode(CMultiTapEffectNode::kLimiterMode);
  limiter->SetMaxGain(maxGain);
  limiter->SetThreshold(CMultiTapEffectNode::kLimiterThreshold);
  return TRUE;
}

}  // namespace

// The node spin lock for one scope, taken with the variant that fits the current IRQL.
class CMultiTapEffectNode::NodeLock {
 public:
  // The IRQL is read once and remembered: the acquire itself raises it to DISPATCH_LEVEL, so
  // asking again in the destructor would pick the wrong release.
  explicit NodeLock(KSPIN_LOCK* lock) : m_AtDpc(KeGetCurrentIrql() >= DISPATCH_LEVEL) {
    if (m_AtDpc) KeAcquireInStackQueuedSpinLockAtDpcLevel(lock, &m_Handle);
    else KeAcquireInStackQueuedSpinLock(lock, &m_Handle);
  }
  ~NodeLock() {
    if (m_AtDpc) KeReleaseInStackQueuedSpinLockFromDpcLevel(&m_Handle);
    else KeReleaseInStackQueuedSpinLock(&m_Handle);
  }
  // The lock's queue refers to m_Handle while the lock is held, so the object must stay where it
  // is.
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

 private:
  bool m_AtDpc;
  KLOCK_QUEUE_HANDLE m_Handle{};
};

CMultiTapEffectNode::CMultiTapEffectNode(PUNKNOWN outerUnknown, ULONG id) : CDspNode(outerUnknown, id) {
  m_NameGuid = KSNODE_MULTITAP_EFFECT;
}

CMultiTapEffectNode::~CMultiTapEffectNode() { delete m_Delay; }

BOOL CMultiTapEffectNode::CreateEffect() {
  if (!m_PlainSet.Allocate() || !m_EffectSet.Allocate()) return FALSE;
  if (m_Delay == nullptr) {
    m_Delay = new (NonPagedPool, CMultiTapDelay::kPoolTag) CMultiTapDelay();
    if (m_Delay == nullptr) return FALSE;
    m_Delay->Init();
  }
  return SetUpLimiter(&m_EffectLimiter, kEffectMaxGain) && SetUpLimiter(&m_PlainLimiter, kPlainMaxGain);
}

NTSTATUS CMultiTapEffectNode::Initialize(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  const NTSTATUS status = Init(unit, control, deviceObject);
  if (NT_SUCCESS(status)) CreateEffect();
  return status;
}

NTSTATUS CMultiTapEffectNode::SetFormat(const WAVEFORMATEXTENSIBLE* format) {
  const NTSTATUS status = CDspNode::SetFormat(format);
  if (!NT_SUCCESS(status)) return status;
  const DWORD rate = format->Format.nSamplesPerSec;
  if (m_Delay != nullptr) m_Delay->SetFormat(rate, format->Format.nChannels - 1u);
  const WAVEFORMATEXTENSIBLE stereo = DspFloatFormat(*format, kLimiterChannels, rate);
  m_EffectLimiter.SetFormat(&stereo);
  m_PlainLimiter.SetFormat(&stereo);
  return STATUS_SUCCESS;
}

NTSTATUS CMultiTapEffectNode::Reset() {
  m_EffectLimiter.Reset();
  m_PlainLimiter.Reset();
  return STATUS_SUCCESS;
}

NTSTATUS CMultiTapEffectNode::Stop() {
  NodeLock lock(&m_NodeSpinLock);
  if (m_Delay != nullptr) m_Delay->Clear();
  m_EffectLimiter.ResetState();
  m_PlainLimiter.ResetState();
  return STATUS_SUCCESS;
}

void CMultiTapEffectNode::LatchEnable() {
  NodeLock lock(&m_NodeSpinLock);
  // Takes the pending mark once and only then makes m_Enable the active value; without a mark the
  // old value stays.
  if (InterlockedCompareExchange(&m_PendingChanged, 0, 1) == 1) InterlockedExchange(&m_ActiveEnable, m_Enable);
}

NTSTATUS CMultiTapEffectNode::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  const bool changed = InterlockedExchange(&m_Changed, 0) != 0;
  if (changed) {
    // LatchEnable takes and releases the node lock itself, so it must run before the lock below is
    // taken; a spin lock cannot be taken twice by its holder.
    if (m_Delay != nullptr) LatchEnable();
    m_FadeState = m_ActiveEnable != 0 ? kFadeToEffect : kFadeToPlain;
  }
  if (!DspIsPcmStream(format) || !IsReady()) return STATUS_SUCCESS;
  const ULONG channels = std::min<ULONG>(m_Format.Format.nChannels, kProcessingMaxChannels);
  NodeLock lock(&m_NodeSpinLock);
  // The sets hold kProcessingChunkFrames per channel; frames past that stay as they came.
  Run(static_cast<float* const*>(data), channels, std::min(frames, kProcessingChunkFrames), changed);
  return STATUS_SUCCESS;
}

void CMultiTapEffectNode::Run(float* const* stream, ULONG channels, ULONG frames, bool changed) {
  const std::size_t bytes = frames * sizeof(float);
  for (ULONG c = 0; c < channels; ++c) {
    float* s = stream[c];
    for (ULONG i = 0; i < frames; ++i) s[i] += kDenormalOffset;
    // Both versions are computed even when only one leaves, so that the delay and the limiters
    // have current history when a switch comes.
    std::memcpy(m_PlainSet[c], s, bytes);
    std::memcpy(m_EffectSet[c], s, bytes);
  }
  MakePlain(channels, frames);
  MakeEffect(channels, frames);

  // In the chunk where the node is switched off the effect must still be the output, since the
  // fade starts from it; the next chunk takes the plain set.
  const bool effect = TakesEffect(channels) && (m_ActiveEnable != 0 || changed);
  const CChannelSet& out = effect ? m_EffectSet : m_PlainSet;
  // 48000 Hz gives 2 * 48 = 96 frames, 44100 Hz gives 2 * 44 = 88, as the division drops the
  // remainder.
  const ULONG ramp = 2 * (m_Format.Format.nSamplesPerSec / kHertzPerRampStep);
  DspCrossFade(out.Table(), m_PlainSet.Table(), frames, ramp, m_FadeState, m_SurroundFollows ? channels : kStereo);
  m_FadeState = kFadeSteady;
  for (ULONG c = 0; c < channels; ++c) std::memcpy(stream[c], out[c], bytes);
}

// The stereo fold-down behind its limiter; with a surround node after it, the input as it is.
void CMultiTapEffectNode::MakePlain(ULONG channels, ULONG frames) {
  // The set then keeps its channels unfolded and unlimited for the next node.
  if (m_SurroundFollows) return;
  DspDownmix(m_PlainSet.Table(), channels, kLimiterChannels, frames);
  m_PlainLimiter.Process(m_PlainSet.Table(), frames);
}

// The room behind its limiter; with a surround node after it, the room stereo alone.
void CMultiTapEffectNode::MakeEffect(ULONG channels, ULONG frames) {
  m_Delay->Process(m_EffectSet.Table(), m_EffectSet.Table(), frames);
  m_EffectLimiter.Process(m_EffectSet.Table(), frames);
  if (!m_SurroundFollows) return;
  for (ULONG c = kStereo; c < channels; ++c) std::memset(m_EffectSet[c], 0, frames * sizeof(float));
}
