#pragma once
// Test side of the effect nodes: a feature unit that takes the vendor controls, nodes made and set
// up as the device's builder would, and 512-frame chunks of eight channels.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "common/NodeInterfaces.h"
#include "kernel/kernel.h"
#include "portcls/unknown.h"
#include "portcls/wavefmt.h"

namespace effects_test {

constexpr ULONG kTestTag = MakeTag("EfTs");

// Answers the one-byte controls from a table; every request succeeds.
class FakeUnit : public IFeatureUnitControl, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  FakeUnit() : CUnknown(nullptr) {}
  static FakeUnit* Create() {
    auto* unit = new (NonPagedPool, kTestTag) FakeUnit();
    unit->AddRef();
    return unit;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetByteControl(ULONG control, ULONG, BYTE* value) override {
    *value = bytes[control];
    return STATUS_SUCCESS;
  }
  NTSTATUS SetByteControl(ULONG control, ULONG, BYTE value) override {
    bytes[control] = value;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetControlChannelCount(ULONG, ULONG* count) override {
    *count = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS BuildNodes(IAudioHal*) override { return STATUS_SUCCESS; }

  std::map<ULONG, BYTE> bytes;
};

// A node bound to a fake unit, with its effect objects and its enable sent once (as the device's
// settings restore does), released at the end of the scope.
template <class Node>
class NodeHolder {
 public:
  explicit NodeHolder(BYTE enable = 0, bool create = true) : unit_(FakeUnit::Create()) {
    unit_->bytes[Node::kControl] = enable;
    node_ = new (NonPagedPool, Node::kPoolTag) Node(nullptr, 7);
    node_->AddRef();
    EXPECT_EQ(node_->Init(static_cast<IFeatureUnitControl*>(unit_), Node::kControl, nullptr), STATUS_SUCCESS);
    if (create) created_ = node_->CreateEffect();
    node_->SetEnable(enable);
  }
  ~NodeHolder() {
    node_->Release();
    unit_->Release();
  }
  NodeHolder(const NodeHolder&) = delete;
  NodeHolder& operator=(const NodeHolder&) = delete;

  Node* operator->() const { return node_; }
  Node* get() const { return node_; }
  bool created() const { return created_; }

 private:
  FakeUnit* unit_;
  Node* node_ = nullptr;
  bool created_ = false;
};

// The device's render format: 8 channels, mask 0x63F.
inline WAVEFORMATEXTENSIBLE RenderFormat(DWORD rate, WORD bits = 16) {
  return MakeWaveFormat(WAVE_FORMAT_PCM, 8, rate, bits, bits, KSAUDIO_SPEAKER_7POINT1_SURROUND);
}

// Eight channel buffers of 512 floats and their table, as the stream engine hands them out.
struct Chunk {
  std::vector<std::vector<float>> data = std::vector<std::vector<float>>(8, std::vector<float>(512));
  float* table[8] = {};
  Chunk() {
    for (int c = 0; c < 8; ++c) table[c] = data[c].data();
  }
  Chunk(const Chunk& other) : data(other.data) {
    for (int c = 0; c < 8; ++c) table[c] = data[c].data();
  }
  Chunk& operator=(const Chunk& other) {
    data = other.data;
    for (int c = 0; c < 8; ++c) table[c] = data[c].data();
    return *this;
  }
};

// Deterministic noise of amplitude `level` on every channel; `seed` picks the sequence.
inline Chunk NoiseChunk(unsigned seed, float level = 0.25f) {
  Chunk chunk;
  for (auto& ch : chunk.data)
    for (float& v : ch) {
      seed = seed * 1664525u + 1013904223u;
      v = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
  return chunk;
}

// Runs Process at DISPATCH_LEVEL, as the stream engine does.
template <class Node>
NTSTATUS ProcessAtDispatch(Node* node, const WAVEFORMATEXTENSIBLE& format, Chunk& chunk, ULONG frames = 512) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  const NTSTATUS status = node->Process(&format, chunk.table, frames);
  KeLowerIrql(old);
  return status;
}

}  // namespace effects_test
