// The gain-control handler in the microphone's panel of the main window: the slider's values, the
// button's toggle, the refresh and the change test.

#include <limits>

#include "MainWindowFixture.h"
#include "uitest/Input.h"

namespace agc_handler_test {

using namespace maintest;

class GainControl : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main_->ShowDevicePanel(u"MicInAGC", 0);
    agc_ = dynamic_cast<CAGCHandler*>(DevicePanelHandler());
    ASSERT_NE(agc_, nullptr);
    simql::ClearLog();
  }
  // The library's reads of "AGCControl" since the last ClearLog.
  static int Reads() {
    int reads = 0;
    for (const simql::LogEntry& entry : simql::Log()) reads += entry.set == 0 && entry.key == kAGCControl ? 1 : 0;
    return reads;
  }

  CAGCHandler* agc_ = nullptr;  // owned by its panel
};

// The slider's value is cut to its whole part: not 0 switches the control on. A refused write, or a
// value that is not a number, answers 0 and keeps the last value.
TEST_F(GainControl, TheSlidersWholePartSwitchesTheControl) {
  struct Case {
    float value;
    BOOL answer;
    const char* written;  // "" nothing written
    std::int32_t kept;    // the last value afterwards
  };
  const Case cases[] = {
      {0.9f, TRUE, "MicIn AGCControl 0", 0},
      {-1.5f, TRUE, "MicIn AGCControl 1", -1},
      {1.0f, TRUE, "MicIn AGCControl 1", 1},
      {3e9f, TRUE, "MicIn AGCControl 1", std::numeric_limits<std::int32_t>::max()},
      {std::numeric_limits<float>::quiet_NaN(), FALSE, "", std::numeric_limits<std::int32_t>::max()},
      {-std::numeric_limits<float>::infinity(), FALSE, "", std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agc_->OnValueChanged(u"AGC", c.value, FALSE), c.answer) << c.value;
    EXPECT_EQ(Writes(), c.written[0] != '\0' ? Lines{c.written} : Lines{}) << c.value;
    EXPECT_EQ(agc_->LastValue(), c.kept) << c.value;
  }
  EXPECT_FALSE(agc_->OnValueChanged(u"Volume", 1, TRUE));
  EXPECT_TRUE(Writes().empty());

  simql::FailKey(kAGCControl, simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  EXPECT_FALSE(agc_->OnValueChanged(u"AGC", 0, TRUE));
  EXPECT_EQ(agc_->LastValue(), std::numeric_limits<std::int32_t>::max());
}

// Each click reads the device and writes the opposite; the answer is 1 whatever the write did, and a
// click on another control changes nothing.
TEST_F(GainControl, EachClickReadsTheDeviceAndWritesTheOpposite) {
  EXPECT_TRUE(agc_->OnClick(u"BtnEnableAGC"));
  EXPECT_TRUE(agc_->OnClick(u"BtnEnableAGC"));
  EXPECT_EQ(Reads(), 2);
  EXPECT_EQ(Writes(), (Lines{"MicIn AGCControl 1", "MicIn AGCControl 0"}));
  EXPECT_TRUE(agc_->OnClick(u"AGC"));
  EXPECT_TRUE(Writes().empty());
  simql::FailKey(kAGCControl, simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  EXPECT_EQ(agc_->ToggleAGC(), 1);
  EXPECT_EQ(Writes(), Lines{"MicIn AGCControl refused"});
  EXPECT_EQ(Held(kEndpointMicIn, kAGCControl), "0");
}

// Clicked in the window the check box flips itself and the control follows; the refresh shows what
// the device holds on both controls of the key, the box and the slider (its end for on); a failed read
// shows it off.
TEST_F(GainControl, BothControlsShowWhatTheDeviceHolds) {
  window_->Show();
  uitest::Input input;
  ASSERT_TRUE(input.Click(u"MainWindow/BtnEnableAGC"));
  auto* button = Control<CxSkinButton>(u"BtnEnableAGC");
  auto* slider = Control<CxSkinSlider>(u"AGC");
  EXPECT_TRUE(button->GetCheck());
  EXPECT_EQ(Held(kEndpointMicIn, kAGCControl), "1");
  const struct {
    const char16_t* held;
    bool on;
  } rows[] = {{u"0", false}, {u"1", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.on);
    Outside(kEndpointMicIn, kAGCControl, row.held);
    agc_->Refresh();
    EXPECT_EQ(button->GetCheck() != 0, row.on);
    EXPECT_FLOAT_EQ(slider->GetPos(), row.on ? 1 : 0);
  }
  // A value that cannot be read: the button unchecked and the slider with no value.
  simql::FailKey(kAGCControl, simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  agc_->Refresh();
  EXPECT_FALSE(button->GetCheck());
  EXPECT_FALSE(slider->HasValue());
  EXPECT_EQ(agc_->IsAGCEnabled(), 0);
}

// The headset with a line input plugged in that has no gain control, so that it refuses the control by
// itself.
class PlainLineInput : public MainWindowTest {
 protected:
  PlainLineInput() { fixture_ = simql::Fixture::Headset; }
  void SetUp() override {
    MainWindowTest::SetUp();
    simql::EndpointSpec line;
    line.kind = kEndpointLineIn;
    line.flow = quenlink::kFlowCapture;
    simql::Arrive(line);
    simql::WaitForEvents();
    driver_->EnumerateDevices();
    main_->ShowDevicePanel(u"LineInAGC", 0);
    ASSERT_NE(dynamic_cast<CAGCHandler*>(DevicePanelHandler()), nullptr);
    window_->Show();
    simql::ClearLog();
  }
};

// A refused click or slider leaves the button and the slider showing what the input keeps: no gain
// control, so the button off and the slider with no value.
TEST_F(PlainLineInput, ARefusedWriteShowsWhatTheInputKeeps) {
  uitest::Input input;
  ASSERT_TRUE(input.Click(u"MainWindow/BtnEnableAGC"));
  EXPECT_EQ(Writes(), Lines{"LineIn AGCControl refused"});
  EXPECT_FALSE(Control<CxSkinButton>(u"BtnEnableAGC")->GetCheck());
  std::string why;
  ASSERT_TRUE(input.Drag(u"MainWindow/AGC", 1.0, &why)) << why;
  const Lines writes = Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), "LineIn AGCControl refused");
  EXPECT_FALSE(Control<CxSkinSlider>(u"AGC")->HasValue());
}

// The main handlers' registration: "MainWindow" makes the main handler and any name holding "AGC" that
// no earlier row takes the gain-control handler.
TEST_F(GainControl, RegisteredClassesMakeTheMainAndTheGainControlHandlers) {
  struct Case {
    const char16_t* name;
    const char* made;  // "main", "agc" or "" none
  };
  const Case cases[] = {{u"MainWindow", "main"}, {u"MicInAGC", "agc"},  {u"LineInAGC", "agc"},
                        {u"AGC", "agc"},         {u"mainwindow", ""},   {u"MicInagc", ""},
                        {u"HeadPhoneQuavSmartVolumeAGC", ""}};  // an earlier containment row, not registered
  for (const Case& c : cases) {
    IHandler* handler = CreateHandler(c.name);
    const char* made = dynamic_cast<CMainHandler*>(handler) != nullptr ? "main"
                       : dynamic_cast<CAGCHandler*>(handler) != nullptr ? "agc"
                                                                         : "";
    EXPECT_STREQ(made, c.made) << wtext::ToUtf8(c.name);
    if (handler != nullptr) {
      EXPECT_EQ(handler->GetName(), std::string(made) == "main" ? u"MainWindow" : u"AGCHandler");
      handler->Release();
    }
  }
}

}  // namespace agc_handler_test
