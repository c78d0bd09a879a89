#pragma once
// The skinned dialog's tooltip, minimal for now: a hidden top-most pop-up that keeps the tools
// (a layer, an identifier and a text each) and shows nothing.

#include <string>
#include <vector>

#include "mfc/afxwnd.h"

class CLayerWnd;

struct CxSkinToolTipInfo {
  CLayerWnd* layer;  // not owned
  int id;
  RECT rect;  // the layer's rectangle in root coordinates at registration
  std::u16string text;
};

class CxSkinToolTip : public CWnd {
 public:
  CxSkinToolTip() = default;
  ~CxSkinToolTip() override;

  // The tip's window, owned by the dialog's window.
  BOOL Create(CWnd* owner);
  // FALSE for a null layer; a second tool for the same layer is added too.
  BOOL AddTool(CLayerWnd* layer, const std::u16string& text, const RECT* rect, int id);
  // Removes the first tool of that layer and identifier.
  void RemoveTool(CLayerWnd* layer, int id);
  // The first tool of the layer gets the text.
  void UpdateTipText(const std::u16string& text, CLayerWnd* layer);
  void RelayEvent(MSG* message);
  void Hide();
  const std::vector<CxSkinToolTipInfo>& Tools() const { return tools_; }

 private:
  std::vector<CxSkinToolTipInfo> tools_;
};
