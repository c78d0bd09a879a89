#pragma once
// The render path of the eight-channel headset, as the driver builds and runs it: a simulated
// variant-D headset is started with the variant's device class, which builds the render stream and
// its effect nodes (the multi-tap node, then the QSH node) from the descriptors; each request runs
// the stream's processing, its limiter and the packing of channels 0 and 1, the two channels the
// headset plays. The nodes are switched and set through their node interface, as the control panel
// sets them.

#include <memory>
#include <string>

#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

class CRM7184Render;
class Uac1Rig;

struct ChainSettings {
  DWORD rate = 48000;
  WORD bits = 16;           // 16, 24 or 32-bit PCM
  bool multiTap = false;    // the multi-tap room effect switched on
  bool qsh = true;          // the QSH headphone surround switched on
  ULONG roomSize = 1;       // 0 large, 1 medium, 2 small
  ULONG angleVariant = 0;   // 0: surround pair at +-110 degrees, 1: at +-135 degrees
};

class RenderChain {
 public:
  static constexpr WORD kChannels = 8;
  static constexpr WORD kOutputChannels = 2;

  RenderChain();
  ~RenderChain();
  RenderChain(const RenderChain&) = delete;
  RenderChain& operator=(const RenderChain&) = delete;

  // Starts the headset's device, switches and sets its effect nodes as the settings say and starts
  // the stream's processing. false, with *error set, when the device does not start or the format is
  // refused.
  bool Start(const ChainSettings& settings, std::string* error);
  // One render request in place: `frames` frames of 8-channel PCM in Format() go in; the buffer
  // then starts with `frames` frames of the two headset channels in the same sample format.
  void Render(BYTE* buffer, ULONG frames);
  // Ends the stream (the nodes clear their history) and releases the device.
  void Stop();

  // The device-built stream; NULL when not started.
  CRM7184Render* Stream() const { return m_Stream; }

  const WAVEFORMATEXTENSIBLE& Format() const { return m_Format; }
  ULONG BytesPerSample() const { return m_Format.Format.wBitsPerSample / 8u; }

 private:
  bool SetEffects(const ChainSettings& settings, std::string* error);

  WAVEFORMATEXTENSIBLE m_Format{};
  std::unique_ptr<Uac1Rig> m_Device;
  CRM7184Render* m_Stream = nullptr;  // held by the device
  bool m_Running = false;
};

// The sample rates the chain takes (those of the rate converters).
bool ChainTakesRate(DWORD rate);
// "44100, 48000, 88200, 96000, 176400 or 192000".
const char* ChainRateList();
