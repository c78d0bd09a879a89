/*
 * Opens device files for user processes, sends them control requests and closes them when their
 * last reference goes. Create builds an IoFile and inserts a handle to it; Send makes an IRP whose
 * shared CRequest::State stays in m_Pending until RequestDone marks it completed and Reap frees
 * its resources. A state holds a file reference, so cleanup follows the last handle but close
 * waits for the last request. m_Lock guards m_Handles and m_Pending and is released before drivers
 * are called; Create also holds the PnP manager's lock across the open.
 */
#include "kos/IoManager.h"

#include <algorithm>
#include <cstring>

#include "Send.h"

namespace kos {

namespace {

constexpr ULONG kFileTag = MakeTag("IoFo");
constexpr ULONG kBufferTag = MakeTag("IoSB");
constexpr UCHAR kUnwrittenByte = 0xCD;  // what the system buffer holds past the input

// The file object with what the I/O manager keeps of the open.
struct IoFile {
  // Must stay the first member: DeleteFile and OpenRelatedFile cast an object pointer straight
  // back to IoFile.
  FILE_OBJECT file;
  CPnpManager* pnp;
  PDEVICE_OBJECT pdo;
  bool opened;  // the create succeeded: the close goes to the driver
  WCHAR name[1];
};

// The top two bits of an NTSTATUS are its severity, and 3 means error. STATUS_BUFFER_OVERFLOW
// (0x80000005) gives 2, a warning, so its data is still copied back; STATUS_BUFFER_TOO_SMALL
// (0xC0000023) gives 3.
constexpr bool IsError(NTSTATUS status) { return (static_cast<ULONG>(status) >> 30) == 3; }

// Folds the generic rights into the two data rights and drops the rest. These have the same bit
// values as FILE_READ_ACCESS and FILE_WRITE_ACCESS in a control code, which lets Send compare them
// directly.
ACCESS_MASK GrantedAccess(ACCESS_MASK desired) {
  ACCESS_MASK granted = 0;
  if (desired & (GENERIC_READ | FILE_READ_DATA)) granted |= FILE_READ_DATA;
  if (desired & (GENERIC_WRITE | FILE_WRITE_DATA)) granted |= FILE_WRITE_DATA;
  return granted;
}

// Sends IRP_MJ_CLEANUP or IRP_MJ_CLOSE for the file and waits.
NTSTATUS SendFileRequest(PFILE_OBJECT file, UCHAR major) {
  PIRP irp = detail::AllocateIrp(file->DeviceObject);
  // A file that lost its last handle or reference has no caller to report a failure to, so a
  // shortage here stops the system.
  if (irp == nullptr) KeBugCheckEx("the I/O manager could not allocate a cleanup or close request");
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = major;
  next->FileObject = file;
  irp->Tail.Overlay.OriginalFileObject = file;
  return detail::CallAndWait(file->DeviceObject, irp).Status;
}

// Delete routine of the file object, run when its last reference is dropped. A file whose create
// was refused has opened == false, so the driver gets no close and the PnP manager's count is left
// alone.
void DeleteFile(OBJECT_HEADER* header) {
  auto* io = reinterpret_cast<IoFile*>(header);
  if (io->opened) {
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
      KeBugCheckEx("the last reference to an open file was dropped above PASSIVE_LEVEL (its close cannot be sent)");
    SendFileRequest(&io->file, IRP_MJ_CLOSE);
  }
  // The close needed the device, so its reference goes only after that request has come back.
  if (io->file.RelatedFileObject != nullptr) ObDereferenceObject(io->file.RelatedFileObject);
  ObDereferenceObject(io->file.DeviceObject);
  // Copied out because the next free destroys the IoFile. FileClosed comes last since it may send
  // the removal of a surprise-removed device, by which time this file must hold nothing of the
  // stack.
  CPnpManager* pnp = io->pnp;
  PDEVICE_OBJECT pdo = io->pdo;
  const bool opened = io->opened;
  ExFreePoolWithTag(io, kFileTag);
  if (opened) pnp->FileClosed(pdo);
}

IoFile* NewFile(CPnpManager* pnp, PDEVICE_OBJECT pdo, PDEVICE_OBJECT top, const WCHAR* name, USHORT nameBytes,
                PFILE_OBJECT related) {
  // Room for the name and a terminator, which the memset below provides. A two-character name has
  // nameBytes 4, so Length is 4 and MaximumLength 6.
  const SIZE_T size = offsetof(IoFile, name) + nameBytes + sizeof(WCHAR);
  auto* io = static_cast<IoFile*>(ExAllocatePoolWithTag(NonPagedPool, size, kFileTag));
  if (io == nullptr) return nullptr;
  std::memset(io, 0, size);
  ObInitializeObject(&io->file.Header, KObjectFile, DeleteFile);
  std::memcpy(io->name, name, nameBytes);
  io->file.FileName = {nameBytes, static_cast<USHORT>(nameBytes + sizeof(WCHAR)), io->name};
  io->file.DeviceObject = top;  // the caller's reference moves here
  io->file.RelatedFileObject = related;
  // The related file stays referenced for the life of the new one; DeleteFile gives the reference
  // back.
  if (related != nullptr) ObReferenceObject(related);
  io->pnp = pnp;
  io->pdo = pdo;
  return io;
}

}  // namespace

// ---- requests ---------------------------------------------------------------------------------

struct CRequest::State {
  // Shared by the CRequest, m_Pending and whoever is reaping, so the status and information
  // outlive the IRP. The manager must outlive the requests, because CRequest::Wait calls back into
  // it through this pointer.
  CIoManager* io = nullptr;
  PEPROCESS process = nullptr;
  PFILE_OBJECT file = nullptr;  // referenced until reaped
  PIRP irp = nullptr;
  PVOID systemBuffer = nullptr;
  // The caller's own memory, written by RequestDone; it has to stay valid until the request
  // completes.
  PVOID output = nullptr;
  ULONG outputLength = 0;
  bool buffered = false;
  KEVENT done;
  volatile LONG completed = 0;
  NTSTATUS status = STATUS_PENDING;
  ULONG_PTR information = 0;
  std::mutex lock;  // cancel against reap
  bool reaped = false;
};

namespace {

// Completion routine of a control request. It stores the result and copies buffered output, then
// leaves the IRP for Finish by returning STATUS_MORE_PROCESSING_REQUIRED.
NTSTATUS RequestDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* state = static_cast<CRequest::State*>(context);
  state->status = irp->IoStatus.Status;
  state->information = irp->IoStatus.Information;
  if (state->buffered && !IsError(state->status) && state->output != nullptr) {
    // The driver's count is capped by the caller's buffer: Information 32 with outputLength 4
    // copies 4 bytes, while Information() still reports 32.
    const ULONG_PTR copy = std::min<ULONG_PTR>(state->information, state->outputLength);
    std::memcpy(state->output, state->systemBuffer, copy);
  }
  // Set after the results are stored: code that reads completed as nonzero goes on to use status
  // and information without a lock.
  InterlockedExchange(&state->completed, 1);
  KeSetEvent(&state->done, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Holding the lock keeps Finish from freeing the IRP during IoCancelIrp. The cancel routine may
// complete the request inside that call, which works because RequestDone does not take this lock.
// The result is false when the request is already complete or the driver has set no cancel
// routine.
bool CancelState(CRequest::State& state) {
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.reaped || ReadAcquire(&state.completed) != 0) return false;
  return IoCancelIrp(state.irp) != FALSE;
}

}  // namespace

NTSTATUS CRequest::Wait(const LARGE_INTEGER* timeout) {
  const NTSTATUS status = KeWaitForSingleObject(&m_State->done, UserRequest, UserMode, FALSE, timeout);
  // Reaping here gives the IRP and file reference back as soon as the waiter knows of the
  // completion, so a close held up by this request is sent before Wait returns at PASSIVE_LEVEL. A
  // timeout leaves the request pending.
  if (status == STATUS_WAIT_0) m_State->io->Reap();
  return status;
}

bool CRequest::Completed() const { return ReadAcquire(&m_State->completed) != 0; }
NTSTATUS CRequest::Status() const { return m_State->status; }
ULONG_PTR CRequest::Information() const { return m_State->information; }
bool CRequest::Cancel() { return CancelState(*m_State); }

// Blocks until the driver has completed the request, so the output buffer is not written after the
// object is gone. Where the cancel has no effect, the wait lasts until the driver finishes by
// itself.
CRequest::~CRequest() {
  if (!Completed()) Cancel();
  Wait();
}

// ---- the manager ------------------------------------------------------------------------------

CIoManager::CIoManager(CPnpManager& pnp) : m_Pnp(pnp) {}

CIoManager::~CIoManager() {
  std::vector<PEPROCESS> processes;
  {
    // The distinct processes are collected first and closed after the lock is released, because
    // CloseIn locks m_Lock itself and erases from m_Handles.
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const HandleRecord& record : m_Handles)
      if (std::find(processes.begin(), processes.end(), record.process) == processes.end())
        processes.push_back(record.process);
  }
  for (PEPROCESS process : processes) CloseProcessHandles(process);
  Reap();
}

void CIoManager::CloseProcessHandles(PEPROCESS process) {
  std::vector<HANDLE> handles;
  {
    // Works on a copy for the same reason: CloseIn would relock the mutex and invalidate the
    // iteration.
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const HandleRecord& record : m_Handles)
      if (record.process == process) handles.push_back(record.handle);
  }
  for (HANDLE handle : handles) CloseIn(process, handle);
}

std::vector<std::u16string> CIoManager::EnumerateInterfaces(const GUID& interfaceClass) const {
  return kdevinterface::Enumerate(interfaceClass);
}

NTSTATUS CIoManager::CreateFile(const std::u16string& link, ACCESS_MASK access, HANDLE* handle) {
  kdevinterface::Interface found;
  // A disabled interface gets the same answer as an unknown link.
  if (!kdevinterface::Find(link, &found) || !found.enabled) return STATUS_OBJECT_NAME_NOT_FOUND;
  // The reference string becomes the file name with a leading backslash, so "abc" opens "\\abc";
  // without one the name is empty.
  const std::u16string name = found.referenceString.empty() ? std::u16string() : u"\\" + found.referenceString;
  return Create(found.physicalDevice, name.c_str(), static_cast<USHORT>(name.size() * sizeof(WCHAR)), nullptr, access,
                handle);
}

NTSTATUS CIoManager::OpenDeviceFile(PDEVICE_OBJECT pdo, const std::u16string& fileName, ACCESS_MASK access,
                                    HANDLE* handle) {
  return Create(pdo, fileName.c_str(), static_cast<USHORT>(fileName.size() * sizeof(WCHAR)), nullptr, access, handle);
}

// Opens another file on the same PDO. The lookup's reference keeps the related file alive until
// Create has returned, and by then a new file holds its own.
NTSTATUS CIoManager::OpenRelatedFile(HANDLE related, const void* name, USHORT nameBytes, ACCESS_MASK access,
                                     HANDLE* handle) {
  PVOID object = nullptr;
  NTSTATUS status = kprocess::LookupHandle(PsGetCurrentProcess(), related, IoFileObjectType, &object, nullptr);
  if (!NT_SUCCESS(status)) return status;
  auto* file = reinterpret_cast<IoFile*>(object);
  status = Create(file->pdo, static_cast<const WCHAR*>(name), nameBytes, &file->file, access, handle);
  ObDereferenceObject(object);
  return status;
}

NTSTATUS CIoManager::Create(PDEVICE_OBJECT pdo, const WCHAR* name, USHORT nameBytes, PFILE_OBJECT related,
                            ACCESS_MASK access, HANDLE* handle) {
  // Reaped before the PnP lock is taken, so closes that were waiting for completed requests go out
  // first.
  Reap();
  PEPROCESS process = PsGetCurrentProcess();
  if (process == PsInitialSystemProcess()) KeBugCheckEx("CIoManager: open a device from a user process (kprocess::CAttach)");
  if (handle == nullptr) return STATUS_INVALID_PARAMETER;
  // CanOpen and FileOpened lock the same mutex again, which is why it is recursive. Holding it
  // throughout keeps the device from being removed between the state check and the count going up.
  // Lock order is this one, then m_Lock.
  std::lock_guard<std::recursive_mutex> pnp(m_Pnp.m_Lock);  // no PnP request while the open is made
  if (!m_Pnp.CanOpen(pdo)) return STATUS_NO_SUCH_DEVICE;
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
  IoFile* io = NewFile(&m_Pnp, pdo, top, name, nameBytes, related);
  PIRP irp = io != nullptr ? detail::AllocateIrp(top) : nullptr;
  if (irp == nullptr) {
    // Once NewFile has succeeded the file owns the reference to top, and deleting the file
    // releases it. Without a file the reference is still held here.
    if (io != nullptr) ObDereferenceObject(&io->file);
    else ObDereferenceObject(top);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  io->file.ReadAccess = (GrantedAccess(access) & FILE_READ_DATA) != 0;
  io->file.WriteAccess = (GrantedAccess(access) & FILE_WRITE_DATA) != 0;
  irp->RequestorMode = UserMode;
  irp->Tail.Overlay.OriginalFileObject = &io->file;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_CREATE;
  next->FileObject = &io->file;
  next->Parameters.Create.DesiredAccess = access;
  const NTSTATUS status = detail::CallAndWait(top, irp).Status;
  if (NT_SUCCESS(status)) {
    // Set together with the count in FileOpened: DeleteFile relies on this flag to send the close
    // and call FileClosed exactly for the opens that were counted.
    io->opened = true;
    m_Pnp.FileOpened(pdo);
    *handle = kprocess::InsertHandle(process, &io->file, GrantedAccess(access));
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Handles.push_back({process, *handle});
  }
  ObDereferenceObject(&io->file);  // the handle keeps it (or nothing does)
  return status;
}

// The request's record with its system buffer (METHOD_BUFFERED: max(input, output) bytes holding
// the input, the rest 0xCD) and its IRP; NULL when the pool refuses. Takes over the file reference.
std::shared_ptr<CRequest::State> CIoManager::Prepare(PFILE_OBJECT file, ULONG code, const void* input,
                                                     ULONG inputLength, void* output, ULONG outputLength) {
  auto state = std::make_shared<CRequest::State>();
  state->io = this;
  state->process = PsGetCurrentProcess();
  // Reap attaches to this process later, perhaps from another one, so it must not go away before
  // then.
  ObReferenceObject(state->process);
  state->file = file;
  state->output = output;
  state->outputLength = outputLength;
  state->buffered = IoControlMethod(code) == METHOD_BUFFERED;
  KeInitializeEvent(&state->done, NotificationEvent, FALSE);
  // One buffer serves both directions. With 4 bytes in and 16 out it has 16 bytes, the first 4
  // from the input and the other 12 holding the fill byte.
  const ULONG bufferLength = std::max(inputLength, outputLength);
  if (state->buffered && bufferLength != 0) {
    state->systemBuffer = ExAllocatePoolWithTag(NonPagedPool, bufferLength, kBufferTag);
    if (state->systemBuffer != nullptr) {
      std::memset(state->systemBuffer, kUnwrittenByte, bufferLength);
      if (input != nullptr) std::memcpy(state->systemBuffer, input, inputLength);
    }
  }
  // The IRP is allocated only when the system buffer is there or not needed, so a null irp stands
  // for either failure and one rollback below covers both.
  if (!state->buffered || bufferLength == 0 || state->systemBuffer != nullptr)
    state->irp = detail::AllocateIrp(file->DeviceObject);
  if (state->irp != nullptr) return state;
  if (state->systemBuffer != nullptr) ExFreePoolWithTag(state->systemBuffer, kBufferTag);
  ObDereferenceObject(file);
  ObDereferenceObject(state->process);
  return nullptr;
}

// Checks the handle and the code, builds the IRP and calls the driver. *sent is set once the
// request has gone out; on an earlier failure it stays as it was, which is how the callers tell
// the two apart.
NTSTATUS CIoManager::Send(HANDLE handle, ULONG code, const void* input, ULONG inputLength, void* output,
                          ULONG outputLength, std::shared_ptr<CRequest::State>* sent) {
  Reap();
  PVOID object = nullptr;
  ACCESS_MASK granted = 0;
  NTSTATUS status = kprocess::LookupHandle(PsGetCurrentProcess(), handle, IoFileObjectType, &object, &granted);
  if (!NT_SUCCESS(status)) return status;
  auto* file = static_cast<PFILE_OBJECT>(object);
  // The handle must hold all rights named in the code: a write-only handle has 2, so a code
  // needing 3 leaves 2 after the mask and is denied. FILE_ANY_ACCESS is 0 and passes. The method
  // is checked before the access.
  const ULONG method = IoControlMethod(code);
  if (method != METHOD_BUFFERED && method != METHOD_NEITHER) status = STATUS_NOT_SUPPORTED;
  else if ((granted & IoControlAccess(code)) != IoControlAccess(code)) status = STATUS_ACCESS_DENIED;
  if (!NT_SUCCESS(status)) {
    ObDereferenceObject(file);
    return status;
  }
  // Prepare takes over the lookup's file reference even when it fails, so the next line must not
  // release it.
  auto state = Prepare(file, code, input, inputLength, output, outputLength);
  if (state == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  PIRP irp = state->irp;
  irp->RequestorMode = UserMode;
  irp->Tail.Overlay.OriginalFileObject = file;
  irp->AssociatedIrp.SystemBuffer = state->systemBuffer;
  irp->UserBuffer = output;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
  next->FileObject = file;
  next->Parameters.DeviceIoControl.IoControlCode = code;
  next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  // With METHOD_NEITHER the driver gets the caller's raw pointers, here and in UserBuffer;
  // buffered input travels in the system buffer instead.
  next->Parameters.DeviceIoControl.Type3InputBuffer = state->buffered ? nullptr : const_cast<void*>(input);
  IoSetCompletionRoutine(irp, RequestDone, state.get(), TRUE, TRUE, TRUE);
  {
    // Listed before the driver is called, since the request may complete during the call. The
    // completion routine gets a raw pointer, and this entry keeps the state alive when no CRequest
    // is made for it.
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Pending.push_back(state);
  }
  status = IoCallDriver(file->DeviceObject, irp);
  // From here the checks read the state and not the IRP, which another thread's Reap may already
  // have freed.
  if (status != STATUS_PENDING && ReadAcquire(&state->completed) == 0)
    KeBugCheckEx("a driver returned from device control without completing the request or pending it");
  if (status != STATUS_PENDING && state->status != status)
    KeBugCheckEx("a driver returned a status other than the one it completed the request with");
  *sent = state;
  return status;
}

NTSTATUS CIoManager::DeviceIoControl(HANDLE handle, ULONG code, const void* input, ULONG inputLength, void* output,
                                     ULONG outputLength, ULONG* returned) {
  std::shared_ptr<CRequest::State> state;
  NTSTATUS status = Send(handle, code, input, inputLength, output, outputLength, &state);
  // The request was not sent, so there is nothing to wait for and *returned is left untouched.
  if (state == nullptr) return status;
  // Its destructor waits again, which returns at once because a notification event stays
  // signalled.
  CRequest request(state);
  request.Wait();
  if (returned != nullptr) *returned = static_cast<ULONG>(request.Information());
  return request.Status();
}

NTSTATUS CIoManager::DeviceIoControlAsync(HANDLE handle, ULONG code, const void* input, ULONG inputLength,
                                          void* output, ULONG outputLength, std::unique_ptr<CRequest>* request) {
  std::shared_ptr<CRequest::State> state;
  const NTSTATUS status = Send(handle, code, input, inputLength, output, outputLength, &state);
  // A request that completed during the call gets an object too. With a null request pointer it
  // runs on alone, held by m_Pending. Replacing an earlier CRequest destroys it, and that waits
  // for its completion.
  if (state != nullptr && request != nullptr) request->reset(new CRequest(state));
  return status;
}

// Releases what a completed request held. The flag is set under the lock first, so a later
// CancelState turns back before touching the freed IRP; status and information stay readable.
void CIoManager::Finish(CRequest::State& state) {
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.reaped) return;
    state.reaped = true;
  }
  IoFreeIrp(state.irp);
  state.irp = nullptr;
  if (state.systemBuffer != nullptr) ExFreePoolWithTag(state.systemBuffer, kBufferTag);
  state.systemBuffer = nullptr;
  ObDereferenceObject(state.file);  // may close the file
}

void CIoManager::Reap() {
  // Dropping the last file reference sends a close, which needs PASSIVE_LEVEL. Completed requests
  // stay listed until a later call at that level.
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) return;
  std::vector<std::shared_ptr<CRequest::State>> done;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Moves the completed requests to the tail and takes them out under the lock. They are
    // finished outside it: a close can lead to FileClosed, which takes the PnP lock, and Create
    // takes those two locks in the opposite order.
    auto split = std::stable_partition(m_Pending.begin(), m_Pending.end(),
                                       [](const auto& s) { return ReadAcquire(&s->completed) == 0; });
    done.assign(split, m_Pending.end());
    m_Pending.erase(split, m_Pending.end());
  }
  for (const auto& state : done) {
    {
      // Attached so that a close caused by this request runs in the process that sent it. The
      // inner scope detaches before the process reference is dropped.
      kprocess::CAttach in(state->process);
      Finish(*state);
    }
    ObDereferenceObject(state->process);
  }
}

NTSTATUS CIoManager::CancelIo(HANDLE handle) {
  PVOID object = nullptr;
  NTSTATUS status = kprocess::LookupHandle(PsGetCurrentProcess(), handle, IoFileObjectType, &object, nullptr);
  if (!NT_SUCCESS(status)) return status;
  std::vector<std::shared_ptr<CRequest::State>> pending;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Matches by file object, so requests sent through another handle to the same file are
    // cancelled as well. The copied pointers keep the states alive if they are reaped meanwhile.
    for (const auto& state : m_Pending)
      if (state->file == object) pending.push_back(state);
  }
  ObDereferenceObject(object);
  for (const auto& state : pending) CancelState(*state);
  Reap();
  // Success means the handle was valid; it does not say that a request was cancelled.
  return STATUS_SUCCESS;
}

NTSTATUS CIoManager::CloseHandle(HANDLE handle) { return CloseIn(PsGetCurrentProcess(), handle); }

NTSTATUS CIoManager::CloseIn(PEPROCESS process, HANDLE handle) {
  Reap();
  PVOID object = nullptr;
  const NTSTATUS status = kprocess::RemoveHandle(process, handle, &object);
  if (!NT_SUCCESS(status)) return status;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::erase_if(m_Handles, [&](const HandleRecord& r) { return r.process == process && r.handle == handle; });
  }
  auto* header = static_cast<OBJECT_HEADER*>(object);
  // Cleanup goes out once the last handle to the file is gone, in the process that owned it, and
  // gives the driver the chance to complete what it still holds. Other object types just lose
  // their reference.
  if (header->ObjectType == KObjectFile && header->HandleCount == 0) {
    auto* file = static_cast<PFILE_OBJECT>(object);
    kprocess::CAttach in(process);
    SendFileRequest(file, IRP_MJ_CLEANUP);
    file->Flags |= FO_CLEANUP_COMPLETE;
  }
  ObDereferenceObject(object);  // the close follows when the file's requests are done
  return STATUS_SUCCESS;
}

void CIoManager::EndProcess(PEPROCESS process) {
  std::vector<std::shared_ptr<CRequest::State>> pending;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const auto& state : m_Pending)
      if (state->process == process) pending.push_back(state);
  }
  // Requests go before handles: when they have been waited for and reaped, they no longer hold
  // their files open, and closing the handles can lead straight to the close.
  for (const auto& state : pending) {
    CRequest request(state);
    request.Cancel();
    request.Wait();
  }
  CloseProcessHandles(process);
  kprocess::End(process);
}

PFILE_OBJECT CIoManager::FileObject(HANDLE handle) const {
  PVOID object = nullptr;
  if (!NT_SUCCESS(kprocess::LookupHandle(PsGetCurrentProcess(), handle, IoFileObjectType, &object, nullptr)))
    return nullptr;
  // The pointer is returned without a reference, so it is valid only as long as a handle or
  // request keeps the file.
  ObDereferenceObject(object);
  return static_cast<PFILE_OBJECT>(object);
}

ULONG CIoManager::PendingRequests() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  // Completed entries may still be listed here until the next Reap, so they are left out of the
  // count.
  return static_cast<ULONG>(std::count_if(m_Pending.begin(), m_Pending.end(),
                                          [](const auto& s) { return ReadAcquire(&s->completed) == 0; }));
}

}  // namespace kos
