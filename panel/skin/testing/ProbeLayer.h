#pragma once
// A layer for the skin library's tests: it records every call it receives ("name Op x,y") into a
// shared log, answers hit tests by its rectangle (never while frozen), may act on a call (to destroy
// things from inside a dispatch), and paints its rectangle in its colour with the fade applied.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gdiplus/gdiplus.h"
#include "skin/LayerWnd.h"

class ProbeLayer : public CLayerWnd {
 public:
  ProbeLayer(std::string name, std::vector<std::string>* log, bool container = false);

  std::string name;
  std::vector<std::string>* log;
  bool container;
  bool frozen = false;
  bool takesFocusAndCapture = false;  // as a control does on a left press
  bool takesEnter = false;            // as a push button does
  bool isDefault = false;             // a default button
  Gdiplus::ARGB colour = 0xFF3060C0;
  BOOL wheelAnswer = FALSE;
  // Runs after the call named (e.g. "OnLButtonUp") was logged.
  std::map<std::string, std::function<void()>> actions;

  BOOL IsContainer() override { return container ? TRUE : FALSE; }
  BOOL HitTest(POINT point) override { return frozen ? FALSE : CLayerWnd::HitTest(point); }
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKillFocus(CLayerWnd* newFocus) override;
  void OnWindowActivation(BOOL active) override;
  BOOL TakesEnter() override { return takesEnter ? TRUE : FALSE; }
  BOOL IsDefaultButton() override { return isDefault ? TRUE : FALSE; }
  void Paint(CDC* dc, const RECT* clip) override;
  LRESULT OnPostedMessage(UINT message, LPARAM lParam, int reserved) override;

 private:
  void Record(const std::string& op, POINT point);
  void Act(const std::string& op);
};
