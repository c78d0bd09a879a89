/*
 * Runs audio through the headset's own device code, built in memory for one format at a time.
 * Start creates the device, finds its render stream, sets the two effect nodes and starts the
 * stream; Render then processes one request in place, and Stop takes everything down. The stream
 * and the nodes belong to the device, so pointers to them are good only until Stop.
 */
#include "render/RenderChain.h"

#include <algorithm>
#include <iterator>

#include "Uac1Rig.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "headset/VariantModels.h"
#include "stream/RM7184Render.h"
#include "uac/Uac1DeviceD.h"

namespace {

constexpr DWORD kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr UCHAR kSubModel = 6;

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

// The effect node with that name among the device's nodes; NULL when it has none.
IDspNode* FindEffect(const Uac1Rig& device, const GUID& name) {
  CInterface<IDspNode> node(device.FindEffectNode(name), IID_IDspNode);
  return node.Get();  // held by the device
}

}  // namespace

bool ChainTakesRate(DWORD rate) { return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates); }

// Written out by hand for messages, so it has to be kept in step with kRates.
const char* ChainRateList() { return "44100, 48000, 88200, 96000, 176400 or 192000"; }

RenderChain::RenderChain() = default;

RenderChain::~RenderChain() { Stop(); }

bool RenderChain::Start(const ChainSettings& settings, std::string* error) {
  Stop();
  if (!ChainTakesRate(settings.rate) || (settings.bits != 16 && settings.bits != 24 && settings.bits != 32)) {
    *error = "the chain does not take this format";
    return false;
  }
  m_Format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, settings.rate, settings.bits, settings.bits,
                            KSAUDIO_SPEAKER_7POINT1_SURROUND);
  m_Device = std::make_unique<Uac1Rig>(sim::VariantDHeadset(kSubModel), CreateUac1DeviceD);
  if (!NT_SUCCESS(m_Device->Start())) {
    *error = "the headset's device does not start";
    Stop();
    return false;
  }
  // Takes the first engine that is a render stream; the cast gives null for other kinds.
  for (ULONG i = 0; m_Stream == nullptr && i < m_Device->hal->GetEngineCount(); ++i)
    m_Stream = dynamic_cast<CRM7184Render*>(m_Device->Engine(i));
  if (m_Stream == nullptr || !SetEffects(settings, error)) {
    // SetEffects leaves its own message, so an empty string means no stream was found. This relies
    // on the caller passing in an empty string.
    if (error->empty()) *error = "the headset has no render stream";
    Stop();
    return false;
  }
  // The stream starts: the format reaches the stream, its limiter and every client.
  m_Stream->m_CurrentWaveFormat = m_Format;
  m_Stream->StartProcessing();
  m_Running = true;
  return true;
}

// Switched and set as the control panel does it: the node's enable, then its parameter block.
bool RenderChain::SetEffects(const ChainSettings& settings, std::string* error) {
  IDspNode* multiTap = FindEffect(*m_Device, KSNODE_MULTITAP_EFFECT);
  IDspNode* qsh = FindEffect(*m_Device, KSNODE_QSH_EFFECT);
  // The order is fixed by position: room first, then variant. Both are sent even with the surround
  // off.
  const ULONG parameters[] = {settings.roomSize, settings.angleVariant};
  if (multiTap == nullptr || qsh == nullptr || !NT_SUCCESS(multiTap->SetEnable(settings.multiTap ? 1 : 0)) ||
      !NT_SUCCESS(qsh->SetEnable(settings.qsh ? 1 : 0)) || !NT_SUCCESS(qsh->SetParameters(0, 2, parameters))) {
    *error = "cannot set up the effect nodes";
    return false;
  }
  return true;
}

void RenderChain::Render(BYTE* buffer, ULONG frames) {
  if (!m_Running || frames == 0) return;
  // Held to the end of the function, so both calls below run at the raised level.
  DispatchLevel level;
  // Eight channels go in and a stereo pair comes out at the front: 220 frames of 16-bit audio are
  // 3520 bytes in, 880 out.
  m_Stream->ProcessAll(buffer, frames * m_Format.Format.nBlockAlign);
  m_Stream->LimitAndPack(buffer, frames);
}

// The stream is stopped before the device that owns it is destroyed. Repeated calls, or one after
// a failed Start, do no harm.
void RenderChain::Stop() {
  if (m_Running) m_Stream->StopProcessing();
  m_Running = false;
  m_Stream = nullptr;
  m_Device.reset();
}
