// Low-latency streaming: the interface as a client (key 5) of each selected engine's USB stream,
// start and stop with the peer's buffer-switch event, the held Stop while the device is powered down,
// and the power and removal paths.

#include <algorithm>
#include <cstring>

#include "AsioInternal.h"
#include "usb/usbdlib.h"

using namespace asio_internal;

namespace {

// Runs each selected engine's USB stream through one registered client, from registration to
// start, stop, power changes and removal. AsioRegisterClients stores a client record per ring;
// AsioStartStreaming opens and starts those records, and AsioStopStreaming closes them but leaves
// them registered. The owner's bufferSwitchEvent marks a started stream, m_AsioStreaming says its
// clients run now, and m_AsioSuspended says a power-down or removal stopped them under a started
// owner. m_PowerLock serialises Start, Stop and removal, while m_AsioLock guards what the
// notification callback and the cancel routine touch: ring records, the switch event and the held
// Stop.
constexpr ULONG kClientKey = 5;
constexpr ULONG kStartLeadFrames = 5;
constexpr UCHAR kStreamingRequest = 7;
constexpr USHORT kStreamingOn = 1;
constexpr USHORT kStreamingOff = 0;

// The request size and depth for a buffer of `ms` milliseconds.
struct Periods {
  ULONG framesPerRequest;
  ULONG requests;
};
// The thresholds match those in AsioPlaceRender, which derives the render span from the same
// split, so the two must change together. 10 ms gives {2, 5}; 17 ms gives {4, 4} and drops the
// remainder; 40 ms gives {5, 5} because the depth is capped.
Periods SplitPeriods(ULONG ms) {
  if (ms >= 20) return {5, std::min<ULONG>(ms / 5, 5)};
  if (ms >= 16) return {4, ms / 4};
  if (ms >= 8) return {2, ms / 2};
  return {1, ms};
}

}  // namespace

// ---- clients ---------------------------------------------------------------------------------------------

ULONG CAdapterCommon::AsioFramesPerMs(const AsioOpenContext* open) const {
  // Integer division drops the fraction: 44100 Hz gives 44 frames, so a 441-frame buffer counts as
  // 10 ms. The result can be 0 and must be checked before dividing by it.
  const ULONG rate = AsioRate(open);
  return open->ioFormat == asio::kIoFormatDsd ? rate / (kDsdRateDivisor * kMsPerSecond) : rate / kMsPerSecond;
}

// Accepts only an engine format equal in channels, rate, container, valid bits and subformat;
// there is no nearest match. Needs a non-null m_AsioOwner, and writes *format only on a match.
NTSTATUS CAdapterCommon::AsioBuildFormat(ULONG engineIndex, WAVEFORMATEXTENSIBLE* format) {
  const AsioOpenContext* open = m_AsioOwner;
  const AsioRingEntry& ring = m_AsioRings[engineIndex];
  const bool dsd = open->ioFormat == asio::kIoFormatDsd;
  ULONG bits = kFormatDsdBits;
  ULONG validBits = kFormatDsdBits;
  if (!dsd) {
    validBits = m_LowLatency.currentSampleType == asio::kInt24 ? 24 : m_LowLatency.currentSampleType == asio::kInt16 ? 16 : 32;
    bits = validBits;
    // These types keep the 32-bit container and narrow only the valid bits: kInt32Lsb24 asks for
    // 24 valid bits in 32, while kInt24 asks for 24 in 24.
    switch (m_LowLatency.currentSampleType) {
      case asio::kInt32Lsb16: validBits = 16; break;
      case asio::kInt32Lsb18: validBits = 18; break;
      case asio::kInt32Lsb20: validBits = 20; break;
      case asio::kInt32Lsb24: validBits = 24; break;
      default: break;
    }
  }
  const ULONG rate = dsd ? AsioRate(open) / kDsdRateDivisor : AsioRate(open);
  IStreamEngine* engine = AsioEngine(engineIndex);
  WAVEFORMATEXTENSIBLE f;
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i) {
    if (!NT_SUCCESS(engine->GetFormat(i, &f))) continue;
    if (f.Format.nChannels != ring.channels || f.Format.nSamplesPerSec != rate || f.Format.wBitsPerSample != bits ||
        f.Samples.wValidBitsPerSample != validBits || f.SubFormat != (dsd ? kDsdSubFormat : KSDATAFORMAT_SUBTYPE_PCM))
      continue;
    *format = f;
    m_AsioContainerBytes = bits / kBitsPerByte;
    return STATUS_SUCCESS;
  }
  return STATUS_NO_MATCH;
}

NTSTATUS CAdapterCommon::AsioRegisterClients() {
  const ULONG perMs = AsioFramesPerMs(m_AsioOwner);
  if (perMs == 0 || m_AsioBufferFrames == 0) return STATUS_INVALID_PARAMETER;
  // The floor of 2 ms gives at least two requests. Above two, one is kept out of flight: 10 ms
  // splits into five requests of 2 frames and registers four, the count AsioPlaceRender uses for
  // the span.
  const Periods periods = SplitPeriods(std::max<ULONG>(m_AsioBufferFrames / perMs, 2));
  const ULONG inFlight = periods.requests > 2 ? periods.requests - 1 : periods.requests;
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    if (m_AsioRings[i].selected == 0) continue;
    WAVEFORMATEXTENSIBLE format{};
    NTSTATUS status = AsioBuildFormat(i, &format);
    CInterface<IUsbStreamEngine> usb(AsioEngine(i), IID_IUsbStreamEngine);
    StreamClientRecord* record = nullptr;
    if (NT_SUCCESS(status)) status = usb.Status();
    if (NT_SUCCESS(status))
      status = usb->RegisterClient(kClientKey, &format, periods.framesPerRequest, inFlight, AsioOnEngineNotify, this,
                                   &record);
    if (!NT_SUCCESS(status)) {
      AsioUnregisterClients();
      return status;
    }
    // The callback finds its ring by this record under the same lock, so the client's
    // notifications are ignored until it is stored.
    KIRQL irql;
    KeAcquireSpinLock(&m_AsioLock, &irql);
    m_AsioRings[i].record = record;
    KeReleaseSpinLock(&m_AsioLock, irql);
  }
  return STATUS_SUCCESS;
}

// Each record is cleared under the lock before its client is unregistered, so the callback stops
// matching the ring first. Rings without a record are skipped, which lets AsioRegisterClients use
// this to undo a partial registration.
void CAdapterCommon::AsioUnregisterClients() {
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    KIRQL irql;
    KeAcquireSpinLock(&m_AsioLock, &irql);
    StreamClientRecord* record = m_AsioRings[i].record;
    m_AsioRings[i].record = nullptr;
    KeReleaseSpinLock(&m_AsioLock, irql);
    if (record == nullptr) continue;
    CInterface<IUsbStreamEngine> usb(AsioEngine(i), IID_IUsbStreamEngine);
    if (usb) usb->UnregisterClient(record->clientId);
  }
}

// Every registered client opened, then started (capture first) at the last open's frame + 5. Fails,
// closing what it opened, when an open fails or no client started.
NTSTATUS CAdapterCommon::AsioStartStreaming() {
  ULONG startFrame = 0;
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    if (m_AsioRings[i].record == nullptr) continue;
    CInterface<IUsbStreamEngine> usb(AsioEngine(i), IID_IUsbStreamEngine);
    ULONG framesPerRequest = 0;
    const NTSTATUS status =
        usb ? usb->OpenClient(m_AsioRings[i].record->clientId, &framesPerRequest, &startFrame) : usb.Status();
    if (!NT_SUCCESS(status)) {
      // Engine i did not open, so only the engines before it are closed.
      AsioCloseClients(i);
      return status;
    }
  }
  ULONG started = 0;
  for (ULONG input : {1u, 0u}) {
    for (ULONG i = 0; i < m_AsioRingCount; ++i) {
      if (m_AsioRings[i].record == nullptr || m_AsioRings[i].input != input) continue;
      CInterface<IUsbStreamEngine> usb(AsioEngine(i), IID_IUsbStreamEngine);
      ULONG framesPerRequest = 0;
      // All clients are given the same frame: if the last open reported 1000, they start at 1005.
      // One that fails is just not counted, and streaming goes on if another started.
      if (NT_SUCCESS(usb->StartClient(m_AsioRings[i].record->clientId, startFrame + kStartLeadFrames,
                                      &framesPerRequest, nullptr)))
        ++started;
    }
  }
  if (started == 0) {
    AsioCloseClients(m_AsioRingCount);
    return STATUS_UNSUCCESSFUL;
  }
  m_AsioStreaming = true;
  AsioSendStreamingRequest(kStreamingOn);
  return STATUS_SUCCESS;
}

// Stops and closes the registered clients of the first `count` engines.
void CAdapterCommon::AsioCloseClients(ULONG count) {
  for (ULONG i = 0; i < count && i < m_AsioRingCount; ++i) {
    if (m_AsioRings[i].record == nullptr) continue;
    CInterface<IUsbStreamEngine> usb(AsioEngine(i), IID_IUsbStreamEngine);
    if (!usb) continue;
    usb->StopClient(m_AsioRings[i].record->clientId, nullptr);
    usb->CloseClient(m_AsioRings[i].record->clientId);
  }
}

void CAdapterCommon::AsioStopStreaming() {
  AsioCloseClients(m_AsioRingCount);
  m_AsioStreaming = false;
  AsioSendStreamingRequest(kStreamingOff);
}

// Goes only to devices listed in kLowLatencyDevices, with no data stage. The submit result is
// dropped, so a device that rejects the request does not fail the start or stop.
void CAdapterCommon::AsioSendStreamingRequest(USHORT value) {
  bool listed = false;
  for (const LowLatencyDevice& d : kLowLatencyDevices) listed |= d.vendor == m_VendorId && d.product == m_ProductId;
  if (!listed) return;
  URB urb{};
  UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0,
                        kStreamingRequest, value, 0, nullptr, nullptr, 0, nullptr);
  SubmitUrbSync(&urb);
}

// ---- start and stop --------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::Start(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr || open != m_AsioOwner || open->buffersCreated == 0 ||
      open->bufferSwitchEvent != nullptr)
    return STATUS_INVALID_PARAMETER;
  PKEVENT event = nullptr;
  NTSTATUS status = AsioReferenceEvent(buffer, &event);
  if (!NT_SUCCESS(status)) return status;
  // The rings are reset before the first request takes data from them, so that nothing the peer
  // wrote is sent twice.
  AsioResetRings(event);
  status = AsioStartStreaming();
  if (!NT_SUCCESS(status)) {
    // The event leaves the notification path before its reference is dropped; the callback sets it
    // under the same lock, so none can still be using it afterwards.
    AsioTakeSwitchEvent();
    ObDereferenceObject(event);
    return status;
  }
  // The context now holds the reference, and keeps it across a power-down so that AsioPowerUp can
  // use the same event.
  open->bufferSwitchEvent = event;
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::Stop(PFILE_OBJECT file, PIRP irp) {
  CMutexGuard guard(m_PowerLock);
  // Outside D0 the request is parked before its file is checked; the checks run when
  // AsioCompleteHeldStop calls Stop again.
  if (!InD0()) return AsioHoldStop(irp);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || open != m_AsioOwner || open->bufferSwitchEvent == nullptr) return STATUS_INVALID_PARAMETER;
  AsioDropStreaming(open);  // a stream a power-down stopped is not stopped again
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    const AsioRingEntry& ring = m_AsioRings[i];
    if (ring.block != nullptr && ring.selected != 0) std::memset(ring.data, 0, ring.dataSize);
  }
  return STATUS_SUCCESS;
}

// ---- the held Stop ---------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::AsioHoldStop(PIRP irp) {
  if (irp == nullptr) return STATUS_INVALID_PARAMETER;
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  if (m_AsioHeldStop != nullptr) {
    KeReleaseSpinLock(&m_AsioLock, irql);
    return STATUS_INVALID_PARAMETER;
  }
  irp->Tail.Overlay.DriverContext[0] = this;  // before the cancel routine can run
  IoSetCancelRoutine(irp, AsioCancelHeldStop);
  // Covers a cancel that came before the routine was set. Getting the routine back means it will
  // not run, so the caller completes the IRP. Getting NULL means it is already running and waiting
  // for m_AsioLock; the IRP is then held as usual, and the routine clears and completes it once
  // the lock is free.
  if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
    KeReleaseSpinLock(&m_AsioLock, irql);
    return STATUS_CANCELLED;
  }
  // Marked pending and recorded before the lock is released, because from then on another thread
  // may complete the IRP.
  IoMarkIrpPending(irp);
  m_AsioHeldStop = irp;
  KeReleaseSpinLock(&m_AsioLock, irql);
  return STATUS_PENDING;
}

// The held Stop, taken from under its cancel routine; NULL when none is held or it is being cancelled.
PIRP CAdapterCommon::AsioTakeHeldStop() {
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  PIRP irp = m_AsioHeldStop;
  m_AsioHeldStop = nullptr;
  if (irp != nullptr && IoSetCancelRoutine(irp, nullptr) == nullptr) irp = nullptr;  // the canceller has it
  KeReleaseSpinLock(&m_AsioLock, irql);
  return irp;
}

void CAdapterCommon::AsioCancelHeldStop(PDEVICE_OBJECT, PIRP irp) {
  // The system calls a cancel routine with the cancel spin lock held; it is released here, at the
  // IRQL saved in the IRP, before m_AsioLock is taken.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  auto* self = static_cast<CAdapterCommon*>(irp->Tail.Overlay.DriverContext[0]);
  KIRQL irql;
  KeAcquireSpinLock(&self->m_AsioLock, &irql);
  // AsioTakeHeldStop may have emptied the field already and a newer Stop may sit there, so only
  // this IRP is cleared.
  if (self->m_AsioHeldStop == irp) self->m_AsioHeldStop = nullptr;
  KeReleaseSpinLock(&self->m_AsioLock, irql);
  AsioFinishIrp(irp, STATUS_CANCELLED);
}

// Completes a Stop that was held; one that finishes at once is completed by DispatchDeviceControl.
// The IRP must not be touched after this.
void CAdapterCommon::AsioFinishIrp(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// At D0: the held Stop runs now and completes with its status.
void CAdapterCommon::AsioCompleteHeldStop() {
  PIRP irp = AsioTakeHeldStop();
  if (irp == nullptr) return;
  const NTSTATUS status = Stop(AsioFileOf(irp), irp);
  AsioFinishIrp(irp, status == STATUS_PENDING ? STATUS_UNSUCCESSFUL : status);
}

// Completes the held Stop of `file` (any file when NULL) with `status`.
void CAdapterCommon::AsioCompleteHeldStopOf(PFILE_OBJECT file, NTSTATUS status) {
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  // The file can be read here because the canceller needs this lock before it completes the IRP.
  const bool mine = m_AsioHeldStop != nullptr && (file == nullptr || AsioFileOf(m_AsioHeldStop) == file);
  KeReleaseSpinLock(&m_AsioLock, irql);
  if (!mine) return;
  if (PIRP irp = AsioTakeHeldStop(); irp != nullptr) AsioFinishIrp(irp, status);
}

PFILE_OBJECT CAdapterCommon::AsioFileOf(PIRP irp) {
  return static_cast<PFILE_OBJECT>(IoGetCurrentIrpStackLocation(irp)->FileObject);
}

// ---- power and removal -----------------------------------------------------------------------------------

// Power lock held.
void CAdapterCommon::AsioPowerDown() {
  if (!m_AsioStreaming) return;
  AsioStopStreaming();
  AsioTakeSwitchEvent();
  // The owner's bufferSwitchEvent stays set, and AsioPowerUp needs both it and this flag to
  // restart the stream.
  m_AsioSuspended = true;
}

// Power lock held. A restart that fails leaves the stream stopped: the next Stop skips the stop.
void CAdapterCommon::AsioPowerUp() {
  if (!m_AsioSuspended || m_AsioOwner == nullptr || m_AsioOwner->bufferSwitchEvent == nullptr) return;
  AsioResetRings(m_AsioOwner->bufferSwitchEvent);
  if (!NT_SUCCESS(AsioStartStreaming())) {
    AsioTakeSwitchEvent();
    return;
  }
  m_AsioSuspended = false;
}

void CAdapterCommon::DeviceRemoved() {
  CMutexGuard guard(m_PowerLock);
  if (m_AsioStreaming) AsioStopStreaming();
  AsioTakeSwitchEvent();
  // A started owner is marked suspended, so its later Stop does not stop the clients a second
  // time.
  m_AsioSuspended = m_AsioOwner != nullptr && m_AsioOwner->bufferSwitchEvent != nullptr;
  AsioCompleteHeldStopOf(nullptr, STATUS_NO_SUCH_DEVICE);
}
