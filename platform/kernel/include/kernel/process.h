#pragma once
// Processes as the driver sees them: the system process (where the PnP manager, system threads and
// work items run) and user processes (the peers that open devices). Every thread runs in one
// process: the system process unless it attached to another (kprocess::CAttach); a request from
// user mode is dispatched in its caller's process.
//
// A user process has a handle table. Its handles are small numbers valid only in that process;
// ObReferenceObjectByHandle looks them up in the current process and checks the access they were
// granted and the object's type. Kernel handles (ObCreateHandle) stay object addresses.

#include <string>

#include "kernel/dispatcher.h"

struct EPROCESS;
using PEPROCESS = EPROCESS*;

// Object types for ObReferenceObjectByHandle.
extern POBJECT_TYPE ExEventObjectType;

constexpr ACCESS_MASK EVENT_QUERY_STATE = 0x0001;
constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002;
constexpr ACCESS_MASK EVENT_ALL_ACCESS = 0x001F0003;

PEPROCESS PsGetCurrentProcess();
HANDLE PsGetCurrentProcessId();
PEPROCESS PsInitialSystemProcess();

namespace kprocess {

// A user process with an empty handle table (a referenced object: Release it after End).
PEPROCESS Create(const std::string& name);
// The process ends: its remaining handles are closed (a file handle still open here is a fault:
// the I/O manager ends processes that opened devices), and from now on unmapping one of its
// mappings fails loudly. The process object stays until released.
void End(PEPROCESS process);
void Release(PEPROCESS process);
bool HasEnded(PEPROCESS process);
std::string Name(PEPROCESS process);

// The calling thread runs in `process` while this lives (nesting allowed; ends restore).
class CAttach {
 public:
  explicit CAttach(PEPROCESS process);
  ~CAttach();
  CAttach(const CAttach&) = delete;
  CAttach& operator=(const CAttach&) = delete;

 private:
  PEPROCESS m_Previous;
};

// Handle table of a user process. Insert takes a reference on the object (and counts the handle in
// its header); Remove hands that reference to the caller; Lookup returns the object referenced and
// the access the handle was granted. Unknown handles: STATUS_INVALID_HANDLE; a wrong type:
// STATUS_OBJECT_TYPE_MISMATCH (type NULL matches every object).
HANDLE InsertHandle(PEPROCESS process, PVOID object, ACCESS_MASK granted);
NTSTATUS LookupHandle(PEPROCESS process, HANDLE handle, POBJECT_TYPE type, PVOID* object, ACCESS_MASK* granted);
NTSTATUS RemoveHandle(PEPROCESS process, HANDLE handle, PVOID* object);
ULONG HandleCount(PEPROCESS process);

// Win32-style events of a user process: a handle with the access asked for (EVENT_ALL_ACCESS, or
// less to test access checks). The event object lives until its last handle and reference go.
HANDLE CreateEvent(PEPROCESS process, bool manualReset, bool initialState, ACCESS_MASK access = EVENT_ALL_ACCESS);
NTSTATUS CloseHandle(PEPROCESS process, HANDLE handle);
// Waits on an event handle of `process` (STATUS_WAIT_0 or STATUS_TIMEOUT; timeout as in
// KeWaitForSingleObject); STATUS_INVALID_HANDLE for anything else.
NTSTATUS WaitForEvent(PEPROCESS process, HANDLE handle, const LARGE_INTEGER* timeout);
NTSTATUS SetEvent(PEPROCESS process, HANDLE handle);
NTSTATUS ResetEvent(PEPROCESS process, HANDLE handle);

}  // namespace kprocess
