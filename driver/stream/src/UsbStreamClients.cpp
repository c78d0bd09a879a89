// The stream's clients: registration, open and close (which settle the device client and its
// resources), start and stop (which settle the running client and its format), and the
// notifications on the stream's callback object.

#include <cstring>

#include "stream/UsbStreamEngine.h"

namespace {

constexpr ULONG kAuxKeyFirst = 1;
constexpr ULONG kAuxKeySecond = 2;
// Added to a frame number that was read just before a restart, so that the first request is
// scheduled for a frame still ahead; USB frames last 1 ms.
constexpr ULONG kRestartDelayFrames = 5;

// Holds the engine spin lock for one scope.
class CEngineLockGuard {
 public:
  // Raises to DISPATCH_LEVEL, so code inside the scope must not wait or touch paged memory. The
  // client records come from nonpaged pool for that reason.
  explicit CEngineLockGuard(KSPIN_LOCK* lock) : m_Lock(lock) { KeAcquireSpinLock(m_Lock, &m_Irql); }
  ~CEngineLockGuard() { KeReleaseSpinLock(m_Lock, m_Irql); }
  CEngineLockGuard(const CEngineLockGuard&) = delete;
  CEngineLockGuard& operator=(const CEngineLockGuard&) = delete;

 private:
  KSPIN_LOCK* m_Lock;
  KIRQL m_Irql;
};

StreamClientRecord* RecordOf(CListNode* node) { return reinterpret_cast<StreamClientRecord*>(node->data); }

}  // namespace

// ---- lists ------------------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::InsertOrdered(CLinkedList* list, StreamClientRecord* record) {
  CEngineLockGuard guard(&m_EngineLock);
  // Keeps the list in descending key order, with the newest first among equal keys. Inserting key
  // 1 into 2, 1 gives 2, new 1, old 1. The head is therefore the client that should own the
  // device.
  for (CListNode* node = list->GetHeadPosition(); node != nullptr; node = node->next)
    if (RecordOf(node)->key <= record->key)
      return list->InsertBefore(node, reinterpret_cast<ULONG_PTR>(record)) != nullptr ? STATUS_SUCCESS
                                                                                   : STATUS_INSUFFICIENT_RESOURCES;
  return list->AddTailPointer(record) != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// The lock covers only the search. The returned record stays valid because the callers here hold
// m_StreamMutex, under which records are moved and freed.
StreamClientRecord* CUsbStreamEngine::FindClient(CLinkedList* list, PVOID clientId) {
  CEngineLockGuard guard(&m_EngineLock);
  for (CListNode* node = list->GetHeadPosition(); node != nullptr; node = node->next)
    if (RecordOf(node)->clientId == clientId) return RecordOf(node);
  return nullptr;
}

// Unlinks the record without freeing it. A running client is in both the open and the running
// list, so the caller decides what happens to the record.
StreamClientRecord* CUsbStreamEngine::RemoveClient(CLinkedList* list, PVOID clientId) {
  CEngineLockGuard guard(&m_EngineLock);
  for (CListNode* node = list->GetHeadPosition(); node != nullptr; node = node->next) {
    StreamClientRecord* record = RecordOf(node);
    if (record->clientId != clientId) continue;
    list->RemoveAt(node);
    return record;
  }
  return nullptr;
}

StreamClientRecord* CUsbStreamEngine::Head(CLinkedList* list) {
  CEngineLockGuard guard(&m_EngineLock);
  CListNode* head = list->GetHeadPosition();
  return head != nullptr ? RecordOf(head) : nullptr;
}

NTSTATUS CUsbStreamEngine::AppendRegistered(StreamClientRecord* record) {
  CEngineLockGuard guard(&m_EngineLock);
  // The order does not matter here, because registered clients are looked up by id and not by
  // rank.
  return m_RegisteredClients->AddTailPointer(record) != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

void CUsbStreamEngine::FreeRecord(StreamClientRecord* record) {
  // The callback must be gone before the memory, since the registration handle is stored in the
  // record.
  ExUnregisterCallback(record->clientId);
  ExFreePoolWithTag(record, kPoolTag);
}

// ---- notifications -----------------------------------------------------------------------------------

void CUsbStreamEngine::Notify(ULONG command, ULONG_PTR value2, ULONG_PTR value3) {
  // The notification can live on the stack because ExNotifyCallback runs the registered routines
  // before it returns. It goes to every routine on the callback object, and the first field tells
  // which client is running. SendRenderUrb calls this with a spin lock held, so the routines must
  // cope with DISPATCH_LEVEL.
  EngineNotification notification{m_RunningClient, command, value2, value3};
  ExNotifyCallback(m_CyclicControl, &notification, nullptr);
}

void CUsbStreamEngine::NotifyFormat(StreamClientRecord* client, BOOLEAN restarted) {
  if (client == nullptr) return;
  // The restart flag shares a value with the frame count, so a count must stay below the flag's
  // bit.
  Notify(EngineCommandFormat, client->framesPerRequest | (restarted ? kFormatRestarted : 0), client->requestsInFlight);
}

// ---- registration ------------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::RegisterClient(ULONG key, WAVEFORMATEXTENSIBLE* format, ULONG framesPerRequest,
                                          ULONG requestsInFlight, PCALLBACK_FUNCTION callback, PVOID context,
                                          StreamClientRecord** record) {
  if (record == nullptr || format == nullptr) return STATUS_INVALID_PARAMETER;
  *record = nullptr;
  CMutexGuard mutex(m_StreamMutex);
  // Checked before anything is allocated, so a refused format needs no cleanup.
  const NTSTATUS supported = IsFormatSupported(format);
  if (!NT_SUCCESS(supported)) return supported;
  auto* created = static_cast<StreamClientRecord*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(StreamClientRecord), kPoolTag));
  if (created == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(created, 0, sizeof(*created));
  created->key = key;
  created->framesPerRequest = framesPerRequest;
  created->requestsInFlight = requestsInFlight;
  // A plain format is only as long as its cbSize says; the record holds at most the 40 bytes.
  const SIZE_T bytes =
      std::min<SIZE_T>(sizeof(WAVEFORMATEX) + format->Format.cbSize, sizeof(WAVEFORMATEXTENSIBLE));
  // With cbSize 0 this copies 18 bytes and the zeroed rest stays zero; with cbSize 22 it copies
  // all 40.
  std::memcpy(&created->format, format, bytes);
  created->isCapture = m_IsCapture;
  // The callback handle doubles as the client id by which the lists are searched. From here on, a
  // failure has to unregister it too, which is why the next error path uses FreeRecord.
  created->clientId = ExRegisterCallback(m_CyclicControl, callback, context);
  if (created->clientId == nullptr) {
    ExFreePoolWithTag(created, kPoolTag);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (!NT_SUCCESS(AppendRegistered(created))) {
    FreeRecord(created);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *record = created;
  return STATUS_SUCCESS;
}

NTSTATUS CUsbStreamEngine::UnregisterClient(PVOID clientId) {
  CMutexGuard mutex(m_StreamMutex);
  // Only the registered list is searched. An open client has left that list, so it must be closed
  // before it can be unregistered.
  StreamClientRecord* record = RemoveClient(m_RegisteredClients, clientId);
  if (record == nullptr) return STATUS_UNSUCCESSFUL;
  FreeRecord(record);
  return STATUS_SUCCESS;
}

// ---- open and close ----------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::MoveDeviceTo(StreamClientRecord* client, ULONG* frame) {
  // Works only on a closed stream, because AllocateWithPlan refuses any other state. On failure
  // the device client and the current format are unchanged, so callers clear m_DeviceClient
  // beforehand.
  const NTSTATUS status = AllocateResources(client, frame);
  if (!NT_SUCCESS(status)) return status;
  m_DeviceClient = client;
  m_CurrentWaveFormat = client->format;
  return STATUS_SUCCESS;
}

NTSTATUS CUsbStreamEngine::ResumeRunningClient(ULONG frame) {
  // There is nothing to resume unless the device now belongs to the running client and the stream
  // is paused; that case counts as success.
  if (m_RunningClient == nullptr || m_RunningClient != m_DeviceClient || m_StreamState != kStateOpen)
    return STATUS_SUCCESS;
  NotifyFormat(m_RunningClient, TRUE);
  return Run(frame + kRestartDelayFrames, TRUE);
}

// Moves a client from the registered to the open list and gives the device to the highest-ranked
// open client. The start frame comes from the new allocation if there was one, otherwise it is the
// current frame.
NTSTATUS CUsbStreamEngine::OpenClient(PVOID clientId, ULONG* framesPerRequest, ULONG* startFrame) {
  if (framesPerRequest == nullptr || startFrame == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard mutex(m_StreamMutex);
  StreamClientRecord* record = FindClient(m_RegisteredClients, clientId);
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  // The record stays in the registered list until the open has succeeded, so a failed open leaves
  // the client registered.
  NTSTATUS status = InsertOrdered(m_OpenClients, record);
  if (!NT_SUCCESS(status)) return status;
  StreamClientRecord* top = Head(m_OpenClients);
  ULONG frame = 0;
  const bool reallocate = top != m_DeviceClient;
  if (reallocate) {
    StreamClientRecord* previous = m_DeviceClient;
    if (previous != nullptr) {
      // FreeResources refuses a running stream, so it must be paused first. The paused client
      // stays in the running list and in m_RunningClient, which lets CloseClient resume it later.
      if (m_StreamState == kStateRunning) Pause();
      FreeResources();
      m_DeviceClient = nullptr;
    }
    status = MoveDeviceTo(top, &frame);
    if (!NT_SUCCESS(status)) {
      RemoveClient(m_OpenClients, top->clientId);
      // The previous device client gets its device back and, if it was running, runs again.
      if (previous != nullptr && NT_SUCCESS(MoveDeviceTo(previous, &frame))) ResumeRunningClient(frame);
      return status;
    }
  }
  *framesPerRequest = m_DeviceClient->framesPerRequest;
  *startFrame = reallocate ? frame : GetCurrentFrameNumber();
  RemoveClient(m_RegisteredClients, clientId);
  return STATUS_SUCCESS;
}

NTSTATUS CUsbStreamEngine::CloseClient(PVOID clientId) {
  CMutexGuard mutex(m_StreamMutex);
  // A started client must stop first: closing it would leave it in the running list.
  if (FindClient(m_RunningClients, clientId) != nullptr) return STATUS_INVALID_PARAMETER;
  StreamClientRecord* record = RemoveClient(m_OpenClients, clientId);
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = STATUS_SUCCESS;
  StreamClientRecord* next = Head(m_OpenClients);
  // Nobody is left, so the device gives up its bandwidth and buffers. If the next client already
  // owns the device, none of these branches applies and the stream goes on undisturbed.
  if (next == nullptr) {
    FreeResources();
    m_DeviceClient = nullptr;
  } else if (next != m_DeviceClient && m_StreamState == kStateOpen) {
    FreeResources();
    m_DeviceClient = nullptr;
    ULONG frame = 0;
    status = MoveDeviceTo(next, &frame);
    if (!NT_SUCCESS(status)) FreeResources();
    else ResumeRunningClient(frame);  // a client paused by the closed one plays again
  } else if (next != m_DeviceClient) {
    // Running (for a client that is not the closed one) or closed after a failed allocation.
    m_DeviceClient = m_StreamState == kStateClosed ? nullptr : next;
  }
  // The record goes back to the registered list even when the reallocation failed.
  if (!NT_SUCCESS(AppendRegistered(record))) {
    // The client id is no longer valid after this, because the record and its callback are gone.
    FreeRecord(record);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return status;
}

// ---- start and stop ----------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::ChangeAuxClient(ULONG key, IProcessingClient* client, BOOLEAN add) {
  // Other keys have no auxiliary list: adding is silently accepted, removing is an error.
  if (key != kAuxKeyFirst && key != kAuxKeySecond) return add ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
  // Capture: key 1 the first list, key 2 the second; render the other way round.
  const bool first = (key == kAuxKeyFirst) == (m_IsCapture != 0);
  // With key 2, a capture stream uses the second list and a render stream the first.
  if (add) return first ? AddAux1Client(client) : AddAux2Client(client);
  return first ? RemoveAux1Client(client) : RemoveAux2Client(client);
}

// Ranks the client among the running ones. It then joins the running stream, is refused because
// another client's format holds the device, or becomes the running client and starts the stream.
NTSTATUS CUsbStreamEngine::StartClient(PVOID clientId, ULONG startFrame, ULONG* framesPerRequest,
                                       IProcessingClient* auxiliaryClient) {
  if (framesPerRequest == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard mutex(m_StreamMutex);
  if (m_StreamState == kStateClosed) return STATUS_INVALID_PARAMETER;
  StreamClientRecord* record = FindClient(m_OpenClients, clientId);
  // The client must be open and not yet started; a second entry in the running list would survive
  // one StopClient.
  if (record == nullptr || FindClient(m_RunningClients, clientId) != nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = InsertOrdered(m_RunningClients, record);
  if (!NT_SUCCESS(status)) return status;
  StreamClientRecord* top = Head(m_RunningClients);
  if (top == m_RunningClient) {
    // A higher-ranked client already runs the stream, so the new one joins it without a restart
    // and the format is announced with the restart flag clear.
    NotifyFormat(m_RunningClient, FALSE);
    WriteUCharRelease(&record->active, 1);
  } else if (top != m_DeviceClient) {
    // The device's buffers and alternate setting are those of another client's format.
    RemoveClient(m_RunningClients, clientId);
    return STATUS_INVALID_PARAMETER;
  } else {
    // Not null when a client was paused because this higher-ranked one opened. It is kept so that
    // a failed start can put it back.
    StreamClientRecord* previous = m_RunningClient;
    m_RunningClient = top;
    m_CurrentWaveFormat = top->format;
    NotifyFormat(top, TRUE);
    // Set before Run, because Run already sends the first requests and their notifications go out
    // from there.
    WriteUCharRelease(&record->active, 1);
    status = Run(startFrame, TRUE);
    if (!NT_SUCCESS(status)) {
      // The device keeps its resources, so a later start can run it.
      RemoveClient(m_RunningClients, top->clientId);
      WriteUCharRelease(&record->active, 0);
      m_RunningClient = previous;
      if (previous != nullptr) {
        m_CurrentWaveFormat = previous->format;
        NotifyFormat(previous, FALSE);
      }
      return status;
    }
  }
  if (auxiliaryClient != nullptr) {
    status = ChangeAuxClient(record->key, auxiliaryClient, TRUE);
    if (!NT_SUCCESS(status)) return status;
  }
  *framesPerRequest = m_RunningClient->framesPerRequest;
  return STATUS_SUCCESS;
}

NTSTATUS CUsbStreamEngine::StopClient(PVOID clientId, IProcessingClient* auxiliaryClient) {
  CMutexGuard mutex(m_StreamMutex);
  // The record remains in the open list, so the client keeps its place and can be started again.
  StreamClientRecord* record = RemoveClient(m_RunningClients, clientId);
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  // A bad auxiliary argument is reported, but the stop itself always completes.
  const NTSTATUS auxStatus =
      auxiliaryClient != nullptr ? ChangeAuxClient(record->key, auxiliaryClient, FALSE) : STATUS_SUCCESS;
  NTSTATUS status = STATUS_SUCCESS;
  StreamClientRecord* top = Head(m_RunningClients);
  if (top == nullptr) {
    // Pause waits for the requests in flight, whose completions still notify with m_RunningClient.
    // Only after that may the pointer be cleared.
    Pause();
    WriteUCharRelease(&record->active, 0);
    m_RunningClient = nullptr;
  } else if (top == m_RunningClient) {
    // The stopped client was not the one driving the stream, so the stream keeps running.
    WriteUCharRelease(&record->active, 0);
  } else {
    // The running client stopped while another still runs: the device moves to that one.
    Pause();
    WriteUCharRelease(&record->active, 0);
    FreeResources();
    m_DeviceClient = nullptr;
    m_RunningClient = top;
    ULONG frame = 0;
    status = MoveDeviceTo(top, &frame);
    if (!NT_SUCCESS(status)) {
      FreeResources();
      return status;
    }
    NotifyFormat(top, TRUE);
    status = Run(frame + kRestartDelayFrames, TRUE);
  }
  // A failed restart takes precedence over a bad auxiliary argument.
  return NT_SUCCESS(status) ? auxStatus : status;
}
