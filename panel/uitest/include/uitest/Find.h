#pragma once
// Finding controls as a script names them: a control's markup "Name", searched in pre-order (a
// container's controls before its later siblings, as handlers search) over the visible skinned
// windows, the top-most window first; "Window/Name" searches only the window of that name (its
// skinned dialog's name, else its title).

#include <string>

#include "skin/SkinCtrl.h"

class CxSkinDialog;

namespace uitest {

// The top-most visible skinned window of that name (its dialog's name, markup name or title), or null.
CxSkinDialog* FindShownWindow(const std::u16string& name);

// The first control of that path, or null.
CxSkinCtrl* FindControl(const std::u16string& path);

// A control found to be acted on, or why there is none ("no control \"Rate\"", "\"Rate\" is hidden").
struct Target {
  CxSkinCtrl* control = nullptr;
  std::string problem;
};
// The control of that path when it and its parents are visible.
Target FindShownControl(const std::u16string& path);

// A point of a layer (its own coordinates) on the screen, and its centre.
POINT ScreenPointOf(CLayerWnd* layer, POINT inside);
POINT ScreenCentreOf(CLayerWnd* layer);

}  // namespace uitest
