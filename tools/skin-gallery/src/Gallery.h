#pragma once
// The skin gallery: one skinned window in the look of a headset control panel with every control of
// the first set in each of its states: buttons (normal, hover, pressed, selected, disabled, with an
// icon), check boxes, a radio group in a panel, a scrolled panel, statics (stretch modes, a wedge,
// border lines, text) and shapes (fills, outlines, gradients). Clicks are recorded by the window's
// handler; `ShowTooltip` brings up the tip of the "Play" button. The window "Flip" lies below it.

#include <memory>
#include <string>
#include <vector>

#include "FlipWindow.h"
#include "uitest/Builder.h"
#include "uitest/Input.h"
#include "uitest/RecordingHandler.h"

constexpr int kGalleryWidth = 560;
constexpr int kGalleryHeight = 360;

class CxSkinButton;

class Gallery {
 public:
  // Builds the window (hidden); false when the test skins cannot be installed under "C:\Skin\".
  bool Build();
  // Shows the window and presents it.
  void Show();
  // The pointer rests on "Play" until its tip shows (the manual clock moves 600 ms).
  void ShowTooltip(uitest::Input& input);
  // The desktop area the window and its tip lie in.
  RECT Area() const;
  // The calls the handler received ("OnClick Play").
  const std::vector<std::string>& Calls() const { return handler_->calls; }
  CxSkinButton* Play() const { return play_; }
  uitest::SkinWindow& Window() { return *window_; }
  FlipWindow& Flip() { return *flip_; }

 private:
  void AddButtons();
  void AddChecks();
  void AddPanels();
  void AddStatics();
  void AddShapes();
  void AddCaption(int left, int top, const std::u16string& text, int size = 9);

  std::unique_ptr<uitest::SkinWindow> window_;
  std::unique_ptr<FlipWindow> flip_;  // a window of its own, below the main one
  RecordingHandler* handler_ = nullptr;  // owned by the dialog
  CxSkinButton* play_ = nullptr;
};

// Replays an input script against the gallery: one command a line, window client coordinates:
//   move X Y | click X Y | rclick X Y | dblclick X Y | press | release | wheel X Y DELTA |
//   key VK | type TEXT | wait MS | # comment
// False (with the line in `error`) for a line it does not understand.
bool RunScript(Gallery& gallery, uitest::Input& input, const std::string& script, std::string* error);
