#include "render/RenderChain.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/NodeInterfaces.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "stream/StreamEngine.h"

namespace {

constexpr ULONG kToolTag = MakeTag("Rndr");
constexpr DWORD kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr ULONG kMultiTapId = 1;
constexpr ULONG kQshId = 2;
constexpr ULONG kInterfaceNumber = 1;
constexpr ULONG kLimiterMode = 0;
constexpr float kLimiterMaxGain = 1.0f;
constexpr float kLimiterThreshold = 1.0f;

// Raises to DISPATCH_LEVEL for one request, as the stream's completion routine runs.
class DispatchLevel {
 public:
  DispatchLevel() { KeRaiseIrql(DISPATCH_LEVEL, &m_Old); }
  ~DispatchLevel() { KeLowerIrql(m_Old); }
  DispatchLevel(const DispatchLevel&) = delete;
  DispatchLevel& operator=(const DispatchLevel&) = delete;

 private:
  KIRQL m_Old = PASSIVE_LEVEL;
};

// The floating-point state of one limiter pass: saved, flush-to-zero on, rounding to nearest.
class FloatState {
 public:
  FloatState() {
    m_Saved = NT_SUCCESS(KeSaveFloatingPointState(&m_State));
    if (!m_Saved) DbgPrint("Save FPU error\n");
    m_Control = KeReadSseControl();
    KeWriteSseControl((m_Control | SSE_FLUSH_TO_ZERO) & ~SSE_ROUNDING_MASK);
  }
  ~FloatState() {
    KeWriteSseControl(m_Control);
    if (m_Saved) KeRestoreFloatingPointState(&m_State);
  }
  FloatState(const FloatState&) = delete;
  FloatState& operator=(const FloatState&) = delete;

 private:
  KFLOATING_SAVE m_State{};
  bool m_Saved = false;
  ULONG m_Control = 0;
};

}  // namespace

// The feature unit's vendor controls that switch the effect nodes: every value is taken.
class HostFeatureUnit : public IFeatureUnitControl, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  HostFeatureUnit() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetByteControl(ULONG control, ULONG, BYTE* value) override {
    *value = Slot(control) != nullptr ? *Slot(control) : 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetByteControl(ULONG control, ULONG, BYTE value) override {
    if (Slot(control) == nullptr) return STATUS_INVALID_PARAMETER;
    *Slot(control) = value;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetControlChannelCount(ULONG, ULONG* count) override {
    *count = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS BuildNodes(IAudioHal*) override { return STATUS_SUCCESS; }

 private:
  BYTE* Slot(ULONG control) {
    if (control == CMultiTapEffectNode::kControl) return &m_MultiTap;
    if (control == CQshEffectNode::kControl) return &m_Qsh;
    return nullptr;
  }
  BYTE m_MultiTap = 0;
  BYTE m_Qsh = 0;
};

// The render stream's engine with the limiter pass the stream runs after its clients.
class RenderStreamEngine : public StreamEngine {
 public:
  RenderStreamEngine() : StreamEngine(nullptr, kInterfaceNumber) {}

  void LimitPass(BYTE* buffer, ULONG frames, CDspLimiter* limiter) {
    FloatState floating;
    KeAcquireSpinLockAtDpcLevel(&m_EngineLock);
    const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
    while (frames > 0) {
      const ULONG chunk = std::min(frames, kProcessingChunkFrames);
      ConvertToFloat(buffer, chunk);
      limiter->Process(ChannelTable(), chunk);
      ConvertFromFloat(buffer, chunk);
      buffer += chunk * blockAlign;
      frames -= chunk;
    }
    KeReleaseSpinLockFromDpcLevel(&m_EngineLock);
  }
};

bool ChainTakesRate(DWORD rate) { return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates); }

const char* ChainRateList() { return "44100, 48000, 88200, 96000, 176400 or 192000"; }

RenderChain::~RenderChain() { Stop(); }

template <class Node>
static Node* MakeNode(IFeatureUnitControl* unit, ULONG id, bool enable, std::string* error) {
  auto* node = new (NonPagedPool, Node::kPoolTag) Node(nullptr, id);
  if (node == nullptr) {
    *error = "out of memory for an effect node";
    return nullptr;
  }
  node->AddRef();
  if (!NT_SUCCESS(node->Init(unit, Node::kControl, nullptr)) || !node->CreateEffect()) {
    *error = "cannot set up an effect node";
    node->Release();
    return nullptr;
  }
  node->SetEnable(enable ? 1 : 0);
  return node;
}

bool RenderChain::Start(const ChainSettings& settings, std::string* error) {
  Stop();
  if (!ChainTakesRate(settings.rate) || (settings.bits != 16 && settings.bits != 24 && settings.bits != 32)) {
    *error = "the chain does not take this format";
    return false;
  }
  m_Format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, settings.rate, settings.bits, settings.bits,
                            KSAUDIO_SPEAKER_7POINT1_SURROUND);
  m_Unit = new (NonPagedPool, kToolTag) HostFeatureUnit();
  m_Engine = new (NonPagedPool, StreamEngine::kPoolTag) RenderStreamEngine();
  if (m_Unit == nullptr || m_Engine == nullptr) {
    delete m_Unit;
    delete m_Engine;
    m_Unit = nullptr;
    m_Engine = nullptr;
    *error = "out of memory for the stream";
    return false;
  }
  m_Unit->AddRef();
  m_Engine->AddRef();
  if (!NT_SUCCESS(m_Engine->Initialize(0)) || !NT_SUCCESS(m_Engine->AllocateBuffers()) || !m_Limiter.Allocate()) {
    *error = "cannot set up the stream engine";
    Stop();
    return false;
  }
  auto* unit = static_cast<IFeatureUnitControl*>(m_Unit);
  m_MultiTap = MakeNode<CMultiTapEffectNode>(unit, kMultiTapId, settings.multiTap, error);
  m_Qsh = m_MultiTap != nullptr ? MakeNode<CQshEffectNode>(unit, kQshId, settings.qsh, error) : nullptr;
  if (m_Qsh == nullptr || !NT_SUCCESS(m_Engine->AddProcessingClient(m_MultiTap)) ||
      !NT_SUCCESS(m_Engine->AddProcessingClient(m_Qsh))) {
    if (error->empty()) *error = "cannot add the effect nodes to the stream";
    Stop();
    return false;
  }
  m_Qsh->ApplyRoomSize(settings.roomSize);
  m_Qsh->ApplyAngleVariant(settings.angleVariant);

  // The stream starts: the format reaches the engine, its limiter and every client.
  m_Engine->m_CurrentWaveFormat = m_Format;
  m_Limiter.SetMode(kLimiterMode);
  m_Limiter.SetMaxGain(kLimiterMaxGain);
  m_Limiter.SetThreshold(kLimiterThreshold);
  m_Limiter.SetFormat(&m_Format);
  m_MultiTap->SetFormat(&m_Format);
  m_Qsh->SetFormat(&m_Format);
  m_Running = true;
  return true;
}

void RenderChain::Render(BYTE* buffer, ULONG frames) {
  if (!m_Running || frames == 0) return;
  {
    DispatchLevel level;
    m_Engine->ProcessAll(buffer, frames * m_Format.Format.nBlockAlign);
    m_Engine->LimitPass(buffer, frames, &m_Limiter);
  }
  Pack(buffer, frames);
}

// Keeps channels 0 and 1 of every frame, packed from the start of the buffer.
void RenderChain::Pack(BYTE* buffer, ULONG frames) {
  const ULONG blockAlign = m_Format.Format.nBlockAlign;
  const ULONG packed = kOutputChannels * BytesPerSample();
  for (ULONG i = 0; i < frames; ++i) std::memmove(buffer + i * packed, buffer + i * blockAlign, packed);
}

void RenderChain::Stop() {
  if (m_Running) {
    m_MultiTap->Stop();
    m_Qsh->Stop();
    m_Limiter.Reset();
    m_Running = false;
  }
  if (m_MultiTap != nullptr) m_MultiTap->Release();
  if (m_Qsh != nullptr) m_Qsh->Release();
  if (m_Engine != nullptr) m_Engine->Release();
  if (m_Unit != nullptr) m_Unit->Release();
  m_MultiTap = nullptr;
  m_Qsh = nullptr;
  m_Engine = nullptr;
  m_Unit = nullptr;
}
