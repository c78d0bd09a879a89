/*
 * Runs the peer through its steps in order and gathers the outcome in one SessionResult. Step
 * stops the chain at the first failure, while CRampWatch feeds the headset's OUT packets to the
 * ramp check under a lock. Simulated time moves only as the loop runs frames, one per millisecond
 * of the session.
 */
#include "peer/Session.h"

#include <memory>
#include <mutex>

#include "ClockSteps.h"
#include "peer/RampCheck.h"

namespace peer {

namespace {

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr ULONG kMsPerSecond = 1000;

// Watches the render endpoint's OUT packets while the session streams.
class CRampWatch {
 public:
  CRampWatch(sim::Headset& headset, ULONG containerBytes) : m_Headset(headset), m_Ramp(containerBytes) {
    m_Headset.SetOutSink([this](UCHAR endpoint, ULONG, const UCHAR* data, ULONG length) {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (endpoint == kRenderEndpoint && !m_Stopped) m_Ramp.Packet(data, length);
    });
  }
  // The sink captures this, so it is removed before the members it uses are destroyed.
  ~CRampWatch() { m_Headset.SetOutSink(nullptr); }
  // What the stop flushes is not part of the stream.
  void Stop() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Stopped = true;
  }
  void Report(SessionResult* r) {
    std::lock_guard<std::mutex> guard(m_Lock);
    r->rampSamples = m_Ramp.Samples();
    r->rampErrors = m_Ramp.Errors();
    r->firstErrorAt = m_Ramp.FirstErrorAt();
    r->firstErrorValue = m_Ramp.FirstErrorValue();
  }

 private:
  sim::Headset& m_Headset;
  std::mutex m_Lock;
  CRampCheck m_Ramp;
  bool m_Stopped = false;
};

// Records the first failure; TRUE while every step succeeded.
bool Step(SessionResult* r, const char* what, NTSTATUS status) {
  // Keeps the first failure's name and status from being overwritten.
  if (r->failedStep != nullptr) return false;
  r->status = status;
  if (!NT_SUCCESS(status)) r->failedStep = what;
  return NT_SUCCESS(status);
}

}  // namespace

SessionResult StreamOnRig(CAdapterRig& rig, const Settings& settings, ULONG seconds) {
  SessionResult r;
  auto client = std::make_unique<CLowLatencyPeer>(rig.io);
  if (Step(&r, "opening the interface", client->Open()) && Step(&r, "the negotiation", client->Negotiate(settings, &r.device)) &&
      Step(&r, "creating the buffers", client->CreateBuffers())) {
    // Built after the negotiation, which decides the container size, and before the start, so the
    // first packet is seen.
    CRampWatch watch(*rig.headset, client->ContainerBytes());
    if (Step(&r, "the start", client->Start())) {
      for (ULONG ms = 0; ms < seconds * kMsPerSecond; ++ms) {
        sim::Headset::RunFrames(1);
        clocksteps::Settle();
        client->Service();
      }
      watch.Stop();
      Step(&r, "the stop", clocksteps::WhileTimePasses([&] { return client->Stop(); }));
    }
    watch.Report(&r);
  }
  // Must be copied before client.reset() destroys the peer.
  r.stats = client->Stats();
  // Closes the peer after failed steps as well, with time moving meanwhile.
  clocksteps::WhileTimePasses([&] {
    client.reset();
    return 0;
  });
  return r;
}

}  // namespace peer
