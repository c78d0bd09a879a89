/*
 * Describes buffers with MDLs and keeps a table of their user-mode mappings. No page is remapped:
 * a mapping is the buffer's own address plus a table entry that names the MDL and holds a
 * reference to the process. MmUnmapLockedPages must remove the entry in that same process, before
 * the process ends and before the MDL is freed. One mutex guards the table.
 */
#include "kernel/mdl.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "racecheck.h"
#include "kernel/irql.h"
#include "kernel/pool.h"

namespace {

constexpr ULONG kMdlTag = MakeTag("Mdl ");

struct Mapping {
  PMDL mdl;
  PVOID address;
  PEPROCESS process;  // referenced while the mapping lives
};

struct State {
  std::mutex lock;
  std::vector<Mapping> mappings;
};

State& Mappings() {
  // Allocated and never destroyed, so the table can still be read while the process shuts down.
  static auto* state = new State();
  return *state;
}

PVOID MapIntoProcess(PMDL mdl) {
  KeAssertIrqlAtMost(APC_LEVEL, "MmMapLockedPagesSpecifyCache (user mode)");
  PEPROCESS process = PsGetCurrentProcess();
  if (process == PsInitialSystemProcess())
    KeBugCheckEx("MmMapLockedPagesSpecifyCache: a user-mode mapping made in the system process "
                 "(the request must be mapped in the caller's process)");
  if ((mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL) == 0)
    KeBugCheckEx("MmMapLockedPagesSpecifyCache: the MDL describes no locked pages");
  const NTSTATUS injected = kio::TakeFailure(kio::Call::MapUserPages);
  // Thrown before the reference and the table entry are made, so a failed mapping leaves nothing
  // to undo.
  if (!NT_SUCCESS(injected)) throw KernelException{injected};
  PVOID address = MmGetMdlVirtualAddress(mdl);
  ObReferenceObject(process);
  State& s = Mappings();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  s.mappings.push_back({mdl, address, process});
  return address;
}

}  // namespace

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP) {
  // Pool memory comes filled with 0xA5, so the whole MDL is zeroed; MappedSystemVa then stays null
  // until MmBuildMdlForNonPagedPool sets it.
  auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), kMdlTag));
  if (mdl == nullptr) return nullptr;
  *mdl = {};
  mdl->Size = sizeof(MDL);
  mdl->StartVa = virtualAddress;
  mdl->ByteCount = length;
  return mdl;
}

void IoFreeMdl(PMDL mdl) {
  {
    State& s = Mappings();
    kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
    if (std::any_of(s.mappings.begin(), s.mappings.end(), [mdl](const Mapping& m) { return m.mdl == mdl; }))
      KeBugCheckEx("IoFreeMdl: the MDL is still mapped into a process");
  }
  ExFreePoolWithTag(mdl, kMdlTag);
}

void MmBuildMdlForNonPagedPool(PMDL mdl) {
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG) { return mdl->MappedSystemVa; }

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE, PVOID, ULONG, ULONG) {
  // A kernel-mode mapping adds no table entry, and is null unless MmBuildMdlForNonPagedPool ran
  // before.
  if (accessMode == KernelMode) return mdl->MappedSystemVa;
  return MapIntoProcess(mdl);
}

void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl) {
  if (baseAddress == nullptr || mdl == nullptr) KeBugCheckEx("MmUnmapLockedPages: NULL address or MDL");
  PEPROCESS owner = nullptr;
  {
    State& s = Mappings();
    kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
    // The table is searched first because a user mapping has the same address as MappedSystemVa;
    // only without an entry is the call taken as the end of a system mapping, which holds nothing
    // to release.
    auto it = std::find_if(s.mappings.begin(), s.mappings.end(),
                           [&](const Mapping& m) { return m.mdl == mdl && m.address == baseAddress; });
    if (it == s.mappings.end()) {
      if (baseAddress == mdl->MappedSystemVa) return;  // a system mapping
      KeBugCheckEx("MmUnmapLockedPages: the address is not mapped by this MDL");
    }
    if (kprocess::HasEnded(it->process))
      KeBugCheckEx("MmUnmapLockedPages: the process that owned the mapping has ended");
    if (it->process != PsGetCurrentProcess())
      KeBugCheckEx("MmUnmapLockedPages: a user mapping unmapped outside the process that made it");
    owner = it->process;
    s.mappings.erase(it);
  }
  // Dropped after the mutex is released, since the last dereference runs the object's delete
  // routine.
  ObDereferenceObject(owner);
}

namespace kmdl {

long long LiveMappings() {
  State& s = Mappings();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  return static_cast<long long>(s.mappings.size());
}

long long LiveMappings(PEPROCESS process) {
  State& s = Mappings();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  return std::count_if(s.mappings.begin(), s.mappings.end(), [process](const Mapping& m) { return m.process == process; });
}

}  // namespace kmdl

namespace kinternal {

long long LiveMappingCount() { return kmdl::LiveMappings(); }

std::string MappingReport() {
  State& s = Mappings();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  std::string report;
  // Both pointers are still valid here: IoFreeMdl refuses a mapped MDL, and the entry holds a
  // reference to its process.
  for (const Mapping& m : s.mappings)
    report += "user mapping of " + std::to_string(m.mdl->ByteCount) + " bytes in process \"" +
              kprocess::Name(m.process) + "\" not unmapped\n";
  return report;
}

}  // namespace kinternal
