#pragma once
// The gallery's "Flip" window: the main window's two side panels as they switch. A status panel and a
// profile panel of 490 x 66 (animate style "D3D") lie on top of each other, the window has a
// transparency of 20, and the button "PanelSwitchButton" lies over them. Its click switches the
// panels as the main window's handler does: the three-dimensional flip when it initialises, else the
// layer animation. The profile panel shows first, so the first switch flips forward.

#include <functional>
#include <memory>

#include "gdiplus/png.h"
#include "uitest/Builder.h"
#include "uitest/RecordingHandler.h"

class CxSkinButton;
class CxSkinPanel;

constexpr int kFlipWindowWidth = 530;
constexpr int kFlipWindowHeight = 150;
constexpr int kStatusMode = 1;
constexpr int kProfileMode = 2;

class FlipWindow {
 public:
  // Builds the window (hidden); false when the test skins cannot be installed or a control fails.
  bool Build();
  // Shows the window with its top-left at `at` (screen coordinates) and presents it.
  void Show(POINT at);
  // The switch of the main window's handler: mode 1 shows the status panel (the flip runs forward),
  // mode 2 the profile panel (backward). False when the flip could not be initialised and the layer
  // animation switched the panels.
  bool SwitchPanel(int mode);
  // What "PanelSwitchButton" does: the other panel.
  void Toggle() { SwitchPanel(mode_ == kStatusMode ? kProfileMode : kStatusMode); }
  int Mode() const { return mode_; }

  // Called with every frame the flip presents (the turning panel's angle, the window as it shows,
  // constant alpha applied, and that alpha).
  std::function<void(int degrees, const wgdi::Picture& frame, int constantAlpha)> onFrame;

  uitest::SkinWindow& Window() { return *window_; }
  CxSkinButton* SwitchButton() const { return switch_; }
  // The calls the window's handler received ("OnClick PanelSwitchButton").
  const std::vector<std::string>& Calls() const;

 private:
  void AddPanels();

  std::unique_ptr<uitest::SkinWindow> window_;
  RecordingHandler* handler_ = nullptr;  // owned by the dialog
  CxSkinPanel* status_ = nullptr;
  CxSkinPanel* profile_ = nullptr;
  CxSkinButton* switch_ = nullptr;
  int mode_ = kProfileMode;
};
