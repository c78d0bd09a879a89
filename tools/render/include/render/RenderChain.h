#pragma once
// The render path of the eight-channel headset, as the device runs it: a render stream engine whose
// processing clients are the multi-tap node and the QSH node, then the stream's limiter over the
// whole buffer and the packing of channels 0 and 1, the two channels the headset plays. The feature
// unit that carries the nodes' on/off controls is a stand-in that accepts every value.

#include <string>

#include "dsp/DspLimiter.h"
#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

class CMultiTapEffectNode;
class CQshEffectNode;
class StreamEngine;
class HostFeatureUnit;

struct ChainSettings {
  DWORD rate = 48000;
  WORD bits = 16;           // 16, 24 or 32-bit PCM
  bool multiTap = false;    // the multi-tap room effect switched on
  bool qsh = true;          // the QSH headphone surround switched on
  ULONG roomSize = 1;       // 0 large, 1 medium, 2 small
  ULONG angleVariant = 0;   // 0: surround pair at +-110 degrees, 1: at +-135 degrees
};

// The two effect nodes of the eight-channel headset (multi-tap room, then QSH surround), switched
// as the settings say, with a stand-in for the feature unit whose vendor controls carry their
// on/off switches. Attach makes them processing clients of an engine, in the device's order.
class EffectNodes {
 public:
  EffectNodes() = default;
  ~EffectNodes() { Release(); }
  EffectNodes(const EffectNodes&) = delete;
  EffectNodes& operator=(const EffectNodes&) = delete;

  bool Attach(StreamEngine* engine, const ChainSettings& settings, std::string* error);
  // The stream starts running with this format / leaves the running state.
  void SetFormat(const WAVEFORMATEXTENSIBLE* format);
  void Stop();
  void Release();

 private:
  HostFeatureUnit* m_Unit = nullptr;
  CMultiTapEffectNode* m_MultiTap = nullptr;
  CQshEffectNode* m_Qsh = nullptr;
};

class RenderChain {
 public:
  static constexpr WORD kChannels = 8;
  static constexpr WORD kOutputChannels = 2;

  RenderChain() = default;
  ~RenderChain();
  RenderChain(const RenderChain&) = delete;
  RenderChain& operator=(const RenderChain&) = delete;

  // Builds the engine, both nodes (switched as the settings say) and the stream limiter, and starts
  // the stream. false, with *error set, when something cannot be made or the format is refused.
  bool Start(const ChainSettings& settings, std::string* error);
  // One render request in place: `frames` frames of 8-channel PCM in Format() go in; the buffer
  // then starts with `frames` frames of the two headset channels in the same sample format.
  void Render(BYTE* buffer, ULONG frames);
  // Ends the stream (the nodes clear their history) and releases everything.
  void Stop();

  const WAVEFORMATEXTENSIBLE& Format() const { return m_Format; }
  ULONG BytesPerSample() const { return m_Format.Format.wBitsPerSample / 8u; }

 private:
  void Pack(BYTE* buffer, ULONG frames);

  WAVEFORMATEXTENSIBLE m_Format{};
  StreamEngine* m_Engine = nullptr;
  EffectNodes m_Nodes;
  CDspLimiter m_Limiter;
  bool m_Running = false;
};

// The sample rates the chain takes (those of the rate converters).
bool ChainTakesRate(DWORD rate);
// "44100, 48000, 88200, 96000, 176400 or 192000".
const char* ChainRateList();
