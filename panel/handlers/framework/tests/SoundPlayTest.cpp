// The test-sound sequencer on the simulated library: end reports come from the library's events as
// the main dialog would hand them over, the clock is moved by hand.

#include <atomic>

#include "DeviceAccessFixture.h"
#include "clock/clock.h"
#include "framework/DeviceEvents.h"
#include "framework/SoundPlay.h"
#include "skin/Handler.h"
#include "win32/file.h"
#include "win32/sleepwaker.h"

namespace sound_play_test {

constexpr std::uint32_t kSoundMs = 200;
const char* const kFiles[] = {"L-Front.wav",    "R-Front.wav", "L-BackSurround.wav", "R-BackSurround.wav",
                              "Center.wav",     "Subwoofer.wav", "L-Surround.wav",   "R-Surround.wav"};

class Listener : public ISoundPlayListener {
 public:
  void OnPlayStart(int channel) override { seen.push_back("start " + std::to_string(channel)); }
  void OnPlayEnd(int channel) override { seen.push_back("end " + std::to_string(channel)); }
  std::vector<std::string> Take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
};

// The main dialog's side: an end event posts message 1134 once, however many are queued.
class EndReports : public IDeviceEventSink {
 public:
  void PostUniqueMessage(UINT message) override {
    if (message == panelmsg::kTestSoundDone) pending = true;
  }
  void PostMessage(UINT, WPARAM) override {}
  void RefreshDevicePanelIf(const std::u16string&) override {}
  void RequestChangeCheck() override {}
  std::atomic<bool> pending{false};
};

class SoundPlay : public DeviceAccess {
 protected:
  void SetUp() override {
    DeviceAccess::SetUp();
    sysclock::SetMode(sysclock::Mode::Manual);
    for (const char* file : kFiles) WriteTestSound(file, kSoundMs);
    driver_ = Enumerated(simql::Fixture::Headset);
    driver_->RegisterEventCallback(&DriverEventCallback);
    SetDeviceEventSink(&reports_);
  }
  void TearDown() override {
    SetDeviceEventSink(nullptr);
    DeviceAccess::TearDown();
  }
  // The end reports that came meanwhile, handed to the sequencer as message 1134 would.
  void Deliver(CSoundPlay& player) {
    simql::WaitForEvents();
    if (reports_.pending.exchange(false)) player.OnPlayFinished(0, 0);
  }

  CDriverInstance* driver_ = nullptr;
  EndReports reports_;
};

enum class Do { Play, Sequence, Stop, StopWaiting, Advance, Deliver, RemoveCenter, BreakLeftSurround };

struct Step {
  Do action;
  std::vector<std::int32_t> args;
  int result;
  std::vector<std::string> reports;
  bool playing, sequence;
  std::int32_t current;
  std::int64_t clockMs;  // the clock the action took (Advance: its own amount)
};

TEST_F(SoundPlay, TheSequencersTransitionsDrivenByTheLibrarysEndReports) {
  const Step script[] = {
      // A single play, played again only after its end.
      {Do::Play, {0}, 1, {"start 0"}, true, false, 0, 0},
      {Do::Play, {0}, 0, {}, true, false, 0, 0},
      {Do::Advance, {kSoundMs - 1}, 0, {}, true, false, 0, kSoundMs - 1},
      {Do::Advance, {1}, 0, {"end 0"}, false, false, -1, 1},
      {Do::Play, {0}, 1, {"start 0"}, true, false, 0, 0},
      // Interrupted: the stop reports the end of 0 and pauses; the stopped sound's report then ends
      // 5 while it still plays, and its own report ends the play.
      {Do::Play, {5}, 1, {"end 0", "start 5"}, true, false, 5, 100},
      {Do::Deliver, {}, 0, {"end 5"}, true, false, 5, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 5"}, false, false, -1, kSoundMs},
      // A sequence; another one while it runs is ignored.
      {Do::Sequence, {0, 4, 1}, 1, {"start 0"}, true, true, 0, 0},
      {Do::Sequence, {2}, 0, {}, true, true, 0, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 0", "start 4"}, true, true, 4, kSoundMs},
      {Do::Advance, {kSoundMs}, 0, {"end 4", "start 1"}, true, true, 1, kSoundMs},
      {Do::Advance, {kSoundMs}, 0, {"end 1"}, false, false, -1, kSoundMs},
      // A sequence over a single play stops it first; the stopped sound's report then moves the
      // sequence on (the sequencer cannot tell it from the end of the first channel).
      {Do::Play, {2}, 1, {"start 2"}, true, false, 2, 0},
      {Do::Sequence, {4, 1}, 1, {"end 2", "start 4"}, true, true, 4, 100},
      {Do::Deliver, {}, 0, {"end 4", "start 1"}, true, true, 1, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 1"}, false, false, -1, kSoundMs},
      // A missing file: skipped inside a sequence, nothing at all in first place or alone.
      {Do::RemoveCenter, {}, 0, {}, false, false, -1, 0},
      {Do::Sequence, {0, 4, 1}, 1, {"start 0"}, true, true, 0, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 0", "start 1"}, true, true, 1, kSoundMs},
      {Do::Advance, {kSoundMs}, 0, {"end 1"}, false, false, -1, kSoundMs},
      {Do::Sequence, {4, 0}, 0, {}, false, false, -1, 0},
      {Do::Play, {4}, 0, {}, false, false, -1, 0},
      // A sequence whose last channel cannot start ends with an end report of that channel.
      {Do::Sequence, {0, 9}, 1, {"start 0"}, true, true, 0, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 0", "end 9"}, false, false, -1, kSoundMs},
      // A sound the library refuses starts nothing and is skipped like a missing file.
      {Do::BreakLeftSurround, {}, 0, {}, false, false, -1, 0},
      {Do::Play, {6}, 0, {}, false, false, -1, 0},
      {Do::Sequence, {0, 6, 1}, 1, {"start 0"}, true, true, 0, 0},
      {Do::Advance, {kSoundMs}, 0, {"end 0", "start 1"}, true, true, 1, kSoundMs},
      // Stops: without the pause, with it, and while idle.
      {Do::Stop, {}, 0, {"end 1"}, false, false, -1, 0},
      {Do::Play, {7}, 1, {"start 7"}, true, false, 7, 0},
      {Do::StopWaiting, {}, 0, {"end 7"}, false, false, -1, 100},
      {Do::Stop, {}, 0, {}, false, false, -1, 0},
      {Do::Advance, {kSoundMs}, 0, {}, false, false, -1, kSoundMs},
  };
  const wwin::SleepWaker waker;
  Listener listener;
  CSoundPlay player(driver_);
  player.SetListener(&listener);
  for (size_t i = 0; i < std::size(script); ++i) {
    const Step& step = script[i];
    SCOPED_TRACE("step " + std::to_string(i));
    const std::int64_t before = sysclock::Now();
    int result = 0;
    switch (step.action) {
      case Do::Play: result = player.Play(step.args[0]); break;
      case Do::Sequence: result = player.PlaySequence(step.args); break;
      case Do::Stop: result = player.Stop(0); break;
      case Do::StopWaiting: result = player.Stop(1); break;
      case Do::Advance: sysclock::AdvanceMs(step.args[0]); break;
      case Do::Deliver: break;
      case Do::RemoveCenter: DeleteFileW(u"C:\\Program Files\\Varko\\Lumet\\sound\\Center.wav"); break;
      case Do::BreakLeftSurround: wtesting::HostWrite("Program Files/Varko/Lumet/sound/L-Surround.wav", "RIFF"); break;
    }
    // A play's own step keeps the report of a sound it stopped for the steps that deliver.
    if (step.action != Do::Play && step.action != Do::Sequence) Deliver(player);
    EXPECT_EQ(result, step.result);
    EXPECT_EQ(listener.Take(), step.reports);
    EXPECT_EQ(player.IsPlaying(), step.playing);
    EXPECT_EQ(player.IsSequence(), step.sequence);
    EXPECT_EQ(player.GetCurrentChannel(), step.current);
    EXPECT_EQ(sysclock::Now() - before, step.clockMs * sysclock::kTicksPerMs);
  }
}

TEST_F(SoundPlay, AHandlerThatLeavesIsForgottenAndTheSequencerStopsAndClosesAtItsEnd) {
  Listener first, second;
  {
    CSoundPlay player(driver_);
    player.SetListener(&first);
    player.ForgetListener(&second);
    EXPECT_EQ(player.GetListener(), &first);
    ASSERT_EQ(player.Play(3), 1);
    player.ForgetListener(&first);
    EXPECT_EQ(player.GetListener(), nullptr);
    simql::ClearLog();
  }
  EXPECT_EQ(first.Take(), std::vector<std::string>{"start 3"});
  std::vector<std::string> calls;
  for (const simql::LogEntry& entry : simql::Log()) calls.push_back(entry.exportName);
  EXPECT_EQ(calls, (std::vector<std::string>{quenlink::kStopTestSound, quenlink::kCloseTestSound}));
}

TEST_F(SoundPlay, TestSoundFilesOfTheEightChannels) {
  EXPECT_EQ(GetTestSoundFile(0), u"C:\\Program Files\\Varko\\Lumet\\sound\\L-Front.wav");
  EXPECT_EQ(GetTestSoundFile(5), u"C:\\Program Files\\Varko\\Lumet\\sound\\Subwoofer.wav");
  EXPECT_EQ(GetTestSoundFile(7), u"C:\\Program Files\\Varko\\Lumet\\sound\\R-Surround.wav");
  EXPECT_EQ(GetTestSoundFile(-1), u"");
  EXPECT_EQ(GetTestSoundFile(8), u"");
  DeleteFileW(u"C:\\Program Files\\Varko\\Lumet\\sound\\R-Front.wav");
  EXPECT_EQ(GetTestSoundFile(1), u"");
}

}  // namespace sound_play_test
