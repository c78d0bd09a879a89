// The stream's device resources and request ring: the formats of its alternate settings, resource
// allocation, interface selection, the requests and their submission, the refill and error hand-off
// of the completion path, Run, Pause and FreeResources.

#include <algorithm>
#include <cstring>

#include "common/NodeInterfaces.h"
#include "stream/UsbStreamEngine.h"
#include "usb/usbaudio.h"

namespace {

constexpr ULONG kCaptureRingDivisor = 25;  // 40 ms of audio
constexpr KPRIORITY kEventIncrement = 8;
// An interval of 4 means one packet every 8 microframes, which is exactly one per frame; anything
// longer would skip frames.
constexpr ULONG kMaxHighSpeedInterval = 4;
constexpr ULONG kMicroframesPerFrame = 8;

// Packets per 1 ms frame of a high-speed endpoint: one every 2^(bInterval-1) microframes. Intervals
// that give no whole number of packets per frame (or bInterval 0, which is not allowed) give 0.
ULONG HighSpeedPacketsPerFrame(UCHAR interval) {
  if (interval == 0 || interval > kMaxHighSpeedInterval) return 0;
  // Interval 1 gives 8 packets per frame, 2 gives 4, 3 gives 2 and 4 gives 1.
  return kMicroframesPerFrame >> (interval - 1);
}

// Bytes of one packet the endpoint takes: the size bits times the transactions per microframe.
ULONG EndpointPacketBytes(USHORT field, BOOLEAN highSpeed) {
  const ULONG size = field & USB_ENDPOINT_MAX_PACKET_SIZE_MASK;
  if (!highSpeed) return size;
  // The field counts the additional transactions, hence the 1: a size of 1024 with one additional
  // transaction allows 2048 bytes.
  return size * (1 + ((field >> USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_SHIFT) & USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_MASK));
}

bool IsIsochronousData(const USB_ENDPOINT_DESCRIPTOR* endpoint) {
  // The usage check leaves out isochronous feedback endpoints, which carry no audio.
  return (endpoint->bmAttributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_ISOCHRONOUS &&
         (endpoint->bmAttributes & USB_ENDPOINT_USAGE_MASK) == USB_ENDPOINT_USAGE_DATA;
}

}  // namespace

// ---- formats and descriptors -------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::AddFormat(const WAVEFORMATEXTENSIBLE* format, UCHAR alternateSetting) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_AlternateFormats == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = StreamEngine::AddFormat(format);
  if (!NT_SUCCESS(status)) return status;
  // Paged memory, so the list of alternate formats must not be walked at DISPATCH_LEVEL or under a
  // spin lock.
  auto* entry = static_cast<AlternateFormat*>(ExAllocatePoolWithTag(PagedPool, sizeof(AlternateFormat), kPoolTag));
  if (entry == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  entry->alternateSetting = alternateSetting;
  // Stored by value, so the caller may pass a local variable, as AddFamilyFormat does.
  entry->format = *format;
  if (m_AlternateFormats->AddTailPointer(entry) != nullptr) return STATUS_SUCCESS;
  ExFreePoolWithTag(entry, kPoolTag);
  return STATUS_INSUFFICIENT_RESOURCES;
}

// Returns the first match, so if two entries fit, the one added earlier decides the alternate
// setting.
NTSTATUS CUsbStreamEngine::FindAlternateSetting(const WAVEFORMATEXTENSIBLE* format, UCHAR* alternateSetting) {
  if (format == nullptr || alternateSetting == nullptr || m_AlternateFormats == nullptr) return STATUS_INVALID_PARAMETER;
  const WAVEFORMATEX& wanted = format->Format;
  CLinkedList::Position position = m_AlternateFormats->GetHeadPosition();
  AlternateFormat* entry;
  while (m_AlternateFormats->NextPointer(&position, &entry)) {
    const WAVEFORMATEX& f = entry->format.Format;
    bool match;
    if (wanted.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
      // An extensible request is compared byte by byte, including the channel mask and the
      // subformat, but no further than its cbSize says and never beyond the stored structure.
      const SIZE_T bytes = std::min<SIZE_T>(sizeof(WAVEFORMATEX) + wanted.cbSize, sizeof(WAVEFORMATEXTENSIBLE));
      match = std::memcmp(&entry->format, format, bytes) == 0;
    } else {
      // A plain request has no mask or subformat to compare. WaveFormatKind reduces the stored
      // entry to a plain tag, so a plain PCM request can match an entry stored as extensible.
      match = f.nChannels == wanted.nChannels && f.nSamplesPerSec == wanted.nSamplesPerSec &&
              f.wBitsPerSample == wanted.wBitsPerSample && WaveFormatKind(f) == wanted.wFormatTag;
    }
    if (match) {
      *alternateSetting = entry->alternateSetting;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_INVALID_PARAMETER;
}

// Falls back to 1 when the interface or a usable data endpoint is not found. A result of 0 comes
// from a high-speed interval without whole packets per frame, and PlanResources rejects it.
ULONG CUsbStreamEngine::GetPacketsPerFrame(UCHAR alternateSetting) {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return 1;
  PUSB_CONFIGURATION_DESCRIPTOR config = usb->GetConfigurationDescriptor();
  auto* streaming = USBD_ParseConfigurationDescriptorEx(config, config, m_InterfaceNumber, alternateSetting,
                                                        USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, USBD_ANY);
  if (streaming == nullptr) return 1;
  PVOID position = streaming;
  for (ULONG i = 0; i < streaming->bNumEndpoints; ++i) {
    auto* d = USBD_ParseDescriptors(config, config->wTotalLength, position, USB_ENDPOINT_DESCRIPTOR_TYPE);
    // The length check makes the endpoint fields readable and also guarantees that the next search
    // position moves forward.
    if (d == nullptr || d->bLength < sizeof(USB_ENDPOINT_DESCRIPTOR)) return 1;
    auto* endpoint = reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(d);
    if (IsIsochronousData(endpoint)) return usb->IsHighSpeed() ? HighSpeedPacketsPerFrame(endpoint->bInterval) : 1;
    position = reinterpret_cast<UCHAR*>(d) + d->bLength;
  }
  return 1;
}

// The result points into the configuration descriptor, so the caller must not free it.
PUSB_ENDPOINT_DESCRIPTOR CUsbStreamEngine::FirstEndpoint(UCHAR alternateSetting) {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return nullptr;
  PUSB_CONFIGURATION_DESCRIPTOR config = usb->GetConfigurationDescriptor();
  auto* streaming = USBD_ParseConfigurationDescriptorEx(config, config, m_InterfaceNumber, alternateSetting,
                                                        USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, USBD_ANY);
  if (streaming == nullptr || streaming->bNumEndpoints == 0) return nullptr;
  auto* d = USBD_ParseDescriptors(config, config->wTotalLength, streaming, USB_ENDPOINT_DESCRIPTOR_TYPE);
  return d != nullptr && d->bLength >= sizeof(USB_ENDPOINT_DESCRIPTOR) ? reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(d)
                                                                        : nullptr;
}

ULONG CUsbStreamEngine::GetMaxSamplesPerPacket(UCHAR alternateSetting, const WAVEFORMATEXTENSIBLE* format) {
  constexpr ULONG kSpareSamples = 6;
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  // Without device access the limit is estimated: 48000 Hz at one packet per frame gives 48 + 6 =
  // 54 samples. m_PacketsPerFrame must not be zero here.
  if (!usb) return format->Format.nSamplesPerSec / (m_PacketsPerFrame * 1000) + kSpareSamples;
  PUSB_ENDPOINT_DESCRIPTOR endpoint = FirstEndpoint(alternateSetting);
  if (endpoint == nullptr || format->Format.nBlockAlign == 0) return 0;
  // Rounds down to whole sample blocks: a 200-byte packet holds 33 blocks of 6 bytes.
  return EndpointPacketBytes(endpoint->wMaxPacketSize, usb->IsHighSpeed()) / format->Format.nBlockAlign;
}

ULONG CUsbStreamEngine::GetCurrentFrameNumber() {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  // Stays 0 if the adapter offers no device access, so callers cannot tell that case from a real
  // frame 0.
  ULONG frame = 0;
  if (usb) usb->QueryCurrentFrame(&frame);
  return frame;
}

// ---- interface selection -----------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::SelectAlternate(UCHAR alternateSetting, StreamClientRecord* record) {
  // Only alternate setting 0 may come without a record, as in SelectZeroBandwidth.
  if (alternateSetting != 0 && record == nullptr) return STATUS_INVALID_PARAMETER;
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_UNSUCCESSFUL;
  // The old pipe handles are dropped before the new selection is tried. If it fails, DataPipe
  // returns null instead of a stale handle.
  if (m_InterfaceInfo != nullptr) ExFreePoolWithTag(m_InterfaceInfo, kUrbTag);
  m_InterfaceInfo = nullptr;
  PUSB_CONFIGURATION_DESCRIPTOR config = usb->GetConfigurationDescriptor();
  auto* streaming = USBD_ParseConfigurationDescriptorEx(config, config, m_InterfaceNumber, alternateSetting,
                                                        USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, USBD_ANY);
  if (streaming == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG endpoints = streaming->bNumEndpoints;
  // The URB is sized for the endpoints that the descriptor declares; KeepInterfaceInformation
  // compares the returned pipe count with the same number.
  const USHORT size = GET_SELECT_INTERFACE_REQUEST_SIZE(endpoints);
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, size, kUrbTag));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(urb, 0, size);
  urb->UrbHeader.Length = size;
  urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
  urb->UrbSelectInterface.ConfigurationHandle = usb->GetConfigurationHandle();
  USBD_INTERFACE_INFORMATION& info = urb->UrbSelectInterface.Interface;
  info.Length = GET_USBD_INTERFACE_SIZE(endpoints);
  info.InterfaceNumber = static_cast<UCHAR>(m_InterfaceNumber);
  info.AlternateSetting = alternateSetting;
  NTSTATUS status = usb->SubmitUrbSync(urb);
  // The pipe handles arrive inside the URB, which is freed next, so they have to be copied out.
  if (NT_SUCCESS(status)) status = KeepInterfaceInformation(info, endpoints, alternateSetting);
  ExFreePoolWithTag(urb, kUrbTag);
  // The device may already be on the new setting when memory for the copy runs out, so it is sent
  // back to 0. The recursion ends there because this branch excludes setting 0.
  if (status == STATUS_INSUFFICIENT_RESOURCES && alternateSetting != 0) SelectAlternate(0, nullptr);
  // The adapter counts this stream as active from a working selection to the zero-bandwidth one.
  if (alternateSetting != 0 && NT_SUCCESS(status) && !m_ActiveStreamHeld) {
    usb->AddActiveStream();
    m_ActiveStreamHeld = TRUE;
  } else if (alternateSetting == 0 && m_ActiveStreamHeld) {
    // Reached even when the selection URB failed. The flag keeps adds and releases paired when a
    // setting is selected repeatedly.
    usb->ReleaseActiveStream();
    m_ActiveStreamHeld = FALSE;
  }
  return status;
}

NTSTATUS CUsbStreamEngine::KeepInterfaceInformation(const USBD_INTERFACE_INFORMATION& info, ULONG endpoints,
                                                    UCHAR alternateSetting) {
  if (info.NumberOfPipes > endpoints) return STATUS_INVALID_PARAMETER;  // more pipes than the URB has room for
  const USHORT bytes = GET_USBD_INTERFACE_SIZE(info.NumberOfPipes);
  m_InterfaceInfo = static_cast<PUSBD_INTERFACE_INFORMATION>(ExAllocatePoolWithTag(NonPagedPool, bytes, kUrbTag));
  if (m_InterfaceInfo == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(m_InterfaceInfo, &info, bytes);
  // The copy is sized by the pipes returned, which may be fewer than the descriptor declared, so
  // its length is set again.
  m_InterfaceInfo->Length = bytes;
  bool found = false;
  for (ULONG p = 0; p < m_InterfaceInfo->NumberOfPipes; ++p) {
    if (USB_ENDPOINT_DIRECTION_IN(m_InterfaceInfo->Pipes[p].EndpointAddress) != (m_IsCapture != 0)) continue;
    // The search goes on after a hit, so the last matching pipe wins.
    m_DataPipeIndex = static_cast<UCHAR>(p);
    found = true;
  }
  return alternateSetting != 0 && !found ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS;  // no pipe for our direction
}

NTSTATUS CUsbStreamEngine::SetEndpointRate(ULONG rate) {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_UNSUCCESSFUL;
  // The rate travels as three bytes, lowest first: 48000 is 0xBB80 and is sent as 80 BB 00.
  UCHAR data[3] = {static_cast<UCHAR>(rate), static_cast<UCHAR>(rate >> 8), static_cast<UCHAR>(rate >> 16)};
  URB urb{};
  // The endpoint address comes from the stored interface information, so an alternate setting with
  // a data pipe must be selected first. The stack buffer and URB suffice because the submission is
  // synchronous.
  UsbBuildVendorRequest(&urb, URB_FUNCTION_CLASS_ENDPOINT, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                        USBD_TRANSFER_DIRECTION_OUT, 0, AUDIO_REQUEST_SET_CUR, AUDIO_EP_SAMPLING_FREQ_CONTROL,
                        DataEndpointAddress(), data, nullptr, sizeof(data), nullptr);
  return usb->SubmitUrbSync(&urb);
}

USBD_PIPE_HANDLE CUsbStreamEngine::DataPipe() const {
  // The index can outlast the selection it was found in, for example after a change to a setting
  // with fewer pipes, so it is checked on each use.
  if (m_InterfaceInfo == nullptr || m_DataPipeIndex >= m_InterfaceInfo->NumberOfPipes) return nullptr;
  return m_InterfaceInfo->Pipes[m_DataPipeIndex].PipeHandle;
}

UCHAR CUsbStreamEngine::DataEndpointAddress() const {
  if (m_InterfaceInfo == nullptr || m_DataPipeIndex >= m_InterfaceInfo->NumberOfPipes) return 0;
  return m_InterfaceInfo->Pipes[m_DataPipeIndex].EndpointAddress;
}

NTSTATUS CUsbStreamEngine::SelectZeroBandwidth() { return SelectInterface(0, nullptr); }

NTSTATUS CUsbStreamEngine::AbortPipe() {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_UNSUCCESSFUL;
  URB urb{};
  urb.UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
  urb.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
  urb.UrbPipeRequest.PipeHandle = DataPipe();
  return usb->SubmitUrbSync(&urb);
}

// ---- resources ---------------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::PlanResources(StreamClientRecord* record, ResourcePlan* plan) {
  // The check gets a copy, so the registered format stays as it is whatever the check does to its
  // argument.
  WAVEFORMATEXTENSIBLE format = record->format;
  NTSTATUS status = IsFormatSupported(&format);
  if (!NT_SUCCESS(status)) return status;
  status = FindAlternateSetting(&record->format, &plan->alternateSetting);
  if (!NT_SUCCESS(status)) return status;
  const WAVEFORMATEX& f = record->format.Format;
  // Counts from a client and the descriptor's endpoint are checked before any buffer is sized.
  if (record->framesPerRequest == 0 || record->requestsInFlight == 0 || record->requestsInFlight > kRequestSlots ||
      f.nBlockAlign == 0 || f.nSamplesPerSec == 0)
    return STATUS_INVALID_PARAMETER;
  plan->packetsPerFrame = GetPacketsPerFrame(plan->alternateSetting);
  // This product is the packet count of one URB: 10 frames at 8 packets per frame make 80.
  if (plan->packetsPerFrame == 0 || record->framesPerRequest * plan->packetsPerFrame > kMaxPacketsPerRequest)
    return STATUS_INVALID_PARAMETER;
  plan->framesPerRequest = record->framesPerRequest;
  plan->requestsInFlight = record->requestsInFlight;
  plan->sampleRate = f.nSamplesPerSec;
  const ULONG ring = f.nAvgBytesPerSec / kCaptureRingDivisor;
  // Rounds up to whole blocks. For 16-bit stereo at 44100 Hz, 176400 / 25 = 7056 is already a
  // multiple of 4, while 7057 would become 7060. At least one block is kept, because
  // CopyToCaptureRing takes positions modulo this size.
  plan->ringBytes = std::max<ULONG>((ring + f.nBlockAlign - 1) / f.nBlockAlign * f.nBlockAlign, f.nBlockAlign);
  plan->ringTag = kClass1RingTag;
  // The derived stream fills in these two before AllocateWithPlan, as the render stream does.
  plan->samplesPerPacket = 0;
  plan->bufferBytes = 0;
  return STATUS_SUCCESS;
}

NTSTATUS CUsbStreamEngine::AllocateWithPlan(StreamClientRecord* record, const ResourcePlan& plan, ULONG* currentFrame) {
  // Claims the stream by moving it from closed to open, so a second allocation fails until the
  // first is released. Each later failure must pass through ReleaseResourcesAfterFailure to return
  // to closed.
  if (InterlockedCompareExchange(&m_StreamState, kStateOpen, kStateClosed) != kStateClosed)
    return STATUS_INSUFFICIENT_RESOURCES;
  m_PacketsPerFrame = plan.packetsPerFrame;
  m_FramesPerRequest = plan.framesPerRequest;
  m_RequestsInFlight = plan.requestsInFlight;
  m_SampleRate = plan.sampleRate;
  m_SamplesPerPacket = plan.samplesPerPacket;
  m_BufferBytes = plan.bufferBytes;
  // Stored before the ring is allocated, so that the release frees it with the tag it was
  // allocated with.
  m_CaptureRingTag = plan.ringTag;
  const ULONG packets = plan.framesPerRequest * plan.packetsPerFrame;
  // The entry sizes depend on the plan, so the lists are created anew for each allocation and
  // deleted with it.
  ExInitializeNPagedLookasideList(&m_UrbList, nullptr, nullptr, 0, GET_ISO_URB_SIZE(packets), kUrbTag, 0);
  ExInitializeNPagedLookasideList(&m_BufferList, nullptr, nullptr, 0, std::max<ULONG>(plan.bufferBytes, 1), kUrbTag, 0);
  ExInitializeNPagedLookasideList(&m_RequestList, nullptr, nullptr, 0, sizeof(UsbStreamRequest), kUrbTag, 0);
  m_ListsCreated = TRUE;
  // Memory comes first and the interface selection last, so the device takes up bus bandwidth only
  // once the buffers exist.
  NTSTATUS status = AllocateRequests();
  if (NT_SUCCESS(status)) {
    m_CaptureRingBytes = plan.ringBytes;
    m_CaptureRing = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, plan.ringBytes, plan.ringTag));
    if (m_CaptureRing == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) status = PrepareDevice(record);
  if (NT_SUCCESS(status)) status = SelectInterface(plan.alternateSetting, record);
  if (!NT_SUCCESS(status)) {
    // A step after the selection (the rate request) failed: back to zero bandwidth, which also
    // gives the adapter's active-stream count back.
    if (m_ActiveStreamHeld) SelectZeroBandwidth();
    ReleaseResourcesAfterFailure();
    return status;
  }
  // Starts the packet remainder afresh, so nothing from an earlier format enters the first packet
  // sizes.
  m_Fraction = 0;
  m_CaptureRead = m_CaptureWrite = 0;
  InterlockedExchange(&m_PendingCount, 0);
  // Nothing is in flight yet, so the event starts signalled and WaitForIdle returns at once on a
  // stream that has sent nothing.
  KeSetEvent(&m_IdleEvent, kEventIncrement, FALSE);
  *currentFrame = GetCurrentFrameNumber();
  return STATUS_SUCCESS;
}

void CUsbStreamEngine::ReleaseResourcesAfterFailure() {
  // The requests go back to the lookaside lists, so they must be freed before the lists are
  // deleted.
  FreeRequests();
  if (m_CaptureRing != nullptr) ExFreePoolWithTag(m_CaptureRing, m_CaptureRingTag);
  m_CaptureRing = nullptr;
  if (m_ListsCreated) {
    ExDeleteNPagedLookasideList(&m_UrbList);
    ExDeleteNPagedLookasideList(&m_BufferList);
    ExDeleteNPagedLookasideList(&m_RequestList);
    m_ListsCreated = FALSE;
  }
  if (m_InterfaceInfo != nullptr) ExFreePoolWithTag(m_InterfaceInfo, kUrbTag);
  m_InterfaceInfo = nullptr;
  // The state changes last, because a closed stream may be claimed by a new allocation.
  // FreeResources uses this same path for a normal release.
  InterlockedExchange(&m_StreamState, kStateClosed);
}

NTSTATUS CUsbStreamEngine::FreeResources() {
  CMutexGuard mutex(m_StreamMutex);
  // A running stream must be paused first, and a closed one has nothing to free; both are refused.
  if (m_StreamState != kStateOpen) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = SelectZeroBandwidth();
  ReleaseResourcesAfterFailure();
  // The memory is released whatever the device answered. A device that is gone cannot answer, so
  // its failed selection counts as success.
  return NT_SUCCESS(status) || DeviceGone() ? STATUS_SUCCESS : status;
}

// ---- requests ----------------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::AllocateRequests() { return AllocateRing(m_Ring); }

NTSTATUS CUsbStreamEngine::AllocateRing(RequestRing& ring) {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_INSUFFICIENT_RESOURCES;
  // All slots are filled even if the client asked for fewer requests; TakeRequest applies the
  // client's limit.
  for (ULONG i = 0; i < kRequestSlots; ++i) {
    auto* request = static_cast<UsbStreamRequest*>(ExAllocateFromNPagedLookasideList(&m_RequestList));
    PVOID buffer = ExAllocateFromNPagedLookasideList(&m_BufferList);
    auto* urb = static_cast<PURB>(ExAllocateFromNPagedLookasideList(&m_UrbList));
    PIRP irp = usb->AllocateIrp();
    if (request == nullptr || buffer == nullptr || urb == nullptr || irp == nullptr) {
      // Undoes only the slot being built. The finished ones are already in ring.free, where
      // FreeRequests finds them during the failure cleanup.
      if (request != nullptr) ExFreeToNPagedLookasideList(&m_RequestList, request);
      if (buffer != nullptr) ExFreeToNPagedLookasideList(&m_BufferList, buffer);
      if (urb != nullptr) ExFreeToNPagedLookasideList(&m_UrbList, urb);
      if (irp != nullptr) usb->FreeIrp(irp);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memset(request, 0, sizeof(*request));
    request->irp = irp;
    request->urb = urb;
    request->owner = this;
    request->buffer = buffer;
    // Ties the request to its slot for life; ReturnRequest uses the index to put it back.
    request->index = i;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    ring.free[i] = request;
    ring.inFlight[i] = nullptr;
  }
  return STATUS_SUCCESS;
}

void CUsbStreamEngine::FreeRing(RequestRing& ring) {
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  // Covers only requests that are back in their free slots, so the stream must be idle before the
  // ring is freed.
  for (UsbStreamRequest*& request : ring.free) {
    if (request == nullptr) continue;
    ExFreeToNPagedLookasideList(&m_BufferList, request->buffer);
    ExFreeToNPagedLookasideList(&m_UrbList, request->urb);
    // Without the adapter's interface the IRP is released directly, so it does not leak.
    if (usb) usb->FreeIrp(request->irp);
    else IoFreeIrp(request->irp);
    // Freed last, because the buffer, URB and IRP are reached through it.
    ExFreeToNPagedLookasideList(&m_RequestList, request);
    request = nullptr;
  }
}

NTSTATUS CUsbStreamEngine::FreeRequests() {
  FreeRing(m_Ring);
  return STATUS_SUCCESS;
}

UsbStreamRequest* CUsbStreamEngine::TakeRequest(RequestRing& ring) {
  UsbStreamRequest* taken = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&ring.lock, &irql);
  // Only the first requestsInFlight slots are ever used: that bounds the requests in flight.
  for (ULONG i = 0; i < m_RequestsInFlight && taken == nullptr; ++i) {
    UsbStreamRequest* candidate = ring.free[i];
    if (candidate == nullptr || ring.inFlight[i] != nullptr) continue;
    // Interlocked although the lock is held, because RequestsSubmitted reads these slots without
    // it.
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&ring.inFlight[i]), candidate, nullptr);
    ring.free[i] = nullptr;
    taken = candidate;
  }
  KeReleaseSpinLock(&ring.lock, irql);
  return taken;
}

void CUsbStreamEngine::ReturnRequest(RequestRing& ring, UsbStreamRequest* request) {
  KIRQL irql;
  KeAcquireSpinLock(&ring.lock, &irql);
  ring.free[request->index] = request;
  InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&ring.inFlight[request->index]), nullptr);
  // The IRP is reset before the lock is released, since another thread may take the request right
  // after that.
  IoReuseIrp(request->irp, STATUS_NOT_SUPPORTED);
  KeReleaseSpinLock(&ring.lock, irql);
}

// Counts without the ring lock, so the result is a snapshot that may be out of date on return.
ULONG CUsbStreamEngine::RequestsSubmitted() const {
  ULONG count = 0;
  for (UsbStreamRequest* const& request : m_Ring.inFlight)
    count += ReadPointerAcquire(reinterpret_cast<PVOID const volatile*>(&request)) != nullptr ? 1 : 0;
  return count;
}

void CUsbStreamEngine::PrepareUrb(UsbStreamRequest* request, USBD_PIPE_HANDLE pipe, ULONG transferFlags, ULONG packets) {
  // The URBs were allocated for the planned frames times packets, so a larger packet count would
  // write past the end. Clearing the whole URB also removes the packet statuses of its last
  // transfer.
  const USHORT size = GET_ISO_URB_SIZE(packets);
  std::memset(request->urb, 0, size);
  auto& iso = request->urb->UrbIsochronousTransfer;
  iso.Hdr.Length = size;
  iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
  iso.PipeHandle = pipe;
  iso.TransferFlags = transferFlags;
  iso.TransferBuffer = request->buffer;
  iso.NumberOfPackets = packets;
}

// Changes m_NextStartFrame without a lock of its own; the render path calls it under m_StreamLock.
// With 10 frames per request, a start at 1000 yields 1000, 1010, 1020. Without an explicit start
// the transfer flags ask for the earliest frame, and 0 is just a filler.
ULONG CUsbStreamEngine::NextStartFrame() {
  if (!m_ExplicitStart) return 0;
  const ULONG frame = m_NextStartFrame;
  m_NextStartFrame += m_FramesPerRequest;
  return frame;
}

NTSTATUS CUsbStreamEngine::Submit(IUsbDeviceAccess* usb, UsbStreamRequest* request, PIO_COMPLETION_ROUTINE completion) {
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(request->irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  next->Parameters.Others.Argument1 = request->urb;
  next->Parameters.Others.Argument2 = nullptr;
  // The routine is asked for on success, error and cancellation, so each submitted request comes
  // back to the ring and is counted down.
  IoSetCompletionRoutine(request->irp, completion, request, TRUE, TRUE, TRUE);
  // Counted before the call, because the completion may run inside it and count down.
  PendingUp();
  return usb->CallLowerDriver(request->irp);
}

// Lets one thread at a time submit, so requests go down in the order they were queued. It is
// entered with m_StreamLock held and returns with it released.
NTSTATUS CUsbStreamEngine::SubmitInOrder(IUsbDeviceAccess* usb, UsbStreamRequest* request, KIRQL irql) {
  m_SendQueue[(m_SendHead + m_SendCount++) % kRequestSlots] = request;
  // Another thread is already emptying the queue and will send this request too. Success here
  // means queued, not submitted.
  if (m_Sending) {
    KeReleaseSpinLock(&m_StreamLock, irql);
    return STATUS_SUCCESS;
  }
  m_Sending = TRUE;
  NTSTATUS own = STATUS_SUCCESS;
  while (m_SendCount != 0) {
    UsbStreamRequest* next = m_SendQueue[m_SendHead];
    m_SendHead = (m_SendHead + 1) % kRequestSlots;
    --m_SendCount;
    // Released around the call, because a completion that runs inside it may need this lock.
    KeReleaseSpinLock(&m_StreamLock, irql);
    const NTSTATUS status = Submit(usb, next, IrpCompletion);
    // Results of requests queued by other threads are dropped, as their callers have already
    // returned.
    if (next == request) own = status;
    KeAcquireSpinLock(&m_StreamLock, &irql);
  }
  // Cleared under the same hold of the lock that found the queue empty, so a request queued later
  // finds no sender and starts one itself.
  m_Sending = FALSE;
  KeReleaseSpinLock(&m_StreamLock, irql);
  return own;
}

NTSTATUS CUsbStreamEngine::IrpCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  auto* request = static_cast<UsbStreamRequest*>(context);
  return request->owner->OnUrbComplete(device, irp, request);
}

// ---- the completion path -----------------------------------------------------------------------------

void CUsbStreamEngine::PendingUp() {
  KIRQL irql;
  KeAcquireSpinLock(&m_PendingLock, &irql);
  // The lock makes the count and the event change together. Without it, a request could be counted
  // between another thread's drop to zero and its KeSetEvent, leaving the event signalled with
  // work in flight.
  if (InterlockedIncrement(&m_PendingCount) == 1) KeClearEvent(&m_IdleEvent);
  KeReleaseSpinLock(&m_PendingLock, irql);
}

void CUsbStreamEngine::PendingDown() {
  KIRQL irql;
  KeAcquireSpinLock(&m_PendingLock, &irql);
  // Once the event is set, a waiter may free the stream's resources, so callers must be done with
  // the request by now.
  if (InterlockedDecrement(&m_PendingCount) == 0) KeSetEvent(&m_IdleEvent, kEventIncrement, FALSE);
  KeReleaseSpinLock(&m_PendingLock, irql);
}

// There is no timeout: one PendingUp without its PendingDown would block here forever.
void CUsbStreamEngine::WaitForIdle() { KeWaitForSingleObject(&m_IdleEvent, Executive, KernelMode, FALSE, nullptr); }

void CUsbStreamEngine::SignalError() {
  // Several failing requests produce one wake-up, since only the change to kRefillError sets the
  // event.
  if (InterlockedExchange(&m_RefillFlag, kRefillError) != kRefillError)
    KeSetEvent(&m_WakeEvent, kEventIncrement, FALSE);
}

void CUsbStreamEngine::RefillAfter(BOOLEAN completedInsideCall) {
  // Claims the refill only if nobody holds it; an error mark or another claim stays as it is.
  const LONG old = InterlockedCompareExchange(&m_RefillFlag, kRefillWorker, kRefillNone);
  if (old == kRefillError) return;  // recovery owns the ring
  // Another path holds the refill, or this completion ran inside our own call down (a refill from
  // here would recurse): the worker refills, and it is woken so that no request is left out.
  if (old == kRefillWorker || completedInsideCall) {
    KeSetEvent(&m_WakeEvent, kEventIncrement, FALSE);
    return;
  }
  // Gives the claim back before sending. If SignalError replaced it in the meantime, the exchange
  // fails and nothing is sent.
  if (InterlockedCompareExchange(&m_RefillFlag, kRefillNone, kRefillWorker) == kRefillWorker) SendStreamUrb();
}

NTSTATUS CUsbStreamEngine::OnUrbComplete(PDEVICE_OBJECT, PIRP irp, UsbStreamRequest* request) {
  // This default sends nothing itself: it marks either a refill or an error and leaves the work to
  // whoever waits on the wake event.
  InterlockedExchange(&m_RefillFlag, NT_SUCCESS(irp->IoStatus.Status) ? kRefillWorker : kRefillError);
  KeSetEvent(&m_WakeEvent, kEventIncrement, FALSE);
  ReturnRequest(request);
  PendingDown();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS CUsbStreamEngine::FillRing() {
  // Tries at most one send per allowed request. Leaving the running state ends the loop early, and
  // that counts as success.
  for (ULONG i = 0; i < m_RequestsInFlight && m_StreamState == kStateRunning; ++i) {
    const NTSTATUS status = SendStreamUrb();
    if (status == STATUS_BUFFER_TOO_SMALL) break;  // the ring is full
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

void CUsbStreamEngine::CopyToCaptureRing(const UCHAR* data, ULONG bytes) {
  while (bytes > 0) {
    // The copy is split at the end of the ring. With 7056 bytes and the write position at 7000,
    // 100 bytes go in as 56 and 44, and the position ends at 44. The read position is not
    // consulted, so unread data can be overwritten.
    const ULONG chunk = std::min(bytes, m_CaptureRingBytes - m_CaptureWrite);
    std::memcpy(m_CaptureRing + m_CaptureWrite, data, chunk);
    m_CaptureWrite = (m_CaptureWrite + chunk) % m_CaptureRingBytes;
    data += chunk;
    bytes -= chunk;
  }
}

// ---- run and pause -----------------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::Run(ULONG startFrame, UCHAR explicitStart) {
  CMutexGuard mutex(m_StreamMutex);
  if (m_StreamState != kStateOpen) return STATUS_UNSUCCESSFUL;
  // Clears a mark from the previous run; a leftover kRefillError would make RefillAfter drop every
  // refill.
  InterlockedExchange(&m_RefillFlag, kRefillNone);
  m_NextStartFrame = startFrame;
  m_ExplicitStart = explicitStart;
  KeClearEvent(&m_WakeEvent);
  // Must precede FillRing, because TakeRequestToSend hands out requests only while the stream is
  // running.
  InterlockedExchange(&m_StreamState, kStateRunning);
  // The clients learn the format before the first buffer is passed to them.
  StartProcessing();
  const NTSTATUS status = FillRing();
  if (!NT_SUCCESS(status)) {
    WaitForIdle();
    InterlockedExchange(&m_StreamState, kStateOpen);
  }
  return status;
}

NTSTATUS CUsbStreamEngine::Pause() {
  CMutexGuard mutex(m_StreamMutex);
  if (m_StreamState != kStateRunning) return STATUS_UNSUCCESSFUL;
  InterlockedExchange(&m_StreamState, kStateOpen);  // completions stop resubmitting
  WaitForIdle();
  // Comes after the wait, so no completion is still processing a buffer when the clients are
  // stopped.
  StopProcessing();
  return STATUS_SUCCESS;
}

void CUsbStreamEngine::StartProcessing() {
  if (m_Limiter != nullptr) m_Limiter->SetFormat(&m_CurrentWaveFormat);
  CLinkedList::Position position = m_MainClients->GetHeadPosition();
  IProcessingClient* client;
  while (m_MainClients->NextPointer(&position, &client))
    if (!NT_SUCCESS(client->SetFormat(&m_CurrentWaveFormat))) break;
}

void CUsbStreamEngine::StopProcessing() {
  CLinkedList::Position position = m_MainClients->GetHeadPosition();
  IProcessingClient* client;
  while (m_MainClients->NextPointer(&position, &client))
    if (!NT_SUCCESS(client->Stop())) break;
  if (m_Limiter != nullptr) m_Limiter->ResetState();
}

// ---- Class 2 device set-up ---------------------------------------------------------------------------

NTSTATUS CUsbStreamEngine::SetClockRate(ULONG clockSourceId, ULONG rate) {
  CInterface<IAudioHal> hal(m_Adapter, IID_IAudioHal);
  if (!hal) return STATUS_UNSUCCESSFUL;
  IAudioEntity* clockSource = nullptr;  // the last entity with the id, as the device's lookup finds it
  const ULONG count = hal->GetEntityCount();
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(hal->GetEntity(i, &entity)) && entity != nullptr && entity->GetId() == clockSourceId)
      clockSource = entity;
  }
  if (clockSource == nullptr) return STATUS_UNSUCCESSFUL;
  // An entity with the right id that is not a clock node is refused, and no rate is set.
  CInterface<IClockNode> clock(clockSource, IID_IClockNode);
  if (!clock) return STATUS_UNSUCCESSFUL;
  return clock->SetRate(rate);
}

BOOLEAN CUsbStreamEngine::QueryValidAlternate(UCHAR alternateSetting) {
  constexpr ULONG kAnswerBytes = 5;  // bControlSize, then up to four bytes of bmValidAltSettings
  // Setting 0 is accepted without asking the device. Any failure below gives FALSE, so a setting
  // that cannot be confirmed counts as not valid.
  if (alternateSetting == 0) return TRUE;
  CInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return FALSE;
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kClass2RingTag));
  if (urb == nullptr) return FALSE;
  std::memset(urb, 0, sizeof(URB));
  UCHAR answer[kAnswerBytes] = {};
  // Short transfers are allowed because a device with few alternate settings may send fewer than
  // five bytes.
  UsbBuildVendorRequest(urb, URB_FUNCTION_CLASS_INTERFACE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                        USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, AUDIO2_REQUEST_CUR,
                        AUDIO2_AS_VAL_ALT_SETTINGS_CONTROL, static_cast<USHORT>(m_InterfaceNumber), answer, nullptr,
                        kAnswerBytes, nullptr);
  const NTSTATUS status = usb->SubmitUrbSync(urb);
  // Read before the URB is freed, and limited to the buffer size.
  const ULONG answered = std::min(urb->UrbControlVendorClassRequest.TransferBufferLength, kAnswerBytes);
  ExFreePoolWithTag(urb, kClass2RingTag);
  if (!NT_SUCCESS(status)) return FALSE;
  // The bitmap byte must lie inside what the device declared and what it sent.
  const ULONG byte = alternateSetting / kBitsPerByte;
  // Setting 8 shows why both checks on the declared size are needed: with one declared byte, 8 < 8
  // does not refuse it, but its bit lies in byte 1, which is outside.
  if (answer[0] * kBitsPerByte < alternateSetting || byte >= answer[0] || 1 + byte >= answered) return FALSE;
  // Setting 5 is bit 5 of the first bitmap byte, so a byte of 0x22 marks settings 1 and 5 as
  // valid.
  return (answer[1 + byte] >> (alternateSetting % kBitsPerByte)) & 1;
}

// Entered with m_StreamLock held. It stays held when a request is returned and is released when
// the result is null. Null with success means that the stream is not running or the device is
// gone; STATUS_BUFFER_TOO_SMALL means that no slot is free, which FillRing takes as its normal
// end.
UsbStreamRequest* CUsbStreamEngine::TakeRequestToSend(IUsbDeviceAccess* usb, KIRQL irql, NTSTATUS* status) {
  UsbStreamRequest* request = nullptr;
  if (usb == nullptr || DeviceGone() || StreamState() != kStateRunning) {
    *status = usb != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  } else {
    request = TakeRequest();
    *status = request != nullptr ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
  }
  if (request == nullptr) KeReleaseSpinLock(&m_StreamLock, irql);
  return request;
}
