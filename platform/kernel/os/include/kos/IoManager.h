#pragma once
// An I/O manager for tests and tools: what user mode does with a device, in the calling thread's
// process (kprocess::CAttach), with the operating system's rules:
// - opens go by a device interface's symbolic link (or, for tools, straight to a device with a
//   file name) to the top of the device's stack as IRP_MJ_CREATE with a new file object; the
//   handle lives in the caller's process with the access asked for (GENERIC_READ, GENERIC_WRITE);
// - device control: the control code's access bits are checked against the handle before the
//   driver sees the request (STATUS_ACCESS_DENIED). METHOD_BUFFERED gets one system buffer of
//   max(input, output) bytes holding the input; at completion at most the output length is copied
//   back (only for a success or warning status), and the reply's Information is reported as the
//   driver set it. METHOD_NEITHER hands the caller's pointers over as they are. The direct methods
//   are not served (STATUS_NOT_SUPPORTED);
// - a request may stay pending: the caller waits for it or cancels it (IoCancelIrp);
// - closing the last handle of a file sends IRP_MJ_CLEANUP in the closing process; IRP_MJ_CLOSE
//   follows when the file's last request has completed;
// - ending a process cancels its pending requests and closes its handles, as above, in that
//   process; then the process ends.
// Closes are reported to the PnP manager, which sends a pending removal at the last one.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kos/PnpManager.h"

namespace kos {

constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
constexpr ACCESS_MASK FILE_WRITE_DATA = 0x0002;

class CIoManager;

// One device-control request sent asynchronously. The caller's output buffer must stay valid
// until the request completed.
class CRequest {
 public:
  // STATUS_WAIT_0 when it completed, STATUS_TIMEOUT otherwise (timeout as in KeWaitForSingleObject).
  NTSTATUS Wait(const LARGE_INTEGER* timeout = nullptr);
  bool Completed() const;
  // Valid once completed.
  NTSTATUS Status() const;
  ULONG_PTR Information() const;
  // IoCancelIrp on the request; TRUE when a cancel routine ran.
  bool Cancel();

  // A request still pending is cancelled and waited for.
  ~CRequest();
  struct State;  // the I/O manager's record of the request
  CRequest(const CRequest&) = delete;
  CRequest& operator=(const CRequest&) = delete;

 private:
  friend class CIoManager;
  explicit CRequest(std::shared_ptr<State> state) : m_State(std::move(state)) {}
  std::shared_ptr<State> m_State;
};

class CIoManager {
 public:
  explicit CIoManager(CPnpManager& pnp);
  // Every handle must be closed (or its process ended) by now: a handle left open stops the
  // process with a bug-check message.
  ~CIoManager();
  CIoManager(const CIoManager&) = delete;
  CIoManager& operator=(const CIoManager&) = delete;

  // The enabled interfaces of a class (what a device-information set enumerates).
  std::vector<std::u16string> EnumerateInterfaces(const GUID& interfaceClass) const;

  // Opens an interface by its link (case-insensitive). An unknown or disabled interface:
  // STATUS_OBJECT_NAME_NOT_FOUND; a device that is not started or is being removed:
  // STATUS_NO_SUCH_DEVICE. The driver's create status otherwise.
  NTSTATUS CreateFile(const std::u16string& link, ACCESS_MASK access, HANDLE* handle);
  // Opens `fileName` ("\Topology", ...) on the device whose physical device object is `pdo`.
  NTSTATUS OpenDeviceFile(PDEVICE_OBJECT pdo, const std::u16string& fileName, ACCESS_MASK access, HANDLE* handle);
  // Opens relative to the file of `related` (a kernel-streaming pin on its filter): the name's
  // bytes (text and any binary data after it) as they are.
  NTSTATUS OpenRelatedFile(HANDLE related, const void* name, USHORT nameBytes, ACCESS_MASK access, HANDLE* handle);

  // Synchronous device control: waits for a pending request. *returned (optional) gets the
  // request's Information.
  NTSTATUS DeviceIoControl(HANDLE handle, ULONG code, const void* input, ULONG inputLength, void* output,
                           ULONG outputLength, ULONG* returned = nullptr);
  // Asynchronous: the status the dispatch returned; with STATUS_PENDING *request follows it.
  // For any other status the request has completed and *request holds its result too.
  NTSTATUS DeviceIoControlAsync(HANDLE handle, ULONG code, const void* input, ULONG inputLength, void* output,
                                ULONG outputLength, std::unique_ptr<CRequest>* request);
  // Cancels every pending request sent through `handle`.
  NTSTATUS CancelIo(HANDLE handle);
  NTSTATUS CloseHandle(HANDLE handle);
  // Cancels the process's pending requests (waiting for them), closes its handles, ends it.
  void EndProcess(PEPROCESS process);

  // The file object behind a handle of the current process (not referenced); NULL for others.
  PFILE_OBJECT FileObject(HANDLE handle) const;
  // Requests sent and not completed.
  ULONG PendingRequests() const;

 private:
  friend class CRequest;
  struct HandleRecord {
    PEPROCESS process;
    HANDLE handle;
  };
  NTSTATUS Create(PDEVICE_OBJECT pdo, const WCHAR* name, USHORT nameBytes, PFILE_OBJECT related,
                  ACCESS_MASK access, HANDLE* handle);
  std::shared_ptr<CRequest::State> Prepare(PFILE_OBJECT file, ULONG code, const void* input, ULONG inputLength,
                                          void* output, ULONG outputLength);
  NTSTATUS Send(HANDLE handle, ULONG code, const void* input, ULONG inputLength, void* output, ULONG outputLength,
                std::shared_ptr<CRequest::State>* sent);
  // Completed requests give back their IRP, system buffer and file reference (which may close the
  // file), at PASSIVE_LEVEL in the calling thread.
  void Reap();
  void Finish(CRequest::State& state);
  NTSTATUS CloseIn(PEPROCESS process, HANDLE handle);
  void CloseProcessHandles(PEPROCESS process);

  CPnpManager& m_Pnp;
  mutable std::mutex m_Lock;
  std::vector<std::shared_ptr<CRequest::State>> m_Pending;  // sent and not reaped
  std::vector<HandleRecord> m_Handles;
};

}  // namespace kos
