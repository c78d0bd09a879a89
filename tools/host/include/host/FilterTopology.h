#pragma once
// The driver's filters as a user-mode program sees them: each filter's file opened on the adapter
// device by the name it was registered with, then its pins (count; per pin data flow,
// communication, category, name and data ranges) and its topology (categories, nodes,
// connections) read through kernel-streaming property requests on that file.

#include <string>

#include "AdapterRig.h"

namespace host {

// The text of every filter in corvane-probe's filter layout (pins also with their communication
// and name), the topology filter first. false with *error when a filter or a request failed or a
// reply does not hold together.
bool FilterTopologyText(CAdapterRig& rig, std::string* text, std::string* error);

}  // namespace host
