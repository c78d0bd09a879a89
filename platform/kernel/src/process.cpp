/*
 * Keeps processes as reference-counted objects that each own a table from small handle numbers to
 * objects. A thread picks its current process by attaching; with none attached it runs in the one
 * system process, which gets no handles. A table entry owns one reference and one handle count on
 * its object: inserting takes both, a lookup adds a temporary reference for its caller, and
 * removal hands the entry's reference over. Ending a process empties the table and refuses later
 * inserts; a per-process lock guards the table and that flag. Events are created, waited on and
 * signalled through the same handles.
 */
#include "kernel/process.h"

#include <atomic>
#include <map>
#include <mutex>

#include "internal.h"
#include "racecheck.h"
#include "kernel/fileobject.h"
#include "kernel/irql.h"
#include "kernel/pool.h"

namespace {

constexpr ULONG kProcessTag = MakeTag("Proc");
constexpr ULONG kEventTag = MakeTag("Evnt");
constexpr std::uintptr_t kFirstHandle = 4;
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kUserHandleLimit = 0x10000;
constexpr KOBJECT_TYPE kEventType = KObjectEvent;

struct HandleEntry {
  PVOID object;
  ACCESS_MASK granted;
};

struct ProcessData {
  std::string name;
  std::mutex lock;
  std::map<std::uintptr_t, HandleEntry> handles;
  std::uintptr_t nextHandle = kFirstHandle;
  bool ended = false;
  std::uintptr_t id = 0;
};

// Ids run 8, 12, 16 and so on, since the system process holds 4.
std::atomic<std::uintptr_t> g_nextProcessId{8};

}  // namespace

// Header has to stay first: pointers are cast between OBJECT_HEADER and EPROCESS. Data is a
// separate heap object because the pool block gets no constructor call, which the mutex and map
// need.
struct EPROCESS {
  OBJECT_HEADER Header;
  ProcessData* Data;
};

namespace {

EPROCESS& SystemProcess() {
  static EPROCESS* system = [] {
    auto* process = new EPROCESS();
    ObInitializeObject(&process->Header, KObjectProcess, nullptr);  // never deleted, not counted
    process->Data = new ProcessData();
    process->Data->name = "System";
    process->Data->id = 4;
    return process;
  }();
  return *system;
}

thread_local PEPROCESS t_process = nullptr;

// Entries still in the table are not dropped here, so End has to run before the last reference
// goes.
void DeleteProcess(OBJECT_HEADER* header) {
  auto* process = reinterpret_cast<EPROCESS*>(header);
  delete process->Data;
  ExFreePoolWithTag(process, kProcessTag);
}

void DeleteEvent(OBJECT_HEADER* header) { ExFreePoolWithTag(header, kEventTag); }

void DropHandleReference(PVOID object) {
  auto* header = static_cast<OBJECT_HEADER*>(object);
  // The count goes down first, because the dereference may free the object.
  InterlockedDecrement(&header->HandleCount);
  ObDereferenceObject(object);
}

}  // namespace

POBJECT_TYPE ExEventObjectType = &kEventType;

PEPROCESS PsGetCurrentProcess() { return t_process != nullptr ? t_process : &SystemProcess(); }
HANDLE PsGetCurrentProcessId() { return reinterpret_cast<HANDLE>(PsGetCurrentProcess()->Data->id); }
PEPROCESS PsInitialSystemProcess() { return &SystemProcess(); }

namespace kinternal {

// 4 and 0xFFFC pass; 0, 6 and 0x10000 do not.
bool IsUserHandle(HANDLE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value != 0 && value < kUserHandleLimit && value % kHandleStep == 0;
}

NTSTATUS ReferenceUserHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                             PVOID* object) {
  ACCESS_MASK granted = 0;
  PVOID found = nullptr;
  const NTSTATUS status = kprocess::LookupHandle(PsGetCurrentProcess(), handle, type, &found, &granted);
  if (!NT_SUCCESS(status)) return status;
  // Only user-mode callers are held to the granted rights, and all requested bits must be present:
  // granted 1 against access 3 is refused. The reference from LookupHandle is dropped on that
  // path; on success it passes to the caller.
  if (mode == UserMode && (granted & access) != access) {
    ObDereferenceObject(found);
    return STATUS_ACCESS_DENIED;
  }
  *object = found;
  return STATUS_SUCCESS;
}

}  // namespace kinternal

namespace kprocess {

PEPROCESS Create(const std::string& name) {
  auto* process = static_cast<EPROCESS*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(EPROCESS), kProcessTag));
  if (process == nullptr) return nullptr;
  ObInitializeObject(&process->Header, KObjectProcess, DeleteProcess);
  process->Data = new ProcessData();
  process->Data->name = name;
  process->Data->id = g_nextProcessId.fetch_add(4);
  return process;
}

void End(PEPROCESS process) {
  std::map<std::uintptr_t, HandleEntry> handles;
  {
    kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
    if (process->Data->ended) return;
    process->Data->ended = true;
    // Taking the whole table under the lock and dropping its entries afterwards keeps delete
    // routines from running with the lock held. With ended already set, InsertHandle can add
    // nothing behind the swap.
    handles.swap(process->Data->handles);
  }
  for (const auto& [value, entry] : handles) {
    if (static_cast<OBJECT_HEADER*>(entry.object)->ObjectType == KObjectFile)
      KeBugCheckEx("kprocess::End: the process still has a device open (end it through the I/O manager)");
    DropHandleReference(entry.object);
  }
}

void Release(PEPROCESS process) { ObDereferenceObject(process); }

bool HasEnded(PEPROCESS process) {
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
  return process->Data->ended;
}

std::string Name(PEPROCESS process) { return process->Data->name; }

// Takes no reference, so the process must outlive the attachment. Attachments nest, provided they
// are destroyed in reverse order on the thread that made them.
CAttach::CAttach(PEPROCESS process) : m_Previous(t_process) { t_process = process; }
CAttach::~CAttach() { t_process = m_Previous; }

// Returns nullptr for an ended process or the system process, leaving the object's counts
// untouched. On success the table adds its own reference and the caller keeps the one it had.
// Values are not reused after a close, since nextHandle only grows.
HANDLE InsertHandle(PEPROCESS process, PVOID object, ACCESS_MASK granted) {
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
  if (process->Data->ended || process == &SystemProcess()) return nullptr;
  const std::uintptr_t value = process->Data->nextHandle;
  process->Data->nextHandle += kHandleStep;
  ObReferenceObject(object);
  InterlockedIncrement(&static_cast<OBJECT_HEADER*>(object)->HandleCount);
  process->Data->handles[value] = {object, granted};
  return reinterpret_cast<HANDLE>(value);
}

NTSTATUS LookupHandle(PEPROCESS process, HANDLE handle, POBJECT_TYPE type, PVOID* object, ACCESS_MASK* granted) {
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
  auto it = process->Data->handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == process->Data->handles.end()) return STATUS_INVALID_HANDLE;
  if (type != nullptr && *type != static_cast<OBJECT_HEADER*>(it->second.object)->ObjectType)
    return STATUS_OBJECT_TYPE_MISMATCH;
  // Referenced while the lock is held, so a concurrent CloseHandle cannot free the object before
  // the caller has it. The caller must dereference it.
  ObReferenceObject(it->second.object);
  *object = it->second.object;
  if (granted != nullptr) *granted = it->second.granted;
  return STATUS_SUCCESS;
}

// The table's reference is not dropped but passes to the caller, who must release it as
// CloseHandle does.
NTSTATUS RemoveHandle(PEPROCESS process, HANDLE handle, PVOID* object) {
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
  auto it = process->Data->handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == process->Data->handles.end()) return STATUS_INVALID_HANDLE;
  PVOID found = it->second.object;
  process->Data->handles.erase(it);
  InterlockedDecrement(&static_cast<OBJECT_HEADER*>(found)->HandleCount);
  *object = found;
  return STATUS_SUCCESS;
}

ULONG HandleCount(PEPROCESS process) {
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(process->Data->lock);
  return static_cast<ULONG>(process->Data->handles.size());
}

HANDLE CreateEvent(PEPROCESS process, bool manualReset, bool initialState, ACCESS_MASK access) {
  auto* event = static_cast<KEVENT*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KEVENT), kEventTag));
  if (event == nullptr) return nullptr;
  KiInitializeDispatcherHeader(&event->Header, KObjectEvent, manualReset ? FALSE : TRUE, initialState ? 1 : 0,
                               DeleteEvent);
  HANDLE handle = InsertHandle(process, event, access);
  ObDereferenceObject(event);  // the handle holds it now (or nothing does)
  return handle;
}

NTSTATUS CloseHandle(PEPROCESS process, HANDLE handle) {
  PVOID object = nullptr;
  const NTSTATUS status = RemoveHandle(process, handle, &object);
  if (!NT_SUCCESS(status)) return status;
  ObDereferenceObject(object);
  return STATUS_SUCCESS;
}

namespace {
// Holds the lookup's reference across the action, so the event survives a close of its handle
// during a wait. The table lock is already released by then, which lets another thread set the
// event meanwhile.
template <typename Action>
NTSTATUS WithEvent(PEPROCESS process, HANDLE handle, Action action) {
  PVOID object = nullptr;
  NTSTATUS status = LookupHandle(process, handle, ExEventObjectType, &object, nullptr);
  if (!NT_SUCCESS(status)) return status;
  status = action(static_cast<KEVENT*>(object));
  ObDereferenceObject(object);
  return status;
}
}  // namespace

NTSTATUS WaitForEvent(PEPROCESS process, HANDLE handle, const LARGE_INTEGER* timeout) {
  return WithEvent(process, handle, [timeout](KEVENT* event) {
    return KeWaitForSingleObject(event, UserRequest, UserMode, FALSE, timeout);
  });
}

NTSTATUS SetEvent(PEPROCESS process, HANDLE handle) {
  return WithEvent(process, handle, [](KEVENT* event) {
    KeSetEvent(event, 0, FALSE);
    return STATUS_SUCCESS;
  });
}

NTSTATUS ResetEvent(PEPROCESS process, HANDLE handle) {
  return WithEvent(process, handle, [](KEVENT* event) {
    KeClearEvent(event);
    return STATUS_SUCCESS;
  });
}

}  // namespace kprocess
