#pragma once
// The render chain wired by hand, as the render tool built it before the device class did: a plain
// stream engine with the multi-tap node and the QSH node added in that order (the multi-tap node told
// that the surround node follows), a limiter of its own over the whole request and the packing of
// channels 0 and 1. The tests hold the device-built chain against it.

#include <cstring>
#include <string>

#include "common/NodeInterfaces.h"
#include "dsp/DspLimiter.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "render/RenderChain.h"
#include "stream/StreamEngine.h"

namespace render_test {

// The feature unit's vendor controls that switch the effect nodes: every value is taken.
class HostUnit : public IFeatureUnitControl, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  HostUnit() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetByteControl(ULONG control, ULONG, BYTE* value) override {
    *value = control == CMultiTapEffectNode::kControl ? multiTap : qsh;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetByteControl(ULONG control, ULONG, BYTE value) override {
    (control == CMultiTapEffectNode::kControl ? multiTap : qsh) = value;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetControlChannelCount(ULONG, ULONG* count) override {
    *count = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS BuildNodes(IAudioHal*) override { return STATUS_SUCCESS; }
  BYTE multiTap = 0;
  BYTE qsh = 0;
};

class HandWiredChain {
 public:
  static constexpr ULONG kTag = MakeTag("HWCh");

  explicit HandWiredChain(const ChainSettings& settings) {
    format_ = MakeWaveFormat(WAVE_FORMAT_PCM, RenderChain::kChannels, settings.rate, settings.bits, settings.bits,
                             KSAUDIO_SPEAKER_7POINT1_SURROUND);
    unit_ = new (NonPagedPool, kTag) HostUnit();
    unit_->AddRef();
    engine_ = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 1);
    engine_->AddRef();
    ok_ = NT_SUCCESS(engine_->Initialize(0)) && NT_SUCCESS(engine_->AllocateBuffers()) && limiter_.Allocate();
    multiTap_ = MakeNode<CMultiTapEffectNode>(1, settings.multiTap);
    qsh_ = MakeNode<CQshEffectNode>(2, settings.qsh);
    multiTap_->SetSurroundFollows(true);
    qsh_->ApplyRoomSize(settings.roomSize);
    qsh_->ApplyAngleVariant(settings.angleVariant);
    ok_ = ok_ && NT_SUCCESS(engine_->AddProcessingClient(multiTap_)) && NT_SUCCESS(engine_->AddProcessingClient(qsh_));
    engine_->m_CurrentWaveFormat = format_;
    limiter_.SetMode(0);
    limiter_.SetMaxGain(1.0f);
    limiter_.SetThreshold(1.0f);
    limiter_.SetFormat(&format_);
    multiTap_->SetFormat(&format_);
    qsh_->SetFormat(&format_);
  }
  ~HandWiredChain() {
    multiTap_->Release();
    qsh_->Release();
    engine_->Release();
    unit_->Release();
  }
  HandWiredChain(const HandWiredChain&) = delete;
  HandWiredChain& operator=(const HandWiredChain&) = delete;

  bool ok() const { return ok_; }
  void Render(BYTE* buffer, ULONG frames) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    engine_->ProcessAll(buffer, frames * format_.Format.nBlockAlign);
    engine_->LimitPass(buffer, frames, &limiter_);
    KeLowerIrql(old);
    const ULONG packed = RenderChain::kOutputChannels * format_.Format.wBitsPerSample / 8u;
    for (ULONG i = 0; i < frames; ++i) std::memmove(buffer + i * packed, buffer + i * format_.Format.nBlockAlign, packed);
  }

 private:
  template <class Node>
  Node* MakeNode(ULONG id, bool enable) {
    auto* node = new (NonPagedPool, Node::kPoolTag) Node(nullptr, id);
    node->AddRef();
    ok_ = ok_ && NT_SUCCESS(node->Init(static_cast<IFeatureUnitControl*>(unit_), Node::kControl, nullptr)) &&
          node->CreateEffect();
    node->SetEnable(enable ? 1 : 0);
    return node;
  }

  WAVEFORMATEXTENSIBLE format_{};
  HostUnit* unit_ = nullptr;
  StreamEngine* engine_ = nullptr;
  CMultiTapEffectNode* multiTap_ = nullptr;
  CQshEffectNode* qsh_ = nullptr;
  CDspLimiter limiter_;
  bool ok_ = false;
};

}  // namespace render_test
