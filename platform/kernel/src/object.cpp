/*
 * Counts references to kernel objects through the OBJECT_HEADER at their start, and runs the
 * delete routine when the last one goes. A kernel handle is the header's own address plus a
 * reference, which ZwClose gives back. Totals of live objects per type feed the leak report.
 */
#include "kernel/object.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "internal.h"
#include "kernel/irql.h"

namespace {
constexpr KOBJECT_TYPE kThreadType = KObjectThread;
constexpr KOBJECT_TYPE kCallbackType = KObjectCallback;
constexpr KOBJECT_TYPE kFileType = KObjectFile;

// Indexed by type, so KObjectOther must stay the highest value.
std::array<std::atomic<long long>, KObjectOther + 1> g_liveObjects{};

const char* TypeName(int type) {
  switch (type) {
    case KObjectThread: return "thread";
    case KObjectCallback: return "callback";
    case KObjectFile: return "file";
    case KObjectDevice: return "device";
    case KObjectTimer: return "timer";
    case KObjectProcess: return "process";
    case KObjectEvent: return "event";
    default: return "kernel";
  }
}
}  // namespace

POBJECT_TYPE PsThreadType = &kThreadType;
POBJECT_TYPE ExCallbackObjectType = &kCallbackType;
POBJECT_TYPE IoFileObjectType = &kFileType;

namespace kinternal {

// A count for the leak report, not an ordering between the threads that make and delete objects.
void CountObject(KOBJECT_TYPE type, int delta) { g_liveObjects[type].fetch_add(delta, std::memory_order_relaxed); }

long long LiveObjects() {
  long long total = 0;
  // The counters are read one after another, so the sum is exact only while no thread creates or
  // deletes objects.
  for (const auto& count : g_liveObjects) total += count.load(std::memory_order_relaxed);
  return total;
}

std::string ObjectReport() {
  std::string report;
  for (int type = 0; type <= KObjectOther; ++type) {
    const long long live = g_liveObjects[type].load(std::memory_order_relaxed);
    if (live == 0) continue;
    report += std::to_string(live) + " " + TypeName(type) + " object(s) not dereferenced\n";
  }
  return report;
}

}  // namespace kinternal

void ObInitializeObject(OBJECT_HEADER* header, KOBJECT_TYPE type, OB_DELETE_ROUTINE deleteRoutine) {
  header->PointerCount = 1;
  header->HandleCount = 0;
  header->ObjectType = type;
  header->Delete = deleteRoutine;
  // Objects without a delete routine are left out both here and in ObDereferenceObject, so the
  // totals balance.
  if (deleteRoutine != nullptr) kinternal::CountObject(type, +1);
}

void ObReferenceObject(PVOID object) {
  auto* header = static_cast<OBJECT_HEADER*>(object);
  // A live object has at least one reference, so the new count is 2 or more; a result of 1 means
  // the count had already reached zero.
  if (InterlockedIncrement(&header->PointerCount) <= 1) KeBugCheckEx("ObReferenceObject on a deleted object");
}

void ObDereferenceObject(PVOID object) {
  auto* header = static_cast<OBJECT_HEADER*>(object);
  const LONG count = InterlockedDecrement(&header->PointerCount);
  if (count < 0) KeBugCheckEx("ObDereferenceObject below zero");
  // The atomic decrement gives 0 to one thread, and that thread deletes. The type is read before
  // Delete, which may free the header.
  if (count == 0 && header->Delete != nullptr) {
    kinternal::CountObject(header->ObjectType, -1);
    header->Delete(header);
  }
}

LONG ObGetReferenceCount(PVOID object) { return static_cast<OBJECT_HEADER*>(object)->PointerCount; }

HANDLE ObCreateHandle(OBJECT_HEADER* header) {
  ObReferenceObject(header);
  InterlockedIncrement(&header->HandleCount);
  return header;
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, PVOID) {
  if (handle == nullptr || object == nullptr) return STATUS_INVALID_HANDLE;
  // Must come before the cast below, which takes the handle for a header address.
  if (kinternal::IsUserHandle(handle)) return kinternal::ReferenceUserHandle(handle, access, type, mode, object);
  if (mode == UserMode) return STATUS_INVALID_HANDLE;
  auto* header = static_cast<OBJECT_HEADER*>(handle);
  // The object may still be alive through other references, but with no open handle left its
  // address no longer counts as one.
  if (header->HandleCount <= 0) return STATUS_INVALID_HANDLE;
  if (type != nullptr && *type != header->ObjectType) return STATUS_OBJECT_TYPE_MISMATCH;
  ObReferenceObject(header);
  *object = header;
  return STATUS_SUCCESS;
}

NTSTATUS ZwClose(HANDLE handle) {
  if (handle == nullptr) return STATUS_INVALID_HANDLE;
  auto* header = static_cast<OBJECT_HEADER*>(handle);
  if (InterlockedDecrement(&header->HandleCount) < 0) KeBugCheckEx("ZwClose on a closed handle");
  // Comes after the handle count, since dropping the last reference may free the header.
  ObDereferenceObject(header);
  return STATUS_SUCCESS;
}
