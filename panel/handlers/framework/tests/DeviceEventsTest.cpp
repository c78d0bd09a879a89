/*
 * Checks the path of a device event from the library through DriverEventCallback to the attached
 * sink, which records each action as text. One test calls the callback directly to check the
 * translation table; the others register it with the driver and let the simulated library raise
 * events on its own thread. Those tests therefore call WaitForEvents before they compare what was
 * recorded. The last test covers detaching the sink while a callback is still running inside it.
 */
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceAccessFixture.h"
#include "framework/DeviceEvents.h"

namespace {

// What the main dialog would do, recorded.
class RecordingSink : public IDeviceEventSink {
 public:
  void PostUniqueMessage(UINT message) override { Add("unique " + std::to_string(message)); }
  void PostMessage(UINT message, WPARAM wParam) override {
    Add("post " + std::to_string(message) + " " + std::to_string(wParam));
  }
  void RefreshDevicePanelIf(const std::u16string& feature) override {
    Add("refresh " + Narrow(feature));
    // Runs after Add has given up lock_, so a blocking hold stops only the calling thread and Take
    // still works.
    if (hold != nullptr) hold();
  }
  void RequestChangeCheck() override { Add("check"); }

  std::vector<std::string> Take() {
    // Callbacks arrive on the library's thread while the test thread takes, so both sides lock.
    // The exchange leaves an empty list, and each check sees only what came after the previous
    // one.
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(actions_, {});
  }
  // Set it before the sink is attached, because the event thread reads it without a lock.
  std::function<void()> hold;

 private:
  void Add(std::string action) {
    std::lock_guard<std::mutex> guard(lock_);
    actions_.push_back(std::move(action));
  }
  std::mutex lock_;
  std::vector<std::string> actions_;
};

class DeviceEvents : public DeviceAccess {
 protected:
  void TearDown() override {
    // The sink goes first, so nothing can reach sink_ while the base class releases the driver.
    // The quitting flag outlives the test and would silence events in the next one if left set.
    SetDeviceEventSink(nullptr);
    SetQuitting(false);
    DeviceAccess::TearDown();
  }
  RecordingSink sink_;
};

TEST_F(DeviceEvents, EachEventBecomesItsMessage) {
  SetDeviceEventSink(&sink_);
  const struct {
    std::int32_t type, value;
    std::vector<std::string> actions;
  } cases[] = {
      {0, 7, {"post 1074 1131"}},         {1, 7, {"post 1074 1131"}},
      {2, 7, {"post 1074 1131"}},         {5, 2, {"refresh Boost"}},
      {8, 7, {"unique 1134"}},            {12, 7, {"unique 1130", "check"}},
      {13, 7, {"unique 1130", "check"}},  {14, 2, {"refresh AGC"}},
      {3, 0, {"unique 1140"}},            {3, 1, {"unique 1128"}},
      {3, 16, {"unique 1128"}},           {3, 2, {"unique 1127"}},
      {3, 4, {"unique 1127"}},            {3, 8, {"unique 1127"}},
      {3, 32, {"unique 1127"}},           {3, 64, {"unique 1129"}},
      {3, 128, {"unique 1130", "check"}}, {3, 256, {"unique 1139"}},
      {3, 512, {"unique 1137"}},          {3, 1024, {"unique 1138"}},
      {3, 65, {}},                        {99, 3, {}},
  };
  // For type 3 the value is matched whole, not bit by bit: 64 gives 1129, but 65 gives nothing
  // although it contains 64 and 1. The unknown type 99 is ignored as well.
  for (const auto& c : cases) {
    DriverEventCallback(nullptr, nullptr, c.type, c.value);
    EXPECT_EQ(sink_.Take(), c.actions) << c.type << "/" << c.value;
  }
  // The two reasons for dropping an event are tried apart: first quitting with the sink attached,
  // then no sink with quitting cleared.
  SetQuitting(true);
  DriverEventCallback(nullptr, nullptr, 8, 0);
  SetQuitting(false);
  SetDeviceEventSink(nullptr);
  DriverEventCallback(nullptr, nullptr, 8, 0);
  EXPECT_TRUE(sink_.Take().empty());
}

TEST_F(DeviceEvents, LibraryEventsReachTheSinkUntilShutDown) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  SetDeviceEventSink(&sink_);
  ASSERT_EQ(driver->RegisterEventCallback(&DriverEventCallback), 0);
  const std::int32_t headphone = simql::Endpoints()[0].number;
  const std::int32_t mic = simql::Endpoints()[1].number;
  simql::ExternalChange(mic, u"BoostControl", 0, u"6");
  simql::SetState(headphone, quenlink::kStateUnplugged);
  simql::Arrive(simql::FixtureEndpoints(simql::Fixture::Full)[0]);
  simql::WaitForEvents();
  EXPECT_EQ(sink_.Take(), (std::vector<std::string>{"refresh Boost", "unique 1127", "unique 1128"}));
  driver->Release();  // shuts the library down: its event thread is joined
  // The sink is still attached here, so the silence comes from the library's shutdown and not from
  // a detach.
  simql::ExternalChange(mic, u"BoostControl", 0, u"7");
  simql::WaitForEvents();
  EXPECT_TRUE(sink_.Take().empty());
}

// The change values only the library raises, and the panel's own volume and mute writes when the
// library echoes them.
TEST_F(DeviceEvents, RaisedChangesAndEchoedWritesReachTheSink) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  SetDeviceEventSink(&sink_);
  ASSERT_EQ(driver->RegisterEventCallback(&DriverEventCallback), 0);
  const struct {
    std::int32_t value;
    std::vector<std::string> actions;
  } changes[] = {{0, {"unique 1140"}},
                 {128, {"unique 1130", "check"}},
                 {256, {"unique 1139"}},
                 {512, {"unique 1137"}},
                 {1024, {"unique 1138"}}};
  for (const auto& c : changes) simql::RaiseEvent(quenlink::kEventDeviceChange, c.value);
  simql::WaitForEvents();
  std::vector<std::string> expected;
  // The events must arrive in the order they were raised, so the lists are joined in table order:
  // 1140, 1130, check, 1139, 1137, 1138.
  for (const auto& c : changes) expected.insert(expected.end(), c.actions.begin(), c.actions.end());
  EXPECT_EQ(sink_.Take(), expected);

  const float half = 0.5f;
  const std::int32_t master = -1, on = 1;
  const auto writeLevels = [&] {
    EXPECT_EQ(driver->SetProperty(u"VolumeScalarControl", &half, kPropertyFloat, 0, &master, 1, 0), 0);
    EXPECT_EQ(driver->SetProperty(u"MuteControl", &on, kPropertyInt, 0, nullptr, 0, 0), 0);
    simql::WaitForEvents();
  };
  // The same two writes run twice: without echoes they record nothing, with echoes each one gives
  // a post of 1074 with 1131.
  writeLevels();
  EXPECT_TRUE(sink_.Take().empty());
  simql::EchoOwnWrites(true);
  writeLevels();
  EXPECT_EQ(sink_.Take(), (std::vector<std::string>{"post 1074 1131", "post 1074 1131"}));
}

TEST_F(DeviceEvents, DetachingTheSinkWaitsForACallbackInFlight) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  std::atomic<bool> inside{false}, release{false};
  sink_.hold = [&] {
    inside = true;
    while (!release.load()) std::this_thread::yield();
    // Cleared before the callback returns, so a detach that really waited can only see false.
    inside = false;
  };
  SetDeviceEventSink(&sink_);
  driver->RegisterEventCallback(&DriverEventCallback);
  simql::ExternalChange(simql::Endpoints()[1].number, u"AGCControl", 0, u"1");
  while (!inside.load()) std::this_thread::yield();
  // Starts true so that the final check fails unless the detacher stores false.
  std::atomic<bool> insideAfterDetach{true};
  // The detach needs its own thread: it blocks until the callback ends, and the callback ends only
  // when this thread sets release, so detaching here would hang.
  std::thread detacher([&] {
    SetDeviceEventSink(nullptr);
    insideAfterDetach = inside.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // gives a wrong detach the chance to return
  release = true;
  detacher.join();
  EXPECT_FALSE(insideAfterDetach.load());
  simql::WaitForEvents();
}

}  // namespace
