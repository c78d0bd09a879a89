/*
 * Answers version checks against one atomic setting, which starts at NTDDI_VISTA until SetVersion
 * replaces it.
 */
#include "kernel/version.h"

#include <atomic>

namespace {
std::atomic<ULONG> g_version{NTDDI_VISTA};
}  // namespace

BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version) { return g_version.load() >= version ? TRUE : FALSE; }

namespace kversion {
void SetVersion(ULONG version) { g_version.store(version); }
}  // namespace kversion
