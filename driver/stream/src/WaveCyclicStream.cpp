/*
 * Implements a capture or render pin over a cyclic buffer in memory, while a USB engine moves the
 * real data. Init takes the references and allocates the buffer, and Run registers the stream as a
 * client of the engine. The engine then calls back: format notifications reset converter and
 * positions, data notifications move bytes between its buffers and the cyclic one, and advances
 * step the position and notify the port. Where the device's byte rate differs from the pin's, byte
 * counts are converted with carried remainders. The callbacks share the buffer, positions and
 * periods with the port's calls under m_Lock.
 */
#include "stream/WaveCyclicStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ULONG kBufferDivisor = 20;  // 50 ms of audio
constexpr LONG kThousand = 1000;
constexpr LONGLONG kTimeUnitsPerSecond = 100000;  // 10 us units
constexpr LONGLONG kHundredNsPerSecond = 10'000'000;
constexpr ULONG kStartLeadFrames = 2;
constexpr UCHAR kSilence8Bit = 0x80;

// Holds the stream's spin lock for one scope.
class CLockGuard {
 public:
  explicit CLockGuard(KSPIN_LOCK* lock) : m_Lock(lock) { KeAcquireSpinLock(m_Lock, &m_Irql); }
  ~CLockGuard() { KeReleaseSpinLock(m_Lock, m_Irql); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  KSPIN_LOCK* m_Lock;
  KIRQL m_Irql;
};

// Takes the value by reference so that it is read after the lock is taken; passed by value, it
// would be read in the caller without the lock.
template <typename T>
T ReadLocked(KSPIN_LOCK* lock, const T& value) {
  CLockGuard guard(lock);
  return value;
}

// The length is checked against the size first, so size - bytes cannot wrap. With size 100 and 40
// bytes, the highest accepted offset is 60.
bool Inside(const UCHAR* base, ULONG size, const void* pointer, ULONG bytes) {
  const auto* p = static_cast<const UCHAR*>(pointer);
  return base != nullptr && p >= base && bytes <= size && p - base <= static_cast<LONG_PTR>(size - bytes);
}

}  // namespace

CWaveCyclicStream::CWaveCyclicStream(PUNKNOWN outerUnknown) : CUnknown(outerUnknown) { KeInitializeSpinLock(&m_Lock); }

// Steps down one state at a time, from RUN through PAUSE and ACQUIRE to STOP, so that LeaveRun
// detaches the engine client before the buffer and converter used by its callbacks are freed.
// StreamDestroyed is sent only if Init got as far as StreamCreated.
CWaveCyclicStream::~CWaveCyclicStream() {
  while (m_State != KSSTATE_STOP) SetState(static_cast<KSSTATE>(m_State - 1));
  FreeBuffer();
  if (m_ServiceGroup != nullptr) m_ServiceGroup->Release();
  if (m_Engine != nullptr) m_Engine->Release();
  delete m_Converter;
  if (m_Created) m_Miniport->StreamDestroyed();
}

NTSTATUS CWaveCyclicStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown || iid == IID_IMiniportWaveCyclicStream)
    return ReturnInterface(static_cast<IMiniportWaveCyclicStream*>(this), object);
  if (iid == IID_IDmaChannel) return ReturnInterface(static_cast<IDmaChannel*>(this), object);
  if (iid == IID_IDrmAudioStream) return ReturnInterface(static_cast<IDrmAudioStream*>(this), object);
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

LONGLONG CWaveCyclicStream::TimeNow() {
  LARGE_INTEGER frequency;
  const LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
  return counter.QuadPart * kTimeUnitsPerSecond / frequency.QuadPart;
}

// ---- set-up ------------------------------------------------------------------------------------------

NTSTATUS CWaveCyclicStream::KeepPinFormat(PKSDATAFORMAT dataFormat, WAVEFORMATEXTENSIBLE* pinFormat) {
  PWAVEFORMATEX wave = nullptr;
  const NTSTATUS status = m_Miniport->ValidateFormat(dataFormat, &wave);
  if (!NT_SUCCESS(status)) return status;
  *pinFormat = WAVEFORMATEXTENSIBLE{};
  // A plain format with cbSize 0 copies 18 bytes, an extensible one with cbSize 22 copies 40. A
  // larger cbSize is cut to the structure, and what is not copied stays zero.
  const SIZE_T bytes = std::min<SIZE_T>(sizeof(WAVEFORMATEX) + wave->cbSize, sizeof(WAVEFORMATEXTENSIBLE));
  std::memcpy(pinFormat, wave, bytes);
  return STATUS_SUCCESS;
}

NTSTATUS CWaveCyclicStream::Init(IWaveCyclicStreamOwner* miniport, ULONG, BOOLEAN capture, PKSDATAFORMAT dataFormat,
                                 IStreamEngine* engine, PSERVICEGROUP* serviceGroup) {
  if (miniport == nullptr || engine == nullptr || serviceGroup == nullptr) return STATUS_INVALID_PARAMETER;
  m_Miniport = miniport;
  m_Port = miniport->Port();
  m_Engine = engine;
  m_Engine->AddRef();
  m_Capture = capture;
  NTSTATUS status = PcNewServiceGroup(&m_ServiceGroup, nullptr);
  if (NT_SUCCESS(status)) {
    m_Converter = new (NonPagedPool, kPoolTag) CWaveCaptureConverter();
    if (m_Converter == nullptr || !m_Converter->Initialize()) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) status = KeepPinFormat(dataFormat, &m_PinFormat);
  if (NT_SUCCESS(status)) status = AllocateBuffer(m_PinFormat.Format.nAvgBytesPerSec / kBufferDivisor, nullptr);
  // The group and engine references are dropped here, while a converter already made is left to
  // the destructor. m_Created is still FALSE, so the miniport gets no StreamDestroyed for this
  // stream.
  if (!NT_SUCCESS(status)) {
    if (m_ServiceGroup != nullptr) m_ServiceGroup->Release();
    m_ServiceGroup = nullptr;
    m_Engine->Release();
    m_Engine = nullptr;
    return status;
  }
  m_ServiceGroup->AddRef();
  *serviceGroup = m_ServiceGroup;
  m_Miniport->StreamCreated();
  m_Created = TRUE;
  m_DeviceFormat = m_PinFormat;
  return STATUS_SUCCESS;
}

NTSTATUS CWaveCyclicStream::SetFormat(PKSDATAFORMAT dataFormat) {
  if (m_State == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
  WAVEFORMATEXTENSIBLE format;
  NTSTATUS status = KeepPinFormat(dataFormat, &format);
  if (!NT_SUCCESS(status)) return status;
  const WAVEFORMATEX& now = m_PinFormat.Format;
  if (format.Format.nSamplesPerSec == now.nSamplesPerSec && format.Format.nChannels == now.nChannels &&
      format.Format.wBitsPerSample == now.wBitsPerSample)
    return STATUS_SUCCESS;
  // Allocated before the format changes: if there is no memory, the old buffer and the old format
  // stay in force together.
  status = AllocateBuffer(format.Format.nAvgBytesPerSec / kBufferDivisor, nullptr);
  if (!NT_SUCCESS(status)) return status;
  CLockGuard guard(&m_Lock);
  m_PinFormat = format;
  m_CopyPosition = 0;
  return STATUS_SUCCESS;
}

ULONG CWaveCyclicStream::SetNotificationFreq(ULONG, ULONG* framingSize) {
  const WAVEFORMATEX& f = m_PinFormat.Format;
  if (framingSize != nullptr)
    *framingSize = f.nSamplesPerSec * kNotificationIntervalMs / kThousand * (f.wBitsPerSample / kBitsPerByte) * f.nChannels;
  return kNotificationIntervalMs;
}

// Turns a byte position into 100 ns units. For 1920 bytes of 48000 Hz 16-bit stereo, 10000000 / 4
// = 2500000, times 1920, divided by 48000 gives 100000, which is 10 ms.
NTSTATUS CWaveCyclicStream::NormalizePhysicalPosition(LONGLONG* physicalPosition) {
  const WAVEFORMATEX& f = m_PinFormat.Format;
  const LONGLONG frameBytes = static_cast<LONGLONG>(f.nChannels) * (f.wBitsPerSample / kBitsPerByte);
  if (physicalPosition == nullptr || frameBytes == 0 || f.nSamplesPerSec == 0) return STATUS_INVALID_PARAMETER;
  *physicalPosition = *physicalPosition * (kHundredNsPerSecond / frameBytes) / f.nSamplesPerSec;
  return STATUS_SUCCESS;
}

void CWaveCyclicStream::Silence(PVOID buffer, ULONG byteCount) {
  CLockGuard guard(&m_Lock);
  if (!Inside(m_Buffer, m_AllocatedSize, buffer, byteCount)) return;
  // 8-bit PCM is unsigned, so its silence is the midpoint 0x80; wider samples are silent at 0.
  std::memset(buffer, m_PinFormat.Format.wBitsPerSample == kBitsPerByte ? kSilence8Bit : 0, byteCount);
}

// ---- the DMA channel ---------------------------------------------------------------------------------

void CWaveCyclicStream::ResetPositions() {
  // Callers hold m_Lock. m_Total is left alone here; OnFormat clears it itself.
  m_Position = m_LastPosition = m_CopyPosition = m_CurrentPeriod = 0;
  m_PeriodRead = m_PeriodWrite = 0;
  std::memset(m_Periods, 0, sizeof(m_Periods));
}

NTSTATUS CWaveCyclicStream::AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS*) {
  if (bufferSize == 0) return STATUS_INVALID_PARAMETER;  // every position is taken modulo the size
  auto* buffer = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, bufferSize, kPoolTag));
  if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(buffer, 0, bufferSize);
  UCHAR* old;
  {
    // Only the swap needs the lock; allocating, clearing and freeing stay outside it. The
    // positions restart at 0 because they are offsets into the old buffer and could lie beyond the
    // end of a smaller one.
    CLockGuard guard(&m_Lock);
    old = m_Buffer;
    m_Buffer = buffer;
    m_AllocatedSize = m_BufferSize = bufferSize;
    m_Position = m_LastPosition = m_CopyPosition = m_CurrentPeriod = 0;
  }
  if (old != nullptr) ExFreePoolWithTag(old, kPoolTag);
  return STATUS_SUCCESS;
}

void CWaveCyclicStream::FreeBuffer() {
  UCHAR* old;
  {
    CLockGuard guard(&m_Lock);
    old = m_Buffer;
    m_Buffer = nullptr;
    m_AllocatedSize = m_BufferSize = 0;
    m_Position = 0;
  }
  if (old != nullptr) ExFreePoolWithTag(old, kPoolTag);
}

void CWaveCyclicStream::SetBufferSize(ULONG bufferSize) {
  if (bufferSize < m_AllocatedSize) m_BufferSize = bufferSize;
}

void CWaveCyclicStream::CopyTo(PVOID destination, PVOID source, ULONG byteCount) {
  // This form of the lock does not raise the IRQL, so the caller must already be at
  // DISPATCH_LEVEL. A range that is not wholly inside the buffer is dropped without a copy.
  KeAcquireSpinLockAtDpcLevel(&m_Lock);
  if (source != nullptr && Inside(m_Buffer, BufferSize(), destination, byteCount))
    std::memcpy(destination, source, byteCount);
  KeReleaseSpinLockFromDpcLevel(&m_Lock);
}

void CWaveCyclicStream::CopyFrom(PVOID destination, PVOID source, ULONG byteCount) {
  KeAcquireSpinLockAtDpcLevel(&m_Lock);
  if (destination != nullptr && Inside(m_Buffer, BufferSize(), source, byteCount))
    std::memcpy(destination, source, byteCount);
  KeReleaseSpinLockFromDpcLevel(&m_Lock);
}

NTSTATUS CWaveCyclicStream::SetContentId(ULONG contentId, PCDRMRIGHTS) {
  CInterface<IDrmForward> forward(m_Engine, IID_IDrmForward);
  return forward ? forward->ForwardDrmContent(contentId) : STATUS_INVALID_PARAMETER;
}

// ---- state -------------------------------------------------------------------------------------------

NTSTATUS CWaveCyclicStream::SetState(KSSTATE state) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "CWaveCyclicStream::SetState");
  if (state == m_State) return STATUS_SUCCESS;
  NTSTATUS status = STATUS_SUCCESS;
  if (state == KSSTATE_STOP || state == KSSTATE_ACQUIRE) {
    CLockGuard guard(&m_Lock);
    ResetPositions();
  } else if (state == KSSTATE_PAUSE) {
    // Called before m_Lock is taken, because the engine's notifications take the same lock and a
    // spin lock cannot be taken twice.
    if (m_State == KSSTATE_RUN) status = LeaveRun();
    CLockGuard guard(&m_Lock);
    m_LastPosition = m_Position;
  } else {
    status = Run();
  }
  if (NT_SUCCESS(status)) m_State = state;
  return status;
}

NTSTATUS CWaveCyclicStream::Run() {
  if (m_Buffer == nullptr) return STATUS_UNSUCCESSFUL;
  CInterface<IUsbStreamEngine> usb(m_Engine, IID_IUsbStreamEngine);
  if (!usb) return STATUS_UNSUCCESSFUL;
  {
    CLockGuard guard(&m_Lock);
    // Bytes per millisecond, with the rest in thousandths: 176400 bytes per second become 176 and
    // 400.
    m_PinWhole = static_cast<LONG>(m_PinFormat.Format.nAvgBytesPerSec / kThousand);
    m_PinThousandths = static_cast<LONG>(m_PinFormat.Format.nAvgBytesPerSec % kThousand);
  }
  StreamClientRecord* record = nullptr;
  // Always the pin's own request size: m_FramesPerRequest follows whichever client ran the device.
  NTSTATUS status = usb->RegisterClient(kClientKey, &m_PinFormat, kOwnFramesPerRequest, kOwnRequestsInFlight,
                                        EngineCallback, this, &record);
  if (!NT_SUCCESS(status)) return status;
  m_ClientId = record->clientId;
  // Has to be set before the client is opened and started, since OnEngineNotify drops every
  // notification while it is null.
  m_Record = record;
  ULONG framesPerRequest = 0, startFrame = 0;
  status = usb->OpenClient(m_ClientId, &framesPerRequest, &startFrame);
  if (NT_SUCCESS(status)) {
    status = usb->StartClient(m_ClientId, startFrame + kStartLeadFrames, &framesPerRequest, nullptr);
    if (!NT_SUCCESS(status)) usb->CloseClient(m_ClientId);
  }
  if (!NT_SUCCESS(status)) {
    usb->UnregisterClient(m_ClientId);
    m_Record = nullptr;
    return status;
  }
  CLockGuard guard(&m_Lock);
  // GetPosition extrapolates from this stamp; one left from before a pause would count the pause
  // as elapsed audio.
  m_TimeStamp = TimeNow();
  return STATUS_SUCCESS;
}

NTSTATUS CWaveCyclicStream::LeaveRun() {
  CInterface<IUsbStreamEngine> usb(m_Engine, IID_IUsbStreamEngine);
  if (!usb) return STATUS_UNSUCCESSFUL;
  usb->StopClient(m_ClientId, nullptr);
  usb->CloseClient(m_ClientId);
  const NTSTATUS status = usb->UnregisterClient(m_ClientId);
  m_Record = nullptr;
  return status;
}

ULONG CWaveCyclicStream::Position() { return ReadLocked(&m_Lock, m_Position); }
ULONG CWaveCyclicStream::CopyPosition() { return ReadLocked(&m_Lock, m_CopyPosition); }
ULONGLONG CWaveCyclicStream::Total() { return ReadLocked(&m_Lock, m_Total); }
ULONG CWaveCyclicStream::CurrentPeriod() { return ReadLocked(&m_Lock, m_CurrentPeriod); }

NTSTATUS CWaveCyclicStream::GetPosition(ULONG* position) {
  if (position == nullptr) return STATUS_INVALID_PARAMETER;
  CLockGuard guard(&m_Lock);
  if (m_State != KSSTATE_RUN || m_AllocatedSize == 0) {
    *position = m_LastPosition;
    return STATUS_SUCCESS;
  }
  // The time since the last advance becomes bytes, capped at the current period so that a late
  // notification cannot push the position past it. At 192000 bytes per second, 5 ms is 500 units:
  // 500 * 192000 / 100000 = 960 bytes.
  const LONGLONG sinceAdvance = std::max<LONGLONG>(TimeNow() - m_TimeStamp, 0);
  const ULONG elapsed = static_cast<ULONG>(
      std::min<LONGLONG>(sinceAdvance * m_PinFormat.Format.nAvgBytesPerSec / kTimeUnitsPerSecond, m_CurrentPeriod));
  const ULONG blockAlign = std::max<ULONG>(m_PinFormat.Format.nBlockAlign, 1);
  // Capture has already added the whole period to m_Position, so the part not yet elapsed is taken
  // off again. With a 9600-byte buffer, position 1920, period 1920 and 960 elapsed, 9600 + 1920 -
  // 960 = 10560, which wraps to 960. Adding the size first keeps the unsigned subtraction from
  // going below 0.
  if (m_Capture)
    *position = static_cast<ULONG>((m_AllocatedSize + m_Position - blockAlign * ((m_CurrentPeriod - elapsed) / blockAlign)) %
                                   m_AllocatedSize);
  else
    *position = (m_Position + elapsed) % m_AllocatedSize;
  m_LastPosition = *position;
  return STATUS_SUCCESS;
}

// ---- the USB stream's notifications ------------------------------------------------------------------

void CWaveCyclicStream::EngineCallback(PVOID context, PVOID argument1, PVOID) {
  static_cast<CWaveCyclicStream*>(context)->OnEngineNotify(*static_cast<const EngineNotification*>(argument1));
}

void CWaveCyclicStream::OnEngineNotify(const EngineNotification& n) {
  if (m_Record == nullptr || n.runningClient == nullptr) return;
  const WAVEFORMATEXTENSIBLE& running = n.runningClient->format;
  switch (n.command) {
    case EngineCommandAdvance:
      if (ReadUCharAcquire(&m_Record->active)) AdvancePosition(static_cast<ULONG>(n.value2), running);
      break;
    case EngineCommandFormat:
      OnFormat(n);
      break;
    case EngineCommandRender:
      // Another client may be running the device; copy is then false, and only positions and
      // periods move on.
      if (ReadUCharAcquire(&m_Record->active))
        CopyToDevice(reinterpret_cast<UCHAR*>(n.value2), static_cast<ULONG>(n.value3), n.runningClient == m_Record, running);
      break;
    case EngineCommandCapture:
      if (ReadUCharAcquire(&m_Record->active))
        CopyFromDevice(reinterpret_cast<const UCHAR*>(n.value2), static_cast<ULONG>(n.value3));
      break;
    default:
      break;
  }
}

ULONG CWaveCyclicStream::RenderLead(ULONG framesPerRequest, ULONG requestsInFlight) const {
  const WAVEFORMATEX& pin = m_PinFormat.Format;
  const ULONG blockAlign = std::max<ULONG>(pin.nBlockAlign, 1);
  // For 48000 Hz 16-bit stereo with 10 frames per request and 4 requests, 48 * 4 * 10 * 4 = 7680
  // bytes are in flight. In a 9600-byte buffer copying starts at 1920, so after those requests it
  // wraps to 0, where m_Position starts.
  const ULONGLONG inFlight =
      static_cast<ULONGLONG>(pin.nSamplesPerSec / kThousand) * pin.nBlockAlign * framesPerRequest * requestsInFlight;
  // Taken modulo the buffer, so a buffer shorter than the periods in flight still gives a position
  // inside it, and on a frame boundary.
  const ULONG start = static_cast<ULONG>((m_AllocatedSize - inFlight % m_AllocatedSize) % m_AllocatedSize);
  return start - start % blockAlign;
}

void CWaveCyclicStream::OnFormat(const EngineNotification& n) {
  const WAVEFORMATEXTENSIBLE& running = n.runningClient->format;
  ULONG_PTR value2 = n.value2;
  // A changed device format forces the reset below even when the engine sent no restart flag.
  if (std::memcmp(&running, &m_DeviceFormat, sizeof(WAVEFORMATEXTENSIBLE)) != 0) {
    m_DeviceFormat = running;
    value2 |= kFormatRestarted;
  }
  const ULONG framesPerRequest = static_cast<ULONG>(value2 & ~static_cast<ULONG_PTR>(kFormatRestarted));
  const ULONG requestsInFlight = static_cast<ULONG>(n.value3);
  if (value2 & kFormatRestarted) {
    CLockGuard guard(&m_Lock);
    m_Converter->Reset();
    m_Converter->SetFormat(&m_DeviceFormat, &m_PinFormat);
    ResetPositions();
    m_Total = 0;
    if (!m_Capture && m_AllocatedSize != 0) m_CopyPosition = RenderLead(framesPerRequest, requestsInFlight);
  }
  StoreTiming(framesPerRequest, requestsInFlight, running);
}

void CWaveCyclicStream::StoreTiming(ULONG framesPerRequest, ULONG requestsInFlight, const WAVEFORMATEXTENSIBLE& running) {
  CLockGuard guard(&m_Lock);
  m_PinWhole = static_cast<LONG>(m_PinFormat.Format.nAvgBytesPerSec / kThousand);
  m_PinThousandths = static_cast<LONG>(m_PinFormat.Format.nAvgBytesPerSec % kThousand);
  // Remainders carried at an earlier pair of rates mean nothing at the new one, so they start
  // again from zero.
  if (OtherByteRate(running)) {
    m_DeviceWhole = static_cast<LONG>(running.Format.nAvgBytesPerSec / kThousand);
    m_DeviceThousandths = static_cast<LONG>(running.Format.nAvgBytesPerSec % kThousand);
    m_PositionCarry = RateCarry{};
    m_PeriodCarry = RateCarry{};
  }
  m_FramesPerRequest = framesPerRequest;
  m_RequestsInFlight = requestsInFlight;
}

// Lock held.
ULONG CWaveCyclicStream::ConvertBytes(RateCarry& state, ULONG deviceBytes) {
  // The conversion counts whole milliseconds of device audio and pays out the pin's bytes for
  // them. At 192 device bytes per ms, 1920 bytes are 10 ms; a pin at 176400 bytes per second gets
  // 1760 + 4000 / 1000 = 1764. A device rate of 0 would divide by zero, so it yields 0.
  if (m_DeviceWhole == 0) return 0;
  state.accumulator += deviceBytes;
  const LONGLONG ms = state.accumulator > 0 ? state.accumulator / m_DeviceWhole : 0;
  state.accumulator -= ms * m_DeviceWhole;
  // The device's thousandths are charged afterwards, which can take the accumulator below 0; the
  // test above then gives 0 ms until new bytes make up for it. At 176400 bytes per second, 1764
  // bytes are 10 ms with 4 left over, and the 4000 thousandths owed remove those 4.
  const LONGLONG owed = state.carry + ms * m_DeviceThousandths;
  state.carry = static_cast<LONG>(owed % kThousand);
  state.accumulator -= owed / kThousand;
  const LONGLONG pinThousandths = state.pinCarry + ms * m_PinThousandths;
  state.pinCarry = static_cast<LONG>(pinThousandths % kThousand);
  // Bytes short of a whole frame wait in pinPending. With 4-byte frames at 176.4 bytes per ms,
  // calls of 1 ms give 176, 176 and then 177, of which 176 are returned and 1 is kept.
  const ULONGLONG bytes = static_cast<ULONGLONG>(ms * m_PinWhole + pinThousandths / kThousand) + state.pinPending;
  const ULONG blockAlign = std::max<ULONG>(m_PinFormat.Format.nBlockAlign, 1);
  const ULONGLONG whole = bytes - bytes % blockAlign;
  state.pinPending = static_cast<ULONG>(bytes - whole);
  return static_cast<ULONG>(whole);
}

void CWaveCyclicStream::AdvancePosition(ULONG bytes, const WAVEFORMATEXTENSIBLE& running) {
  {
    CLockGuard guard(&m_Lock);
    if (OtherByteRate(running)) bytes = ConvertBytes(m_PositionCarry, bytes);
    if (m_AllocatedSize != 0) m_Position = (m_Position + bytes) % m_AllocatedSize;
    m_TimeStamp = TimeNow();
    if (m_Capture) {
      m_Total += m_CurrentPeriod;
      m_CurrentPeriod = bytes;
    } else {
      m_Total += bytes;
      if (m_PeriodWrite == m_PeriodRead) {
        m_CurrentPeriod = 0;
      } else {
        // The read index names the slot of the current period, so it steps on before the next one
        // is read.
        m_PeriodRead = (m_PeriodRead + 1) % kPeriodSlots;
        m_CurrentPeriod = m_Periods[m_PeriodRead];
      }
    }
  }
  // Notified outside the lock, because the position and copy methods the port can call take it
  // themselves.
  if (m_Port != nullptr) m_Port->Notify(m_ServiceGroup);
}

void CWaveCyclicStream::CopyToDevice(UCHAR* buffer, ULONG length, BOOLEAN copy, const WAVEFORMATEXTENSIBLE& running) {
  CLockGuard guard(&m_Lock);
  ULONG period;
  if (!OtherByteRate(running)) {
    // This also covers a freed buffer: its size is 0, so any length returns before the modulo
    // below.
    if (length >= m_AllocatedSize) return;  // a period as large as the buffer is not taken from it
    if (copy) {
      // A copy that crosses the end is made in two pieces: 1920 bytes from position 8640 of a
      // 9600-byte buffer are 960 from the end and 960 from the start, and the next position is
      // 960.
      const ULONG first = std::min(length, m_AllocatedSize - m_CopyPosition);
      std::memcpy(buffer, m_Buffer + m_CopyPosition, first);
      std::memcpy(buffer + first, m_Buffer, length - first);
    }
    m_CopyPosition = (m_CopyPosition + length) % m_AllocatedSize;
    period = length;
  } else {
    // At another byte rate no samples are taken from the buffer; only the period's length is kept,
    // for timing.
    period = ConvertBytes(m_PeriodCarry, length);
  }
  m_Periods[m_PeriodWrite] = period;
  // With no period queued this one becomes current at once, so GetPosition can move before the
  // first advance.
  if (m_PeriodWrite == m_PeriodRead) m_CurrentPeriod = period;
  m_PeriodWrite = (m_PeriodWrite + 1) % kPeriodSlots;
}

void CWaveCyclicStream::CopyFromDevice(const UCHAR* buffer, ULONG length) {
  CLockGuard guard(&m_Lock);
  const ULONG deviceBlock = m_DeviceFormat.Format.nBlockAlign;
  const ULONG pinBlock = m_PinFormat.Format.nBlockAlign;
  if (m_Buffer == nullptr || deviceBlock == 0 || pinBlock == 0 || m_AllocatedSize < pinBlock) return;
  // The mapped conversion works in floating point, and kernel code has to save that state before
  // using it. It is restored only if the save succeeded.
  KFLOATING_SAVE save;
  const bool saved = NT_SUCCESS(KeSaveFloatingPointState(&save));
  ULONG frames = length / deviceBlock;
  ULONG offset = 0;
  while (frames > 0) {
    // Less than a frame left before the end (a buffer that is not a whole number of frames): wrap.
    if (m_AllocatedSize - m_CopyPosition < pinBlock) m_CopyPosition = 0;
    ULONG consumed = frames;
    // Room up to the end of the buffer, in frames. Process replaces both counts with what it used
    // and wrote, so a period that crosses the end is finished by another pass from position 0.
    ULONG produced = (m_AllocatedSize - m_CopyPosition) / pinBlock;
    if (!m_Converter->Process(buffer + offset * deviceBlock, &consumed, m_Buffer + m_CopyPosition, &produced)) break;
    m_CopyPosition += produced * pinBlock;
    if (m_AllocatedSize - m_CopyPosition < pinBlock) m_CopyPosition = 0;
    if (consumed >= frames || (consumed == 0 && produced == 0)) break;  // done, or no progress
    frames -= consumed;
    offset += consumed;
  }
  if (saved) KeRestoreFloatingPointState(&save);
}
