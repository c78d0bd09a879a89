#pragma once
// Finding controls as a script names them: a control's markup "Name", searched in pre-order (a
// container's controls before its later siblings, as handlers search) over the visible skinned
// windows, the top-most window first; "Window/Name" searches only the window of that name (its
// skinned dialog's name, else its title). A text shown in a window or control is found the same way.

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

// The first shown control whose text is `words`, in pre-order over the window of that name, else over
// the controls of that path (each one and the controls inside it, the first that shows the words: a
// slider and a device panel may share a name); a label, a button, a check box that carries its words.
// Or why there is none.
Target FindShownWords(const std::u16string& path, const std::u16string& words);

// A point of a layer (its own coordinates) on the screen, and its centre.
POINT ScreenPointOf(CLayerWnd* layer, POINT inside);
POINT ScreenCentreOf(CLayerWnd* layer);

}  // namespace uitest
