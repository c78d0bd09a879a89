// Error recovery and the worker's life on the simulated headset.

#include <gtest/gtest.h>

#include "UsbRigModels.h"
#include "stream/UsbRenderStream.h"

namespace {

using models::kRenderEndpoint;
using models::MakeRig;
using models::Pcm;
using sim::Headset;
using streamrig::Client;
using streamrig::Stepping;
using streamrig::StepUntil;
using streamrig::WaitFor;
using Event = Client::Event;

// Drives a running render stream into failed transfers, a stalled pipe, an unplug and a recovery
// that cannot finish, then reads the outcome from the debug log, the clients' event lists and the
// simulated device's counters. The fixture brings one client to a steady stream, leaves a second
// merely registered and empties the log last, so a test counts only the lines it provoked. Each
// fixture test injects its fault, steps the manual clock until a condition holds and checks what
// is left. The last test uses no fixture and watches the order of destruction instead.
constexpr ULONG kEnoughFrames = 10000;

class Recovery : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
    wave = std::make_unique<Client>(rig->stream, 3, Pcm(2, 48000), 5, 3);
    bystander = std::make_unique<Client>(rig->stream, 1, Pcm(2, 48000), 5, 3);  // registered only
    ULONG frame = 0;
    ASSERT_EQ(wave->Open(&frame), STATUS_SUCCESS);
    // The start lies two frames after the one Open reported. The 20 frames run next span four 5 ms
    // requests, so data is flowing before a fault is injected.
    ASSERT_EQ(wave->Start(frame + 2), STATUS_SUCCESS);
    Headset::RunFrames(20);
    kdbg::Clear();
  }
  void TearDown() override {
    // Frames pass only when the manual clock is advanced, so a stop that waits for requests in
    // flight has to run under Stepping. The clients go before the rig, whose stream they use.
    Stepping(rig->stream, [&] { return wave->Stop(); });
    wave->Close();
    wave.reset();
    bystander.reset();
    rig.reset();
  }

  // Counts lines, not occurrences: a line holding the text twice adds one. The comma in the
  // searched text matters, as it separates the line with the stream state from the one with
  // ntStatus.
  static size_t CountLines(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : kdbg::Log()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  std::unique_ptr<streamrig::Rig<CUsbRenderStream>> rig;
  std::unique_ptr<Client> wave;
  std::unique_ptr<Client> bystander;
};

TEST_F(Recovery, SeveralFailedTransfersLeadToExactlyOneRecoveryAndEveryClientHearsOfItFirst) {
  wave->ClearEvents();
  bystander->ClearEvents();
  // All three requests in flight fail (two whole, one by a packet) before the worker gets to run.
  rig->headset->FailPacket(kRenderEndpoint, 2, USBD_STATUS_ISOCH_REQUEST_FAILED);
  rig->headset->FailTransfers(kRenderEndpoint, 2, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
  const ULONGLONG filledBefore = wave->Filled();
  // 3 * 960 bytes are three 5 ms periods, so the wait ends only when the client has filled more
  // than that since the faults were set.
  ASSERT_TRUE(StepUntil([&] { return wave->Filled() > filledBefore + 3 * 960; }, kEnoughFrames));
  EXPECT_EQ(CountLines("Error_ErrorOccur, m_StreamState = 2"), 1u);
  EXPECT_EQ(CountLines("Error_ErrorOccur ntStatus = 0"), 1u);
  EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateRunning);
  for (Client* client : {wave.get(), bystander.get()}) {
    const std::vector<Event> events = client->Events();
    // Starts past the end, so without a format event the ASSERT_LT further down fails.
    size_t restart = events.size();
    size_t restarts = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].command != EngineCommandFormat) continue;
      ++restarts;
      EXPECT_EQ(events[i].value2, 5u | kFormatRestarted);
      EXPECT_EQ(events[i].running, wave->record);
      restart = i;
    }
    EXPECT_EQ(restarts, 1u);
    // Requests built before the failure were already in flight; after it the next request is built
    // only once the clients have been told.
    size_t lastBefore = 0;
    for (size_t i = 0; i < restart; ++i)
      if (events[i].command == EngineCommandRender) lastBefore = i;
    for (size_t i = lastBefore + 1; i < restart; ++i) EXPECT_NE(events[i].command, ULONG{EngineCommandRender});
    ASSERT_LT(restart + 1, events.size());
    bool renderAfter = false;
    for (size_t i = restart + 1; i < events.size(); ++i) renderAfter |= events[i].command == EngineCommandRender;
    EXPECT_TRUE(renderAfter);
  }
  EXPECT_EQ(rig->headset->SelectedAlternate(1), 1) << "zero bandwidth, then the running client's setting again";
  EXPECT_EQ(rig->stream->RequestsSubmitted(), 3u);
}

TEST_F(Recovery, AStalledPipeRecoversThroughTheNewInterfaceSelection) {
  rig->headset->Stall(kRenderEndpoint);
  const ULONGLONG completed = rig->headset->CompletedTransfers(kRenderEndpoint);
  ASSERT_TRUE(StepUntil([&] { return CountLines("Error_ErrorOccur ntStatus = 0") == 1; }, kEnoughFrames));
  Headset::RunFrames(40);
  // 40 frames hold eight 5 ms requests; asking for at least six leaves time for the restart.
  EXPECT_GT(rig->headset->CompletedTransfers(kRenderEndpoint), completed + 5);
  EXPECT_EQ(CountLines("Error_ErrorOccur, m_StreamState"), 1u) << "the selection cleared the stall";
}

TEST_F(Recovery, UnpluggingEndsTheWorkerWithoutARestart) {
  rig->headset->Unplug();
  ASSERT_TRUE(StepUntil([&] { return rig->stream->WorkerEnded() != 0; }, kEnoughFrames));
  EXPECT_TRUE(rig->stream->DeviceGone());
  EXPECT_EQ(CountLines("Error_ErrorOccur ntStatus = c000009d"), 1u);
  Headset::RunFrames(20);
  EXPECT_EQ(rig->stream->RequestsSubmitted(), 0u) << "nothing is sent to a device that is gone";
  EXPECT_EQ(rig->adapter->PortCycles(), 0u);
  // Stopping and closing still work, and the stream's destruction does not wait for the worker.
}

TEST_F(Recovery, AFailedZeroBandwidthSelectionCyclesThePortOnce) {
  kpool::FailTag(CUsbStreamEngine::kUrbTag, 1);  // the recovery's selection request cannot be built
  rig->headset->FailTransfers(kRenderEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
  ASSERT_TRUE(StepUntil([&] { return rig->adapter->PortCycles() == 1; }, kEnoughFrames));
  // c000009a is STATUS_INSUFFICIENT_RESOURCES, from the refused allocation. The line is waited for
  // because the port cycle can be seen before the worker has logged its result.
  EXPECT_TRUE(WaitFor([&] { return CountLines("Error_ErrorOccur ntStatus = c000009a") == 1; }));
  EXPECT_EQ(rig->headset->PortCycles(), 1u);
  Headset::RunFrames(20);
  EXPECT_EQ(rig->stream->RequestsSubmitted(), 0u) << "stopped until its clients start it again";
}

// A render stream that notes, as its most derived part is destroyed, whether the worker has ended.
class LifetimeProbe : public CUsbRenderStream {
 public:
  LifetimeProbe(PUNKNOWN outer, ULONG interfaceNumber, BOOLEAN* workerEndedFirst)
      : CUsbRenderStream(outer, interfaceNumber), m_WorkerEndedFirst(workerEndedFirst) {}
  // Runs ahead of the base destructors, while the object is still a whole LifetimeProbe. The flag
  // belongs to the caller and must outlive the stream.
  ~LifetimeProbe() override { *m_WorkerEndedFirst = WorkerEnded(); }

 private:
  BOOLEAN* m_WorkerEndedFirst;
};

TEST(StreamLifetime, TheWorkerEndsBeforeAnyPartOfTheStreamIsDestroyed) {
  BOOLEAN workerEndedFirst = FALSE;
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {48000})});
  auto rig = std::make_unique<streamrig::Rig<LifetimeProbe>>(
      builder, false, 0, models::kStreamingInterface, std::vector<streamrig::FormatEntry>{{Pcm(2, 48000), 1}},
      &workerEndedFirst);
  ASSERT_EQ(rig->initialized, STATUS_SUCCESS);
  // The worker is alive here, so a TRUE flag later can only come from the teardown.
  EXPECT_FALSE(rig->stream->WorkerEnded());
  rig.reset();  // the last reference goes
  EXPECT_TRUE(workerEndedFirst) << "the worker dispatches through the derived parts until it ends";
}

}  // namespace
