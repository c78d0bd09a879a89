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

bool EffectNodes::Attach(StreamEngine* engine, const ChainSettings& settings, std::string* error) {
  Release();
  m_Unit = new (NonPagedPool, kToolTag) HostFeatureUnit();
  if (m_Unit == nullptr) {
    *error = "out of memory for the feature unit";
    return false;
  }
  m_Unit->AddRef();
  auto* unit = static_cast<IFeatureUnitControl*>(m_Unit);
  m_MultiTap = MakeNode<CMultiTapEffectNode>(unit, kMultiTapId, settings.multiTap, error);
  m_Qsh = m_MultiTap != nullptr ? MakeNode<CQshEffectNode>(unit, kQshId, settings.qsh, error) : nullptr;
  if (m_Qsh == nullptr || !NT_SUCCESS(engine->AddProcessingClient(m_MultiTap)) ||
      !NT_SUCCESS(engine->AddProcessingClient(m_Qsh))) {
    if (error->empty()) *error = "cannot add the effect nodes to the stream";
    Release();
    return false;
  }
  m_Qsh->ApplyRoomSize(settings.roomSize);
  m_Qsh->ApplyAngleVariant(settings.angleVariant);
  return true;
}

void EffectNodes::SetFormat(const WAVEFORMATEXTENSIBLE* format) {
  m_MultiTap->SetFormat(format);
  m_Qsh->SetFormat(format);
}

void EffectNodes::Stop() {
  m_MultiTap->Stop();
  m_Qsh->Stop();
}

void EffectNodes::Release() {
  if (m_MultiTap != nullptr) m_MultiTap->Release();
  if (m_Qsh != nullptr) m_Qsh->Release();
  if (m_Unit != nullptr) m_Unit->Release();
  m_MultiTap = nullptr;
  m_Qsh = nullptr;
  m_Unit = nullptr;
}

bool RenderChain::Start(const ChainSettings& settings, std::string* error) {
  Stop();
  if (!ChainTakesRate(settings.rate) || (settings.bits != 16 && settings.bits != 24 && settings.bits != 32)) {
    *error = "the chain does not take this format";
    return false;
  }
  m_Format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, settings.rate, settings.bits, settings.bits,
                            KSAUDIO_SPEAKER_7POINT1_SURROUND);
  m_Engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, kInterfaceNumber);
  if (m_Engine == nullptr) {
    *error = "out of memory for the stream";
    return false;
  }
  m_Engine->AddRef();
  if (!NT_SUCCESS(m_Engine->Initialize(0)) || !NT_SUCCESS(m_Engine->AllocateBuffers()) || !m_Limiter.Allocate()) {
    *error = "cannot set up the stream engine";
    Stop();
    return false;
  }
  if (!m_Nodes.Attach(m_Engine, settings, error)) {
    Stop();
    return false;
  }

  // The stream starts: the format reaches the engine, its limiter and every client.
  m_Engine->m_CurrentWaveFormat = m_Format;
  m_Limiter.SetMode(kLimiterMode);
  m_Limiter.SetMaxGain(kLimiterMaxGain);
  m_Limiter.SetThreshold(kLimiterThreshold);
  m_Limiter.SetFormat(&m_Format);
  m_Nodes.SetFormat(&m_Format);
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
    m_Nodes.Stop();
    m_Limiter.Reset();
    m_Running = false;
  }
  m_Nodes.Release();
  if (m_Engine != nullptr) m_Engine->Release();
  m_Engine = nullptr;
}
