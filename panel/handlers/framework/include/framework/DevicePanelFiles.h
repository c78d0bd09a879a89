#pragma once
// The device panels of the skin: the main window loads the panel "<name>" from "apo<name>.zml" of the
// skin folder, and its handler comes from the handler factory by the same name. A name is offered
// (by a jack menu, say) only when the skin has both.

#include <string>

// The panel's markup file in the current skin folder; empty when the name would leave that folder.
std::u16string DevicePanelMarkupPath(const std::u16string& name);
// Whether the panel's markup file exists and a row of the handler factory accepts the name.
bool HasDevicePanel(const std::u16string& name);
