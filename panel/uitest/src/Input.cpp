/*
 * Turns user actions into injected mouse and key events. Move, Press and Release on plain points
 * update the remembered position or the held buttons, inject the event and pump; the other mouse
 * actions are built from them. The forms that take a path or Finder look up a control, work out a
 * screen point from its geometry and pass it down. Pumping runs the program, which may destroy
 * that control, so the longer actions look it up again before they read from it, and a drag lets
 * the button go when it is gone.
 */
#include "uitest/Input.h"

#include <cmath>

#include "skin/SkinComboBox.h"
#include "skin/SkinMenu.h"
#include "skin/SkinSlider.h"
#include "uitest/Find.h"
#include "uitest/Pump.h"
#include "win32/text.h"

namespace uitest {

namespace {

UINT KeyOf(wwin::Button button) {
  switch (button) {
    case wwin::Button::Left: return VK_LBUTTON;
    case wwin::Button::Right: return VK_RBUTTON;
    case wwin::Button::Middle: return VK_MBUTTON;
  }
  return VK_LBUTTON;
}

constexpr struct {
  unsigned modifier;
  UINT key;
} kModifierKeys[] = {{kShift, VK_SHIFT}, {kControl, VK_CONTROL}, {kAlt, VK_MENU}};

}  // namespace

void Input::Move(POINT to) {
  position_ = to;
  wwin::InjectMouseMove(to.x, to.y);
  Pump();
}

// Acts at the point of the last Move, or (0, 0) before the first. The button is marked as held
// before the pump, so IsDown is already true for whatever runs inside it.
void Input::Press(wwin::Button button) {
  down_.insert(KeyOf(button));
  wwin::InjectMouseButton(button, true, position_.x, position_.y);
  Pump();
}

void Input::Release(wwin::Button button) {
  down_.erase(KeyOf(button));
  wwin::InjectMouseButton(button, false, position_.x, position_.y);
  Pump();
}

void Input::Click(POINT at, wwin::Button button) {
  Move(at);
  Press(button);
  Release(button);
}

void Input::DoubleClick(POINT at) {
  Click(at);
  Click(at);
}

void Input::Wheel(POINT at, int delta) {
  Move(at);
  wwin::InjectMouseWheel(delta, at.x, at.y);
  Pump();
}

void Input::KeyDown(UINT key) {
  down_.insert(key);
  wwin::InjectKey(key, true);
  Pump();
}

void Input::KeyUp(UINT key) {
  down_.erase(key);
  wwin::InjectKey(key, false);
  Pump();
}

// A quick press: the key is up again before the program takes it, as it is when a box the press opens
// takes the next key (the same key again is no auto-repeat then).
void Input::Key(UINT key, unsigned modifiers) {
  // Everything is queued before the single pump: Ctrl+Shift+Tab goes in as Shift down, Control
  // down, Tab down, Tab up, Shift up, Control up. `down_` is left alone, so a key held through
  // KeyDown still counts as held.
  for (const auto& m : kModifierKeys)
    if (modifiers & m.modifier) wwin::InjectKey(m.key, true);
  wwin::InjectKey(key, true);
  wwin::InjectKey(key, false);
  for (const auto& m : kModifierKeys)
    if (modifiers & m.modifier) wwin::InjectKey(m.key, false);
  Pump();
}

void Input::Type(const std::u16string& text) {
  // Goes by UTF-16 units, so a character outside the basic plane is sent as its two surrogates.
  for (char16_t c : text) wwin::InjectChar(c);
  Pump();
}

}  // namespace uitest

// ---- by a control's path --------------------------------------------------------------------------------

namespace uitest {

namespace {

// The standard Windows wheel delta of one notch: 3 notches send 360, -2 send -240.
constexpr int kWheelNotch = 120;

// Always answers false, so that a caller can store the reason and return in one statement; `why`
// may be null.
bool Fail(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return false;
}

std::string Quoted(const std::u16string& path) { return "\"" + wtext::ToUtf8(path) + "\""; }

Input::Finder ByPath(const std::u16string& path) {
  // The path is captured by copy, because the finder may be called after the argument is gone.
  return Input::Finder{Quoted(path), [path] { return FindShownControl(path); }};
}

// The shown control as a C, or null with the reason.
template <typename C>
C* ShownAs(const Input::Finder& finder, const char* kind, std::string* why) {
  const Target target = finder.find();
  if (target.control == nullptr) {
    Fail(why, target.problem);
    return nullptr;
  }
  auto* control = dynamic_cast<C*>(target.control);
  if (control == nullptr) Fail(why, finder.name + " is not a " + kind);
  return control;
}

template <typename C>
C* ShownAs(const std::u16string& path, const char* kind, std::string* why) {
  return ShownAs<C>(ByPath(path), kind, why);
}

// The shown control found again after input that may have run the program's loops (a window moved,
// a modal box, a panel replaced): the one it finds now, or null when there is none, so that nothing
// is read from a control that was destroyed meanwhile.
template <typename C>
C* Again(const Input::Finder& finder, std::string* why) {
  // A control of another kind under the same name counts as gone, as does a hidden one. A new
  // control of the right kind is accepted in place of the old, so callers must go on with the
  // pointer returned here.
  auto* control = dynamic_cast<C*>(finder.find().control);
  if (control == nullptr) Fail(why, "the control " + finder.name + " went away");
  return control;
}

}  // namespace

bool Input::Move(const std::u16string& path, std::string* why) {
  CxSkinCtrl* control = ShownAs<CxSkinCtrl>(path, "control", why);
  if (control == nullptr) return false;
  Move(ScreenCentreOf(control));
  return true;
}

bool Input::Press(const std::u16string& path, std::string* why) {
  if (!Move(path, why)) return false;
  Press();
  return true;
}

bool Input::Click(const std::u16string& path, wwin::Button button, std::string* why) {
  if (!Move(path, why)) return false;
  Press(button);
  Release(button);
  return true;
}

bool Input::ClickWords(const std::u16string& path, const std::u16string& words, std::string* why) {
  const Target target = FindShownWords(path, words);
  if (target.control == nullptr) return Fail(why, target.problem);
  // The words may fill only part of the control, so the click aims at the drawn text and not at
  // the control's centre.
  const RECT drawn = target.control->TextBounds();
  Click(ScreenPointOf(target.control, POINT{(drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2}));
  return true;
}

bool Input::DoubleClick(const std::u16string& path, std::string* why) {
  if (!Move(path, why)) return false;
  DoubleClick(Position());
  return true;
}

bool Input::Wheel(const std::u16string& path, int notches, std::string* why) {
  if (!Move(path, why)) return false;
  Wheel(Position(), notches * kWheelNotch);
  return true;
}

bool Input::LetGo() {
  Release();
  return false;
}

bool Input::Drag(const std::u16string& path, double fraction, std::string* why) {
  return Drag(ByPath(path), fraction, why);
}

bool Input::Drag(const Finder& path, double fraction, std::string* why, int moves) {
  // When the slider goes away Hold lets the button go itself, so only a completed hold is released
  // here.
  if (!Hold(path, fraction, why, moves)) return false;
  Release();
  return true;
}

bool Input::Hold(const std::u16string& path, double fraction, std::string* why) {
  return Hold(ByPath(path), fraction, why);
}

bool Input::Hold(const Finder& path, double fraction, std::string* why, int moves) {
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(fraction >= 0 && fraction <= 1)) return Fail(why, "the fraction must lie in 0..1");
  CxSkinSlider* slider = ShownAs<CxSkinSlider>(path, "slider", why);
  // A button still down from an earlier Hold must not stay down once its slider is gone.
  if (slider == nullptr) return IsDown(VK_LBUTTON) ? LetGo() : false;
  // With the button already held, the drag goes on from where the pointer is, without a second
  // press.
  POINT start = position_;
  if (!IsDown(VK_LBUTTON)) {
    const RECT thumb = slider->ThumbRect();
    start = ScreenPointOf(slider, POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    Move(start);
    // The button is not down yet, so there is nothing to let go.
    if (Again<CxSkinSlider>(path, why) == nullptr) return false;
    Press();
  }
  // The press sets the offset the slider adds to the pointer during the drag.
  slider = Again<CxSkinSlider>(path, why);
  if (slider == nullptr) return LetGo();
  // The track point of the fraction, less that offset.
  const RECT track = slider->TrackRect();
  const POINT offset = slider->DragOffset();
  // Only the coordinate along the track is replaced below; the other stays that of the start.
  POINT target = start;
  if (slider->Orientation() == kSliderVertical) {
    // The minimum is at the bottom of a vertical slider: on a track 100 high, a fraction of 0.25
    // gives 75 pixels down from the top.
    const double along = (1 - fraction) * (track.bottom - track.top);
    target.y = ScreenPointOf(slider, POINT{0, track.top + static_cast<int>(std::lround(along)) + offset.y}).y;
  } else {
    const double along = fraction * (track.right - track.left);
    target.x = ScreenPointOf(slider, POINT{track.left + static_cast<int>(std::lround(along)) + offset.x, 0}).x;
  }
  for (int i = 1; i <= moves; ++i) {
    // Multiplying before dividing makes the last move land exactly on the target: from 100 to 110
    // in 4 moves gives 102, 105, 107, 110.
    Move(POINT{start.x + (target.x - start.x) * i / moves, start.y + (target.y - start.y) * i / moves});
    if (Again<CxSkinSlider>(path, why) == nullptr) return LetGo();
  }
  return true;
}

bool Input::Choose(const std::u16string& path, int index, std::string* why) {
  return Choose(ByPath(path), index, why);
}

bool Input::Choose(const Finder& path, int index, std::string* why) {
  CxSkinComboBox* combo = ShownAs<CxSkinComboBox>(path, "combo box", why);
  if (combo == nullptr) return false;
  if (index < 0 || index >= combo->GetCount())
    return Fail(why, path.name + " has no item " + std::to_string(index));
  // A list that is already open is used as it stands, without a click on the label.
  if (!combo->IsListOpen()) {
    const RECT label = combo->LabelRect();
    Click(ScreenPointOf(combo, POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2}));
  }
  // Starts at -1 so that a list at offset 0 is not taken for one that has stopped scrolling.
  int scrolled = -1;  // the list's offset before the last wheel
  for (int tries = 0;; ++tries) {
    combo = Again<CxSkinComboBox>(path, why);  // the click or the wheel may have run a loop
    if (combo == nullptr) return false;
    if (!combo->IsListOpen()) return Fail(why, path.name + " does not open");
    // Checked again because handlers run by the click or wheel may have changed the items.
    if (index >= combo->GetCount()) return Fail(why, path.name + " has no item " + std::to_string(index));
    CxSkinDropList* list = combo->GetDropList();
    // Gives up when the last wheel left the offset unchanged, as at the end of the list. The count
    // of tries bounds the loop even if the offset keeps changing.
    if (tries > combo->GetCount() || list->ScrollOffset() == scrolled) break;
    RECT window;
    list->CWnd::GetWindowRect(&window);
    const RECT inList = list->ListRect();
    const CDropListItem* item = list->Item(index);
    const RECT r = item->Rect();
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The centre decides, so an item partly cut off is clicked as long as its middle lies within
    // the list. An item without height is never clicked.
    if (item->size.cy > 0 && ::PtInRect(&inList, centre)) {
      Click(POINT{window.left + centre.x, window.top + centre.y});
      // Returns without another look at the combo box or its list, as the click may have ended
      // either.
      return true;
    }
    const POINT middle{window.left + (inList.left + inList.right) / 2, window.top + (inList.top + inList.bottom) / 2};
    // Compares the item's top with the scroll offset: at a height of 20, item 9 starts at 180 and
    // lies below an offset of 60, so the wheel turns toward the user; item 1 starts at 20 and
    // needs the other direction.
    const bool below = index * list->GetItemHeight() >= list->ScrollOffset();
    scrolled = list->ScrollOffset();
    Wheel(middle, below ? -kWheelNotch : kWheelNotch);
  }
  return Fail(why, "item " + std::to_string(index) + " of " + path.name + " cannot be scrolled into view");
}

bool Input::DragInside(const std::u16string& path, POINT from, POINT to, std::string* why) {
  return DragInside(ByPath(path), from, to, why);
}

bool Input::DragInside(const Finder& path, POINT from, POINT to, std::string* why) {
  constexpr int kSteps = 4;
  CxSkinCtrl* control = ShownAs<CxSkinCtrl>(path, "control", why);
  if (control == nullptr) return false;
  Move(ScreenPointOf(control, from));
  if (Again<CxSkinCtrl>(path, why) == nullptr) return false;
  Press();
  for (int i = 1; i <= kSteps; ++i) {
    // Found again for each step, and the point is converted afresh, so the drag keeps to the
    // control's own coordinates even if its window moves meanwhile.
    control = Again<CxSkinCtrl>(path, why);
    if (control == nullptr) return LetGo();
    Move(ScreenPointOf(control, POINT{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps}));
  }
  Release();
  return true;
}

namespace {

CxSkinMenu* ShownMenu(const std::u16string& menu) {
  for (const wwin::WindowPicture& window : wwin::VisibleWindows()) {
    // Windows that are not skinned menus become null here and are skipped.
    auto* shown = dynamic_cast<CxSkinMenu*>(CWnd::FromHandlePermanent(window.window));
    if (shown != nullptr && shown->MenuName() == menu) return shown;
  }
  return nullptr;
}

}  // namespace

bool Input::ChooseMenuItem(const std::u16string& menu, int index, std::string* why) {
  CxSkinMenu* shown = ShownMenu(menu);
  if (shown == nullptr) return Fail(why, "no menu " + Quoted(menu) + " is shown");
  IxSkinMenuItem* item = shown->GetItem(index);
  if (item == nullptr) return Fail(why, Quoted(menu) + " has no item " + std::to_string(index));
  RECT r;
  item->GetItemRect(&r);
  // The item's rectangle is in the menu's client coordinates, so its centre is converted before
  // the click.
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  shown->CWnd::ClientToScreen(&at);
  Click(at);
  return true;
}

bool Input::ChooseMenuItem(const std::u16string& menu, const std::u16string& item, std::string* why) {
  CxSkinMenu* shown = ShownMenu(menu);
  if (shown == nullptr) return Fail(why, "no menu " + Quoted(menu) + " is shown");
  // The first item of that name wins when several share it. The click goes by its index, through
  // the overload above, which looks the menu up again.
  for (int index = 0; index < shown->ItemCount(); ++index)
    if (shown->GetItem(index)->GetName() == item) return ChooseMenuItem(menu, index, why);
  return Fail(why, Quoted(menu) + " has no item " + Quoted(item));
}

}  // namespace uitest
