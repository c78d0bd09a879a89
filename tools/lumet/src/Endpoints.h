#pragma once
// The simulated library's endpoints by the kind names a script uses, the panel's: the library reports
// an S/PDIF input with kind 4 or 11 on the capture flow, which the panel lists as "SPDIFIn".

#include <cstdint>
#include <optional>

#include "quenlink/SimQuenlink.h"

namespace lumet {

// Whether a script's kind (the panel's, "SPDIFIn" 104 included) names the library's endpoint.
bool IsOfKind(const simql::EndpointInfo& endpoint, std::int32_t kind);
// The library's first endpoint of the kind, none when it has none.
std::optional<simql::EndpointInfo> FirstOfKind(std::int32_t kind);
// The first endpoint of the kind becomes active, or a new one of it arrives (with the kind and flow
// the library reports for it) when there is none; its number.
std::int32_t Plug(std::int32_t kind);

}  // namespace lumet
