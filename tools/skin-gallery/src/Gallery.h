#pragma once
// The skin gallery: skinned windows in the look of a headset control panel with every control in each
// of its states. The first window holds the first set: buttons (normal, hover, pressed, selected,
// disabled, with an icon), check boxes, a radio group in a panel, a scrolled panel, statics (stretch
// modes, a wedge, border lines, text) and shapes (fills, outlines, gradients); the second the sliders,
// repeat buttons and combo boxes (ListsWindow.h); the window "Flip" (FlipWindow.h) beside them; below
// the three, the edit boxes, menus and speaker panels (SurroundWindow.h). Calls are recorded by the
// windows' handlers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlipWindow.h"
#include "ListsWindow.h"
#include "SurroundWindow.h"
#include "uitest/Builder.h"
#include "uitest/Input.h"
#include "uitest/RecordingHandler.h"
#include "uitest/Script.h"

constexpr int kGalleryWidth = 560;
constexpr int kGalleryHeight = 360;
constexpr int kGalleryGap = 20;  // between the gallery's windows, side by side

class CxSkinButton;

// The gallery: one window per set of controls ("Headset control", "Sliders and lists" and "Flip" side
// by side, "Text, menus and speakers" below them), every call their handlers hear logged in one order
// with its time.
class Gallery {
 public:
  // Builds the windows (hidden); false when the test skins cannot be installed under "C:\Skin\".
  bool Build();
  // Shows the windows, three side by side and the fourth below, centred on the screen together, and
  // presents them.
  void Show();
  // What the picture shows: the dragged and turned speakers, the menus (each captured while open,
  // MenuShots), the value tip, the open list, the pointer resting on "Hover" until its tip shows (the
  // manual clock moves 600 ms), and last the focused edit box.
  void ShowStates(uitest::Input& input);
  // The desktop area every shown window and captured menu lies in, with a margin.
  RECT Area() const;
  // The desktop in that area with the menus captured by ShowStates over it, in the order they opened.
  wgdi::Picture Picture() const;
  // The calls the first window's handler received ("OnClick Play").
  const std::vector<std::string>& Calls() const { return handler_->calls; }
  // Every call of every window, each after its time in ms since Build ("  528 OnClick RepeatUp").
  const std::vector<std::string>& Log() const { return log_; }
  CxSkinButton* Play() const { return play_; }
  CxSkinButton* Hover() const { return hover_; }
  uitest::SkinWindow& Window() { return *window_; }
  ListsWindow& Lists() { return lists_; }
  // A script runner with the kit's verbs and the gallery's coordinate forms (first window client
  // coordinates): move X Y | click X Y | rclick X Y | dblclick X Y | press | release |
  // wheel X Y DELTA | key VK.
  std::unique_ptr<uitest::Script> MakeScript(uitest::Input& input);
  FlipWindow& Flip() { return *flip_; }

 private:
  void AddButtons();
  void AddChecks();
  void AddPanels();
  void AddStatics();
  void AddShapes();
  void AddCaption(int left, int top, const std::u16string& text);

  void Logged(const std::string& line);

  std::unique_ptr<uitest::SkinWindow> window_;
  ListsWindow lists_;
  std::unique_ptr<FlipWindow> flip_;  // a window of its own, beside the second one
  SurroundWindow surround_;
  RecordingHandler* handler_ = nullptr;  // owned by the dialog
  CxSkinButton* play_ = nullptr;
  CxSkinButton* hover_ = nullptr;
  std::vector<std::string> log_;
  long long start_ = 0;  // the clock at Build
};
