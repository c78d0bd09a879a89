#pragma once
// The platform version the driver runs on. Tests switch it to see the older platform's behaviour.

#include "kernel/ntdef.h"

constexpr ULONG NTDDI_WINXP = 0x05010000;
constexpr ULONG NTDDI_VISTA = 0x06000000;

// TRUE when the running platform is `version` or later.
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version);

namespace kversion {
// The version reported from now on (Vista by default).
void SetVersion(ULONG version);
}  // namespace kversion
