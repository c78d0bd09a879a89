#include "uitest/Input.h"

#include "uitest/Pump.h"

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

void Input::Key(UINT key, unsigned modifiers) {
  for (const auto& m : kModifierKeys)
    if (modifiers & m.modifier) KeyDown(m.key);
  KeyDown(key);
  KeyUp(key);
  for (const auto& m : kModifierKeys)
    if (modifiers & m.modifier) KeyUp(m.key);
}

void Input::Type(const std::u16string& text) {
  for (char16_t c : text) wwin::InjectChar(c);
  Pump();
}

}  // namespace uitest
