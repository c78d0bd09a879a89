// What a gesture reads and writes reaches the devices its controls showed when it began: another panel
// made current meanwhile takes nothing of it, a device that left takes nothing at all, a panel's refresh
// reads what it shows, and a role the gesture itself changes is the gesture's from then on.

#include "DeviceAccessFixture.h"
#include "framework/ShownValues.h"
#include "skin/Gesture.h"
#include "skin/LayerWnd.h"

namespace {

class GestureBinding : public DeviceAccess {
 protected:
  void SetUp() override {
    DeviceAccess::SetUp();
    driver_ = Enumerated(simql::Fixture::Full);
    ASSERT_NE(driver_->SelectCurrentDevice(u"HeadPhoneVol"), 0);
    headphone_ = Number(kEndpointHeadPhone);
    speaker_ = Number(kEndpointSpeaker);
  }
  void TearDown() override {
    skin::EndGesture(&window_);
    DeviceAccess::TearDown();
  }

  static std::int32_t Number(std::int32_t kind) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kind) return endpoint.number;
    return 0;
  }
  // A mute written to the current device: the device it reached (0: none) and the result.
  std::pair<std::int32_t, std::int32_t> WriteMute(std::int32_t value) {
    simql::ClearLog();
    const std::int32_t result = driver_->SetProperty(u"MuteControl", &value, kPropertyInt, 0, nullptr, 0, 0);
    std::int32_t device = 0;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1) device = entry.device;
    return {device, result};
  }
  std::pair<std::int32_t, std::int32_t> WriteMuteInGesture(std::int32_t value) {
    skin::GestureInput input(&window_);
    return WriteMute(value);
  }

  CDriverInstance* driver_ = nullptr;
  CLayerWnd window_;
  std::int32_t headphone_ = 0;
  std::int32_t speaker_ = 0;
};

TEST_F(GestureBinding, AGesturesWritesReachTheDevicesItBeganOn) {
  using Answer = std::pair<std::int32_t, std::int32_t>;
  skin::BeginGesture(&window_);
  driver_->SelectCurrentDevice(u"SpeakerVol");  // the main window shows another panel meanwhile
  EXPECT_EQ(WriteMuteInGesture(1), (Answer{headphone_, 0}));
  EXPECT_EQ(WriteMute(0), (Answer{speaker_, 0})) << "outside the gesture's input: the current device";
  {
    skin::GestureInput input(&window_);
    shown::RecordScope refresh(nullptr);
    EXPECT_EQ(WriteMute(1), (Answer{speaker_, 0})) << "a refresh: the device its panel shows";
  }

  simql::Remove(headphone_);  // unplugged
  driver_->EnumerateDevices();
  EXPECT_EQ(WriteMuteInGesture(1), (Answer{0, kResultNoDevice})) << "its device went: nothing";
  skin::EndGesture(&window_);
  EXPECT_EQ(WriteMuteInGesture(1), (Answer{speaker_, 0})) << "the gesture is over";

  skin::BeginGesture(&window_);
  {
    skin::GestureInput input(&window_);
    driver_->SelectCurrentDevice(u"SpeakerQuarterVol");  // the gesture's own press chose it
  }
  EXPECT_EQ(WriteMuteInGesture(0), (Answer{Number(kEndpointSpeakerQuarter), 0}));
}

}  // namespace
