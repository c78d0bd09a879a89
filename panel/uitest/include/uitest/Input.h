#pragma once
// A user at the keyboard and mouse: every action goes through the window layer's input injection
// (routed to the capture window or the window under the point, keys to the focus window) and is then
// pumped, so its effects are visible when the call returns. The injector keeps the cursor position
// and which keys and buttons it holds down.

#include <functional>
#include <set>
#include <string>

#include "uitest/Find.h"
#include "win32/desktop.h"

namespace uitest {

enum Modifier : unsigned { kNoModifier = 0, kShift = 1, kControl = 2, kAlt = 4 };

class Input {
 public:
  static constexpr int kDragMoves = 4;  // a drag's moves, as a steady hand makes them

  // Screen coordinates.
  void Move(POINT to);
  void Press(wwin::Button button = wwin::Button::Left);
  void Release(wwin::Button button = wwin::Button::Left);
  // Moves there, presses and releases.
  void Click(POINT at, wwin::Button button = wwin::Button::Left);
  // Two clicks within the double-click time and size.
  void DoubleClick(POINT at);
  // Moves there, then the wheel by `delta` (negative: toward the user).
  void Wheel(POINT at, int delta);
  // The key pressed and released with the modifiers held around it.
  void Key(UINT key, unsigned modifiers = kNoModifier);
  void KeyDown(UINT key);
  void KeyUp(UINT key);
  // Each character as a WM_CHAR.
  void Type(const std::u16string& text);

  // The same by a control's path (uitest/Find.h), at the control's centre. Each answers false, with
  // the reason in `why`, when it cannot be done (no such control shown, not a control of that kind).
  bool Move(const std::u16string& path, std::string* why = nullptr);
  bool Press(const std::u16string& path, std::string* why = nullptr);
  bool Click(const std::u16string& path, wwin::Button button = wwin::Button::Left, std::string* why = nullptr);
  bool DoubleClick(const std::u16string& path, std::string* why = nullptr);
  // A click on the middle of the words where the window or control of `path`, or a control inside it,
  // draws them (FindShownWords).
  bool ClickWords(const std::u16string& path, const std::u16string& words, std::string* why = nullptr);
  // `notches` of the wheel (positive: away from the user).
  bool Wheel(const std::u16string& path, int notches, std::string* why = nullptr);
  // A slider's thumb pressed, dragged in a few moves to the track point of `fraction` (0 the
  // minimum, 1 the maximum) and released. Drags and `Choose` find the control again by its path
  // after every input that may run a loop of the program; when it went away meanwhile they answer
  // false ("the control ... went away"), a drag with the button let go.
  bool Drag(const std::u16string& path, double fraction, std::string* why = nullptr);
  // The first half of a drag: the thumb pressed (unless the left button is held already, from an
  // earlier Hold) and moved to the track point of `fraction`, the button kept down; Release lets it go.
  // When the slider is gone the button is let go.
  bool Hold(const std::u16string& path, double fraction, std::string* why = nullptr);
  // A combo box opened by its label, item `index` wheeled into view in its list and clicked.
  bool Choose(const std::u16string& path, int index, std::string* why = nullptr);
  // Drags inside a control in its own coordinates, from (x1, y1) to (x2, y2) in a few moves.
  bool DragInside(const std::u16string& path, POINT from, POINT to, std::string* why = nullptr);

  // The same for a control a caller finds its own way (a walk over a window's layers): `find` gives
  // the shown control now, or why there is none, each time the control is found again; `name` names
  // it in the reasons. A drag may take fewer moves (one: a quick flick).
  struct Finder {
    std::string name;
    std::function<Target()> find;
  };
  bool Drag(const Finder& control, double fraction, std::string* why = nullptr, int moves = kDragMoves);
  bool Hold(const Finder& control, double fraction, std::string* why = nullptr, int moves = kDragMoves);
  bool Choose(const Finder& control, int index, std::string* why = nullptr);
  bool DragInside(const Finder& control, POINT from, POINT to, std::string* why = nullptr);
  // Clicks item `index` (separators counted) of the shown skinned menu of that name.
  bool ChooseMenuItem(const std::u16string& menu, int index, std::string* why = nullptr);
  // Clicks its first item of that name (menus that drop an item, as the tray's drops "ASIO").
  bool ChooseMenuItem(const std::u16string& menu, const std::u16string& item, std::string* why = nullptr);

  POINT Position() const { return position_; }
  bool IsDown(UINT key) const { return down_.count(key) != 0; }

 private:
  // The mouse button let go after the control of a drag went away; always false.
  bool LetGo();

  POINT position_{0, 0};
  std::set<UINT> down_;
};

}  // namespace uitest
