// The slider: layout, thumb placement, steps, snapping, the value tip's text, as tables; drag, keys,
// page repeat and the tip on the manual clock as the handler hears them; the empty range, the track
// of no length, 64-bit scaling, releases while disabled and destruction while busy.

#include <cmath>
#include <functional>

#include "ControlFixture.h"
#include "skin/SkinSlider.h"

namespace {

using SliderSetters = std::vector<uitest::SkinWindow::Setter<CxSkinSlider>>;

class SliderTest : public ControlTest {
 protected:
  // A horizontal slider 0..100 at (40, 60), 120 x 20, with the test bar and thumb (12 x 20): its
  // track runs from x 6 to 114.
  CxSkinSlider* Make(const SliderSetters& more = {}, int width = 120, int height = 20) {
    SliderSetters setters = {[](CxSkinSlider& s) { s.SetName(u"S"); },
                             [](CxSkinSlider& s) { s.SetLeft(40); },
                             [](CxSkinSlider& s) { s.SetTop(60); },
                             [=](CxSkinSlider& s) { s.SetWidth(width); },
                             [=](CxSkinSlider& s) { s.SetHeight(height); },
                             [](CxSkinSlider& s) { s.SetBarImage(Skin(testskin::kSliderBarHFile)); },
                             [](CxSkinSlider& s) { s.SetThumbImage(Skin(testskin::kThumbNormalFile)); }};
    setters.insert(setters.end(), more.begin(), more.end());
    return window->Add<CxSkinSlider>(nullptr, 5, setters);
  }
  static SliderSetters Vertical() {
    return {[](CxSkinSlider& s) { s.SetOrientation(kSliderVertical); },
            [](CxSkinSlider& s) { s.SetBarImage(Skin(testskin::kSliderBarVFile)); },
            [](CxSkinSlider& s) { s.SetThumbImage(Skin(testskin::kThumbVerticalFile)); }};
  }
  void Drop(CxSkinSlider* s) {
    window->dialog->RemoveChild(s);
    delete s;
  }
  POINT At(CxSkinSlider* s, int x, int y) { return window->ScreenPoint(s, POINT{x, y}); }
  POINT Away() { return window->ScreenPoint(window->dialog, POINT{300, 190}); }
  // Advances the clock in 10 ms steps; each call heard is stamped with the time it came at.
  std::vector<std::string> Timed(int ms) {
    std::vector<std::string> out;
    for (int t = 10; t <= ms; t += 10) {
      uitest::Advance(10);
      for (const std::string& c : Calls()) out.push_back(std::to_string(t) + " " + c);
    }
    return out;
  }
};

TEST_F(SliderTest, LayoutPlacesBarTrackAndThumbForEachShape) {
  struct Case {
    const char* name;
    int orientation, type;
    const char* bar;
    const char* thumb;  // null: none
    int width, height;
    RECT bar_, track, thumb_;
  };
  const Case cases[] = {
      {"horizontal", kSliderHorizontal, 0, testskin::kSliderBarHFile, testskin::kThumbNormalFile, 120, 20,
       {0, 6, 120, 14}, {6, 0, 114, 20}, {0, 0, 12, 20}},
      {"vertical", kSliderVertical, 0, testskin::kSliderBarVFile, testskin::kThumbVerticalFile, 20, 120,
       {6, 0, 14, 120}, {0, 6, 20, 114}, {0, 108, 20, 120}},
      {"thumb as wide as the slider", kSliderHorizontal, 0, testskin::kSliderBarHFile, testskin::kThumbWideFile, 60, 20,
       {0, 6, 60, 14}, {30, 0, 30, 20}, {0, 0, 60, 20}},
      {"thumb taller than the control", kSliderHorizontal, 0, testskin::kSliderBarHFile, testskin::kThumbNormalFile, 120, 10,
       {0, 1, 120, 9}, {6, 0, 114, 10}, {0, 0, 12, 10}},
      {"progress bar without a thumb", kSliderHorizontal, kSliderTypeProgress, testskin::kSliderBarHFile, nullptr, 120, 20,
       {0, 0, 120, 8}, {2, 0, 117, 5}, {0, 0, 5, 5}},
  };
  const auto same = [](RECT a, RECT b) { return EqualRect(&a, &b) != FALSE; };
  for (const Case& c : cases) {
    CxSkinSlider* s = window->Add<CxSkinSlider>(nullptr, 5, {[&](CxSkinSlider& x) { x.SetWidth(c.width); },
                                                              [&](CxSkinSlider& x) { x.SetHeight(c.height); },
                                                              [&](CxSkinSlider& x) { x.SetOrientation(c.orientation); },
                                                              [&](CxSkinSlider& x) { x.SetType(c.type); },
                                                              [&](CxSkinSlider& x) { x.SetBarImage(Skin(c.bar)); },
                                                              [&](CxSkinSlider& x) {
                                                                if (c.thumb != nullptr) x.SetThumbImage(Skin(c.thumb));
                                                              }});
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_TRUE(same(s->BarRect(), c.bar_)) << c.name;
    EXPECT_TRUE(same(s->TrackRect(), c.track)) << c.name;
    EXPECT_TRUE(same(s->ThumbRect(), c.thumb_)) << c.name;
    Drop(s);
  }
}

TEST_F(SliderTest, MoveThumbPlacesTheThumbOnTheTrackAndClampsIntoTheRange) {
  struct Case {
    bool vertical;
    int minimum, maximum;
    float value;
    float stored;
    int edge;  // the thumb's left (horizontal) or top (vertical)
  };
  const Case cases[] = {
      {false, 0, 100, 0, 0, 0},        {false, 0, 100, 50, 50, 54},      {false, 0, 100, 100, 100, 108},
      {false, 0, 100, 150, 100, 108},  {false, 0, 100, -5, 0, 0},        {false, -50, 50, 0, 0, 54},
      {false, 7, 7, 3, 7, 0},          {false, 10, 0, 5, 0, 0},          {true, 0, 100, 100, 100, 0},
      {true, 0, 100, 0, 0, 108},       {true, 0, 100, 25, 25, 81},       {true, 5, 5, 5, 5, 108},
  };
  for (const Case& c : cases) {
    CxSkinSlider* s = c.vertical ? Make(Vertical(), 20, 120) : Make();
    s->SetMin(c.minimum);
    s->SetMax(c.maximum);
    s->SetMap();  // laid out again: the next move places the thumb whatever the position
    s->MoveThumb(c.value, FALSE);
    EXPECT_EQ(s->GetPos(), c.stored) << c.vertical << " " << c.value;
    EXPECT_EQ(c.vertical ? s->ThumbRect().top : s->ThumbRect().left, c.edge) << c.vertical << " " << c.value;
    EXPECT_FALSE(s->MoveThumb(std::nanf(""), FALSE));
    Drop(s);
  }
  CxSkinSlider* s = Make();
  EXPECT_TRUE(s->MoveThumb(30, FALSE));
  EXPECT_FALSE(s->MoveThumb(30, FALSE));  // unchanged
}

TEST_F(SliderTest, StepUsesTicksThenTheSmallChangeThenAHundredthOfTheRange) {
  struct Case {
    const char* name;
    int maximum, smallChange;
    std::vector<int> ticks;
    float from;
    bool up;
    float to;
  };
  const std::vector<Case> cases = {
      {"no step size", 100, 0, {}, 40, true, 41},
      {"a wide range", 1000, 0, {}, 40, true, 50},
      {"small change", 100, 5, {}, 40, false, 35},
      {"clamped at the maximum", 100, 5, {}, 98, true, 100},
      {"next tick", 100, 0, {0, 10, 30}, 10, true, 30},
      {"previous tick", 100, 0, {0, 10, 30}, 10, false, 0},
      {"past the last tick", 100, 0, {30, 10, 0, 10}, 30, true, 31},
      {"past the last tick, small change", 100, 80, {0, 10, 30}, 30, true, 100},
  };
  for (const Case& c : cases) {
    CxSkinSlider* s = Make({[&](CxSkinSlider& x) { x.SetMax(c.maximum); }, [&](CxSkinSlider& x) { x.SetSmallChange(c.smallChange); },
                            [&](CxSkinSlider& x) { x.SetTicks(c.ticks); }});
    s->MoveThumb(c.from, FALSE);
    Calls();
    EXPECT_TRUE(s->Step(c.up)) << c.name;
    EXPECT_EQ(s->GetPos(), c.to) << c.name;
    EXPECT_EQ(Calls().size(), 1u) << c.name;  // a final report
    Drop(s);
  }
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetTicks({30, 0, 10, 10}); }});
  EXPECT_EQ(s->Ticks(), (std::vector<int>{0, 10, 30}));  // sorted, each once
  s->SetTicks({20, 0});
  EXPECT_EQ(s->Ticks(), (std::vector<int>{0, 10, 20, 30}));
}

TEST_F(SliderTest, SnapToStepRoundsDragsToWholeStepsOnTicks) {
  struct Case {
    int smallChange;
    std::vector<int> ticks;
    float from, value;
    bool taken;
    float to;
  };
  const std::vector<Case> cases = {
      {10, {}, 0, 4, false, 0},       {10, {}, 0, 6, true, 10},     {10, {}, 0, 15, true, 20},
      {10, {}, 20, 14, true, 10},     {10, {}, 95, 101, true, 100},  // whole steps past the end stay in range
      {10, {0, 50, 100}, 0, 10, false, 0},  {10, {0, 50, 100}, 0, 46, true, 50},
      {0, {0, 50, 100}, 0, 33, true, 33},   // without a step size every value and no tick check
  };
  for (const Case& c : cases) {
    CxSkinSlider* s = Make({[&](CxSkinSlider& x) { x.SetSmallChange(c.smallChange); }, [&](CxSkinSlider& x) { x.SetTicks(c.ticks); }});
    s->MoveThumb(c.from, FALSE);
    EXPECT_EQ(s->SnapToStep(c.value) != FALSE, c.taken) << c.from << " -> " << c.value;
    EXPECT_EQ(s->GetPos(), c.to) << c.from << " -> " << c.value;
    Drop(s);
  }
}

TEST_F(SliderTest, TipTextAndDivisorShowDecimalsAndReportDividedValues) {
  struct Case {
    UINT divisor;
    float stored;
    const char16_t* text;
    UINT divisorKept;
  };
  const Case cases[] = {
      {1, 42.5f, u"43", 1},      {1, -2.5f, u"-3", 1},    {5, 15, u"15", 1},  // below 10 acts as 1
      {10, 15, u"1.5", 10},      {100, 150, u"1.50", 100}, {10, -5, u"-0.5", 10},
      {1'000'000'000, 3, u"0.000000003", 1'000'000'000},   {4'000'000'000u, 15, u"15", 1},
  };
  for (const Case& c : cases) {
    CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetMin(-100); }, [](CxSkinSlider& x) { x.SetMax(200); }});
    s->SetValueDivisor(c.divisor);
    EXPECT_EQ(s->Divisor(), c.divisorKept);
    s->m_fPos = c.stored;
    EXPECT_EQ(s->GetTipText(), c.text) << c.divisor << " " << c.stored;
    Drop(s);
  }
  // Create scales the range and the position by the divisor (in 64 bits, saturated); SetPos too.
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetValueDivisor(10); }, [](CxSkinSlider& x) { x.SetMax(10); },
                          [](CxSkinSlider& x) { x.m_fPos = 0.5f; }});
  EXPECT_EQ(s->GetMax(), 100);
  EXPECT_EQ(s->GetPos(), 5.0f);
  EXPECT_TRUE(s->SetPos(1.5f, FALSE));
  EXPECT_EQ(s->GetPos(), 15.0f);
  s->Step(TRUE);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnValueChanged S 1.600 1"});
  CxSkinSlider* huge = Make({[](CxSkinSlider& x) { x.SetValueDivisor(1000); }, [](CxSkinSlider& x) { x.SetMax(2'000'000'000); }});
  EXPECT_EQ(huge->GetMax(), std::numeric_limits<int>::max());
}

TEST_F(SliderTest, DragReportsIntermediateValuesThenTheFinalOneAtTheRelease) {
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetSmallChange(10); }});
  Show();
  input.Move(At(s, 6, 10));  // the thumb's centre at 0
  input.Press();
  EXPECT_TRUE(s->IsDragging());
  EXPECT_EQ(s->ThumbState(), kThumbDown);
  // Less than a pixel per unit: no drag offset, a pointer at track x p means value p * 100 / 108.
  input.Move(At(s, 6 + 4, 10));   // 3: under half a step, refused
  input.Move(At(s, 6 + 7, 10));   // 6 -> 10
  input.Move(At(s, 6 + 16, 10));  // 14 (in whole units): not more than half a step from 10
  input.Move(At(s, 6 + 18, 10));  // 16 -> 20
  input.Move(At(s, 400, 10));     // far right: the maximum
  input.Release();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnValueChanged S 10.000 0", "OnValueChanged S 20.000 0",
                                               "OnValueChanged S 100.000 0", "OnValueChanged S 100.000 1"}));
  EXPECT_FALSE(s->IsDragging());
  EXPECT_EQ(s->ThumbState(), kThumbNormal);
  EXPECT_EQ(s->ThumbRect().left, 108);
  EXPECT_TRUE(s->SetPos(30, FALSE));  // taken again after the drag
}

TEST_F(SliderTest, KeysStepBothWaysForBothOrientationsAndAreIgnoredWhereNothingCanMove) {
  struct Case {
    const char* name;
    bool vertical;
    std::function<void(CxSkinSlider*)> prepare;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"horizontal", false, [](CxSkinSlider*) {}, {"OnValueChanged S 49.000 1", "OnValueChanged S 50.000 1",
                                                   "OnValueChanged S 51.000 1", "OnValueChanged S 50.000 1"}},
      {"vertical", true, [](CxSkinSlider*) {}, {"OnValueChanged S 49.000 1", "OnValueChanged S 50.000 1",
                                                "OnValueChanged S 51.000 1", "OnValueChanged S 50.000 1"}},
      {"empty range", false, [](CxSkinSlider* s) { s->SetMax(s->GetMin()); }, {}},
      {"progress bar", false, [](CxSkinSlider* s) { s->SetType(kSliderTypeProgress); }, {}},
      {"disabled", false, [](CxSkinSlider* s) { s->Enable(FALSE); }, {}},
  };
  for (const Case& c : cases) {
    CxSkinSlider* s = c.vertical ? Make(Vertical(), 20, 120) : Make();
    s->MoveThumb(50, FALSE);
    c.prepare(s);
    Show();
    input.Click(At(s, 2, 2));  // takes the focus (a press on the bar pages once: undone below)
    s->MoveThumb(50, FALSE);
    Calls();
    for (UINT key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) input.Key(key);
    input.Key(VK_HOME);  // not a slider key
    EXPECT_EQ(Calls(), c.expected) << c.name;
    Drop(s);
  }
}

TEST_F(SliderTest, HoldingOnTheBarPagesAtOnceThenAfterTheDelayThenEveryTenthOfASecond) {
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetSmallChange(10); }});
  Show();
  input.Move(At(s, 60, 10));  // value 50 lies under x 60
  input.Press();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnValueChanged S 10.000 1"});
  EXPECT_EQ(s->RepeatPhase(), kRepeatWaiting);
  EXPECT_EQ(Timed(900), (std::vector<std::string>{"500 OnValueChanged S 20.000 1", "600 OnValueChanged S 30.000 1",
                                                  "700 OnValueChanged S 40.000 1", "800 OnValueChanged S 50.000 1"}));
  EXPECT_EQ(s->RepeatPhase(), kRepeatIdle);  // the thumb reached the pointer
  EXPECT_EQ(s->ThumbState(), kThumbDown);
  input.Release();
  EXPECT_EQ(wwin::LiveTimers(), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{});

  // Released before the delay: one step only; a handler that empties the range stops the repeat.
  s->MoveThumb(0, FALSE);
  input.Press();
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnValueChanged S 10.000 1"});
  EXPECT_EQ(Timed(800), std::vector<std::string>{});
  s->MoveThumb(0, FALSE);
  input.Press();
  Calls();
  s->SetMax(0);
  s->SetMin(0);
  EXPECT_EQ(Timed(700), std::vector<std::string>{});
  EXPECT_EQ(wwin::LiveTimers(), 0);
  input.Release();
}

TEST_F(SliderTest, ValueTipShowsCentredAboveTheThumbAndHidesASecondAfterItsLastUpdate) {
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.ShowValueTip(TRUE); }, [](CxSkinSlider& x) { x.SetValueDivisor(10); },
                          [](CxSkinSlider& x) { x.SetMax(10); }, [](CxSkinSlider& x) { x.m_fPos = 2.5f; }});
  Show();
  input.Move(At(s, s->ThumbRect().left + 3, 10));
  CIntelliTip* tip = s->Tip();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_EQ(tip->Text(), u"2.5");
  RECT r;
  tip->GetWindowRect(&r);
  const POINT thumbTop = At(s, (s->ThumbRect().left + s->ThumbRect().right) / 2, 0);
  EXPECT_NEAR((r.left + r.right) / 2.0, thumbTop.x, 1.0);
  EXPECT_EQ(r.bottom, thumbTop.y - 2);
  EXPECT_EQ(r.bottom - r.top, tip->Size().cy);
  uitest::Advance(900);
  input.Move(At(s, s->ThumbRect().left + 6, 10));  // moved more than a pixel: shown again, timer restarted
  uitest::Advance(900);
  EXPECT_TRUE(tip->IsWindowVisible());
  uitest::Advance(110);
  EXPECT_FALSE(tip->IsWindowVisible());
  input.Move(Away());
  EXPECT_EQ(s->Tip(), nullptr);  // off the thumb: the tip window is gone
}

TEST_F(SliderTest, TipFontComesFromTheSystemOrFromTheFallback) {
  SIZE sizes[2];
  for (bool fail : {false, true}) {
    wwin::Parameters p;
    p.nonClientMetricsFail = fail;
    wwin::SetParameters(p);
    CIntelliTip tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText(u"100");
    sizes[fail] = tip.Size();
  }
  wwin::SetParameters(wwin::Parameters{});
  EXPECT_LE(sizes[0].cy, 12 + 4 + 4);  // "Segoe UI" at 12 pixels with 4 of padding
  EXPECT_GT(sizes[1].cy, sizes[0].cy);  // the fallback's 15 pixels
}

TEST_F(SliderTest, EmptyRangesAndTracksOfNoLengthNeverDivide) {
  // An empty range: painted without a fill, presses and keys do nothing, SetPos stores the clamped value.
  CxSkinSlider* empty = Make({[](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillHFile)); },
                              [](CxSkinSlider& x) { x.m_fPos = 50; }});
  empty->SetMax(0);
  // A thumb as wide as the slider: nothing moves in a drag; a press still reports its release.
  CxSkinSlider* wide = Make({[](CxSkinSlider& x) { x.SetThumbImage(Skin(testskin::kThumbWideFile)); },
                             [](CxSkinSlider& x) { x.SetTop(120); }},
                            60, 20);
  EXPECT_TRUE(empty->SetPos(20, FALSE));  // the clamped value is stored
  EXPECT_EQ(empty->GetPos(), 0.0f);
  Show();
  EXPECT_EQ(ColourAt(empty, {30, 10}), testskin::kSliderBarH);  // no fill
  EXPECT_EQ(ColourAt(empty, {3, 10}), testskin::kThumbNormal);   // at the track's start
  input.Click(At(empty, 60, 10));
  input.Key(VK_RIGHT);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  input.Move(At(wide, 30, 10));
  input.Press();
  input.Move(At(wide, 50, 10));
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnValueChanged S 0.000 1"});

  // A range of ten million across 500 pixels ends exactly at the maximum.
  CxSkinSlider* fine = Make({[](CxSkinSlider& x) { x.SetMax(10'000'000); }, [](CxSkinSlider& x) { x.SetLeft(0); },
                             [](CxSkinSlider& x) { x.SetTop(160); }},
                            320, 20);
  input.Move(At(fine, 6, 10));
  input.Press();
  input.Move(At(fine, 319, 10));
  input.Release();
  EXPECT_EQ(fine->GetPos(), 10'000'000.0f);
}

TEST_F(SliderTest, FillFollowsTheValueAndAFullVerticalFillStaysInsideItsImage) {
  CxSkinSlider* h = Make({[](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillHFile)); },
                          [](CxSkinSlider& x) { x.m_fPos = 50; }});
  SliderSetters v = Vertical();
  v.push_back([](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillVFile)); });
  v.push_back([](CxSkinSlider& x) { x.SetLeft(200); });
  v.push_back([](CxSkinSlider& x) { x.SetTop(20); });
  v.push_back([](CxSkinSlider& x) { x.m_fPos = 100; });
  CxSkinSlider* full = Make(v, 20, 120);
  Show();
  EXPECT_EQ(ColourAt(h, {30, 10}), testskin::kSliderFillH);
  EXPECT_EQ(ColourAt(h, {90, 10}), testskin::kSliderBarH);
  EXPECT_EQ(ColourAt(full, {10, 30}), testskin::kSliderFillV);
  EXPECT_EQ(ColourAt(full, {10, 117}), testskin::kSliderFillV);
  // Disabled: the disabled bar when there is one, no fill; a thumb without a disabled image of its own
  // greyed at half its alpha (over the bar), else its disabled image.
  h->SetBarDisableImage(Skin(testskin::kSliderBarDisableFile));
  h->Enable(FALSE);
  EXPECT_EQ(ColourAt(h, {30, 10}), testskin::kSliderBarDisable);
  const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  const std::uint32_t thumb = testskin::kThumbNormal;
  const int grey = static_cast<int>(0.299 * channel(thumb, 16) + 0.587 * channel(thumb, 8) + 0.114 * channel(thumb, 0));
  std::uint32_t greyed = 0xFF000000u;
  for (const int shift : {0, 8, 16}) greyed |= static_cast<std::uint32_t>((grey + channel(testskin::kSliderBarDisable, shift) + 1) / 2) << shift;
  EXPECT_TRUE(Near(ColourAt(h, {60, 10}), greyed, 3)) << std::hex << ColourAt(h, {60, 10}) << " " << greyed;
  h->SetThumbDisableImage(Skin(testskin::kThumbDisableFile));
  h->Redraw(FALSE);
  EXPECT_EQ(ColourAt(h, {60, 10}), testskin::kThumbDisable);
}

// With no value (what a handler shows for a level it could not read) the slider draws its bar alone;
// the keys do nothing, a press on the bar takes the value under the pointer (the nearest whole step) and
// goes on as a drag, and a position set shows a value again, the one it had included.
TEST_F(SliderTest, WithNoValueOnlyTheBarShowsUntilAPressOrAPositionGivesItOne) {
  CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillHFile)); },
                          [](CxSkinSlider& x) { x.SetSmallChange(10); },
                          [](CxSkinSlider& x) { x.m_fPos = 50; }});
  Show();
  ASSERT_EQ(ColourAt(s, {60, 10}), testskin::kThumbNormal);
  s->ShowNoValue(TRUE);
  EXPECT_FALSE(s->HasValue());
  for (const POINT& at : {POINT{60, 10}, POINT{30, 10}}) EXPECT_EQ(ColourAt(s, at), testskin::kSliderBarH);
  input.Click(At(s, 100, 10));  // the focus; the press takes 87 -> 90, the release reports it
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnValueChanged S 90.000 0", "OnValueChanged S 90.000 1"}));
  EXPECT_TRUE(s->HasValue());
  s->ShowNoValue(TRUE);
  input.Key(VK_LEFT);
  input.Key(VK_RIGHT);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_TRUE(s->SetPos(90, TRUE));  // the value it had: shown again
  EXPECT_EQ(ColourAt(s, {30, 10}), testskin::kSliderFillH);
  // Held, the slider keeps its value: a refresh meanwhile does not take it away.
  input.Move(At(s, 102, 10));
  input.Press();
  ASSERT_TRUE(s->IsDragging());
  s->ShowNoValue(TRUE);
  EXPECT_TRUE(s->HasValue());
  input.Release();
}

TEST_F(SliderTest, ReleasesAndTheFocusLossEndADragAndReportItsValue) {
  CxSkinSlider* s = Make();
  Show();
  // Disabled during the drag: moves no longer drag it or report; the release still ends the drag and
  // reports the value it reached, and later SetPos is taken.
  input.Move(At(s, 6, 10));
  input.Press();
  input.Move(At(s, 60, 10));
  s->Enable(FALSE);
  input.Move(At(s, 90, 10));
  EXPECT_EQ(s->GetPos(), 50.0f);
  input.Release();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnValueChanged S 50.000 0", "OnValueChanged S 50.000 1"}));
  EXPECT_FALSE(s->IsDragging());
  s->Enable(TRUE);
  EXPECT_TRUE(s->SetPos(10, FALSE));
  // The window deactivated during a drag: the final value is reported.
  input.Move(At(s, 17, 10));
  input.Press();
  input.Move(At(s, 28, 10));
  window->dialog->ResetInputState();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnValueChanged S 20.000 0", "OnValueChanged S 20.000 1"}));
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  // The wheel does not step it.
  input.Wheel(At(s, 60, 10), -120);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(SliderTest, BadValuesThrowTheirMessagesAndASliderThatCannotBeLaidOutLeavesNoLayer) {
  CxSkinSlider* s = Make();
  const auto message = [](const std::function<void()>& act) -> std::u16string {
    try {
      act();
    } catch (CxSkinControlsException* e) {
      std::u16string m = e->Message();
      e->Delete();
      return m;
    }
    return u"";
  };
  EXPECT_EQ(message([&] { s->SetRange(5, 5); }), u"CxSkinSlider::SetRange: max <= min error, exchange them !");
  EXPECT_EQ(message([&] { s->SetThumbOverImage(u"C:\\Skin\\none.png"); }),
            u"CxSkinSlider::SetSkinImage: failed to load skin (C:\\Skin\\none.png)!");
  EXPECT_EQ(message([&] { s->SetBarImage(u""); }), u"");  // an empty path changes nothing
  EXPECT_NE(s->Image(kSliderBar), nullptr);
  const int children = window->dialog->GetChildCount();
  auto* bare = new CxSkinSlider();
  static_cast<IxSkinObject*>(bare)->SetOwner(window->dialog);
  EXPECT_EQ(message([&] { static_cast<IxSkinObject*>(bare)->Create(); }), u"CxSkinSlider::SetMap: bar image is invalid!");
  bare->SetBarImage(Skin(testskin::kSliderBarHFile));
  EXPECT_EQ(message([&] { static_cast<IxSkinObject*>(bare)->Create(); }), u"CxSkinSlider::SetMap: thumb image is invalid!");
  EXPECT_EQ(window->dialog->GetChildCount(), children);
  delete bare;
}

TEST_F(SliderTest, DestroyedWhileDraggingOrRepeatingItReachesNoHandlerAndLeavesNoTimer) {
  for (bool dragging : {false, true}) {
    for (bool viaWindow : {false, true}) {
      SetUp();  // a fresh window each time
      CxSkinSlider* s = Make({[](CxSkinSlider& x) { x.ShowValueTip(TRUE); }});
      Show();
      input.Move(At(s, dragging ? 6 : 100, 10));  // on the thumb a drag starts, on the bar the page repeat
      input.Press();
      if (dragging) input.Move(At(s, 40, 10));
      const POINT later = At(s, 60, 10);
      EXPECT_EQ(dragging ? s->IsDragging() != FALSE : s->RepeatPhase() == kRepeatWaiting, true);
      if (viaWindow) {
        window.reset();  // the dialog's destruction stops the background work before the handler goes
      } else {
        Drop(s);
        Calls();
      }
      EXPECT_EQ(wwin::LiveTimers(), 0);
      uitest::Advance(700);
      input.Move(later);
      input.Release();
      if (!viaWindow) {
        EXPECT_EQ(Calls(), std::vector<std::string>{});
      }
      window.reset();
    }
  }
}

}  // namespace
