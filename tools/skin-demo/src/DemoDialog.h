#pragma once
// The skin demonstration built in code: a layered skinned dialog with a background image of our own
// (drawn here and loaded as a skin file), a rounded frame, 20 % transparency, and a panel of probe
// buttons that light up under the pointer and report their clicks.

#include <functional>
#include <string>
#include <vector>

#include "skin/ItemAnimation.h"
#include "skin/SkinDialog.h"

constexpr int kDemoWidth = 360;
constexpr int kDemoHeight = 240;
constexpr int kDemoTransparency = 20;
constexpr int kDemoCornerRadius = 18;
constexpr const char16_t* kDemoBackgroundPath = u"C:\\Skin\\demo_background.png";

// Draws the demo's background image and writes it as a PNG to kDemoBackgroundPath (under the
// Windows-path layer's root). False when it cannot be written.
bool WriteDemoBackground();

// A probe button: a rounded plate with a caption; lighter under the pointer, darker while pressed,
// grey when disabled. A release inside after a press on it is a click.
class CDemoProbe : public CLayerWnd {
 public:
  CDemoProbe(std::u16string caption, std::function<void(const std::u16string&)> onClick);
  BOOL IsContainer() override { return FALSE; }
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  const std::u16string& Caption() const { return caption_; }

 private:
  std::u16string caption_;
  std::function<void(const std::u16string&)> onClick_;
  bool pressed_ = false;
};

// The panel holding the probes: paints them into a buffer of its own and draws that with the
// animation's fade and matrix, so it can fade in and zoom out as one.
class CDemoPanel : public CLayerWnd {
 public:
  void Paint(CDC* dc, const RECT* clip) override;
};

class CDemoDialog : public CxSkinDialog {
 public:
  // Every click of a probe, by caption ("Close" also ends the session).
  std::vector<std::u16string> clicks;
  std::function<void()> onClose;
  CDemoPanel* panel = nullptr;
  // The window (hidden), its background, frame, transparency, panel (hidden) and probes.
  bool Build();
  CDemoProbe* Probe(const std::u16string& caption) const;
};
