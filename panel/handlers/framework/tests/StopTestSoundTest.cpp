// A handler stops the test sound and waits for the library at most five seconds of the shared clock;
// a stop that outlasts the wait touches nothing of the handler, which may be gone by then.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "HandlerFixture.h"
#include "framework/SoundPlay.h"
#include "win32/desktop.h"
#include "win32/sync.h"
#include "win32/testing.h"

namespace stop_test_sound_test {

// A speaker-test handler: what it hears goes into a log the test keeps, its release included.
class SpeakerTest : public BareHandler {
 public:
  explicit SpeakerTest(std::vector<std::string>* log) : BareHandler(u"SpeakerQuavSurroundSpeakersHandler"), log_(log) {}
  ~SpeakerTest() override { log_->push_back("released"); }
  void OnPlayStart(int channel) override { log_->push_back("start " + std::to_string(channel)); }
  void OnPlayEnd(int channel) override { log_->push_back("end " + std::to_string(channel)); }

 private:
  std::vector<std::string>* log_;
};

// The library's StopTestSound held on its way in, the worker sleeping `ms` on the shared clock.
class HeldStop {
 public:
  explicit HeldStop(DWORD ms) {
    simql::SetCallHook(quenlink::kStopTestSound, [this, ms] {
      entered_ = true;
      Sleep(ms);
    });
  }
  ~HeldStop() { simql::SetCallHook(quenlink::kStopTestSound, {}); }
  HeldStop(const HeldStop&) = delete;
  HeldStop& operator=(const HeldStop&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::atomic<bool> entered_{false};
};

class StopTestSound : public HandlerWindow {
 protected:
  void SetUp() override {
    HandlerWindow::SetUp();
    WriteTestSound("L-Front.wav", 8000);
    speakerTest_ = new SpeakerTest(&heard_);
    panel_ = AddPanel(nullptr, u"SpeakerQuavSurroundSpeakers", speakerTest_);
  }
  CSoundPlay* Player() { return main_->GetSoundPlay(); }
  void PlayFrontLeft() {
    Player()->SetListener(speakerTest_);
    ASSERT_EQ(Player()->Play(0), 1);
    simql::ClearLog();
  }
  long LibraryStops() {
    long stops = 0;
    for (const simql::LogEntry& entry : simql::Log()) stops += entry.exportName == quenlink::kStopTestSound ? 1 : 0;
    return stops;
  }

  std::vector<std::string> heard_;
  SpeakerTest* speakerTest_ = nullptr;  // owned by its panel
  CxSkinPanel* panel_ = nullptr;
};

TEST_F(StopTestSound, WhileNothingPlaysItReturnsAtOnceAndStartsNoThread) {
  const std::string live = wtesting::LiveReport();
  const std::int64_t before = sysclock::Now();
  speakerTest_->StopTestSoundAndWait(0);
  EXPECT_EQ(sysclock::Now(), before);
  EXPECT_EQ(wtesting::LiveReport(), live);
  EXPECT_EQ(LibraryStops(), 0);

  BareHandler lonely;  // no main handler, no sequencer: nothing either
  lonely.StopTestSoundAndWait(1);
  EXPECT_EQ(wtesting::LiveReport(), live);
}

TEST_F(StopTestSound, AQuickStopEndsTheWaitAndTheEndReportGoesToTheListenerKept) {
  struct Case {
    int keepListener;
    std::vector<std::string> heard;
    bool listenerKept;
  };
  const Case cases[] = {{1, {"start 0", "end 0"}, true}, {0, {"start 0"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepListener);
    heard_.clear();
    PlayFrontLeft();
    const std::int64_t before = sysclock::Now();
    speakerTest_->StopTestSoundAndWait(c.keepListener);
    EXPECT_EQ(sysclock::Now(), before);
    EXPECT_EQ(LibraryStops(), 1);
    EXPECT_FALSE(Player()->IsPlaying());
    EXPECT_EQ(heard_, c.heard);
    EXPECT_EQ(Player()->GetListener() != nullptr, c.listenerKept);
  }
}

// Waits until `done` holds, at most kPatience of real time (a bound for a loaded machine, not a
// timing); false when it ran out. The clock threads below wait with it, so that a wait of the code
// under test that never comes, or never ends, fails the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(30);
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The library's stop held 6000 ms: the wait gives up after exactly 5000 ms, the handler is released,
// and when the stop comes back nothing reaches the handler any more.
TEST_F(StopTestSound, AStopThatOutlastsTheWaitTouchesNothingOfTheReleasedHandler) {
  PlayFrontLeft();
  constexpr DWORD kHeldMs = 6000;
  HeldStop held(kHeldMs);
  std::atomic<bool> returned{false};
  std::atomic<bool> returnedEarly{false};
  bool stuck = false;
  // Once the handler waits and the worker sleeps inside the library, moves the clock to 1 ms before
  // the time-out, then onto it. A wait that does not end there ends when the library's stop does.
  std::thread clock([&] {
    Eventually([&] { return wwin::TimedWaits() >= 2 || returned; });
    sysclock::AdvanceMs(CBaseHandler::kStopTestSoundWaitMs - 1);
    returnedEarly = returned.load();
    sysclock::AdvanceMs(1);
    if (Eventually([&] { return returned.load(); })) return;
    stuck = true;
    sysclock::AdvanceMs(kHeldMs);
    Eventually([&] { return returned.load(); });
  });
  const std::int64_t before = sysclock::Now();
  speakerTest_->StopTestSoundAndWait(1);
  const std::int64_t waited = sysclock::Now() - before;
  returned = true;
  clock.join();
  ASSERT_FALSE(stuck) << "the handler's wait did not end at its time-out";
  EXPECT_FALSE(returnedEarly);
  EXPECT_EQ(waited, CBaseHandler::kStopTestSoundWaitMs * sysclock::kTicksPerMs);
  EXPECT_TRUE(held.Entered());
  EXPECT_FALSE(Player()->IsPlaying());

  delete panel_;  // releases the handler while the library still holds the stop
  EXPECT_EQ(Player()->GetListener(), nullptr);
  sysclock::AdvanceMs(1000);  // the stop comes back
  window_.reset();            // the sequencer goes only after its stop worker has ended
  EXPECT_EQ(heard_, (std::vector<std::string>{"start 0", "end 0", "released"}));
  EXPECT_EQ(LibraryStops(), 1);
}

// The sequencer goes while the library still holds a stop its handler gave up on: it waits for the
// stop as long as the handler did, 5000 ms of the shared clock, and no longer; the stop that comes back
// later touches nothing that is gone.
TEST_F(StopTestSound, TheSequencerWaitsForAStopStillInTheLibraryNoLongerThanAHandlerDoes) {
  PlayFrontLeft();
  constexpr DWORD kHeldMs = 60000;
  HeldStop held(kHeldMs);
  std::atomic<bool> returned{false};
  bool handlerStuck = false;
  std::thread handlerClock([&] {
    Eventually([&] { return wwin::TimedWaits() >= 2 || returned; });
    sysclock::AdvanceMs(CBaseHandler::kStopTestSoundWaitMs);
    if (Eventually([&] { return returned.load(); })) return;
    handlerStuck = true;  // the library's stop ending lets it go
    sysclock::AdvanceMs(kHeldMs);
    Eventually([&] { return returned.load(); });
  });
  speakerTest_->StopTestSoundAndWait(1);
  returned = true;
  handlerClock.join();
  ASSERT_FALSE(handlerStuck) << "the handler's wait did not end at its time-out";
  ASSERT_TRUE(held.Entered());

  // Once the window's thread waits in the sequencer's destructor, the clock moves to 1 ms before the
  // end of the wait, then onto it. A destructor that waits without a time-out, or past it, is let go
  // by the library's stop ending.
  const DWORD windowThread = GetCurrentThreadId();
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyedEarly{false};
  bool timed = true, ended = true;
  std::thread clock([&] {
    timed = Eventually([&] { return wwin::TimedWaitsOf(windowThread) > 0 || destroyed; });
    if (timed) {
      sysclock::AdvanceMs(CBaseHandler::kStopTestSoundWaitMs - 1);
      destroyedEarly = destroyed.load();
      sysclock::AdvanceMs(1);
      ended = Eventually([&] { return destroyed.load(); });
    }
    if (timed && ended) return;
    sysclock::AdvanceMs(kHeldMs);
    Eventually([&] { return destroyed.load(); });
  });
  const std::int64_t before = sysclock::Now();
  window_.reset();  // the main handler and its sequencer
  const std::int64_t waited = sysclock::Now() - before;
  destroyed = true;
  clock.join();
  ASSERT_TRUE(timed) << "the sequencer's destructor waited for the stop without a time-out";
  ASSERT_TRUE(ended) << "the sequencer's destructor waited for the stop longer than a handler does";
  EXPECT_FALSE(destroyedEarly);
  EXPECT_EQ(waited, CBaseHandler::kStopTestSoundWaitMs * sysclock::kTicksPerMs);

  sysclock::AdvanceMs(kHeldMs);  // the stop comes back and its worker ends
  ASSERT_TRUE(Eventually([] { return wtesting::LiveReport().find("still running") == std::string::npos; }))
      << "the stop's worker did not end once the library's stop came back";
  EXPECT_EQ(heard_, (std::vector<std::string>{"start 0", "end 0", "released"}));
  EXPECT_EQ(LibraryStops(), 1);
}

}  // namespace stop_test_sound_test
