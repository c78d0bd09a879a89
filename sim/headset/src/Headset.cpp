// The headset's set-up, dispatch and synchronous requests: interface and configuration selection,
// class and vendor requests, descriptors, pipe abort and reset, port status, reset and cycle.

#include <algorithm>
#include <cstring>

#include "HeadsetInternal.h"
#include "usb/usbaudio.h"

namespace sim {

namespace {

// A frame lasts 1 ms, written here in the 100 ns units that kernel timers use for due times.
constexpr LONGLONG kFrameHundredNs = 10'000;
constexpr UCHAR kFormatTypeRateOffset = 8;   // Class 1 FORMAT_TYPE_I: first tSamFreq
constexpr UCHAR kClass2ChannelsOffset = 10;  // Class 2 AS_GENERAL: bNrChannels
constexpr ULONG kClass2DefaultRate = 48000;
constexpr ULONG kAltSettingsBitmapBits = 8;  // the alternate-settings control answers one byte
constexpr USHORT kEnglish = 0x0409;
constexpr ULONG kTotalLengthOffset = 2;  // wTotalLength in a configuration descriptor


// Least significant byte first: the bytes 0x80, 0xBB, 0x00 read as 0x00BB80, which is 48000.
ULONG Read24(const UCHAR* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// The inverse of Read24. Bits 24 to 31 of the value are dropped, so a rate has to stay below
// 16777216 to survive the round trip.
void Write24(UCHAR* p, ULONG value) {
  p[0] = static_cast<UCHAR>(value);
  p[1] = static_cast<UCHAR>(value >> 8);
  p[2] = static_cast<UCHAR>(value >> 16);
}

}  // namespace

// The order of set-up matters. The lock and list heads come first, the configuration is parsed
// from this object's own copy, and the device is created only after that. The frame timer starts
// last, because its DPC receives this object as context and must find it complete.
Headset::Headset(const HeadsetConfig& config) : m_Config(config) {
  KeInitializeSpinLock(&m_Lock);
  InitializeListHead(&m_Immediate);
  InitializeListHead(&m_HeldRequests);
  ParseConfiguration();
  m_Plane = std::make_unique<ControlPlane>(m_Config.configuration);
  // The ring gets at least one entry, even when the configuration asks for zero recorded packets.
  m_OutRing.resize(std::max<ULONG>(m_Config.recordedPackets, 1));
  m_Frame = m_Config.firstFrame;

  m_Driver = kdevice::CreateDriverObject(u"\\Driver\\SimHeadset");
  m_Driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchInternal;
  m_Driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  // The device extension has room for a single pointer, which leads the static dispatch routines
  // back to this object.
  IoCreateDevice(m_Driver, sizeof(Headset*), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &m_Device);
  *static_cast<Headset**>(m_Device->DeviceExtension) = this;
  // The I/O manager clears this flag only for devices made during DriverEntry. A device created
  // elsewhere has to clear it itself before it counts as ready.
  m_Device->Flags &= ~DO_DEVICE_INITIALIZING;

  KeInitializeDpc(&m_FrameDpc, FrameDpc, this);
  KeInitializeDpc(&m_CompletionDpc, CompletionDpc, this);
  KeInitializeTimer(&m_FrameTimer);
  m_Epoch = kclock::Now();
  LARGE_INTEGER due;
  // A negative due time is relative to now, so the first tick comes 1 ms from here. The period of
  // 1 passed below is in milliseconds and keeps the ticks coming at the same pace.
  due.QuadPart = -kFrameHundredNs;
  KeSetTimerEx(&m_FrameTimer, due, 1, &m_FrameDpc);
}

// Teardown runs from the source of work to its end: stop the timer, drain the DPCs, cancel what is
// pending, drain again, then delete the device and its driver object. Deleting earlier would let a
// queued DPC run against objects that are already gone.
Headset::~Headset() {
  // Cancelling the timer does not recall a DPC it has already queued, which is why the flush has
  // to follow before the pipes are emptied.
  KeCancelTimer(&m_FrameTimer);
  KeFlushQueuedDpcs();
  {
    // A driver that is gone leaves nothing pending; whatever is left goes back cancelled.
    HeadsetLock lock(&m_Lock);
    for (auto& pipe : m_Pipes) FailPending(*pipe, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  }
  CancelLeftovers();
  // The cancellations above can queue further completion work, so this second flush lets it finish
  // while the device still exists.
  KeFlushQueuedDpcs();
  IoDeleteDevice(m_Device);
  kdevice::DeleteDriverObject(m_Driver);
}

// Each alternate is allocated on its own, so its address stays fixed while the vector grows. Pipes
// keep that address as their owner, and FillInterfaceInformation hands it out as the interface
// handle.
Headset::Alternate* Headset::AddAlternate(PUSB_INTERFACE_DESCRIPTOR descriptor) {
  m_Alternates.push_back(std::make_unique<Alternate>());
  Alternate* alt = m_Alternates.back().get();
  alt->interfaceNumber = descriptor->bInterfaceNumber;
  alt->alternate = descriptor->bAlternateSetting;
  alt->interfaceClass = descriptor->bInterfaceClass;
  alt->subClass = descriptor->bInterfaceSubClass;
  alt->protocol = descriptor->bInterfaceProtocol;
  // An interface starts on alternate setting 0, whichever of its alternates is described first.
  // Further alternates of the same interface just write the same 0 again.
  m_Selected[alt->interfaceNumber] = 0;
  return alt;
}

// Channels, container size and first rate from the class-specific streaming descriptors.
void Headset::ReadStreamingFormat(Alternate* alt, const UCHAR* d) {
  const bool class2 = alt->protocol == AUDIO_PROTOCOL_CLASS_2;
  const UCHAR length = d[0];
  // Six bytes cover the indexes up to d[5] that the branches read without a further check. The
  // fields beyond that have their own length tests.
  if (length < 6) return;
  // The first rate fills bytes 8 to 10, so the descriptor must have at least 11 bytes before the
  // rate may be read.
  if (d[2] == AS_FORMAT_TYPE && !class2 && length >= kFormatTypeRateOffset + 3) {
    alt->channels = d[4];
    alt->subframeBytes = d[5];
    alt->firstRate = Read24(d + kFormatTypeRateOffset);
  } else if (d[2] == AS_FORMAT_TYPE && class2) {
    // A Class 2 format descriptor carries no sampling rate, since the rate belongs to a clock
    // entity. The default stands until FollowClock stores the rate that the host sets.
    alt->subframeBytes = d[4];
    alt->firstRate = kClass2DefaultRate;
  } else if (d[2] == AS_GENERAL && class2 && length > kClass2ChannelsOffset) {
    alt->channels = d[kClass2ChannelsOffset];
  }
}

// A pipe belongs to one alternate setting, but its Endpoint is looked up by address. Alternates
// that describe the same address therefore share one stall flag, one rate and one queue of posted
// data, while each has its own transfer lists.
void Headset::AddPipe(Alternate* alt, PUSB_ENDPOINT_DESCRIPTOR descriptor) {
  m_Pipes.push_back(std::make_unique<Pipe>());
  Pipe* pipe = m_Pipes.back().get();
  pipe->owner = alt;
  pipe->address = descriptor->bEndpointAddress;
  pipe->attributes = descriptor->bmAttributes;
  pipe->maxPacketField = descriptor->wMaxPacketSize;
  pipe->interval = descriptor->bInterval;
  InitializeListHead(&pipe->queue);
  InitializeListHead(&pipe->held);
  pipe->endpoint = &EndpointOf(pipe->address);
  alt->pipes.push_back(pipe);
}

// Walks the descriptors in order and attaches class-specific and endpoint descriptors to the
// interface descriptor last seen. Those that come before any interface are passed over. Pipes are
// linked to each other in a second pass, because a feedback endpoint may be described before or
// after its data endpoint.
void Headset::ParseConfiguration() {
  UCHAR* position = m_Config.configuration.data();
  UCHAR* end = position + m_Config.configuration.size();
  Alternate* current = nullptr;
  for (; position + sizeof(USB_COMMON_DESCRIPTOR) <= end; position += position[0]) {
    auto* d = reinterpret_cast<PUSB_COMMON_DESCRIPTOR>(position);
    // A length below 2 would stall the walk or misalign it, and one that runs past the end would
    // read outside the buffer. Either ends the parse, and what was found up to then is kept.
    if (d->bLength < sizeof(USB_COMMON_DESCRIPTOR) || position + d->bLength > end) break;
    if (d->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE && d->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
      current = AddAlternate(reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(d));
    } else if (current != nullptr && d->bDescriptorType == CS_INTERFACE) {
      ReadStreamingFormat(current, position);
    } else if (current != nullptr && d->bDescriptorType == USB_ENDPOINT_DESCRIPTOR_TYPE &&
               d->bLength >= sizeof(USB_ENDPOINT_DESCRIPTOR)) {
      AddPipe(current, reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(d));
    }
  }
  // A feedback pipe reports on the data pipe of its own alternate setting.
  for (auto& alt : m_Alternates) {
    // With several data pipes in one alternate the last one is used. With none, dataPipe of the
    // feedback pipe becomes null.
    Pipe* data = nullptr;
    for (Pipe* p : alt->pipes)
      if (!p->Feedback()) data = p;
    for (Pipe* p : alt->pipes)
      if (p->Feedback()) p->dataPipe = data;
  }
}

// Creates the state on first use, so a test can arm an address before any pipe refers to it, and
// the caller gets a valid reference for every address. The separate allocation keeps the reference
// good when more endpoints are added. Once the timer runs, call it with the lock held.
Headset::Endpoint& Headset::EndpointOf(UCHAR address) {
  auto& slot = m_Endpoints[address];
  if (!slot) {
    slot = std::make_unique<Endpoint>();
    slot->address = address;
  }
  return *slot;
}

// Returns the status it was given instead of reading it back, because the IRP may already be freed
// once IoCompleteRequest returns.
NTSTATUS Headset::CompleteNow(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// Routes by control code. The chosen method either completes the IRP or keeps it and returns
// STATUS_PENDING, so nothing here may touch the IRP afterwards.
NTSTATUS Headset::DispatchInternal(PDEVICE_OBJECT device, PIRP irp) {
  Headset* self = FromDevice(device);
  const ULONG code = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
  switch (code) {
    case IOCTL_INTERNAL_USB_SUBMIT_URB: return self->SubmitUrb(irp, UrbOf(irp));
    case IOCTL_INTERNAL_USB_GET_PORT_STATUS:
    case IOCTL_INTERNAL_USB_RESET_PORT:
    case IOCTL_INTERNAL_USB_CYCLE_PORT: return self->PortRequest(irp, code);
    case IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION: return self->SubmitIdle(irp);
    default: return self->CompleteNow(irp, STATUS_NOT_SUPPORTED);
  }
}

NTSTATUS Headset::DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  Headset* self = FromDevice(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // Only a reference is bound here. The parameters are a union, so the fields behind it are read
  // only after the minor function has proved to be IRP_MN_QUERY_INTERFACE.
  const auto& query = stack->Parameters.QueryInterface;
  if (stack->MinorFunction == IRP_MN_START_DEVICE) {
    // The bus starts its device for the function driver above.
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
  }
  if (stack->MinorFunction != IRP_MN_QUERY_INTERFACE || query.InterfaceType == nullptr ||
      *query.InterfaceType != USB_BUS_INTERFACE_USBDI_GUID || query.Size < sizeof(USB_BUS_INTERFACE_USBDI_V1) ||
      query.Version < USB_BUSIF_USBDI_VERSION_1 || query.Interface == nullptr) {
    // A PnP request that is not handled must go back with the status it came with. That status is
    // read before completion, since the IRP may not be touched later.
    const NTSTATUS status = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
  }
  auto* bus = reinterpret_cast<USB_BUS_INTERFACE_USBDI_V1*>(query.Interface);
  // Zeroing first leaves every function that is not filled in below as a null pointer. With
  // busFunctionsMissing set, a caller finds QueryBusTime and IsDeviceHighSpeed null and has to
  // cope without them.
  std::memset(bus, 0, sizeof(*bus));
  bus->Size = sizeof(*bus);
  bus->Version = USB_BUSIF_USBDI_VERSION_1;
  // The bus functions get this pointer back as their context and cast it to Headset, so the
  // interface can be used only while this object lives.
  bus->BusContext = self;
  bus->InterfaceReference = NoReference;
  bus->InterfaceDereference = NoReference;
  if (!self->m_Config.busFunctionsMissing) {
    bus->QueryBusTime = QueryBusTime;
    bus->IsDeviceHighSpeed = IsDeviceHighSpeed;
  }
  return self->CompleteNow(irp, STATUS_SUCCESS);
}

NTSTATUS Headset::QueryBusTime(PVOID context, ULONG* frame) {
  if (frame == nullptr) return STATUS_INVALID_PARAMETER;
  *frame = static_cast<Headset*>(context)->CurrentFrame();
  return STATUS_SUCCESS;
}

BOOLEAN Headset::IsDeviceHighSpeed(PVOID context) { return static_cast<Headset*>(context)->m_Config.highSpeed; }

// Sorts URBs by function. Transfers leave first, to methods that finish the IRP themselves; the
// synchronous requests set the URB status and fall through to one shared completion. The lock must
// not be held on entry, because Present, CurrentFrame and most of the handlers take it themselves
// and a spin lock cannot be taken twice.
NTSTATUS Headset::SubmitUrb(PIRP irp, PURB urb) {
  // Without a full header neither the function code nor the status field may be used, so the error
  // shows only in the IRP.
  if (urb == nullptr || urb->UrbHeader.Length < sizeof(URB_HEADER)) return CompleteNow(irp, STATUS_INVALID_PARAMETER);
  const USHORT function = urb->UrbHeader.Function;
  if (function == URB_FUNCTION_ISOCH_TRANSFER) return SubmitIsochronous(irp, urb);
  if (function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER) return SubmitInterrupt(irp, urb);
  if (!Present()) {
    urb->UrbHeader.Status = USBD_STATUS_DEVICE_GONE;
    return CompleteNow(irp, STATUS_DEVICE_NOT_CONNECTED);
  }
  // A true result means the IRP has been kept for later, so it must not be completed here.
  if (HoldRequest(irp, urb)) return STATUS_PENDING;
  NTSTATUS status;
  switch (function) {
    case URB_FUNCTION_SELECT_INTERFACE: status = SelectInterface(urb); break;
    case URB_FUNCTION_SELECT_CONFIGURATION: status = SelectConfiguration(urb); break;
    // Returns directly because AbortPipe completes or queues its own IRP. Falling through to
    // CompleteNow would complete it twice.
    case URB_FUNCTION_ABORT_PIPE: return AbortPipe(irp, urb);
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL: status = ResetPipe(urb); break;
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE: status = DescriptorRequest(urb); break;
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
      urb->UrbGetCurrentFrameNumber.FrameNumber = CurrentFrame();
      urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
      status = STATUS_SUCCESS;
      break;
    case URB_FUNCTION_CLASS_DEVICE:
    case URB_FUNCTION_CLASS_INTERFACE:
    case URB_FUNCTION_CLASS_ENDPOINT:
    case URB_FUNCTION_CLASS_OTHER:
    case URB_FUNCTION_VENDOR_DEVICE:
    case URB_FUNCTION_VENDOR_INTERFACE:
    case URB_FUNCTION_VENDOR_ENDPOINT:
    case URB_FUNCTION_VENDOR_OTHER: status = ClassOrVendorRequest(urb); break;
    default:
      urb->UrbHeader.Status = USBD_STATUS_INVALID_URB_FUNCTION;
      status = STATUS_INVALID_PARAMETER;
  }
  return CompleteNow(irp, status);
}

// Selects one alternate setting and fills in the caller's structure. The byte count is the room
// left in the URB from info onwards. All checks come before the first change, so a refused request
// leaves the old selection and its transfers alone. Called with the lock held.
NTSTATUS Headset::FillInterfaceInformation(PUSBD_INTERFACE_INFORMATION info, ULONG bytes) {
  if (bytes < GET_USBD_INTERFACE_SIZE(0)) return STATUS_INVALID_PARAMETER;
  Alternate* alt = nullptr;
  for (auto& a : m_Alternates)
    if (a->interfaceNumber == info->InterfaceNumber && a->alternate == info->AlternateSetting) alt = a.get();
  const auto needed = alt != nullptr ? GET_USBD_INTERFACE_SIZE(static_cast<ULONG>(alt->pipes.size())) : 0u;
  // Both limits matter: the URB must really contain the pipe array, and the structure's own Length
  // must claim it. Otherwise the loop below would write past one of them.
  if (alt == nullptr || bytes < needed || info->Length < needed) return STATUS_INVALID_PARAMETER;
  // The transfers of the previous alternate are cancelled before the new one is recorded. This
  // also happens when the same alternate is selected again.
  Deselect(alt->interfaceNumber, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  m_Selected[alt->interfaceNumber] = alt->alternate;
  info->Class = alt->interfaceClass;
  info->SubClass = alt->subClass;
  info->Protocol = alt->protocol;
  info->InterfaceHandle = alt;
  info->NumberOfPipes = static_cast<ULONG>(alt->pipes.size());
  for (size_t p = 0; p < alt->pipes.size(); ++p) {
    Pipe* pipe = alt->pipes[p];
    pipe->selected = true;
    pipe->nextFrame = 0;
    pipe->endpoint->stalled = false;
    // A rate forced by SetDeviceRate survives the selection. With an override of 47990 and a first
    // rate of 48000, the endpoint goes on at 47990. A first rate of 0 means none was found and
    // leaves the rate unchanged.
    if (pipe->endpoint->rateOverride == 0 && alt->firstRate != 0) pipe->endpoint->rate = alt->firstRate;
    USBD_PIPE_INFORMATION& out = info->Pipes[p];
    out.MaximumPacketSize = static_cast<USHORT>(MaxPacketBytes(pipe->maxPacketField, m_Config.highSpeed));
    out.EndpointAddress = pipe->address;
    out.Interval = pipe->interval;
    // The low two bits of the attributes give the transfer type and match the pipe type values:
    // 0x05, an asynchronous isochronous endpoint, gives 1.
    out.PipeType = static_cast<USBD_PIPE_TYPE>(pipe->attributes & USB_ENDPOINT_TYPE_MASK);
    out.PipeHandle = pipe;
  }
  return STATUS_SUCCESS;
}

// Fails the pending transfers of the interface's selected pipes and marks those pipes unselected.
// It leaves m_Selected alone, so callers may run it while iterating that map and must record a new
// alternate themselves. Lock held.
void Headset::Deselect(UCHAR interfaceNumber, NTSTATUS status, USBD_STATUS urbStatus) {
  for (auto& pipe : m_Pipes) {
    if (pipe->owner->interfaceNumber != interfaceNumber || !pipe->selected) continue;
    FailPending(*pipe, status, urbStatus);
    pipe->selected = false;
  }
}

NTSTATUS Headset::SelectInterface(PURB urb) {
  const ULONG header = offsetof(URB_SELECT_INTERFACE, Interface);
  HeadsetLock lock(&m_Lock);
  // The length is tested before the subtraction because both are unsigned. One byte too few would
  // wrap to 4294967295 and pass as plenty of room.
  const NTSTATUS status =
      urb->UrbHeader.Length < header
          ? STATUS_INVALID_PARAMETER
          : FillInterfaceInformation(&urb->UrbSelectInterface.Interface, urb->UrbHeader.Length - header);
  urb->UrbHeader.Status = NT_SUCCESS(status) ? USBD_STATUS_SUCCESS : USBD_STATUS_INVALID_PARAMETER;
  return status;
}

NTSTATUS Headset::SelectConfiguration(PURB urb) {
  HeadsetLock lock(&m_Lock);
  auto& select = urb->UrbSelectConfiguration;
  // A null descriptor asks for the unconfigured state, so every interface loses its pipes and
  // pending transfers.
  if (select.ConfigurationDescriptor == nullptr) {
    for (auto& [number, alternate] : m_Selected) Deselect(number, STATUS_CANCELLED, USBD_STATUS_CANCELED);
    urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
    return STATUS_SUCCESS;
  }
  select.ConfigurationHandle = this;
  auto* position = reinterpret_cast<UCHAR*>(&select.Interface);
  auto* end = reinterpret_cast<UCHAR*>(urb) + urb->UrbHeader.Length;
  NTSTATUS status = STATUS_SUCCESS;
  // The interface structures lie one after another, each giving the distance to the next in its
  // own Length. The walk ends at the end of the URB, at a zero Length, or at the first failure.
  // Interfaces selected before a failure stay selected.
  while (NT_SUCCESS(status) && position + GET_USBD_INTERFACE_SIZE(0) <= end) {
    auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(position);
    // A zero Length would keep the position where it is and repeat the same entry forever.
    if (info->Length == 0) break;
    status = FillInterfaceInformation(info, static_cast<ULONG>(end - position));
    position += info->Length;
  }
  urb->UrbHeader.Status = NT_SUCCESS(status) ? USBD_STATUS_SUCCESS : USBD_STATUS_INVALID_PARAMETER;
  return status;
}

// Runs a request through the armed faults and the normal answer, then records it. A stall is
// looked for first, then a replaced reply, then the real answer, and shortening comes last. A
// request that stalls therefore uses up no replacement or shortening.
NTSTATUS Headset::ClassOrVendorRequest(PURB urb) {
  auto& r = urb->UrbControlVendorClassRequest;
  auto* data = static_cast<UCHAR*>(r.TransferBuffer);
  const ULONG length = data != nullptr ? r.TransferBufferLength : 0;
  ControlRequest request{urb->UrbHeader.Function, (r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0, r.Request,
                         r.Value, r.Index, length, {}};
  // Outgoing data is copied before anything is answered, so both the handler and the record see
  // what the host sent.
  if (!request.in) request.data.assign(data, data + length);
  HeadsetLock lock(&m_Lock);
  ULONG answered = 0;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  if (StallRequested(request)) {
    status = STATUS_UNSUCCESSFUL;
  } else if (request.in && ReplaceReply(request, data, length, &answered)) {
    status = STATUS_SUCCESS;
  } else {
    status = AnswerRequest(request, data, length, &answered);
  }
  if (NT_SUCCESS(status) && request.in) ShortenReply(request, &answered);
  // The record holds the reply as the host receives it, after replacement and shortening. Failed
  // reads are recorded too, with no data.
  if (request.in && NT_SUCCESS(status)) request.data.assign(data, data + answered);
  m_Control.push_back(request);
  return FinishControl(urb, request, status, answered);
}

// The test's handler first, then the streaming requests, then the control plane. Lock held.
NTSTATUS Headset::AnswerRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  *answered = length;
  // The handler runs with the lock held, so it must not call Headset methods that take the lock.
  // Returning STATUS_NOT_SUPPORTED passes the request on to the built-in answers; any other status
  // is final.
  if (m_ControlHandler) {
    const NTSTATUS status = m_ControlHandler(request, data, answered);
    if (status != STATUS_NOT_SUPPORTED) return status;
  }
  *answered = 0;
  // The low byte of the index names the endpoint address for endpoint requests and the interface
  // number for interface requests.
  const UCHAR target = static_cast<UCHAR>(request.index & 0xFF);
  const bool endpointRate =
      request.function == URB_FUNCTION_CLASS_ENDPOINT && request.value == AUDIO_EP_SAMPLING_FREQ_CONTROL;
  if (endpointRate && !request.in && request.request == AUDIO_REQUEST_SET_CUR && length >= 3) {
    Endpoint& ep = EndpointOf(target);
    ep.setRate = Read24(data);
    // The requested rate is kept in setRate in either case, but the running rate follows it only
    // without an override. That lets a device accept 48000 and still run at another speed.
    if (ep.rateOverride == 0) ep.rate = ep.setRate;
    return STATUS_SUCCESS;
  }
  if (endpointRate && request.in && request.request == AUDIO_REQUEST_GET_CUR && length >= 3) {
    Write24(data, EndpointOf(target).setRate);
    *answered = 3;
    return STATUS_SUCCESS;
  }
  if (request.function == URB_FUNCTION_CLASS_INTERFACE && request.in && request.request == AUDIO2_REQUEST_CUR &&
      request.value == AUDIO2_AS_VAL_ALT_SETTINGS_CONTROL && length >= 2 && (request.index >> 8) == 0 &&
      target != m_Plane->ControlInterface()) {
    // One byte of bitmap (bControlSize 1): alternate settings 0-7 only; a descriptor may number its
    // alternates far higher, and those cannot be reported as valid.
    ULONG bitmap = 0;
    // Alternates 0, 1 and 2 give the bitmap 0x07. A bitmap set through SetValidAlternates replaces
    // this result entirely, even when it is 0.
    for (auto& alt : m_Alternates)
      if (alt->interfaceNumber == target && alt->alternate < kAltSettingsBitmapBits) bitmap |= 1u << alt->alternate;
    auto valid = m_ValidAlternates.find(target);
    if (valid != m_ValidAlternates.end()) bitmap = valid->second;
    data[0] = 1;  // bControlSize
    data[1] = static_cast<UCHAR>(bitmap);
    *answered = 2;
    return STATUS_SUCCESS;
  }
  if (!m_Plane->Answer(request, data, length, answered)) return STATUS_UNSUCCESSFUL;
  // A request that changed a clock moves the streaming endpoints to the new rate under the same
  // lock, so no other holder of the lock sees the clock and the endpoints disagree.
  if (const ULONG rate = m_Plane->TakeClockChange(); rate != 0) FollowClock(rate);
  return STATUS_SUCCESS;
}

NTSTATUS Headset::FinishControl(PURB urb, const ControlRequest& request, NTSTATUS status, ULONG answered) {
  // A failed read reports zero bytes. For a write the length stays as the caller set it.
  if (request.in) urb->UrbControlVendorClassRequest.TransferBufferLength = NT_SUCCESS(status) ? answered : 0;
  urb->UrbHeader.Status = NT_SUCCESS(status) ? USBD_STATUS_SUCCESS : USBD_STATUS_STALL_PID;
  return status;
}

NTSTATUS Headset::DescriptorRequest(PURB urb) {
  auto& r = urb->UrbControlDescriptorRequest;
  ControlRequest request = DescribeDescriptorRequest(urb);
  HeadsetLock lock(&m_Lock);
  std::vector<UCHAR> answer;
  // An empty answer stands for a stall from here on. A replacement armed with an empty reply
  // therefore stalls a descriptor request as well.
  if (StallRequested(request)) {
    answer.clear();
  } else if (auto fault = TakeRequestFault(request, RequestFault::kReplace)) {
    answer = fault->reply;
  } else {
    answer = DescriptorAnswer(r.DescriptorType, r.Index);
  }
  if (answer.empty()) {
    m_Descriptors.push_back(request);
    urb->UrbHeader.Status = USBD_STATUS_STALL_PID;
    return STATUS_UNSUCCESSFUL;
  }
  // The host gets no more than it asked for: a 9-byte read of a 200-byte configuration returns the
  // first 9 bytes and succeeds.
  ULONG length = std::min<ULONG>(r.TransferBufferLength, static_cast<ULONG>(answer.size()));
  ShortenReply(request, &length);
  // A missing buffer is an error only when there is something to copy.
  if (r.TransferBuffer == nullptr && length != 0) {
    urb->UrbHeader.Status = USBD_STATUS_INVALID_PARAMETER;
    return STATUS_INVALID_PARAMETER;
  }
  if (length != 0) std::memcpy(r.TransferBuffer, answer.data(), length);
  r.TransferBufferLength = length;
  request.data.assign(answer.begin(), answer.begin() + length);
  m_Descriptors.push_back(request);
  urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
  return STATUS_SUCCESS;
}

// What the device answers for a descriptor; empty when it has none (the request stalls).
std::vector<UCHAR> Headset::DescriptorAnswer(UCHAR type, UCHAR index) const {
  std::vector<UCHAR> answer;
  if (type == USB_DEVICE_DESCRIPTOR_TYPE) {
    answer = m_Config.deviceDescriptor;
  } else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE && index == 0) {
    answer = m_Config.configuration;
    // Only the length field in this copy is altered; the number of bytes sent stays the real one.
    // A reported length of 0x0123 is stored as 0x23, 0x01.
    if (m_Config.reportedTotalLength != 0 && answer.size() >= sizeof(USB_CONFIGURATION_DESCRIPTOR)) {
      answer[kTotalLengthOffset] = static_cast<UCHAR>(m_Config.reportedTotalLength);
      answer[kTotalLengthOffset + 1] = static_cast<UCHAR>(m_Config.reportedTotalLength >> 8);
    }
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && index == 0) {
    // String index 0 is the list of languages, here with one entry, so a configured string under
    // index 0 is not served.
    answer = {4, USB_STRING_DESCRIPTOR_TYPE, static_cast<UCHAR>(kEnglish), static_cast<UCHAR>(kEnglish >> 8)};
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && m_Config.strings.count(index) != 0) {
    const std::u16string& text = m_Config.strings.at(index);
    // The length counts the two header bytes plus two for each UTF-16 unit: "Mic" gives 8. The
    // text follows low byte first and without a terminator.
    answer = {static_cast<UCHAR>(2 + 2 * text.size()), USB_STRING_DESCRIPTOR_TYPE};
    for (char16_t c : text) answer.insert(answer.end(), {static_cast<UCHAR>(c), static_cast<UCHAR>(c >> 8)});
  }
  return answer;
}

// An invalid or unselected pipe completes the IRP at once. Otherwise the IRP is queued behind the
// cancelled transfers and the caller gets STATUS_PENDING.
NTSTATUS Headset::AbortPipe(PIRP irp, PURB urb) {
  HeadsetLock lock(&m_Lock);
  Pipe* pipe = FindPipe(urb->UrbPipeRequest.PipeHandle);
  if (pipe == nullptr || !pipe->selected) {
    urb->UrbHeader.Status = USBD_STATUS_INVALID_PIPE_HANDLE;
    return CompleteNow(irp, STATUS_INVALID_PARAMETER);
  }
  FailPending(*pipe, STATUS_CANCELLED, USBD_STATUS_CANCELED);
  // The abort itself completes after the transfers it cancelled.
  QueueImmediate(irp, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
  return STATUS_PENDING;
}

// Clears the stall and the frame position but cancels nothing; aborting is a separate request. The
// stall flag belongs to the endpoint address, so it clears for every pipe that shares the address.
NTSTATUS Headset::ResetPipe(PURB urb) {
  HeadsetLock lock(&m_Lock);
  Pipe* pipe = FindPipe(urb->UrbPipeRequest.PipeHandle);
  if (pipe == nullptr || !pipe->selected) {
    urb->UrbHeader.Status = USBD_STATUS_INVALID_PIPE_HANDLE;
    return STATUS_INVALID_PARAMETER;
  }
  pipe->endpoint->stalled = false;
  pipe->nextFrame = 0;
  urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
  return STATUS_SUCCESS;
}

NTSTATUS Headset::PortRequest(PIRP irp, ULONG code) {
  NTSTATUS status = STATUS_SUCCESS;
  {
    // The inner block ends the lock before CompleteNow runs. A completion routine may send the
    // next request straight away, and that would deadlock on a lock still held here.
    HeadsetLock lock(&m_Lock);
    if (code == IOCTL_INTERNAL_USB_GET_PORT_STATUS) {
      auto* portStatus = static_cast<ULONG*>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
      // Armed failures are used up first, even by a request without a result pointer.
      if (m_PortStatusFailures > 0) {
        --m_PortStatusFailures;
        status = m_PortStatusFailure;
      } else if (portStatus == nullptr) {
        status = STATUS_INVALID_PARAMETER;
      } else {
        *portStatus = m_Present ? (USBD_PORT_ENABLED | USBD_PORT_CONNECTED) : 0;
      }
    } else if (code == IOCTL_INTERNAL_USB_RESET_PORT) {
      ++m_PortResets;
      // A port reset clears every stall but keeps the selected alternates and the pending
      // transfers, unlike a port cycle.
      for (auto& [address, ep] : m_Endpoints) ep->stalled = false;
    } else {
      // Cycling the port re-enumerates the device: every interface is back at zero bandwidth.
      ++m_PortCycles;
      for (auto& [number, alternate] : m_Selected) Deselect(number, STATUS_CANCELLED, USBD_STATUS_CANCELED);
      for (auto& [number, alternate] : m_Selected) alternate = 0;
    }
  }
  return CompleteNow(irp, status);
}

// ---- test controls ----------------------------------------------------------------------------------

ULONG Headset::CurrentFrame() {
  HeadsetLock lock(&m_Lock);
  return m_Frame;
}

void Headset::RunFrames(ULONG frames) {
  // Time moves in steps of one frame, matching the 1 ms period of the frame timer, instead of in
  // one jump.
  for (ULONG i = 0; i < frames; ++i) kclock::AdvanceMs(1);
}

UCHAR Headset::SelectedAlternate(UCHAR interfaceNumber) {
  HeadsetLock lock(&m_Lock);
  // An interface that was never described reads as 0, and the lookup adds an entry for it.
  return m_Selected[interfaceNumber];
}

ULONG Headset::EndpointRate(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  // This is the rate the host last set, not the one the endpoint runs at, which an override can
  // make different.
  return EndpointOf(endpoint).setRate;
}

// Forces the running rate regardless of what the host sets. Passing 0 lifts the override but also
// leaves the rate at 0 until a rate request, a clock change or a new selection supplies one.
void Headset::SetDeviceRate(UCHAR dataEndpoint, ULONG hz) {
  HeadsetLock lock(&m_Lock);
  Endpoint& ep = EndpointOf(dataEndpoint);
  ep.rateOverride = hz;
  ep.rate = hz;
}

void Headset::SetFeedbackValue(UCHAR feedbackEndpoint, ULONG value) {
  HeadsetLock lock(&m_Lock);
  Endpoint& ep = EndpointOf(feedbackEndpoint);
  // The separate flag makes 0 usable as a forced feedback value.
  ep.feedbackOverride = true;
  ep.feedbackValue = value;
}

void Headset::SendEmptyInPackets(UCHAR endpoint, ULONG count) {
  HeadsetLock lock(&m_Lock);
  EndpointOf(endpoint).emptyPackets = count;
}

void Headset::SetValidAlternates(UCHAR interfaceNumber, ULONG bitmap) {
  HeadsetLock lock(&m_Lock);
  // The answer to the host has room for one byte, so only bits 0 to 7 have an effect.
  m_ValidAlternates[interfaceNumber] = bitmap;
}

void Headset::SetControlHandler(ControlHandler handler) {
  HeadsetLock lock(&m_Lock);
  m_ControlHandler = std::move(handler);
}

std::vector<ControlRequest> Headset::ControlRequests() {
  HeadsetLock lock(&m_Lock);
  // Returns a copy made under the lock, so the caller can examine it while further requests are
  // recorded.
  return m_Control;
}

void Headset::FailPacket(UCHAR endpoint, ULONG packet, USBD_STATUS status) {
  HeadsetLock lock(&m_Lock);
  Endpoint& ep = EndpointOf(endpoint);
  ep.failPacket = static_cast<LONG>(packet);
  ep.failPacketStatus = status;
}

// Arms failures for coming transfers and applies them at once to interrupt transfers already held.
// With a count of 3 and one transfer held, that one fails now and the next two fail when they are
// submitted.
void Headset::FailTransfers(UCHAR endpoint, ULONG count, NTSTATUS irpStatus, USBD_STATUS urbStatus) {
  HeadsetLock lock(&m_Lock);
  Endpoint& ep = EndpointOf(endpoint);
  ep.failTransfers = count;
  ep.failIrpStatus = irpStatus;
  ep.failUrbStatus = urbStatus;
  FailHeldTransfers(endpoint);
}

// Held interrupt transfers fail immediately and later ones on submission. ResetPipe, selecting the
// alternate again or a port reset clears the stall.
void Headset::Stall(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  EndpointOf(endpoint).stalled = true;
  FailHeldTransfers(endpoint);
}

// Limited to the selected pipe with this address, since several alternates may describe the same
// one. Callers hold the lock.
void Headset::FailHeldTransfers(UCHAR endpoint) {
  for (auto& pipe : m_Pipes)
    if (pipe->address == endpoint && pipe->selected && !pipe->Isochronous()) FailInterrupt(*pipe);
}

void Headset::Unplug() {
  HeadsetLock lock(&m_Lock);
  // The flag changes under the same lock that empties the pipes, so no interrupt transfer can slip
  // in between and stay pending on a device that is gone.
  m_Present = false;
  for (auto& pipe : m_Pipes) FailPending(*pipe, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
}

void Headset::CompleteInsideCall(ULONG count) {
  HeadsetLock lock(&m_Lock);
  m_InsideCall = count;
}

void Headset::HoldTransfers(bool hold) {
  HeadsetLock lock(&m_Lock);
  m_Hold = hold;
}

ULONG Headset::InsideCallsLeft() {
  HeadsetLock lock(&m_Lock);
  return m_InsideCall;
}

void Headset::FailPortStatus(ULONG count, NTSTATUS status) {
  HeadsetLock lock(&m_Lock);
  m_PortStatusFailures = count;
  m_PortStatusFailure = status;
}

ULONG Headset::PortResets() {
  HeadsetLock lock(&m_Lock);
  return m_PortResets;
}

ULONG Headset::PortCycles() {
  HeadsetLock lock(&m_Lock);
  return m_PortCycles;
}

// Takes the lock, so code that already holds it reads m_Present directly. The answer can be out of
// date as soon as the lock is released.
bool Headset::Present() {
  HeadsetLock lock(&m_Lock);
  return m_Present;
}

}  // namespace sim
