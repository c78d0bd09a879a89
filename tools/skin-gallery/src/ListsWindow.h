#pragma once
// The gallery's second window, "Sliders and lists": sliders (horizontal at 0, 50 and 100 %, vertical,
// a progress bar, disabled with and without a disabled bar, one with its value tip), two repeat
// buttons with a click counter, and combo boxes closed (normal, disabled) and open (its list with a
// scroll bar, a highlighted and a cut item). Built with the UI test kit on the test skins.

#include <memory>
#include <string>
#include <vector>

#include "uitest/Builder.h"
#include "uitest/Input.h"
#include "uitest/RecordingHandler.h"

class CxSkinComboBox;
class CxSkinSlider;
class CxSkinStatic;

constexpr int kListsWidth = 560;
constexpr int kListsHeight = 360;

class ListsWindow {
 public:
  // Builds the window (hidden); `log` gets every call its handler hears. False when a setter failed.
  bool Build(const std::function<void(const std::string&)>& log);
  void Show();
  // Places the window's top-left corner on the screen.
  void MoveTo(int left, int top);
  // The states the picture shows that need input: the value tip over the half slider, the open list
  // with a highlighted item.
  void ShowStates(uitest::Input& input);
  uitest::SkinWindow& Window() { return *window_; }

 private:
  class CountingHandler;
  void AddSliders();
  void AddRepeatButtons();
  void AddComboBoxes();
  CxSkinSlider* AddSlider(const std::u16string& name, int left, int top, float pos, bool vertical = false);
  CxSkinComboBox* AddComboBox(const std::u16string& name, int left, int top);
  void AddCaption(int left, int top, const std::u16string& text);

  std::unique_ptr<uitest::SkinWindow> window_;
  CxSkinSlider* half_ = nullptr;
  CxSkinComboBox* open_ = nullptr;
};
