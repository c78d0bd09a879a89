#pragma once
// A USB isochronous stream: one stream engine per audio-streaming interface, driven by the USB pipe.
//
// Clients (the wave-cyclic stream of each pin, the low-latency interface) register a callback and
// get a record; they open (the stream allocates its device resources for the highest-key open
// client), start (the stream runs in the format of the highest-key running client) and are called
// back from the completion path through the stream's named callback object. The stream keeps a ring
// of ten requests (IRP, isochronous URB, data buffer); while it runs, the running client's number of
// requests is always submitted, and each completion tells the clients a period is done and
// resubmits at once. A worker thread takes over refills that a completion hands it and recovers the
// stream after a failed transfer.
//
// Lock order: stream mutex (set-up, PASSIVE_LEVEL), stream spin lock, request spin lock (released
// again), engine spin lock, a client's own lock. The stream never holds a spin lock across the call
// to the lower driver.

#include "common/DeviceModel.h"
#include "common/MutexLock.h"
#include "common/UsbDeviceAccess.h"
#include "dsp/DspLimiter.h"
#include "stream/StreamEngine.h"
#include "usb/usbdlib.h"

constexpr ULONG kMillisecondsPerSecond = 1000;  // full-speed USB frames per second
constexpr ULONG kBitsPerByte = 8;

// {7C4D1930-875A-418C-A0A4-3A30456A8996}
inline constexpr GUID IID_IUsbStreamEngine = {0x7C4D1930, 0x875A, 0x418C,
                                              {0xA0, 0xA4, 0x3A, 0x30, 0x45, 0x6A, 0x89, 0x96}};
// {AA68946D-7D26-4137-9A5D-71E1EDB6C0CC}
inline constexpr GUID IID_IDrmForward = {0xAA68946D, 0x7D26, 0x4137, {0x9A, 0x5D, 0x71, 0xE1, 0xED, 0xB6, 0xC0, 0xCC}};

// One registered client of a USB stream (non-paged pool, tag "USBS").
struct StreamClientRecord {
  ULONG key;                    // priority: lists are in descending key order
  PVOID clientId;               // the callback registration on the stream's callback object
  ULONG framesPerRequest;       // USB frames (milliseconds) per request
  ULONG requestsInFlight;       // requests kept submitted, at most 10
  WAVEFORMATEXTENSIBLE format;  // the client's format
  ULONG isCapture;
  UCHAR active;                 // 1 while started; callbacks act on notifications only then (read
                                // with ReadUCharAcquire: it changes under the stream mutex only)
};

enum EngineCommand : ULONG {
  EngineCommandAdvance = 1,  // value 2: bytes the request moved; value 3: capture: the last piece's length
  EngineCommandFormat = 2,   // value 2: framesPerRequest (| kFormatRestarted); value 3: requestsInFlight
  EngineCommandRender = 3,   // value 2: the zero-filled request buffer; value 3: its length
  EngineCommandCapture = 4,  // value 2: captured data; value 3: its length
};
// Bit 31 of value 2 of EngineCommandFormat: the running format has just changed, or the stream was
// restarted after an error.
constexpr ULONG kFormatRestarted = 0x80000000;

// The first argument of every notification on the stream's callback object (the second is NULL).
struct EngineNotification {
  StreamClientRecord* runningClient;
  ULONG_PTR command;
  ULONG_PTR value2;
  ULONG_PTR value3;
};

// One request of the ring: an IRP, its isochronous URB and its data buffer (lookaside lists).
struct UsbStreamRequest {
  PIRP irp;
  PURB urb;
  class CUsbStreamEngine* owner;
  ULONG length;  // bytes of the request's transfer
  PVOID buffer;
  ULONG index;   // 0 to 9: its slot in the in-flight and free arrays
};

struct IUsbStreamEngine : IUnknown {
  // ---- the client interface ----
  virtual NTSTATUS RegisterClient(ULONG key, WAVEFORMATEXTENSIBLE* format, ULONG framesPerRequest,
                                  ULONG requestsInFlight, PCALLBACK_FUNCTION callback, PVOID context,
                                  StreamClientRecord** record) = 0;
  virtual NTSTATUS UnregisterClient(PVOID clientId) = 0;
  virtual NTSTATUS StartClient(PVOID clientId, ULONG startFrame, ULONG* framesPerRequest,
                               IProcessingClient* auxiliaryClient) = 0;
  virtual NTSTATUS StopClient(PVOID clientId, IProcessingClient* auxiliaryClient) = 0;
  virtual NTSTATUS OpenClient(PVOID clientId, ULONG* framesPerRequest, ULONG* startFrame) = 0;
  virtual NTSTATUS CloseClient(PVOID clientId) = 0;
  // ---- the stream's machinery, replaced per stream class ----
  virtual NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) = 0;
  virtual NTSTATUS FreeRequests() = 0;
  virtual NTSTATUS AbortPipe() = 0;
  virtual NTSTATUS RecoverFromError() = 0;
  virtual NTSTATUS SelectZeroBandwidth() = 0;
  virtual NTSTATUS Restart() = 0;
  virtual NTSTATUS SendStreamUrb() = 0;
  virtual NTSTATUS OnUrbComplete(PDEVICE_OBJECT device, PIRP irp, UsbStreamRequest* request) = 0;
  virtual void WorkerThread() = 0;
  virtual NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) = 0;
  virtual NTSTATUS FreeResources() = 0;
  virtual NTSTATUS Run(ULONG startFrame, UCHAR explicitStart) = 0;
  virtual NTSTATUS Pause() = 0;
  // The rate is not used.
  virtual BOOLEAN IsAlternateSettingValid(UCHAR alternateSetting, ULONG sampleRate) = 0;
  // The entity id of the stream's terminal node as its creator gave it; STATUS_NOT_FOUND when none.
  virtual NTSTATUS GetTerminalNodeId(ULONG* id) = 0;
};
using PUSBSTREAMENGINE = IUsbStreamEngine*;

struct IDrmForward : IUnknown {
  virtual NTSTATUS ForwardDrmContent(ULONG contentId) = 0;
};

class CUsbStreamEngine : public StreamEngine, public IUsbStreamEngine, public IDrmForward {
 public:
  static constexpr ULONG kRequestSlots = 10;
  static constexpr ULONG kPoolTag = MakeTag("USBS");
  static constexpr ULONG kUrbTag = MakeTag("URB ");
  static constexpr ULONG kClass1RingTag = MakeTag("US10");
  static constexpr ULONG kClass2RingTag = MakeTag("US20");
  // m_StreamState
  static constexpr LONG kStateClosed = 0;
  static constexpr LONG kStateOpen = 1;
  static constexpr LONG kStateRunning = 2;
  // m_RefillFlag
  static constexpr LONG kRefillNone = 0;
  static constexpr LONG kRefillWorker = 1;
  static constexpr LONG kRefillError = 2;
  static constexpr KPRIORITY kWorkerPriority = 24;
  static constexpr ULONG kMaxPacketsPerRequest = 1024;

  DECLARE_STD_UNKNOWN()
  CUsbStreamEngine(PUNKNOWN outerUnknown, ULONG interfaceNumber);
  ~CUsbStreamEngine() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  using StreamEngine::Initialize;
  // The engine's lists and callback object, the stream's callback object, its worker thread and
  // its limiter. `adapter` is kept without a reference: the adapter owns the stream.
  NTSTATUS Initialize(ULONG isCapture, PUNKNOWN adapter);

  // ---- clients ----
  NTSTATUS RegisterClient(ULONG key, WAVEFORMATEXTENSIBLE* format, ULONG framesPerRequest, ULONG requestsInFlight,
                          PCALLBACK_FUNCTION callback, PVOID context, StreamClientRecord** record) override;
  NTSTATUS UnregisterClient(PVOID clientId) override;
  NTSTATUS StartClient(PVOID clientId, ULONG startFrame, ULONG* framesPerRequest,
                       IProcessingClient* auxiliaryClient) override;
  NTSTATUS StopClient(PVOID clientId, IProcessingClient* auxiliaryClient) override;
  NTSTATUS OpenClient(PVOID clientId, ULONG* framesPerRequest, ULONG* startFrame) override;
  NTSTATUS CloseClient(PVOID clientId) override;

  // ---- machinery: the defaults of the base class ----
  NTSTATUS SelectInterface(UCHAR, StreamClientRecord*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS FreeRequests() override;
  NTSTATUS AbortPipe() override;
  NTSTATUS RecoverFromError() override;
  NTSTATUS SelectZeroBandwidth() override;
  NTSTATUS Restart() override;
  NTSTATUS SendStreamUrb() override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS OnUrbComplete(PDEVICE_OBJECT device, PIRP irp, UsbStreamRequest* request) override;
  void WorkerThread() override;
  NTSTATUS AllocateResources(StreamClientRecord*, ULONG*) override { return STATUS_UNSUCCESSFUL; }
  NTSTATUS FreeResources() override;
  NTSTATUS Run(ULONG startFrame, UCHAR explicitStart) override;
  NTSTATUS Pause() override;
  BOOLEAN IsAlternateSettingValid(UCHAR, ULONG) override { return TRUE; }

  NTSTATUS ForwardDrmContent(ULONG contentId) override;
  NTSTATUS GetTerminalNodeId(ULONG* id) override;

  // ---- identity given by the creator ----
  static constexpr ULONG kNoTerminalNode = 0xFFFFFFFF;
  void SetTerminalNodeId(ULONG id) { m_TerminalNodeId = id; }
  // The last entity of the engine's path with that id (no reference); STATUS_UNSUCCESSFUL when none.
  NTSTATUS FindEntity(ULONG id, IAudioEntity** entity);

  // ---- set-up helpers used by the parsers ----
  // Adds the format to the engine's formats and to the stream's alternate-setting list.
  NTSTATUS AddFormat(const WAVEFORMATEXTENSIBLE* format, UCHAR alternateSetting);
  using StreamEngine::AddFormat;
  NTSTATUS FindAlternateSetting(const WAVEFORMATEXTENSIBLE* format, UCHAR* alternateSetting);
  // Isochronous data packets per 1 ms frame of the alternate setting's endpoint; 0 for an endpoint
  // whose bInterval gives no whole number of packets per frame (0, or above 4 at high speed).
  ULONG GetPacketsPerFrame(UCHAR alternateSetting);
  ULONG GetCurrentFrameNumber();

  // ---- state, for the stream classes' tests and tools ----
  // The state changes (interlocked) under the stream mutex only; what reads it without the mutex (the
  // completion and send paths, tests) reads it here, atomically.
  LONG StreamState() const { return ReadAcquire(&m_StreamState); }
  StreamClientRecord* RunningClient() const { return m_RunningClient; }
  StreamClientRecord* DeviceClient() const { return m_DeviceClient; }
  ULONG PacketsPerFrame() const { return m_PacketsPerFrame; }
  ULONG SamplesPerPacket() const { return m_SamplesPerPacket; }
  ULONG FramesPerRequest() const { return m_FramesPerRequest; }
  ULONG RequestsInFlight() const { return m_RequestsInFlight; }
  ULONG RequestBufferBytes() const { return m_BufferBytes; }
  LONG PendingCount() const { return ReadAcquire(&m_PendingCount); }
  ULONG RequestsSubmitted() const;
  BOOLEAN DeviceGone() const { return ReadUCharAcquire(&m_DeviceGone); }
  LONG RefillFlag() const { return ReadAcquire(&m_RefillFlag); }
  PKTHREAD WorkerThreadObject() const { return m_Thread; }
  BOOLEAN WorkerEnded() { return KeReadStateEvent(&m_ThreadExitEvent) != 0; }
  PCALLBACK_OBJECT CyclicControl() const { return m_CyclicControl; }
  CDspLimiter* Limiter() const { return m_Limiter; }
  // What running and leaving the running state do to the processing: the running format reaches
  // the stream's limiter and every main processing client; then the clients clear their history and
  // the limiter its state. Run and Pause call them; a tool that drives the processing itself too.
  void StartProcessing();
  void StopProcessing();

 protected:
  // What AllocateResources settles for a client before it allocates.
  struct ResourcePlan {
    UCHAR alternateSetting;
    ULONG packetsPerFrame;
    ULONG framesPerRequest;
    ULONG requestsInFlight;
    ULONG samplesPerPacket;
    ULONG sampleRate;
    ULONG bufferBytes;
    ULONG ringBytes;
    ULONG ringTag;
  };

  // The steps every stream class shares: format and alternate setting, counts and ring size.
  NTSTATUS PlanResources(StreamClientRecord* record, ResourcePlan* plan);
  // Allocates what the plan says, selects the interface and clears the positions; on failure
  // everything made is released and the stream stays closed.
  NTSTATUS AllocateWithPlan(StreamClientRecord* record, const ResourcePlan& plan, ULONG* currentFrame);
  // Set-up that some classes add between the ring and the interface selection (Class 2: clock).
  virtual NTSTATUS PrepareDevice(StreamClientRecord*) { return STATUS_SUCCESS; }
  // The requests of every ring the class keeps.
  virtual NTSTATUS AllocateRequests();

  // Selects the alternate setting (0 with no record: zero bandwidth) and keeps the interface
  // information; the data pipe is the last pipe of the stream's direction.
  NTSTATUS SelectAlternate(UCHAR alternateSetting, StreamClientRecord* record);
  // Keeps a copy of what the selection returned and finds the data pipe in it.
  NTSTATUS KeepInterfaceInformation(const USBD_INTERFACE_INFORMATION& info, ULONG endpoints, UCHAR alternateSetting);
  // Class 1: the sampling-frequency request to the data endpoint.
  NTSTATUS SetEndpointRate(ULONG rate);
  USBD_PIPE_HANDLE DataPipe() const;
  UCHAR DataEndpointAddress() const;
  ULONG PipeCount() const { return m_InterfaceInfo != nullptr ? m_InterfaceInfo->NumberOfPipes : 0; }
  const USBD_INTERFACE_INFORMATION* InterfaceInfo() const { return m_InterfaceInfo; }
  // The first endpoint descriptor of the alternate setting; NULL when there is none.
  PUSB_ENDPOINT_DESCRIPTOR FirstEndpoint(UCHAR alternateSetting);
  // Samples of the largest packet the alternate setting's first endpoint takes (its size bits only).
  ULONG GetMaxSamplesPerPacket(UCHAR alternateSetting, const WAVEFORMATEXTENSIBLE* format);
  // Class 2: sets the rate of the clock source entity `clockSourceId` of the device.
  NTSTATUS SetClockRate(ULONG clockSourceId, ULONG rate);
  // Class 2: the valid-alternate-settings control of the streaming interface allows the setting.
  BOOLEAN QueryValidAlternate(UCHAR alternateSetting);

  // Requests of a ring: the request spin lock guards the arrays.
  struct RequestRing {
    UsbStreamRequest* inFlight[kRequestSlots];
    UsbStreamRequest* free[kRequestSlots];
    KSPIN_LOCK lock;
  };
  NTSTATUS AllocateRing(RequestRing& ring);
  void FreeRing(RequestRing& ring);
  UsbStreamRequest* TakeRequest(RequestRing& ring);
  void ReturnRequest(RequestRing& ring, UsbStreamRequest* request);
  UsbStreamRequest* TakeRequest() { return TakeRequest(m_Ring); }
  // With the stream spin lock held (taken at `irql`): the free request a data transfer goes out in.
  // NULL, with the lock released and *status the send's result, when none goes out: no device
  // access, the device gone, the stream not running, or no free request.
  UsbStreamRequest* TakeRequestToSend(IUsbDeviceAccess* usb, KIRQL irql, NTSTATUS* status);
  void ReturnRequest(UsbStreamRequest* request) { ReturnRequest(m_Ring, request); }
  // Zeroes the URB and fills its fixed fields for `packets` packets on `pipe`.
  void PrepareUrb(UsbStreamRequest* request, USBD_PIPE_HANDLE pipe, ULONG transferFlags, ULONG packets);
  // Start frame of the next data request (nextStartFrame grows when explicit).
  ULONG NextStartFrame();
  // The IRP's next stack location for the URB, the pending count, and the call down.
  NTSTATUS Submit(IUsbDeviceAccess* usb, UsbStreamRequest* request, PIO_COMPLETION_ROUTINE completion);
  // With the stream spin lock held (taken at `irql`), for a data request just built: queues it and
  // releases the lock. The first thread to queue sends every queued request in the order they were
  // built, calling down without the lock; a request another thread sends for it counts as sent.
  NTSTATUS SubmitInOrder(IUsbDeviceAccess* usb, UsbStreamRequest* request, KIRQL irql);
  static NTSTATUS IrpCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  // ---- completion paths ----
  // Returns the request and decides who refills: the completion at once, or the worker when the
  // completion ran inside the call down (no recursion) or another path holds the refill.
  void RefillAfter(BOOLEAN completedInsideCall);
  // A failed transfer: the first to flag it wakes the worker for recovery.
  void SignalError();
  void PendingUp();
  void PendingDown();
  void WaitForIdle();
  // Notifies every client on the stream's callback object.
  void Notify(ULONG command, ULONG_PTR value2, ULONG_PTR value3);
  void NotifyFormat(StreamClientRecord* client, BOOLEAN restarted);
  // Sends until the ring is full, at most the requests in flight; STATUS_BUFFER_TOO_SMALL is success.
  NTSTATUS FillRing();
  // The capture ring, shared by the capture classes; allocated by every class.
  void CopyToCaptureRing(const UCHAR* data, ULONG bytes);

  // An entry of the stream's format list: a format and the alternate setting that carries it.
  struct AlternateFormat {
    UCHAR alternateSetting;
    WAVEFORMATEXTENSIBLE format;
  };

  // ---- clients and the device ----
  StreamClientRecord* m_DeviceClient = nullptr;
  StreamClientRecord* m_RunningClient = nullptr;
  volatile LONG m_StreamState = kStateClosed;
  PCALLBACK_OBJECT m_CyclicControl = nullptr;
  CMutexLock m_StreamMutex;

  // ---- the request ring and sizing ----
  CLinkedList* m_AlternateFormats = nullptr;  // AlternateFormat entries
  PUSBD_INTERFACE_INFORMATION m_InterfaceInfo = nullptr;
  UCHAR m_DataPipeIndex = 0;
  BOOLEAN m_ActiveStreamHeld = FALSE;  // the adapter counts this stream as active
  ULONG m_PacketsPerFrame = 1;
  ULONG m_FramesPerRequest = 10;
  ULONG m_RequestsInFlight = 10;
  ULONG m_SamplesPerPacket = 0;
  ULONG m_SampleRate = 0;
  ULONG m_BufferBytes = 0;
  LONG m_Fraction = 0;
  ULONG m_NextStartFrame = 0;
  UCHAR m_ExplicitStart = 0;
  UCHAR* m_CaptureRing = nullptr;
  ULONG m_CaptureRingBytes = 0;
  ULONG m_CaptureRingTag = kClass1RingTag;
  ULONG m_CaptureRead = 0;
  ULONG m_CaptureWrite = 0;
  KSPIN_LOCK m_CaptureLock;
  volatile LONG m_PendingCount = 0;  // interlocked
  KSPIN_LOCK m_PendingLock;  // makes the count and the idle event change together
  KEVENT m_IdleEvent;
  volatile LONG m_RefillFlag = kRefillNone;
  KEVENT m_WakeEvent;
  volatile BOOLEAN m_DeviceGone = FALSE;
  KSPIN_LOCK m_StreamLock;
  RequestRing m_Ring{};
  // Data requests built and not yet sent, in build order (under the stream spin lock).
  UsbStreamRequest* m_SendQueue[kRequestSlots] = {};
  ULONG m_SendHead = 0;
  ULONG m_SendCount = 0;
  BOOLEAN m_Sending = FALSE;
  NPAGED_LOOKASIDE_LIST m_UrbList{};
  NPAGED_LOOKASIDE_LIST m_BufferList{};
  NPAGED_LOOKASIDE_LIST m_RequestList{};
  BOOLEAN m_ListsCreated = FALSE;

  // Ends the worker before any part of the stream is destroyed: it dispatches through the stream
  // classes' overrides.
  void OnFinalRelease() override { StopWorker(); }

  // ---- lifetime and recovery ----
  PUNKNOWN m_Adapter = nullptr;
  PKTHREAD m_Thread = nullptr;
  KEVENT m_StopEvent;
  KEVENT m_ThreadExitEvent;
  CDspLimiter* m_Limiter = nullptr;
  ULONG m_TerminalNodeId = kNoTerminalNode;

 private:
  static void ThreadStart(PVOID context);
  void StopWorker();
  NTSTATUS CreateLimiter();
  void ReleaseResourcesAfterFailure();
  void ServiceWake();

  // Client lists, each under the engine spin lock.
  NTSTATUS InsertOrdered(CLinkedList* list, StreamClientRecord* record);
  StreamClientRecord* FindClient(CLinkedList* list, PVOID clientId);
  StreamClientRecord* RemoveClient(CLinkedList* list, PVOID clientId);
  StreamClientRecord* Head(CLinkedList* list);
  NTSTATUS AppendRegistered(StreamClientRecord* record);
  void FreeRecord(StreamClientRecord* record);
  // Reallocates the device for `client` after the previous device client's resources are gone.
  NTSTATUS MoveDeviceTo(StreamClientRecord* client, ULONG* frame);
  // Runs the running client again when the device was reallocated for it while it was paused.
  NTSTATUS ResumeRunningClient(ULONG frame);
  NTSTATUS ChangeAuxClient(ULONG key, IProcessingClient* client, BOOLEAN add);
};
