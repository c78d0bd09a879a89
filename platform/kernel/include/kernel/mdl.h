#pragma once
// Memory descriptor lists over non-paged memory, and their mappings into the system and into user
// processes.
//
// A user mapping belongs to the process that was current when it was made. It gives the peer the
// same bytes at the same address as the kernel sees (the stand-in shares one address space), so a
// peer that keeps using a mapping after it was unmapped and the memory freed reads freed memory,
// which the sanitizers report. Unmapping in another process, unmapping after the process ended,
// freeing an MDL that is still mapped, or mapping into the system process fail loudly. Live
// mappings count in the leak check. A user-mode mapping that fails raises an exception
// (`KernelException`), as the original does; the driver catches it.

#include "kernel/device.h"
#include "kernel/process.h"

struct MDL {
  MDL* Next;
  SHORT Size;
  SHORT MdlFlags;
  PEPROCESS Process;
  PVOID MappedSystemVa;
  PVOID StartVa;
  ULONG ByteCount;
  ULONG ByteOffset;
};
using PMDL = MDL*;

constexpr SHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;
constexpr SHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;

enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };
enum MM_PAGE_PRIORITY : ULONG { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };

// What a raised exception carries; code that maps user memory catches it.
struct KernelException {
  NTSTATUS status;
};

// Pool tag "Mdl "; NULL when the pool refuses. `irp` is not used.
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
void IoFreeMdl(PMDL mdl);
void MmBuildMdlForNonPagedPool(PMDL mdl);
inline PVOID MmGetMdlVirtualAddress(PMDL mdl) { return static_cast<char*>(mdl->StartVa) + mdl->ByteOffset; }
inline ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority);

// KernelMode: the system address (NULL on failure). UserMode: a mapping into the current process,
// at PASSIVE_LEVEL or APC_LEVEL; a failure throws KernelException (bugCheckOnFailure is ignored).
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE cacheType,
                                   PVOID requestedAddress, ULONG bugCheckOnFailure, ULONG priority);
void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);

namespace kmdl {
// User mappings not unmapped yet (the leak check reports them).
long long LiveMappings();
// Of one process.
long long LiveMappings(PEPROCESS process);
}  // namespace kmdl
