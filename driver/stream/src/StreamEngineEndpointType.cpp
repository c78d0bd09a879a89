// The engine's endpoint type while it knows no entities on its path: the plain stream type.

#include "stream/StreamEngine.h"

namespace {
constexpr ULONG kEndpointStream = 0;
}  // namespace

ULONG StreamEngine::GetEndpointType() { return kEndpointStream; }
