/*
 * Lays out a window of sample controls, puts three further windows beside and below it, brings up
 * their states and captures them as one picture. Build fills the first window section by section
 * and builds the others; the first window's handler, lists_ and surround_ report to one log
 * through Logged. Show then places all four on the screen, ShowStates drives the input that brings
 * up menus, a list and a tooltip, and Picture composes the result, so the calls belong in that
 * order. MakeScript instead lets script lines drive the input, with points counted from the first
 * window.
 */
#include "Gallery.h"

#include <cstdio>
#include <cstdlib>

#include "GalleryKit.h"
#include "clock/clock.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinShape.h"
#include "skin/SkinStatic.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/text.h"

using namespace gallery;

namespace {

// How far the clock is moved on with the pointer at rest, for the tooltip of hover_ to come up.
constexpr int kTooltipWaitMs = 600;

// A button (or check box) whose hover and pressed looks can be set for show; real input changes them
// as usual.
template <typename Base>
class Showcase : public Base {
 public:
  // Writes the flags only and asks for no redraw, which suits controls being set up before the
  // window shows. The members come from a template base, hence this->.
  void ShowState(bool hover, bool pressed) {
    this->m_bHoverState = hover;
    this->m_bPressed = pressed;
  }
};
using CGalleryButton = Showcase<CxSkinButton>;
using CGalleryCheckbox = Showcase<CxSkinCheckbox>;

// Both disabled states share one image, so a disabled radio button looks the same whether it is
// checked or not.
template <typename C>
Setters<C> RadioSkins() {
  return {[](C& c) { c.SetUncheckNormalSkin(SkinFile(testskin::kRadioOffFile)); },
          [](C& c) { c.SetUncheckOverSkin(SkinFile(testskin::kRadioOffOverFile)); },
          [](C& c) { c.SetUncheckDisableSkin(SkinFile(testskin::kRadioDisableFile)); },
          [](C& c) { c.SetCheckNormalSkin(SkinFile(testskin::kRadioOnFile)); },
          [](C& c) { c.SetCheckOverSkin(SkinFile(testskin::kRadioOnOverFile)); },
          [](C& c) { c.SetCheckDisableSkin(SkinFile(testskin::kRadioDisableFile)); }};
}

// As in RadioSkins, one disabled image serves both the checked and the unchecked state.
template <typename C>
Setters<C> CheckSkins() {
  return {[](C& c) { c.SetUncheckNormalSkin(SkinFile(testskin::kCheckOffFile)); },
          [](C& c) { c.SetUncheckOverSkin(SkinFile(testskin::kCheckOffOverFile)); },
          [](C& c) { c.SetUncheckDisableSkin(SkinFile(testskin::kCheckDisableFile)); },
          [](C& c) { c.SetCheckNormalSkin(SkinFile(testskin::kCheckOnFile)); },
          [](C& c) { c.SetCheckOverSkin(SkinFile(testskin::kCheckOnOverFile)); },
          [](C& c) { c.SetCheckDisableSkin(SkinFile(testskin::kCheckDisableFile)); }};
}

}  // namespace

void Gallery::Logged(const std::string& line) {
  char time[32];
  // Milliseconds since Build set start_, rounded down and padded to five places: 1234 ms puts "
  // 1234 " before the line. Longer times widen the column instead of being cut.
  std::snprintf(time, sizeof time, "%5lld ", static_cast<long long>((sysclock::Now() - start_) / sysclock::kTicksPerMs));
  log_.push_back(time + line);
}

bool Gallery::Build() {
  if (!uitest::InstallTestSkins()) return false;
  // Taken before any handler is connected, so the logged times have their zero point.
  start_ = sysclock::Now();
  window_ = std::make_unique<uitest::SkinWindow>(kGalleryWidth, kGalleryHeight, SkinFile(testskin::kDialogBackgroundFile));
  window_->dialog->m_nCornerRadius = kCornerRadius;
  handler_ = new RecordingHandler(u"Gallery");
  // This callback, like those given to lists_ and surround_ below, keeps this, so the Gallery must
  // stay at its address while its windows can report.
  handler_->echo = [this](const std::string& line) { Logged(line); };
  window_->dialog->m_pEventSink = handler_;
  window_->dialog->SetName(u"Gallery");
  window_->dialog->SetWindowText(u"Lumet skin gallery");
  window_->Add<CxSkinStatic>(nullptr, 1, Title(u"Headset control"));
  AddButtons();
  AddChecks();
  AddPanels();
  AddStatics();
  AddShapes();
  // Each result goes into a variable of its own first: with the calls joined by &&, one failed
  // part would keep those after it from being built.
  const bool lists = lists_.Build([this](const std::string& line) { Logged(line); });
  flip_ = std::make_unique<FlipWindow>();
  const bool flip = flip_->Build();
  const bool surround = surround_.Build([this](const std::string& line) { Logged(line); });
  return window_->errors.empty() && lists && flip && surround;
}

void Gallery::AddCaption(int left, int top, const std::u16string& text) {
  window_->Add<CxSkinStatic>(nullptr, 1, Caption(left, top, text));
}

void Gallery::AddButtons() {
  AddCaption(20, 46, u"BUTTONS");
  struct Shown {
    const char16_t* text;
    bool hover, pressed, selected, enabled;
  };
  // One row for each look. "Pressed" sets hover as well, since a button held down normally has the
  // pointer over it.
  const Shown shown[] = {{u"Play", false, false, false, true},    {u"Hover", true, false, false, true},
                         {u"Pressed", true, true, false, true},   {u"Surround", false, false, true, true},
                         {u"Disabled", false, false, false, false}};
  int left = 20;
  for (const Shown& s : shown) {
    auto* b = window_->Add<CGalleryButton>(
        nullptr, 10, Place<CGalleryButton>(left, 66, 80, 28) + ButtonSkins<CGalleryButton>() +
                         Setters<CGalleryButton>{[&](CGalleryButton& x) { x.SetName(s.text); }, [&](CGalleryButton& x) { x.SetText(s.text); }});
    b->ShowState(s.hover, s.pressed);
    b->SetSelected(s.selected, FALSE);
    b->Enable(s.enabled, FALSE);
    // With both pointers still null, the first pass keeps "Play" and the second "Hover"; later
    // passes change neither. The tooltips below and the pointer target in ShowStates depend on
    // this order.
    if (play_ == nullptr) play_ = b;
    else if (hover_ == nullptr) hover_ = b;
    // A width of 80 and a gap of 8. After five passes left is 20 + 5 * 88 = 460, where the EQ
    // button goes, ending at 540.
    left += 88;
  }
  // These two buttons are already in the window when they get their tooltips, so a Refresh
  // follows; the EQ button gets its own among its setters.
  play_->SetTooltip(u"Plays the test sound on every speaker");
  play_->Refresh();
  hover_->SetTooltip(u"Shows its hover image while the pointer rests on it");
  hover_->Refresh();
  window_->Add<CGalleryButton>(nullptr, 11,
                               Place<CGalleryButton>(left, 66, 80, 28) + ButtonSkins<CGalleryButton>() +
                                   Setters<CGalleryButton>{[](CGalleryButton& x) { x.SetName(u"Equalizer"); },
                                                           [](CGalleryButton& x) { x.SetText(u"EQ"); },
                                                           [](CGalleryButton& x) { x.SetContentSkin(SkinFile(testskin::kContentFile)); },
                                                           [](CGalleryButton& x) { x.SetContentImageAlign(1); },
                                                           [](CGalleryButton& x) { x.SetTooltip(u"Equalizer\rPresets"); }});
}

void Gallery::AddChecks() {
  AddCaption(20, 108, u"SWITCHES");
  struct Shown {
    const char16_t* text;
    bool checked, hover, enabled;
  };
  const Shown shown[] = {{u"Mute", true, false, true}, {u"Bass boost", false, false, true},
                         {u"Mic monitor", false, true, true}, {u"Line in", false, false, false}};
  int left = 20;
  for (const Shown& s : shown) {
    auto* box = window_->Add<CGalleryCheckbox>(nullptr, 20,
                                               Place<CGalleryCheckbox>(left, 128, 18, 18) + CheckSkins<CGalleryCheckbox>() +
                                                   Setters<CGalleryCheckbox>{[&](CGalleryCheckbox& c) { c.SetName(s.text); }});
    box->SetCheck(s.checked, FALSE);
    box->Enable(s.enabled, FALSE);
    box->ShowState(s.hover, false);
    // The label is a control of its own and does not follow the box's enabled state, so its colour
    // is chosen here to match.
    window_->Add<CxSkinStatic>(nullptr, 21, {[=](CxSkinStatic& c) { c.SetLeft(left + 24); }, [](CxSkinStatic& c) { c.SetTop(128); },
                                             [](CxSkinStatic& c) { c.SetHeight(18); }, [&](CxSkinStatic& c) { c.SetText(s.text); },
                                             [](CxSkinStatic& c) { c.SetTextHAlign(0); },
                                             [&](CxSkinStatic& c) { c.SetForeground(s.enabled ? kTextColour : kCaptionColour); }});
    // Boxes start at 20, 150, 280 and 410; each label begins 24 further on, 6 past its box of 18.
    left += 130;
  }
}

void Gallery::AddPanels() {
  AddCaption(20, 166, u"ROOM SIZE");
  // Controls added with this panel as parent are placed from its corner. The radio buttons' top of
  // 19 centres them in its height: (56 - 18) / 2.
  auto* room = window_->Add<CxSkinPanel>(nullptr, 30, Place<CxSkinPanel>(20, 184, 250, 56));
  room->SetBackgroundBitmap(LoadBitmapFromFile(SkinFile(testskin::kPanelBackgroundFile)));
  // Each radio button with its label in a column of its own: room between a label and the next box.
  const char16_t* sizes[] = {u"Small", u"Medium", u"Large"};
  // A label starts 22 after its box, which leaves "Small" 88 - 32 = 56 and "Medium" 182 - 110 = 72
  // before the next box.
  const int columns[] = {10, 88, 182};
  for (int i = 0; i < 3; ++i) {
    auto* radio = window_->Add<CxSkinRadioButton>(room, 31,
                                                  Place<CxSkinRadioButton>(columns[i], 19, 18, 18) + RadioSkins<CxSkinRadioButton>() +
                                                      Setters<CxSkinRadioButton>{[&](CxSkinRadioButton& r) { r.SetName(sizes[i]); },
                                                                                 [](CxSkinRadioButton& r) { r.SetGroupName(u"Room"); }});
    // Only "Medium" starts checked, as befits three buttons that share the group name "Room".
    radio->SetCheck(i == 1, FALSE);
    window_->Add<CxSkinStatic>(room, 32, {[=](CxSkinStatic& s) { s.SetLeft(columns[i] + 22); }, [](CxSkinStatic& s) { s.SetTop(19); },
                                          [](CxSkinStatic& s) { s.SetHeight(18); }, [&](CxSkinStatic& s) { s.SetText(sizes[i]); },
                                          [](CxSkinStatic& s) { s.SetFontSize(9); },
                                          [](CxSkinStatic& s) { s.SetForeground(kTextColour); }});
  }
  AddCaption(290, 166, u"SPEAKERS (SCROLLED)");
  auto* list = window_->Add<CxSkinPanel>(nullptr, 33, Place<CxSkinPanel>(290, 184, 250, 56));
  list->SetBackgroundBitmap(LoadBitmapFromFile(SkinFile(testskin::kPanelBackgroundFile)));
  const char16_t* speakers[] = {u"Front left", u"Front right", u"Centre", u"Subwoofer", u"Rear left", u"Rear right"};
  // Six rows in steps of 22 reach down to 6 + 5 * 22 + 20 = 136, well past the panel's 56, so
  // there is something to scroll.
  for (int i = 0; i < 6; ++i)
    window_->Add<CxSkinStatic>(list, 34, Place<CxSkinStatic>(8, 6 + 22 * i, 234, 20) +
                                             Setters<CxSkinStatic>{[&](CxSkinStatic& s) { s.SetText(speakers[i]); },
                                                                   [](CxSkinStatic& s) { s.SetTextHAlign(0); },
                                                                   [](CxSkinStatic& s) { s.SetForeground(kTextColour); },
                                                                   [=](CxSkinStatic& s) { s.SetBackground(i % 2 ? 0xFF2C3946 : 0xFF32414F); }});
  IxSkinPanel* scroll = list;
  scroll->SetScrollSize(90, TRUE);
  scroll->SetPageSize(22, TRUE);
  // One and a half row steps. The view then runs from 33 to 89 and cuts the rows at 28 to 48 and
  // 72 to 92, so the panel visibly rests in mid-scroll.
  scroll->ScrollTo(33, TRUE, FALSE);
}

void Gallery::AddStatics() {
  AddCaption(20, 252, u"IMAGES AND A WEDGE");
  // The same image in stretch modes 0 to 3, for comparison. The squares start at 20, 82, 144 and
  // 206, and the wedge continues the step of 62 at 268.
  for (int mode = 0; mode < 4; ++mode)
    window_->Add<CxSkinStatic>(nullptr, 40, Place<CxSkinStatic>(20 + 62 * mode, 272, 54, 54) +
                                                Setters<CxSkinStatic>{[](CxSkinStatic& s) { s.SetContentImage(SkinFile(testskin::kMarkFile)); },
                                                                      [=](CxSkinStatic& s) { s.SetStretchMode(mode); }});
  auto* wedge = window_->Add<CxSkinStatic>(nullptr, 41, Place<CxSkinStatic>(268, 272, 54, 54) +
                                                            Setters<CxSkinStatic>{[](CxSkinStatic& s) {
                                                              s.SetContentImage(SkinFile(testskin::kStaticImageFile));
                                                            }});
  wedge->SetClipAngle(100, FALSE);
  // Spans the whole row above it: 20 + 302 = 322 is where the wedge ends, 268 + 54.
  auto* framed = window_->Add<CxSkinStatic>(nullptr, 42, Place<CxSkinStatic>(20, 334, 302, 16) +
                                                             Setters<CxSkinStatic>{[](CxSkinStatic& s) { s.SetText(u"Frames and text: a static label with top and bottom lines"); },
                                                                                   [](CxSkinStatic& s) { s.SetFontSize(8); },
                                                                                   [](CxSkinStatic& s) { s.SetForeground(kCaptionColour); }});
  framed->SetBorderLineColor(0xFF4F8CCB);
  // The second and fourth entries are on: the top and bottom lines that the label's text speaks
  // of.
  framed->SetBorderLine(u"0,1,0,1");
}

void Gallery::AddShapes() {
  AddCaption(340, 252, u"SHAPES AND LEVELS");
  // The gradient callers pass colour 0, since their colours come from the stops they add to the
  // returned shape.
  auto shape = [&](int left, int top, int width, int height, int type, int fill, Gdiplus::ARGB colour) {
    return window_->Add<CxSkinShape>(nullptr, 50, Place<CxSkinShape>(left, top, width, height) +
                                                      Setters<CxSkinShape>{[=](CxSkinShape& s) { s.SetShapeType(type); },
                                                                           [=](CxSkinShape& s) { s.SetFillType(fill); },
                                                                           [=](CxSkinShape& s) { s.SetSolidColor(colour); }});
  };
  CxSkinShape* level = shape(340, 274, 200, 14, kShapeRectangle, kFillGradient, 0);
  level->SetGradientStartPoint(0, 0.5);
  level->SetGradientEndPoint(1, 0.5);
  level->AddGradientStop(0.0, 0xFF2E8B57);
  level->AddGradientStop(0.5, 0xFFE8B341);
  level->AddGradientStop(1.0, 0xFFC0503A);
  level->SetGradientCenter(0.55);
  CxSkinShape* meter = shape(340, 296, 14, 54, kShapeRectangle, kFillGradient, 0);
  // The two points differ only in y, so this gradient runs down the meter, while the one of the
  // level above runs across.
  meter->SetGradientStartPoint(0.5, 0);
  meter->SetGradientEndPoint(0.5, 1);
  meter->AddGradientStop(0.0, 0xFF4F8CCB);
  meter->AddGradientStop(1.0, 0xFF1C2F44);
  shape(366, 298, 40, 40, kShapeEllipse, kFillSolid, 0xFF35A265);
  shape(416, 298, 44, 40, kShapeTriangle, kFillOutline, 0xFFE8B341);
  shape(470, 298, 40, 40, kShapeRectangle, kFillOutline, 0xFF4F8CCB);
  shape(518, 298, 22, 40, kShapeTriangle, kFillSolid, 0xFFC0503A);
}

// The top row's windows, side by side, are as wide together as the one below them.
static_assert(kGalleryWidth + kGalleryGap + kListsWidth + kGalleryGap + kFlipWindowWidth == kSurroundWidth);

void Gallery::Show() {
  window_->Show();
  lists_.Show();
  surround_.Show();
  // Three side by side (the first two of one height, "Flip" lower), the fourth below them, all
  // together centred on the screen.
  const int height = kGalleryHeight + kGalleryGap + kSurroundHeight;
  // A screen narrower than kSurroundWidth gives a negative left, so the group stays centred and
  // loses as much on either side.
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - kSurroundWidth) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  window_->dialog->CWnd::SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  lists_.MoveTo(left + kGalleryWidth + kGalleryGap, top);
  surround_.MoveTo(left, top + kGalleryHeight + kGalleryGap);
  // The flip window is not shown with the others above, because its own Show also moves and
  // presents it.
  flip_->Show(POINT{left + kGalleryWidth + kGalleryGap + kListsWidth + kGalleryGap, top});
}

void Gallery::ShowStates(uitest::Input& input) {
  // Each state that needs input and the activation it brings comes before the states it would end: the
  // menus before the open list (which closes the last menu), the list before the tip, and the focused
  // edit box last (set through its own operations, its window stays inactive).
  surround_.ShowStates(input);
  lists_.ShowStates(input);
  // The resting pointer gives this button its hover image through real input, and its tooltip once
  // the wait has passed.
  input.Move(window_->ScreenPoint(hover_));
  uitest::Advance(kTooltipWaitMs);
  surround_.ShowFocusedBox();
}

// The bounding rectangle, in screen coordinates, of the visible windows and the menu shots, with a
// margin of 20 on each side. The shots are added separately because their menus may have closed
// since. With neither, the result is the margin alone, from -20 to 20 both ways.
RECT Gallery::Area() const {
  RECT area{0, 0, 0, 0};
  const auto add = [&](const RECT& r) {
    if (::IsRectEmpty(&area)) area = r;
    else ::UnionRect(&area, &area, &r);
  };
  for (const wwin::WindowPicture& w : wwin::VisibleWindows()) add(w.rect);
  for (const SurroundWindow::Shot& shot : surround_.MenuShots()) add(shot.rect);
  InflateRect(&area, 20, 20);
  return area;
}

// Captures the desktop as it stands and paints the menu shots into the copy, in their order, so a
// later shot covers an earlier one.
wgdi::Picture Gallery::Picture() const {
  const RECT area = Area();
  wgdi::Picture out = uitest::CaptureDesktop(area);
  for (const SurroundWindow::Shot& shot : surround_.MenuShots()) {
    // Premultiplied pixels, the shot over what lies below.
    for (int y = 0; y < shot.picture.height; ++y) {
      for (int x = 0; x < shot.picture.width; ++x) {
        // From shot to picture by way of the screen: with the area's left at 80 and the shot's at
        // 100, column 5 of the shot lands in column 25.
        const int ox = shot.rect.left - area.left + x, oy = shot.rect.top - area.top + y;
        if (ox < 0 || oy < 0 || ox >= out.width || oy >= out.height) continue;
        const std::uint32_t s = shot.picture.At(x, y);
        std::uint32_t& d = out.pixels[static_cast<std::size_t>(oy) * out.width + ox];
        // The share of the pixel below that still shows: 255 under a fully transparent shot pixel,
        // 0 under an opaque one.
        const std::uint32_t keep = 255 - (s >> 24);
        std::uint32_t blended = 0;
        // Alpha is blended like the colours, and 127 rounds to the nearest value. For a shot
        // channel of 100 at alpha 128 over 200: 100 + (200 * 127 + 127) / 255 = 200. A
        // premultiplied channel is at most its alpha, so the sum stays within 255 and cannot carry
        // into the next channel.
        for (int shift = 0; shift < 32; shift += 8)
          blended |= (((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * keep + 127) / 255) << shift;
        d = blended;
      }
    }
  }
  return out;
}

// The script's verbs keep references to input and to this Gallery, so both must outlive the
// returned script.
std::unique_ptr<uitest::Script> Gallery::MakeScript(uitest::Input& input) {
  auto script = std::make_unique<uitest::Script>(input);
  // Two numbers from `from` on as a client point of the first window on the screen; false for others.
  const auto at = [this](const std::vector<std::string>& words, size_t from, POINT* p) {
    if (words.size() < from + 2) return false;
    char* end = nullptr;
    const long x = std::strtol(words[from].c_str(), &end, 10);
    // A word with anything after its number, such as "12px", is no coordinate. *p is written only
    // when both words pass.
    if (*end != '\0') return false;
    const long y = std::strtol(words[from + 1].c_str(), &end, 10);
    if (*end != '\0') return false;
    *p = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    // The input works in screen coordinates. With the client area at 300, 200, "move 60 80" goes
    // to 360, 280, which is on the "Play" button.
    window_->dialog->CWnd::ClientToScreen(p);
    return true;
  };
  // Each verb of the kit also takes the coordinates of a point of the first window.
  const auto pointed = [&](const std::string& verb, const std::function<void(POINT)>& act) {
    // Fetched before SetVerb replaces it, since the new verb falls back on it.
    const uitest::Script::Verb byName = script->GetVerb(verb);
    // The verb is called long after pointed has returned, so it holds copies of at, act and
    // byName.
    script->SetVerb(verb, [at, act, byName](const uitest::ScriptLine& line) -> std::string {
      POINT p;
      // Two words that are not both numbers are left to the kit's verb, so a name of two words
      // still reaches it.
      if (line.words.size() == 2 && at(line.words, 0, &p)) {
        act(p);
        return "";
      }
      return byName ? byName(line) : "\"" + line.verb + "\" takes X Y";
    });
  };
  pointed("move", [&input](POINT p) { input.Move(p); });
  pointed("click", [&input](POINT p) { input.Click(p); });
  pointed("rclick", [&input](POINT p) { input.Click(p, wwin::Button::Right); });
  pointed("dblclick", [&input](POINT p) { input.DoubleClick(p); });
  // Press and release take no point, so a drag is written as move, press, move, release.
  script->SetVerb("press", [&input](const uitest::ScriptLine&) -> std::string {
    input.Press();
    return "";
  });
  script->SetVerb("release", [&input](const uitest::ScriptLine&) -> std::string {
    input.Release();
    return "";
  });
  // Same scheme with a third word for the delta: "wheel 300 210 -120" turns the wheel over the
  // scrolled speaker list. If one of the three is not a number, the kit's verb gets the line.
  const uitest::Script::Verb wheel = script->GetVerb("wheel");
  script->SetVerb("wheel", [at, wheel, &input](const uitest::ScriptLine& line) -> std::string {
    POINT p;
    char* end = nullptr;
    if (line.words.size() == 3 && at(line.words, 0, &p)) {
      const long delta = std::strtol(line.words[2].c_str(), &end, 10);
      if (*end == '\0') {
        input.Wheel(p, static_cast<int>(delta));
        return "";
      }
    }
    return wheel(line);
  });
  return script;
}
