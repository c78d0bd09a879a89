#pragma once
// What the shell's sources share.

#include <string>

#include "skin/SkinDialog.h"

namespace shell_detail {

// Loads "<skin folder><name>.zml" into the dialog through the application's markup controller; false
// when there is no controller or the file cannot be loaded.
bool LoadMarkupWindow(CxSkinDialog& dialog, const std::u16string& name);

// A window whose handler was to be set by code but whose handler class is not registered: the markup
// builds a window's frame only for a window with a handler, so it is built here, so that the window
// still shows (inert) until its handler library is registered.
void BuildFrameWithoutHandler(CxSkinDialog& dialog);

}  // namespace shell_detail
