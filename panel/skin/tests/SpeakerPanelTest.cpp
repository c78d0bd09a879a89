// The virtual-speaker panel: its placement geometry as data, drags in each mode as a user makes
// them, the turning worker on the manual clock, what a disabled panel shows, and ending it while the
// speakers turn.

#include <algorithm>
#include <cmath>
#include <thread>

#include "ControlFixture.h"
#include "Strips.h"
#include "skin/PanelVirtualSpeaker.h"
#include "clock/clock.h"
#include "win32/desktop.h"

namespace {

constexpr int kSide = 220;  // the panel; its background rectangle is 200 x 200, the square 160 x 160
constexpr float kPi = 3.14159f;

const char* const kSpeakerFiles[] = {testskin::kSpeakerCFile,  testskin::kSpeakerLFile,  testskin::kSpeakerLbFile,
                                     testskin::kSpeakerLsFile, testskin::kSpeakerRFile,  testskin::kSpeakerRbFile,
                                     testskin::kSpeakerRsFile, testskin::kSpeakerSwFile};
const char* const kDisabledFiles[] = {
    testskin::kSpeakerCDisableFile, testskin::kSpeakerLDisableFile,  testskin::kSpeakerLbDisableFile,
    testskin::kSpeakerLsDisableFile, testskin::kSpeakerRDisableFile, testskin::kSpeakerRbDisableFile,
    testskin::kSpeakerRsDisableFile, testskin::kSpeakerSwDisableFile};

TEST(SpeakerGeometry, PolarAndPointRoundTripAndTheRingsHold) {
  const RECT square{30, 30, 190, 190};  // centre (110, 110), radius 1.0 = 80 pixels
  struct Case {
    float angle, radius;
    POINT point;
  };
  const Case cases[] = {{0, 1, {110, 30}},   {kPi / 2, 1, {190, 110}}, {kPi, 0.5f, {110, 150}},
                        {-kPi / 2, 1, {30, 110}}, {kPi / 4, 1, {166, 54}}};
  for (const Case& c : cases) {
    const POINT p = speaker::PolarToPoint(square, c.angle, c.radius);
    EXPECT_NEAR(p.x, c.point.x, 1) << c.angle;
    EXPECT_NEAR(p.y, c.point.y, 1) << c.angle;
    float angle = 0, radius = 0;
    ASSERT_TRUE(speaker::PointToPolar(square, p, &angle, &radius));
    const float off = std::fmod(angle - c.angle + 4 * kPi, 2 * kPi);
    EXPECT_NEAR(std::min(off, 2 * kPi - off), 0, 0.03) << "angles come back within a turn";
    EXPECT_NEAR(radius, c.radius, 0.02);
  }
  struct Clamp {
    POINT in;
    float radius;
    POINT out;
  };
  const Clamp clamps[] = {{{110, 100}, 0.38f, {110, 80}},   // inside the inner ring: pushed out to it
                          {{110, 110}, 0.38f, {140, 110}},  // the centre itself: a quarter turn
                          {{110, 0}, 1.0f, {110, 30}},      // beyond the rim: pulled in
                          {{150, 110}, 0.5f, {150, 110}}};  // between the rings: unchanged
  for (const Clamp& c : clamps) {
    POINT p = c.in;
    float angle = 0, radius = 0;
    ASSERT_TRUE(speaker::RingClamp(square, &p, &angle, &radius));
    EXPECT_NEAR(radius, c.radius, 0.001) << c.in.x << "," << c.in.y;
    EXPECT_NEAR(p.x, c.out.x, 1);
    EXPECT_NEAR(p.y, c.out.y, 1);
  }
  float angle = 7, radius = 7;
  POINT p{5, 5};
  EXPECT_FALSE(speaker::RingClamp(RECT{40, 40, 40, 40}, &p, &angle, &radius)) << "an empty square never divides";
  EXPECT_EQ(angle, 7);
}

class SpeakerPanelTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    window = std::make_unique<uitest::SkinWindow>(kSide + 100, kSide + 20, Skin(testskin::kDialogBackgroundFile));
    window->dialog->m_pEventSink = handler = new RecordingHandler(u"Dialog");
  }
  // `noDisabledImage`: the speaker whose disabled image names a file that does not exist.
  CPanelVirtualSpeaker* Build(bool disabledBackground = true, int noDisabledImage = -1) {
    auto* panel = new CPanelVirtualSpeaker();
    IxSkinObject* object = panel;
    IxSkinCtrl* ctrl = panel;
    object->SetOwner(window->dialog);
    object->SetID(5);
    ctrl->SetName(u"Room");
    ctrl->SetLeft(50);
    ctrl->SetWidth(kSide);
    ctrl->SetHeight(kSide);
    panel->SetBackgroundImage(Skin(testskin::kSpeakerRoomFile));
    if (disabledBackground) panel->SetBackgroundDisabledImage(Skin(testskin::kSpeakerRoomDisableFile));
    panel->SetItemImage(speaker::kHead, Skin(testskin::kSpeakerHeadFile));
    panel->SetItemDisabledImage(speaker::kHead, Skin(testskin::kSpeakerHeadDisableFile));
    for (int i = 0; i < speaker::kCount; ++i) {
      panel->SetItemImage(i, Skin(kSpeakerFiles[i]));
      panel->SetItemDisabledImage(i, i == noDisabledImage ? Skin("no_such_speaker.png") : Skin(kDisabledFiles[i]));
    }
    panel->SetItemTooltip(1, u"Left");
    EXPECT_TRUE(object->Create());
    return panel;
  }
  // Lets the worker take `steps` of its waits: each time it waits, the clock moves by one period.
  static void Turns(int steps) {
    for (int i = 0; i < steps; ++i) {
      WaitForTheWorker();
      sysclock::AdvanceMs(speaker::kTurnPeriodMs);
    }
    WaitForTheWorker();
    uitest::Pump();
  }
  static void WaitForTheWorker() {
    while (wwin::TimedWaits() == 0) std::this_thread::yield();
  }
  // A point of the panel (its own coordinates) on the screen.
  POINT At(CPanelVirtualSpeaker* panel, POINT inside) { return window->ScreenPoint(panel, inside); }
  void Drag(CPanelVirtualSpeaker* panel, POINT from, const std::vector<POINT>& path) {
    input.Move(At(panel, from));
    input.Press();
    for (POINT p : path) input.Move(At(panel, p));
    input.Release();
  }
};

TEST_F(SpeakerPanelTest, StartsAtTheDefaultDirectionsWithIconsPlaced) {
  CPanelVirtualSpeaker* panel = Build();
  for (int i = 0; i < speaker::kCount; ++i) {
    EXPECT_FLOAT_EQ(panel->Angle(i), speaker::kDefaultAngles[static_cast<std::size_t>(i)]);
    EXPECT_FLOAT_EQ(panel->Radius(i), 1.0f);
    const POINT expected = speaker::PolarToPoint(panel->PlacementSquare(), speaker::kDefaultAngles[static_cast<std::size_t>(i)], 1);
    EXPECT_EQ(panel->Speaker(i)->GetCentre().x, expected.x) << i;
    EXPECT_EQ(panel->Speaker(i)->GetCentre().y, expected.y) << i;
  }
  EXPECT_EQ(panel->Head()->GetCentre().x, kSide / 2);
  EXPECT_FALSE(panel->SetItemImage(8, u"x.png"));
  EXPECT_FALSE(panel->SetItemTooltip(-1, u"x"));
  EXPECT_TRUE(panel->SetItemImage(speaker::kHead, Skin(testskin::kSpeakerHeadFile)));
  panel->SetSpeakerPos(8, 1, 1);  // ignored, no other speaker changes
  panel->SetSpeakerPos(-1, 1, 1);
  panel->SetSpeakerRadius(9, 0.5f);
  for (int i = 0; i < speaker::kCount; ++i) EXPECT_FLOAT_EQ(panel->Radius(i), 1.0f);
  EXPECT_EQ(window->errors.size(), 0u);
}

TEST_F(SpeakerPanelTest, ModeZeroDragsOneSpeakerBetweenTheRings) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  const POINT centre{kSide / 2, kSide / 2};
  const POINT c = panel->Speaker(0)->GetCentre();  // C, straight ahead at the top
  Drag(panel, c, {POINT{centre.x, centre.y - 10}});
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSpeakerMoved 0 -0.000 0.380 1"});
  EXPECT_FLOAT_EQ(panel->Radius(0), 0.38f);
  // Out toward the rim: held at 1.0. A pointer where the icon would not fit inside the panel moves
  // nothing.
  const POINT now = panel->Speaker(0)->GetCentre();
  Drag(panel, now, {POINT{centre.x, 14}, POINT{centre.x, 5}});
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSpeakerMoved 0 -0.000 1.000 1"});
  EXPECT_FLOAT_EQ(panel->Radius(0), 1.0f);
  // The right surround to the right at half the radius.
  const POINT rs = panel->Speaker(6)->GetCentre();
  Drag(panel, rs, {POINT{centre.x + 40, centre.y}});
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSpeakerMoved 6 1.571 0.500 1"});
  EXPECT_EQ(panel->DragIndex(), -1);
}

// An optional image that cannot be loaded leaves the icon as its normal image sizes it: drawn where it
// stands and dragged like the others.
TEST_F(SpeakerPanelTest, ASpeakerWithoutItsDisabledImageIsSizedDrawnAndDragged) {
  CPanelVirtualSpeaker* panel = Build(true, 6);
  Show();
  const CBaseObj* rs = panel->Speaker(6);
  const SIZE normal = panel->Speaker(4)->GetSize();  // the same image size as every speaker's
  EXPECT_EQ(rs->GetSize().cx, normal.cx);
  EXPECT_EQ(rs->GetSize().cy, normal.cy);
  const RECT bounds = rs->GetBounds();
  EXPECT_EQ(bounds.right - bounds.left, normal.cx);
  EXPECT_EQ(bounds.bottom - bounds.top, normal.cy);
  const std::uint32_t icon = ColourAt(panel, POINT{bounds.left + 2, bounds.top + 2});
  EXPECT_TRUE(Near(icon, testskin::kSpeakerRs, 10)) << "drawn with its normal image: " << std::hex << icon;
  const POINT centre{kSide / 2, kSide / 2};
  Drag(panel, rs->GetCentre(), {POINT{centre.x + 40, centre.y}});
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSpeakerMoved 6 1.571 0.500 1"});
}

// A speaker with no place (one a handler could not read) is neither drawn nor dragged; placed again,
// it is both.
TEST_F(SpeakerPanelTest, ASpeakerWithNoPlaceIsNeitherDrawnNorDraggedUntilPlacedAgain) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  const CBaseObj* rs = panel->Speaker(6);
  const RECT bounds = rs->GetBounds();
  const POINT corner{bounds.left + 2, bounds.top + 2};
  ASSERT_TRUE(Near(ColourAt(panel, corner), testskin::kSpeakerRs, 10));
  panel->ShowNoPlace(6);
  panel->ShowNoPlace(9);  // no such speaker: nothing
  panel->Redraw(FALSE);
  EXPECT_FALSE(rs->IsShown());
  EXPECT_FALSE(Near(ColourAt(panel, corner), testskin::kSpeakerRs, 10));
  const POINT centre{kSide / 2, kSide / 2};
  Drag(panel, rs->GetCentre(), {POINT{centre.x + 40, centre.y}});
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  panel->SetSpeakerPos(6, speaker::kDefaultAngles[6], 1);
  panel->Redraw(FALSE);
  EXPECT_TRUE(rs->IsShown());
  EXPECT_TRUE(Near(ColourAt(panel, corner), testskin::kSpeakerRs, 10));
}

TEST_F(SpeakerPanelTest, ModeThreeTurnsAllButTheSubwooferWithTheDraggedSpeaker) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  panel->SetMode(speaker::kRotateAll);
  EXPECT_FALSE(panel->IsTurning());
  const POINT l = panel->Speaker(1)->GetCentre();  // L at -45 degrees
  const POINT ahead{kSide / 2, 40};
  Drag(panel, l, {POINT{(l.x + ahead.x) / 2, l.y - 5}, ahead});
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 2u) << "one report per move";
  for (int i = 0; i < speaker::kCount; ++i) {
    const float turned = speaker::kDefaultAngles[static_cast<std::size_t>(i)] + (i == speaker::kSubwoofer ? 0 : 0.7853975f);
    EXPECT_NEAR(panel->Angle(i), turned, 0.02) << i;
  }
  EXPECT_EQ(calls.back().rfind("OnSpeakersRotated 0.785 ", 0), 0u) << calls.back();
  // The subwoofer does not turn the others in mode 3.
  const POINT sw = panel->Speaker(7)->GetCentre();
  Drag(panel, sw, {POINT{sw.x + 20, sw.y + 20}});
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SpeakerPanelTest, TurningModesStepOnTheWorkerEveryHundredFiftyMilliseconds) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  panel->SetMode(speaker::kTurnClockwise);
  ASSERT_TRUE(panel->IsTurning());
  Turns(3);
  const float c = panel->Angle(0);
  EXPECT_NEAR(c, 3 * speaker::kTurnStep, 1e-4) << "one step per wait, none at the start";
  EXPECT_FLOAT_EQ(panel->Angle(speaker::kSubwoofer), speaker::kDefaultAngles[speaker::kSubwoofer]);
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1], "OnRedrawRequest");
  for (std::size_t i = handler->onUiThread.size() - 6; i < handler->onUiThread.size(); ++i)
    EXPECT_FALSE(handler->onUiThread[i]) << "the listener hears the steps on the worker";
  panel->SetMode(speaker::kTurnCounterClockwise);  // the same worker goes on the other way
  Turns(1);
  EXPECT_NEAR(panel->Angle(0), 2 * speaker::kTurnStep, 1e-4);
  panel->SetMode(speaker::kDrag);
  EXPECT_FALSE(panel->IsTurning());
  Calls();
  uitest::Advance(450, 150);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SpeakerPanelTest, EndingThePanelOrItsWindowWhileTurningStopsTheWorker) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  panel->SetMode(speaker::kTurnClockwise);
  window->dialog->RemoveChild(panel);
  delete panel;  // joins the worker (the test's end finds no thread left)
  panel = Build();
  panel->SetMode(speaker::kTurnCounterClockwise);
  Turns(1);
  window.reset();  // the dialog releases its handler and destroys its layers
}

TEST_F(SpeakerPanelTest, ADisabledPanelShowsItsDisabledLookAndIgnoresPresses) {
  for (bool disabledBackground : {true, false}) {
    SCOPED_TRACE(disabledBackground);
    window = std::make_unique<uitest::SkinWindow>(kSide + 100, kSide + 20, Skin(testskin::kDialogBackgroundFile));
    window->dialog->m_pEventSink = handler = new RecordingHandler(u"Dialog");
    CPanelVirtualSpeaker* panel = Build(disabledBackground);
    panel->Enable(FALSE, FALSE);
    Show();
    const POINT roomPoint{kSide / 2 + 50, kSide / 2 + 5};  // inside the room, away from the rings and icons
    const std::uint32_t room = ColourAt(panel, roomPoint);
    if (disabledBackground) {
      EXPECT_TRUE(Near(room, testskin::kSpeakerRoomDisable)) << std::hex << room;
    } else {
      const std::uint32_t c = testskin::kSpeakerRoom;
      const int grey = static_cast<int>(0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF));
      EXPECT_TRUE(Near(room, 0xFF000000u | grey * 0x010101u)) << std::hex << room;
    }
    const RECT l = panel->Speaker(1)->GetBounds();
    const std::uint32_t icon = ColourAt(panel, POINT{l.left + 2, l.top + 2});
    EXPECT_FALSE(Near(icon, testskin::kSpeakerL, 10)) << "drawn with its dimmed disabled image";
    Drag(panel, panel->Speaker(1)->GetCentre(), {POINT{kSide / 2, kSide / 2}});
    EXPECT_TRUE(Calls().empty());
    EXPECT_FLOAT_EQ(panel->Radius(1), 1.0f);
  }
}

TEST_F(SpeakerPanelTest, IconsTurnWithTheirAngleBeyondASmallTolerance) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  const POINT c = panel->Speaker(0)->GetCentre();
  const RECT b = panel->Speaker(0)->GetBounds();
  // The light arrow points up: its tip is above the centre while unturned.
  panel->SetSpeakerPos(0, 0.01f, 1);
  panel->Redraw(TRUE);
  EXPECT_TRUE(Near(ColourAt(panel, POINT{c.x, b.top + 7}), testskin::kMarkColour, 40));
  EXPECT_FALSE(Near(ColourAt(panel, POINT{c.x, b.bottom - 4}), testskin::kMarkColour, 40));
  panel->SetSpeakerPos(0, kPi, 1);  // turned half round, now at the bottom
  panel->Redraw(TRUE);
  const POINT turned = panel->Speaker(0)->GetCentre();
  const RECT tb = panel->Speaker(0)->GetBounds();
  EXPECT_TRUE(Near(ColourAt(panel, POINT{turned.x, tb.bottom - 8}), testskin::kMarkColour, 40));
  EXPECT_FALSE(Near(ColourAt(panel, POINT{turned.x, tb.top + 4}), testskin::kMarkColour, 40));
}

TEST_F(SpeakerPanelTest, ReferenceStrip) {
  CPanelVirtualSpeaker* panel = Build();
  Show();
  const HWND w = window->dialog->m_hWnd;
  std::vector<wgdi::Picture> shots{strips::Shot(w, panel)};
  const POINT rs = panel->Speaker(6)->GetCentre();
  Drag(panel, rs, {POINT{kSide / 2 + 40, kSide / 2 + 20}});
  shots.push_back(strips::Shot(w, panel));
  panel->SetSpeakerPos(6, speaker::kDefaultAngles[6], 1);
  panel->SetMode(speaker::kRotateAll);
  const POINT l = panel->Speaker(1)->GetCentre();
  Drag(panel, l, {POINT{kSide / 2, 40}});  // L from -45 degrees to straight ahead: every speaker turns by 45
  shots.push_back(strips::Shot(w, panel));
  panel->SetMode(speaker::kDrag);
  panel->Enable(FALSE, TRUE);
  shots.push_back(strips::Shot(w, panel));
  window->dialog->RemoveChild(panel);
  delete panel;
  panel = Build(false);
  panel->Enable(FALSE, TRUE);
  shots.push_back(strips::Shot(w, panel));
  strips::Expect(shots, "speakers");
}

}  // namespace
