// The virtual speaker room on the effects machine's speakers: the conversions between the room and
// the device, dragging, the level steps, the reset, the rotation on its thread with its reports one
// pump later, the stored rotation mode, and a rotating room stopped, paused or destroyed.

#include <cmath>
#include <thread>

#include "EffectRig.h"
#include "effects/VirtualHandler.h"
#include "framework/HandlerSeams.h"
#include "skin/PanelVirtualSpeaker.h"
#include "win32/desktop.h"

namespace effects_test::room {

constexpr std::int32_t kSpeaker = kEndpointSpeaker;
constexpr float kPi = 3.14159265f;

TEST(RoomConversions, AnglesAndRadiiBetweenTheRoomAndTheDevice) {
  struct Angle {
    float radians;
    int degrees;
  };
  // The first rows are the room's own range; the last turn further counter-clockwise than -pi.
  for (const Angle& row : {Angle{kPi, -180}, Angle{-kPi, -180}, Angle{-kPi / 4, -45}, Angle{3 * kPi / 4, 135},
                           Angle{kPi / 4, 45}, Angle{0.2617992f, 15}, Angle{0, 0}, Angle{4.0f, -131},
                           Angle{-3.17f, 179}, Angle{-3 * kPi / 2, 90}, Angle{-4.0f, 131}, Angle{-20.0f, -66}})
    EXPECT_EQ(effects::PanelAngleToDegrees(row.radians), row.degrees) << row.radians;
  EXPECT_FLOAT_EQ(effects::DegreesToPanelAngle(-45), -0.7875f);
  EXPECT_FLOAT_EQ(effects::DegreesToPanelAngle(135), 2.3625f);
  // Every angle the device keeps comes back as itself when the room shows it and writes it again (the
  // room shows it a little beyond the whole degree, so the truncation toward zero gives it back).
  for (int degrees = -180; degrees < 180; ++degrees)
    EXPECT_EQ(effects::PanelAngleToDegrees(effects::DegreesToPanelAngle(degrees)), degrees);
  struct Radius {
    float radius;
    int distance;
  };
  for (const Radius& row : {Radius{1.0f, 50}, Radius{0.38f, 19}, Radius{0.37f, 19}, Radius{0.5f, 25}, Radius{0, 19}})
    EXPECT_EQ(effects::RadiusToDistance(row.radius), row.distance) << row.radius;
  EXPECT_FLOAT_EQ(effects::DistanceToRadius(50), 1.0f);
  EXPECT_FLOAT_EQ(effects::DistanceToRadius(34), 0.68f);
}

class Room : public EffectRig {
 public:
  MarkupWindow::Kind WindowKind() const override { return MarkupWindow::Kind::MarkupBacked; }

  CPanelVirtualSpeaker* Panel() const { return dynamic_cast<CPanelVirtualSpeaker*>(Find("PanelVSRoom")); }
  IVirtualHandler& Feature() { return dynamic_cast<IVirtualHandler&>(*handler_); }
  // A local key of the current endpoint, -1 when it cannot be read.
  std::int32_t Local(const char16_t* key) {
    std::int32_t value = -1;
    void* out = &value;
    driver_->GetProperty(key, &out, kPropertyInt0, 0, nullptr, 0, 0, 0, 0);
    return value;
  }
  // The rotation's worker makes `steps` steps, one per period.
  static void Turns(int steps) {
    for (int i = 0; i < steps; ++i) {
      WaitForTheWorker();
      sysclock::AdvanceMs(speaker::kTurnPeriodMs);
    }
    WaitForTheWorker();
  }
  static void WaitForTheWorker() {
    while (wwin::TimedWaits() == 0) std::this_thread::yield();
  }
  void OpenOn() {
    Set(kSpeaker, u"Enable_SS_LFX", u"1");
    Open(u"SpeakerVirtual");
  }
  static std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& part) {
    std::vector<std::string> kept;
    for (const std::string& event : events)
      if (event.find(part) != std::string::npos) kept.push_back(event);
    return kept;
  }
};

TEST_F(Room, DraggingASpeakerToTheRimWritesItsPlaceAtEveryMove) {
  OpenOn();
  CPanelVirtualSpeaker* room = Panel();
  ASSERT_NE(room, nullptr);
  const RECT square = room->PlacementSquare();
  const POINT from = room->Speaker(1)->GetCentre();
  const POINT rim = speaker::PolarToPoint(square, -kPi / 4, 1.1f);  // held at the rim
  input_.Move(uitest::ScreenPointOf(room, from));
  input_.Press();
  input_.Move(uitest::ScreenPointOf(room, POINT{(from.x + rim.x) / 2, (from.y + rim.y) / 2}));
  input_.Move(uitest::ScreenPointOf(room, rim));
  input_.Release();
  uitest::Pump();
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[3], "SS_LF_ANGLE=-45");
  EXPECT_EQ(events[4], "SS_LF_DIST=50");
  EXPECT_EQ(events[5], "report SS_LF_DIST 0");
  EXPECT_EQ(events[2], "report SS_LF_DIST 0");
  ExpectLooks({"LF_dB text -13", "LF_dB_Bar pos -13"});
}

TEST_F(Room, LevelStepsLeaveASpeakerAtTheLimitAlone) {
  Set(kSpeaker, u"SS_C_DIST", u"19");  // +4 dB, the top
  OpenOn();
  ExpectLooks({"C_dB text 4", "LF_dB text -4"});
  Click(u"BtnAdddB");
  const std::vector<std::string> events = Events();
  EXPECT_TRUE(Only(events, "SS_C_DIST").empty()) << ::testing::PrintToString(events);
  EXPECT_EQ(Only(events, "SS_LF_DIST"), (std::vector<std::string>{"SS_LF_DIST=32", "report SS_LF_DIST 0"}));
  EXPECT_EQ(Only(events, "report").size(), 7u);
  ExpectLooks({"C_dB text 4", "LF_dB text -3", "LF_dB_Bar pos -3"});
  EXPECT_FLOAT_EQ(Panel()->Radius(1), effects::DistanceToRadius(32));
}

// A speaker whose distance cannot be read is not written, and one whose new distance the device
// refuses does not move: its icon, bar and text keep the level the device holds. Once the writes
// settle, the unreadable one shows what the panel shows anew.
TEST_F(Room, LevelStepsSkipUnreadableAndRefusedDistances) {
  OpenOn();
  Refuse(u"SS_RF_DIST", simql::Access::Reads);
  Refuse(u"SS_LB_DIST", simql::Access::Writes);
  const float before = Panel()->Radius(2);
  Click(u"BtnSubdB");
  const std::vector<std::string> events = Events();
  EXPECT_TRUE(Only(events, "SS_RF_DIST").empty()) << ::testing::PrintToString(events);
  EXPECT_EQ(Only(events, "SS_LB_DIST"), (std::vector<std::string>{"SS_LB_DIST refused"}));
  EXPECT_FLOAT_EQ(Panel()->Radius(2), before);
  ExpectLooks({"LB_dB text -4", "LB_dB_Bar pos -4", "LS_dB text -5", "LS_dB_Bar pos -5"});
  const std::vector<std::string> unreadable = {Look("RF_dB text"), Look("RF_dB_Bar pos")};
  const float unreadableRadius = Panel()->Radius(4);
  Reread();
  ExpectLooks(unreadable);
  EXPECT_FLOAT_EQ(Panel()->Radius(4), unreadableRadius);
}

// A place the device refuses, in part or wholly, leaves the speaker, its bar and its text where the
// device keeps it: the front left dragged to the rim with its distance refused (the angle taken), and
// the reset with the front left's distance refused while the others go back.
TEST_F(Room, ARefusedPlaceShowsTheSpeakerWhereTheDeviceKeepsIt) {
  OpenOn();
  CPanelVirtualSpeaker* room = Panel();
  ASSERT_NE(room, nullptr);
  Refuse(u"SS_LF_DIST");
  const POINT from = room->Speaker(1)->GetCentre();
  input_.Move(uitest::ScreenPointOf(room, from));
  input_.Press();
  input_.Move(uitest::ScreenPointOf(room, speaker::PolarToPoint(room->PlacementSquare(), -kPi / 3, 1.1f)));
  input_.Release();
  // The drag held the room's settle back; the window's change check settles it once the drag ended.
  uitest::Advance(CSettleByMessage::kChangeCheckMs);
  EXPECT_EQ(Only(Events(), "SS_LF_DIST"), (std::vector<std::string>{"SS_LF_DIST refused", "report SS_LF_DIST 0"}));
  ExpectLooks({"LF_dB text -4", "LF_dB_Bar pos -4"});
  const std::int32_t taken = std::stoi(Value(kSpeaker, u"SS_LF_ANGLE"));
  EXPECT_NEAR(taken, -60, 1);
  EXPECT_NEAR(room->Angle(1), effects::DegreesToPanelAngle(taken), 0.001);
  EXPECT_FLOAT_EQ(room->Radius(1), effects::DistanceToRadius(34));

  simql::ClearFaults();
  Set(kSpeaker, u"SS_LF_DIST", u"50");
  Set(kSpeaker, u"SS_RF_DIST", u"50");
  Reread();
  Refuse(u"SS_LF_DIST");
  Click(u"Reset");
  ExpectLooks({"LF_dB text -13", "LF_dB_Bar pos -13", "RF_dB text -4", "RF_dB_Bar pos -4"});
  EXPECT_NEAR(room->Angle(1), -kPi / 4, 0.01);
  EXPECT_FLOAT_EQ(room->Radius(1), 1.0f);
  EXPECT_FLOAT_EQ(room->Radius(4), effects::DistanceToRadius(34));
}

TEST_F(Room, ClockwiseWritesTheRoomsEndpointAndReportsOnThePump) {
  OpenOn();
  Click(u"Clockwise");
  ASSERT_TRUE(Panel()->IsTurning());
  EXPECT_EQ(Local(u"__Clockwise"), 1);
  EXPECT_EQ(Local(u"__Manual"), 0);
  Turns(3);
  main_->TakeWrites();
  // The thread only writes; the reports come from the window's queue, which may already have run
  // some of them (a busy machine) or runs them at the next pump.
  const std::vector<std::string> taken = main_->Take();
  std::vector<std::string> writes = Only(taken, "_ANGLE=");
  EXPECT_EQ(writes.size(), 24u) << ::testing::PrintToString(writes);
  uitest::Pump();
  std::vector<std::string> reports = Only(taken, "report SS_");
  for (const std::string& report : Only(Events(), "report SS_")) reports.push_back(report);
  EXPECT_EQ(reports.size() % 8, 0u);
  EXPECT_GE(reports.size(), 8u);
  EXPECT_EQ(reports.front(), "report SS_C_ANGLE 0");
  // The device holds the turned angles: the centre three steps of 0.035 rad clockwise.
  EXPECT_EQ(Value(kSpeaker, u"SS_C_ANGLE"), "6");
  // The running direction chosen again (a checked radio's click does not reach the handler): manual.
  Feature().SetRotationMode(speaker::kTurnClockwise);
  EXPECT_FALSE(Panel()->IsTurning());
  EXPECT_EQ(Local(u"__Manual"), 1);
  ExpectLooks({"Manual checked"});
}

// Turned while the device refuses every angle, the room shows the speakers where the device keeps them
// once it stands still (the main window settles it after the writes), as when it is shown anew.
TEST_F(Room, ATurnTheDeviceRefusedStandsStillWhereTheDeviceKeepsTheSpeakers) {
  OpenOn();
  CPanelVirtualSpeaker* room = Panel();
  ASSERT_NE(room, nullptr);
  std::vector<std::string> kept;
  for (const char16_t* key : {u"SS_C_ANGLE", u"SS_LF_ANGLE", u"SS_LB_ANGLE", u"SS_LS_ANGLE", u"SS_RF_ANGLE",
                              u"SS_RB_ANGLE", u"SS_RS_ANGLE", u"SS_LFE_ANGLE"}) {
    Refuse(key);
    kept.push_back(Value(kSpeaker, key));
  }
  const auto shown = [room] {
    std::vector<std::string> angles;
    for (int i = 0; i < 8; ++i) angles.push_back(std::to_string(effects::PanelAngleToDegrees(room->Angle(i))));
    return angles;
  };
  ASSERT_EQ(shown(), kept);
  Click(u"Clockwise");
  Turns(3);
  EXPECT_NE(shown(), kept);  // turning, the room moves by itself
  Click(u"Manual");
  ASSERT_FALSE(room->IsTurning());
  uitest::Pump();
  EXPECT_EQ(shown(), kept);
  Reread();
  EXPECT_EQ(shown(), kept);
}

TEST_F(Room, ResetDuringARotationStopsItAndPutsTheSpeakersBack) {
  Set(kSpeaker, u"SS_RB_DIST", u"50");
  OpenOn();
  Click(u"CounterClockwise");
  Turns(2);
  Click(u"Reset");
  EXPECT_FALSE(Panel()->IsTurning());
  EXPECT_EQ(Local(u"__Manual"), 1);
  EXPECT_EQ(Local(u"__CounterClockwise"), 0);
  std::vector<std::string> events = Events();
  const std::vector<std::string> angles = Only(events, "_ANGLE=");
  ASSERT_GE(angles.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(angles.end() - 8, angles.end()),
            (std::vector<std::string>{"SS_C_ANGLE=0", "SS_LF_ANGLE=-45", "SS_LB_ANGLE=-135", "SS_LS_ANGLE=-90",
                                      "SS_RF_ANGLE=45", "SS_RB_ANGLE=135", "SS_RS_ANGLE=90", "SS_LFE_ANGLE=15"}));
  EXPECT_EQ(Only(events, "_DIST=").size(), 8u);
  EXPECT_EQ(Only(events, "SS_RB_DIST="), std::vector<std::string>{"SS_RB_DIST=34"});
  ExpectLooks({"Manual checked", "RB_dB text -4", "RB_dB_Bar pos -4", "W_dB text -4"});
  EXPECT_NEAR(Panel()->Angle(1), -kPi / 4, 0.01);
  for (const std::string& event : events) EXPECT_EQ(event.find("=-18"), event.find("=-180")) << event;
}

// The rotation of the stored mode starts again at a refresh only while the effect is on; the
// speakers turned together are the room's mode whatever the switch.
TEST_F(Room, TheStoredModeComesBackAtARefresh) {
  struct Row {
    const char16_t* enabled;
    const char16_t* stored;
    int mode;
  };
  for (const Row& row : {Row{u"1", u"__Clockwise", speaker::kTurnClockwise}, Row{u"0", u"__Clockwise", speaker::kDrag},
                         Row{u"0", u"__WiseArround", speaker::kRotateAll}, Row{u"1", u"__Manual", speaker::kDrag}}) {
    SCOPED_TRACE(Narrow(row.stored) + " " + Narrow(row.enabled));
    Set(kSpeaker, u"Enable_SS_LFX", row.enabled);
    Open(u"SpeakerVirtual");
    Feature().SetRotationMode(speaker::kDrag);
    for (const char16_t* key : {u"__Manual", u"__Clockwise", u"__CounterClockwise", u"__WiseArround"}) {
      std::int32_t value = std::u16string(key) == row.stored ? 1 : 0;
      driver_->SetProperty(key, &value, kPropertyInt0, 0, nullptr, 0, 0);
    }
    Reread();
    EXPECT_EQ(Panel()->GetMode(), row.mode);
    Close();
  }
}

TEST_F(Room, SwitchingOffOnStereoWithoutTheSpatialiserStopsChannelCopy) {
  Set(kSpeaker, u"DevChannelNumControl", u"2");
  Set(kSpeaker, u"Enable_VELDAN_HPSPK_LFX", u"0");
  OpenOn();
  Click(u"BtnEnableSpeakerVirtual");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_SS_LFX=0", "Enable_Channel_COPY_LFX=0",
                                                "report Enable_Channel_COPY_LFX 1", "report Enable_SS_LFX 1"}));
  ExpectLooks({"BtnEnableSpeakerVirtual unchecked", "PanelVSRoom disabled", "LF_dB_Bar disabled"});
  Click(u"BtnEnableSpeakerVirtual");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_SS_LFX=1", "report Enable_SS_LFX 1"}));
  Click(u"ChannelCopy");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_Channel_COPY_LFX=1", "report Enable_Channel_COPY_LFX 0",
                                                "Enable_PLIIX_LFX=0", "report Enable_PLIIX_LFX 1",
                                                "Enable_NEOPC_LFX=0", "report Enable_NEOPC_LFX 1"}));
}

// A refused switch-off writes no channel copy and a refused channel copy switches no up-mixer off;
// each box shows the device's state. A switch-off the device took shows channel copy off on its box.
TEST_F(Room, RefusedSwitchesTouchNoRivalAndShowTheDevicesState) {
  Set(kSpeaker, u"DevChannelNumControl", u"2");
  Set(kSpeaker, u"Enable_VELDAN_HPSPK_LFX", u"0");
  Set(kSpeaker, u"Enable_Channel_COPY_LFX", u"1");
  OpenOn();
  Refuse(u"Enable_SS_LFX");
  Click(u"BtnEnableSpeakerVirtual");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_SS_LFX refused", "report Enable_SS_LFX 1"}));
  ExpectLooks({"BtnEnableSpeakerVirtual checked", "ChannelCopy checked"});
  EXPECT_EQ(Value(kSpeaker, u"Enable_Channel_COPY_LFX"), "1");

  simql::ClearFaults();
  Click(u"BtnEnableSpeakerVirtual");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_SS_LFX=0", "Enable_Channel_COPY_LFX=0",
                                                "report Enable_Channel_COPY_LFX 1", "report Enable_SS_LFX 1"}));
  ExpectLooks({"BtnEnableSpeakerVirtual unchecked", "ChannelCopy unchecked"});

  Click(u"BtnEnableSpeakerVirtual");
  Set(kSpeaker, u"Enable_PLIIX_LFX", u"1");
  Events();
  Refuse(u"Enable_Channel_COPY_LFX");
  Click(u"ChannelCopy");
  EXPECT_EQ(Events(), std::vector<std::string>{"Enable_Channel_COPY_LFX refused"});
  ExpectLooks({"ChannelCopy unchecked"});
  EXPECT_EQ(Value(kSpeaker, u"Enable_PLIIX_LFX"), "1");
}

// What the main handler asks before a whole-device profile: the shown room's rotation becomes manual,
// a kept room's only pauses (its stored mode starts it again when it is shown).
TEST_F(Room, StoppingTheRotationForAProfileOrPausingIt) {
  OpenOn();
  auto* rooms = dynamic_cast<IVirtualSpeakerHandler*>(handler_);
  ASSERT_NE(rooms, nullptr);
  Click(u"Clockwise");
  rooms->StopRotation(FALSE);
  EXPECT_FALSE(Panel()->IsTurning());
  EXPECT_EQ(Local(u"__Clockwise"), 1);
  Reread();
  EXPECT_TRUE(Panel()->IsTurning());
  rooms->StopRotation(TRUE);
  EXPECT_FALSE(Panel()->IsTurning());
  EXPECT_EQ(Local(u"__Clockwise"), 0);
  EXPECT_EQ(Local(u"__Manual"), 1);
  Reread();
  EXPECT_FALSE(Panel()->IsTurning());
}

// A kept room destroyed while it turns: its worker is joined before the handler goes.
TEST_F(Room, DestroyingARotatingRoomLeavesNoWorker) {
  OpenOn();
  Click(u"CounterClockwise");
  Turns(2);
  CLayerWnd* panel = std::exchange(panel_, nullptr);
  handler_ = nullptr;
  panel->DestroyChildren();
  delete panel;
  uitest::Pump();
  EXPECT_EQ(Value(kSpeaker, u"Enable_SS_LFX"), "1");
}

}  // namespace effects_test::room
