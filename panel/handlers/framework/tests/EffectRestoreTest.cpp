// The start-up restore against a recording set of families, and its DirectX worker.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "DeviceAccessFixture.h"
#include "markup/ZmlServices.h"

namespace effect_restore_test {

using EffectRestore = DeviceAccess;

// The registered families are plain functions with no room for context, so they share this global
// list. It outlives a test, which is why the tests that use it empty it first, directly or through
// RegisterRecordingFamilies.
std::vector<std::string> g_calls;

// The family is a template argument because the caller passes only the endpoint kind: each
// instantiation is a separate function that already knows which family it stands for.
template <RestoreFamily F>
void Recording(std::int32_t kind) {
  // Both karaoke families print as "Karaoke", so the suffix is what tells the render one from the
  // capture one.
  g_calls.push_back(Narrow(EndpointKindName(kind) + u" " + RestoreFamilyName(F)) +
                    (F == RestoreFamily::RenderKaraoke ? " (render)" : ""));
}

// Capture karaoke takes two extra arguments. Comparing them with 0 prints 1 for whatever non-zero
// value arrives, so the expected strings don't depend on which bits are set.
void RecordingCaptureKaraoke(std::int32_t kind, std::int32_t echo, std::int32_t voice) {
  g_calls.push_back(Narrow(EndpointKindName(kind)) + " Karaoke (capture, echo " + std::to_string(echo != 0) +
                    ", voice " + std::to_string(voice != 0) + ")");
}

// The fold walks the enum values from 0 upwards, so it relies on the families being numbered
// without gaps.
template <int... I>
void RegisterRecording(std::integer_sequence<int, I...>) {
  (RegisterRestoreFamily(static_cast<RestoreFamily>(I), &Recording<static_cast<RestoreFamily>(I)>), ...);
  // The fold has also offered the one-argument form for this family, which is refused, so capture
  // karaoke needs its own registration with the three-argument function.
  RegisterRestoreFamily(RestoreFamily::CaptureKaraoke, &RecordingCaptureKaraoke);
}

void RegisterRecordingFamilies() {
  g_calls.clear();
  RegisterRecording(std::make_integer_sequence<int, kRestoreFamilyCount>());
}

// The outer order is the device list and the inner order the families of one device. A family
// shows up only where the device supports it, so "SPDIFOut" gets two entries and "Speaker"
// fourteen.
TEST_F(EffectRestore, EachDeviceGetsItsFamiliesInOrderWithKaraokeSplitByFlow) {
  RegisterRecordingFamilies();
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  // The result 1 means that this call started the DirectX worker.
  EXPECT_EQ(driver->RestoreAllEffects(), 1);
  // The unplugged HDMI output, the aux input (no name), the CD input (no name) and the absent RCA
  // input get nothing; the disabled stereo mix supports nothing.
  const std::vector<std::string> expected = {
      "Speaker Virtual", "Speaker Karaoke (render)", "Speaker Setting", "Speaker EQ", "Speaker EM", "Speaker DTSSS",
      "Speaker DTSNeoPC", "Speaker DolbyPLIIx", "Speaker DolbyHPVS", "Speaker Gravelo", "Speaker QuavSmartVolume",
      "Speaker QuavDynamicBass", "Speaker QuavAudioSheenor", "Speaker QuavSurroundSpeakers",
      "HeadPhone Setting", "HeadPhone EQ", "HeadPhone EM", "HeadPhone QuavSmartVolume", "HeadPhone QuavDynamicBass",
      "HeadPhone QuavVoiceClarity", "HeadPhone QuavSurroundHeadPhone",
      "SPDIFOut Virtual", "SPDIFOut EQ",
      "SpeakerQuarter Virtual", "SpeakerQuarter Setting", "SpeakerQuarter EQ", "SpeakerQuarter Gravelo",
      "MicIn Karaoke (capture, echo 1, voice 0)", "MicIn AEC", "MicIn ENC", "MicIn NoiseReduction", "MicIn Boost",
      "DesktopMic Karaoke (capture, echo 0, voice 1)", "DesktopMic ENC", "DesktopMic NoiseReduction",
      "DesktopMic Boost",
  };
  // The list is compared without waiting for the worker, so the families must have run before
  // RestoreAllEffects returned. Comparing whole vectors also catches an extra call or a changed
  // order.
  EXPECT_EQ(g_calls, expected);
}

TEST_F(EffectRestore, AnEmptyListOnlyStartsTheWorkerWhichReadsNothing) {
  RegisterRecordingFamilies();
  CDriverInstance* driver = Enumerated(simql::Fixture::Empty);
  // Enumerating may leave entries of its own, so the log is emptied to leave just what the restore
  // and its worker do.
  simql::ClearLog();
  EXPECT_EQ(driver->RestoreAllEffects(), 1);
  // Without this wait the checks below could pass merely because the worker had not got to its
  // read yet.
  driver->WaitForDirectXWorker();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(simql::Log().empty());
  EXPECT_EQ(driver->GetDirectXVersion(), u"");
}

// The expected messages need every family except EQ to be unregistered when the test starts.
TEST_F(EffectRestore, MissingFamiliesAreSkippedAndNamedOnceAndALaterRegistrationReplaces) {
  std::vector<std::string> log;
  SetZmlLogSink([&](const std::u16string& line) { log.push_back(Narrow(line)); });
  g_calls.clear();
  EXPECT_TRUE(RegisterRestoreFamily(RestoreFamily::EQ, &Recording<RestoreFamily::Setting>));
  // The first function would record "HeadPhone Setting" for the EQ family. Seeing "HeadPhone EQ"
  // below proves that the second registration took its place.
  EXPECT_TRUE(RegisterRestoreFamily(RestoreFamily::EQ, &Recording<RestoreFamily::EQ>));
  // A function must have the form its family is called with: three arguments for capture karaoke,
  // one for the render side. A mismatch is refused in both directions.
  EXPECT_FALSE(RegisterRestoreFamily(RestoreFamily::CaptureKaraoke, &Recording<RestoreFamily::EQ>));
  EXPECT_FALSE(RegisterRestoreFamily(RestoreFamily::RenderKaraoke, &RecordingCaptureKaraoke));
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  driver->RestoreAllEffects();
  // The first worker has to be finished so that the second restore does not meet one still
  // running.
  driver->WaitForDirectXWorker();
  driver->RestoreAllEffects();
  // The sink refers to the local vector, so it goes before the assertion below, which can leave
  // the test early.
  SetZmlLogSink(nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"HeadPhone EQ", "HeadPhone EQ"}));
  // Eleven lines for two restores: the headphone's six missing families, then the microphone's
  // five, in the order they were first wanted. The second restore adds none.
  const std::vector<std::string> missing = {"Setting", "EM", "QuavSmartVolume", "QuavDynamicBass", "QuavVoiceClarity",
                                            "QuavSurroundHeadPhone", "capture Karaoke", "AEC", "ENC",
                                            "NoiseReduction", "Boost"};
  // The loop indexes both lists by the same position, so differing lengths must stop the test
  // here.
  ASSERT_EQ(log.size(), missing.size());
  for (size_t i = 0; i < missing.size(); ++i)
    EXPECT_EQ(log[i], "start-up restore: no " + missing[i] + " family is registered; it is skipped");
}

// The worker's read of the DirectX version, held open in the library until the test lets it go.
class HeldRead {
 public:
  HeldRead() {
    simql::SetCallHook(quenlink::kPropertyControl, [this] {
      // The hook runs on whichever thread calls the library. If the test's own calls waited too,
      // the test could not get as far as Release.
      if (std::this_thread::get_id() == tester_) return;
      std::unique_lock<std::mutex> lock(lock_);
      entered_ = true;
      changed_.notify_all();
      // The predicate covers a Release that came first as well as spurious wake-ups. Since
      // released_ stays true, later reads pass straight through.
      changed_.wait(lock, [this] { return released_; });
    });
  }
  // Wait for the worker first: the hook refers to this object.
  ~HeldRead() { simql::SetCallHook(quenlink::kPropertyControl, {}); }
  HeldRead(const HeldRead&) = delete;
  HeldRead& operator=(const HeldRead&) = delete;

  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::thread::id tester_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// The worker holds the read core while it reads, so the restore that finds it running is made on a
// list whose features need no read: one aux input, which has no endpoint name.
TEST_F(EffectRestore, OneWorkerAtATimeAndItsVersionIsReadUnderItsOwnLock) {
  RegisterRecordingFamilies();
  simql::Install(simql::Fixture::Empty);
  simql::EndpointSpec aux;
  aux.kind = kEndpointAuxIn;
  aux.flow = quenlink::kFlowCapture;
  aux.name = u"Aux In";
  aux.deviceId = u"hdaudio\\func_01&ven_7a21&dev_0301";
  simql::Arrive(aux);
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  ASSERT_EQ(driver->GetCurrentDeviceName(), u"Unknown");
  HeldRead held;
  EXPECT_EQ(driver->RestoreAllEffects(), 1);
  held.WaitUntilEntered();
  // The worker is still inside its read, so no second one is started and the answer is 0.
  EXPECT_EQ(driver->RestoreAllEffects(), 0);
  // This returns although the read is being held, so asking for the version must not wait for the
  // lock the worker reads under.
  EXPECT_EQ(driver->GetDirectXVersion(), u"");
  held.Release();
  std::u16string version;
  while (version.empty()) version = driver->GetDirectXVersion();  // racing the worker's write
  EXPECT_EQ(version, u"DirectX 12");
  driver->WaitForDirectXWorker();
  // One read for two restores: the call that answered 0 read nothing. Once the worker has ended,
  // the next restore starts another and the count goes to 2.
  EXPECT_EQ(CallsOf(u"GetDirectXVer"), 1);
  EXPECT_EQ(driver->RestoreAllEffects(), 1);
  driver->WaitForDirectXWorker();
  EXPECT_EQ(CallsOf(u"GetDirectXVer"), 2);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EffectRestore, ReleaseWaitsForTheWorkerBeforeTheLibraryIsShutDown) {
  RegisterRecordingFamilies();
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // Written by the releasing thread and read by this one, hence atomic.
  std::atomic<bool> shutDown{false};
  simql::SetCallHook(quenlink::kVantrelUnInit, [&] { shutDown = true; });
  HeldRead held;
  driver->RestoreAllEffects();
  held.WaitUntilEntered();
  // Release is expected to block until the worker ends, so it needs a thread of its own; this one
  // must stay free to let the read go.
  std::thread releasing([driver] { driver->Release(); });
  // Were Release not to wait, it would shut the library down meanwhile.
  for (int i = 0; i < 10000 && !shutDown; ++i) std::this_thread::yield();
  EXPECT_FALSE(shutDown);
  held.Release();
  releasing.join();
  EXPECT_TRUE(shutDown);
  EXPECT_EQ(PeekDriverInstance(), nullptr);
  long read = 0;
  for (const simql::LogEntry& entry : simql::Log())
    if (entry.key == u"GetDirectXVer") read += entry.result == 0 ? 1 : 100;
  EXPECT_EQ(read, 1);  // read while the library ran
}

}  // namespace effect_restore_test
