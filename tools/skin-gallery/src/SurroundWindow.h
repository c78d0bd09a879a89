#pragma once
// The gallery's window "Text, menus and speakers": edit boxes (a hint in italics, plain text, a long
// text scrolled with a selection and the caret, disabled, centred and far-aligned), three buttons that
// open a menu right of, above and below themselves (items normal, checked, disabled, a separator and a
// sub-menu), and five speaker panels (default, one speaker dragged, turned by 45 degrees in mode 3,
// disabled with and without a disabled background). Built with the UI test kit on the test skins.
//
// A menu takes the focus when it opens and hides when another window is activated, and a window
// that is not active has no focused control; so the desktop never shows three menus at once beside a
// focused edit box. The picture is made as a user would see it in turn: each menu is opened by its
// button, hovered by the pointer and captured while it is open (MenuShots), then the next one opens;
// the edit box takes the focus last, by its own focus and key operations, after input has gone to the
// other windows. The gallery composes the menus' captures over the desktop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus/png.h"
#include "uitest/Builder.h"
#include "uitest/Input.h"

class CPanelVirtualSpeaker;
class CxSkinButton;
class CxSkinMenu;
class CxSkinTextBox;

constexpr int kSurroundWidth = 1690;
constexpr int kSurroundHeight = 320;

class SurroundWindow {
 public:
  // A menu as it was captured while open: its screen rectangle and its picture.
  struct Shot {
    RECT rect{};
    wgdi::Picture picture;
  };

  SurroundWindow();
  ~SurroundWindow();
  // Builds the window (hidden) and its menus; `log` gets every call its handler hears (the menus
  // report to it too). False when a setter or a control failed.
  bool Build(const std::function<void(const std::string&)>& log);
  void Show();
  // Places the window's top-left corner on the screen.
  void MoveTo(int left, int top);
  // What the picture shows that needs input: a speaker dragged in the second panel, the third turned
  // by 45 degrees, and each menu opened by its button (the one above glowing on its first item, the
  // one below with its sub-menu open), captured and closed again by the next click.
  void ShowStates(uitest::Input& input);
  // The long edit box focused, scrolled to its end, its last word selected, the caret shown; through
  // the box's own operations, without activating the window (the other windows' states stay).
  void ShowFocusedBox();
  const std::vector<Shot>& MenuShots() const { return shots_; }

 private:
  class Handler;
  static constexpr Gdiplus::ARGB kBoxText = 0xFF20262C;
  struct MenuButton {
    CxSkinButton* button = nullptr;
    CxSkinMenu* menu = nullptr;  // owned by menus_
    int align = 0;
  };
  void AddCaption(int left, int top, const std::u16string& text);
  void AddTextBoxes();
  void AddMenus();
  void AddSpeakers();
  // An edit box holding `text`; the box named "Hint" shows it as its hint instead.
  CxSkinTextBox* AddTextBox(const std::u16string& name, int top, const std::u16string& text, int align = 0,
                            Gdiplus::ARGB colour = kBoxText);
  // The menu "Menu<align>" with its items, or under a parent the sub-menu "More<align>".
  CxSkinMenu* MakeMenu(const std::u16string& align, CxSkinMenu* parent);
  CPanelVirtualSpeaker* AddSpeakerPanel(const std::u16string& name, int left, bool disabledBackground);
  // Opens the menu of the button that was clicked, its notch pointing at the button's middle.
  void OpenMenu(const std::u16string& button);
  void Capture(CxSkinMenu* menu);

  std::unique_ptr<uitest::SkinWindow> window_;
  std::vector<std::unique_ptr<CxSkinMenu>> menus_;  // after the window: they go first
  Handler* handler_ = nullptr;                      // owned by the dialog
  std::vector<MenuButton> buttons_;
  CxSkinTextBox* long_ = nullptr;
  CPanelVirtualSpeaker* dragged_ = nullptr;
  CPanelVirtualSpeaker* turned_ = nullptr;
  std::vector<Shot> shots_;
};
