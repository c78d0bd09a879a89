// The stream's clients on the simulated headset: who owns the device, who runs it, what every
// client is told, and the states wrong calls and failures leave behind.

#include <gtest/gtest.h>

#include <atomic>

#include "TestClient.h"
#include "UsbRigModels.h"
#include "stream/UsbRenderStream.h"

namespace {

using models::kRenderEndpoint;
using models::MakeRig;
using models::Pcm;
using sim::Headset;
using streamrig::Client;
using streamrig::Stepping;
using Event = Client::Event;

constexpr ULONG kWaveKey = 3;
// The higher key owns the device: this client outranks kWaveKey.
constexpr ULONG kLowLatencyKey = 5;

class StreamClients : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    rig = MakeRig<CUsbRenderStream>(false, 0, 2, {44100, 48000});
  }
  void TearDown() override { rig.reset(); }

  CUsbRenderStream* Stream() { return rig->stream; }
  ULONG Frame() { return rig->headset->CurrentFrame(); }

  void OpenAndStart(Client& client, ULONG lead = 2) {
    ULONG frame = 0;
    ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
    ASSERT_EQ(client.Start(frame + lead), STATUS_SUCCESS);
  }

  // The last EngineCommandFormat a client saw.
  static Event LastFormat(Client& client) {
    // A client that saw no format event yields this empty one.
    Event last{};
    for (const Event& e : client.Events())
      if (e.command == EngineCommandFormat) last = e;
    return last;
  }

  std::unique_ptr<streamrig::Rig<CUsbRenderStream>> rig;
};

TEST_F(StreamClients, AHigherKeyClientOpeningPausesTheRunningOneAndItsStartSwitchesEveryClient) {
  Client wave(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  Client lowLatency(Stream(), kLowLatencyKey, Pcm(2, 44100), 2, 4);
  OpenAndStart(wave);
  Headset::RunFrames(20);
  EXPECT_EQ(rig->headset->EndpointRate(kRenderEndpoint), 48000u);

  // Opening the higher client pauses the running stream, and the pause waits for the requests in
  // flight, so the clock has to move during the call.
  EXPECT_EQ(Stepping(Stream(), [&] { return lowLatency.Open(); }), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen) << "the wave client is paused";
  EXPECT_EQ(Stream()->DeviceClient(), lowLatency.record);
  EXPECT_EQ(Stream()->RunningClient(), wave.record) << "it stays the running client, paused";
  EXPECT_EQ(rig->headset->EndpointRate(kRenderEndpoint), 44100u) << "the device was reallocated";
  const ULONGLONG before = rig->headset->OutPacketCount(kRenderEndpoint);
  Headset::RunFrames(20);
  EXPECT_EQ(rig->headset->OutPacketCount(kRenderEndpoint), before);

  wave.ClearEvents();
  ASSERT_EQ(lowLatency.Start(Frame() + 2), STATUS_SUCCESS);
  for (Client* client : {&wave, &lowLatency}) {
    const Event format = LastFormat(*client);
    EXPECT_EQ(format.running, lowLatency.record);
    // value2 carries the running client's frames per request with the restart flag on top, and
    // value3 its requests in flight. Both clients are told 2 and 4, the low-latency client's
    // numbers, not the wave client's own 5 and 3.
    EXPECT_EQ(format.value2, 2u | kFormatRestarted);
    EXPECT_EQ(format.value3, 4u);
  }
  EXPECT_EQ(Stream()->m_CurrentWaveFormat.Format.nSamplesPerSec, 44100u);
  Headset::RunFrames(20);
  EXPECT_GT(lowLatency.Filled(), 0u);

  // The low-latency client stops: the device goes back to the wave client's format, which plays
  // again five frames after the reallocation. The clock stands still once the last request is back.
  ULONG restartFrame = 0;
  // Set on the thread that runs the stop and read by the loop below, hence atomic. It is set after
  // restartFrame is written.
  std::atomic<bool> restarted{false};
  // Matches only the restart that names the wave client as the running one, and notes the frame at
  // which it happens.
  wave.SetOnNotify([&](const EngineNotification& n) {
    if (n.command == EngineCommandFormat && (n.value2 & kFormatRestarted) && n.runningClient == wave.record) {
      restartFrame = Stream()->GetCurrentFrameNumber();
      restarted = true;
    }
  });
  std::atomic<bool> done{false};
  NTSTATUS stopped = STATUS_PENDING;
  // The stop blocks until its requests are back, so it runs on its own thread while this one moves
  // the clock.
  std::thread stopper([&] {
    stopped = lowLatency.Stop();
    done = true;
  });
  while (!done) {
    // Frames pass only while old requests are still out. Frames run after the restart would let
    // the wave client's first packets go out before ClearRecords below, and the check of the first
    // packet's frame would fail.
    if (!restarted && Stream()->PendingCount() > 0) Headset::RunFrames(1);
    else std::this_thread::yield();
  }
  stopper.join();
  EXPECT_EQ(stopped, STATUS_SUCCESS);
  EXPECT_EQ(Stream()->RunningClient(), wave.record);
  EXPECT_EQ(Stream()->DeviceClient(), wave.record);
  EXPECT_EQ(rig->headset->EndpointRate(kRenderEndpoint), 48000u);
  // Drops the 44.1 kHz packets, so the front packet is the first after the restart.
  rig->headset->ClearRecords();
  Headset::RunFrames(12);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.front().frame, restartFrame + 5);
  EXPECT_EQ(packets.front().length, 192u);

  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(Stream(), [&] { return wave.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(wave.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, OfTwoClientsWithTheSameKeyTheOneStartedLastRuns) {
  Client first(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  Client second(Stream(), kWaveKey, Pcm(2, 44100), 5, 3);
  OpenAndStart(first);
  Headset::RunFrames(10);
  ULONG frame = 0;
  // With equal keys the later client takes the device over too, which pauses the first one; hence
  // Stepping around an open.
  ASSERT_EQ(Stepping(Stream(), [&] { return second.Open(&frame); }), STATUS_SUCCESS);
  ASSERT_EQ(second.Start(frame + 2), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->RunningClient(), second.record);
  EXPECT_EQ(Stepping(Stream(), [&] { return second.Stop(); }), STATUS_SUCCESS);
  // The first client never stopped, so it becomes the running one again without a new start.
  EXPECT_EQ(Stream()->RunningClient(), first.record);
  EXPECT_EQ(second.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(Stream(), [&] { return first.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(first.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, ALowerKeyClientStartingFollowsTheRunningOneWithoutARestart) {
  Client lowLatency(Stream(), kLowLatencyKey, Pcm(2, 48000), 2, 4);
  Client wave(Stream(), kWaveKey, Pcm(2, 44100), 5, 3);
  OpenAndStart(lowLatency);
  Headset::RunFrames(10);
  ULONG frame = 0;
  // A lower key does not take the device, so nothing pauses and the open needs no Stepping.
  ASSERT_EQ(wave.Open(&frame), STATUS_SUCCESS);
  lowLatency.ClearEvents();
  const ULONGLONG before = rig->headset->CompletedTransfers(kRenderEndpoint);
  ASSERT_EQ(wave.Start(frame + 2), STATUS_SUCCESS);
  for (Client* client : {&wave, &lowLatency}) {
    const Event format = LastFormat(*client);
    EXPECT_EQ(format.running, lowLatency.record);
    // 2 is the running client's request length, not the wave client's own 5. Comparing the whole
    // value also proves the restart bit clear.
    EXPECT_EQ(format.value2, 2u) << "no restart bit";
  }
  Headset::RunFrames(10);
  EXPECT_GT(rig->headset->CompletedTransfers(kRenderEndpoint), before) << "the stream kept running";
  EXPECT_EQ(rig->headset->MissedFrames(kRenderEndpoint), 0u);
  EXPECT_EQ(Stream()->RunningClient(), lowLatency.record);
  EXPECT_EQ(wave.Stop(), STATUS_SUCCESS) << "a lower client stops without touching the stream";
  EXPECT_EQ(wave.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(Stream(), [&] { return lowLatency.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, CallsInTheWrongStateAreRefusedAndChangeNothing) {
  Client client(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  ULONG fpr = 0, frame = 0;
  EXPECT_EQ(client.Start(0), STATUS_INVALID_PARAMETER) << "only registered, stream closed";
  EXPECT_EQ(client.Close(), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(client.Stop(), STATUS_INVALID_PARAMETER);
  // Its address serves as an id that belongs to no client.
  int unknown = 0;
  EXPECT_EQ(Stream()->OpenClient(&unknown, &fpr, &frame), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Stream()->UnregisterClient(&unknown), STATUS_UNSUCCESSFUL);
  WAVEFORMATEXTENSIBLE unsupported = Pcm(2, 96000);
  StreamClientRecord* record = nullptr;
  // The rig offers 44.1 and 48 kHz only. A refused registration must leave record null, so nothing
  // is there to unregister.
  EXPECT_EQ(Stream()->RegisterClient(kWaveKey, &unsupported, 5, 3, [](PVOID, PVOID, PVOID) {}, nullptr, &record),
            STATUS_NO_MATCH);
  EXPECT_EQ(record, nullptr);

  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // An open client cannot be unregistered, and the refusal must not close it halfway: the device
  // client stays the same.
  EXPECT_EQ(Stream()->UnregisterClient(client.Id()), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Stream()->DeviceClient(), client.record) << "it is still open";
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  EXPECT_EQ(client.Start(frame + 2), STATUS_INVALID_PARAMETER) << "started twice";
  EXPECT_EQ(client.Close(), STATUS_INVALID_PARAMETER) << "a running client stops before it closes";
  EXPECT_EQ(Stepping(Stream(), [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, AClientTheDeviceWasNotOpenedForCannotStartItsOwnFormat) {
  Client lowLatency(Stream(), kLowLatencyKey, Pcm(2, 44100), 2, 4);
  Client wave(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(lowLatency.Open(&frame), STATUS_SUCCESS);
  // Opened last, yet the device stays with the higher key.
  ASSERT_EQ(wave.Open(&frame), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->DeviceClient(), lowLatency.record);
  // The buffers and the alternate setting are sized for 44.1 kHz in 2 ms requests.
  EXPECT_EQ(wave.Start(frame + 2), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen);
  EXPECT_EQ(Stream()->RunningClient(), nullptr);
  Headset::RunFrames(10);
  EXPECT_EQ(rig->headset->OutPacketCount(kRenderEndpoint), 0u);
  ASSERT_EQ(lowLatency.Start(Frame() + 2), STATUS_SUCCESS);
  // Now there is a running client to follow, so the same call that failed above succeeds; the
  // device keeps the low-latency format.
  EXPECT_EQ(wave.Start(Frame() + 2), STATUS_SUCCESS) << "it follows once the device's client runs";
  EXPECT_EQ(wave.Stop(), STATUS_SUCCESS);
  EXPECT_EQ(wave.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(Stream(), [&] { return lowLatency.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, StoppingWithAnAuxiliaryClientOfAnotherKeyStillStopsTheClient) {
  std::vector<ClientCall> log;
  TestClient* aux = TestClient::Create(&log, 1);
  Client client(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  ULONG frame = 0, fpr = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // Key 3 has no auxiliary list on a render stream, so aux is accepted but joins nothing, and the
  // start still succeeds.
  ASSERT_EQ(Stream()->StartClient(client.Id(), frame + 2, &fpr, aux), STATUS_SUCCESS) << "key 3 adds nothing";
  // The status reports that aux was in no list to be removed from. The client is stopped all the
  // same, which the following checks prove.
  EXPECT_EQ(Stepping(Stream(), [&] { return Stream()->StopClient(client.Id(), aux); }), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Stream()->RunningClient(), nullptr) << "no running client is left behind";
  EXPECT_EQ(client.record->active, 0);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  // Gives back the reference from Create, before log goes out of scope.
  aux->Release();
}

TEST_F(StreamClients, AuxiliaryClientsJoinTheListTheirKeyNamesForTheStreamsDirection) {
  std::vector<ClientCall> log;
  TestClient* aux = TestClient::Create(&log, 7);
  Client client(Stream(), 1, Pcm(2, 48000), 5, 3);
  ULONG frame = 0, fpr = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(Stream()->StartClient(client.Id(), frame + 2, &fpr, aux), STATUS_SUCCESS);
  Headset::RunFrames(10);
  EXPECT_EQ(Stepping(Stream(), [&] { return Stream()->StopClient(client.Id(), aux); }), STATUS_SUCCESS);
  // Read after the stop, which waited for every request the client was run on.
  EXPECT_FALSE(log.empty()) << "render key 1: the second auxiliary list, run on every request";
  // The stop took aux off the list, so there is nothing left to remove and the second removal
  // fails.
  EXPECT_EQ(Stream()->RemoveAux2Client(aux), STATUS_UNSUCCESSFUL) << "removed by the stop";
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  aux->Release();
}

TEST_F(StreamClients, APausedClientPlaysAgainWhenTheHigherClientClosesWithoutStarting) {
  Client wave(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  Client lowLatency(Stream(), kLowLatencyKey, Pcm(2, 44100), 2, 4);
  OpenAndStart(wave);
  Headset::RunFrames(10);
  ASSERT_EQ(Stepping(Stream(), [&] { return lowLatency.Open(); }), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen);
  wave.ClearEvents();
  // The low-latency client sent no request, so none has to come back and the close needs no
  // Stepping. It reallocates the device for the wave client and runs it again before returning.
  ASSERT_EQ(lowLatency.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateRunning);
  EXPECT_EQ(Stream()->DeviceClient(), wave.record);
  const Event format = LastFormat(wave);
  EXPECT_EQ(format.running, wave.record);
  EXPECT_EQ(format.value2, 5u | kFormatRestarted);
  const ULONGLONG filled = wave.Filled();
  Headset::RunFrames(20);
  EXPECT_GT(wave.Filled(), filled);
  EXPECT_EQ(rig->headset->EndpointRate(kRenderEndpoint), 48000u);
  EXPECT_EQ(Stepping(Stream(), [&] { return wave.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(wave.Close(), STATUS_SUCCESS);
}

// The first request of the next Run fails inside the call, so that Run fails.
void FailNextRunOnRestart(Client& client, sim::Headset* headset) {
  client.SetOnNotify([&client, headset](const EngineNotification& n) {
    // Other notifications leave the hook armed; only a restart that names this client sets the
    // faults.
    if (n.command != EngineCommandFormat || !(n.value2 & kFormatRestarted) || n.runningClient != client.record) return;
    // The notification comes before the run's first request, so the faults hit that one.
    // Completing inside the call matters: a failure that came later, from a completion, would come
    // after Run had already succeeded.
    headset->CompleteInsideCall(1);
    headset->FailTransfers(kRenderEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
    // Removes the hook, so that one run fails and a retry is not touched.
    client.SetOnNotify(nullptr);
  });
}

TEST_F(StreamClients, AFailedStartLeavesTheStreamOpenSoThatTheNextStartRuns) {
  Client client(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  FailNextRunOnRestart(client, rig->headset.get());
  EXPECT_EQ(client.Start(frame + 2), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen);
  EXPECT_EQ(Stream()->RunningClient(), nullptr);
  // The client is back where it was before the start, open and not active; otherwise the second
  // start would be refused as a start while running.
  EXPECT_EQ(client.record->active, 0);
  ASSERT_EQ(client.Start(Frame() + 2), STATUS_SUCCESS);
  const ULONGLONG filled = client.Filled();
  Headset::RunFrames(20);
  EXPECT_GT(client.Filled(), filled);
  EXPECT_EQ(Stepping(Stream(), [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(StreamClients, AStopThatCannotRunTheRemainingClientAgainReportsTheFailure) {
  Client wave(Stream(), kWaveKey, Pcm(2, 48000), 5, 3);
  Client lowLatency(Stream(), kLowLatencyKey, Pcm(2, 44100), 2, 4);
  OpenAndStart(wave);
  ASSERT_EQ(Stepping(Stream(), [&] { return lowLatency.Open(); }), STATUS_SUCCESS);
  ASSERT_EQ(lowLatency.Start(Frame() + 2), STATUS_SUCCESS);
  Headset::RunFrames(10);
  // Armed on the wave client, because the low-latency client's stop is what restarts it.
  FailNextRunOnRestart(wave, rig->headset.get());
  // The status is that of the wave client's failed run. The low-latency client itself has stopped,
  // as its close below shows.
  EXPECT_EQ(Stepping(Stream(), [&] { return lowLatency.Stop(); }), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateOpen) << "open for the wave client";
  EXPECT_EQ(Stream()->DeviceClient(), wave.record);
  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
  // The wave client still counts as started although its run failed, so it has to be stopped
  // before it can close.
  EXPECT_EQ(Stepping(Stream(), [&] { return wave.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(wave.Close(), STATUS_SUCCESS);
  EXPECT_EQ(Stream()->StreamState(), CUsbStreamEngine::kStateClosed);
}

}  // namespace
