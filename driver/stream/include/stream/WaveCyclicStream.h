#pragma once
// The stream of an open pin of a wave filter. To the port it is a wave-cyclic miniport stream, a DMA
// channel over a plain block of non-paged memory (the cyclic buffer) and a DRM audio stream. There is
// no DMA hardware: the stream is a client (key 3) of its pin's USB stream, and the USB completion
// path drives it: each render request copies the next period out of the cyclic buffer, captured data
// is converted into it, and each completed period moves the play or record position and notifies the
// port. Between periods the position is extrapolated with the performance counter. When another
// client runs the device at another byte rate, the position keeps moving at the pin's own rate.

#include "portcls/wavecyclic.h"
#include "stream/UsbStreamEngine.h"
#include "stream/WaveCaptureConverter.h"

// What the stream needs of the wave-cyclic miniport that creates it.
struct IWaveCyclicStreamOwner {
  // The miniport's format check: on success the wave format inside the data format.
  virtual NTSTATUS ValidateFormat(PKSDATAFORMAT dataFormat, PWAVEFORMATEX* waveFormat) = 0;
  // The port the stream notifies.
  virtual PPORTWAVECYCLIC Port() = 0;
  // The miniport's stream mark, stream count and no-stream event follow these.
  virtual void StreamCreated() = 0;
  virtual void StreamDestroyed() = 0;

 protected:
  ~IWaveCyclicStreamOwner() = default;
};

class CWaveCyclicStream : public IMiniportWaveCyclicStream, public IDmaChannel, public IDrmAudioStream,
                          public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("CCST");
  static constexpr ULONG kNotificationIntervalMs = 10;
  static constexpr ULONG kMaximumBufferSize = 307200;
  static constexpr ULONG kPeriodSlots = 10;
  static constexpr ULONG kClientKey = 3;
  static constexpr ULONG kOwnFramesPerRequest = 5;  // the request size the pin registers with
  // Requests in flight the pin registers with; a render pin's first ones are read from the end of
  // its buffer, ahead of the client's first frame.
  static constexpr ULONG kOwnRequestsInFlight = 3;

  DECLARE_STD_UNKNOWN()
  explicit CWaveCyclicStream(PUNKNOWN outerUnknown);
  ~CWaveCyclicStream() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // Called by the miniport's NewStream; hands out the stream's service group with a reference.
  NTSTATUS Init(IWaveCyclicStreamOwner* miniport, ULONG pin, BOOLEAN capture, PKSDATAFORMAT dataFormat,
                IStreamEngine* engine, PSERVICEGROUP* serviceGroup);

  // ---- IMiniportWaveCyclicStream ----
  NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) override;
  ULONG SetNotificationFreq(ULONG interval, ULONG* framingSize) override;
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS GetPosition(ULONG* position) override;
  NTSTATUS NormalizePhysicalPosition(LONGLONG* physicalPosition) override;
  void Silence(PVOID buffer, ULONG byteCount) override;

  // ---- IDmaChannel ----
  NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* constraint) override;
  void FreeBuffer() override;
  ULONG TransferCount() override { return m_AllocatedSize; }
  ULONG MaximumBufferSize() override { return kMaximumBufferSize; }
  ULONG AllocatedBufferSize() override { return m_AllocatedSize; }
  ULONG BufferSize() override { return m_BufferSize != 0 ? m_BufferSize : m_AllocatedSize; }
  void SetBufferSize(ULONG bufferSize) override;
  PVOID SystemAddress() override { return m_Buffer; }
  PHYSICAL_ADDRESS PhysicalAddress() override { return PHYSICAL_ADDRESS{}; }
  PVOID GetAdapterObject() override { return nullptr; }
  void CopyTo(PVOID destination, PVOID source, ULONG byteCount) override;
  void CopyFrom(PVOID destination, PVOID source, ULONG byteCount) override;

  // ---- IDrmAudioStream ----
  NTSTATUS SetContentId(ULONG contentId, PCDRMRIGHTS drmRights) override;

  // ---- state, for tests and tools; the positions are read under the stream's lock, as the
  // completion path moves them ----
  KSSTATE State() const { return m_State; }
  ULONG Position();
  ULONG CopyPosition();
  ULONGLONG Total();
  ULONG CurrentPeriod();
  StreamClientRecord* Record() const { return m_Record; }
  const WAVEFORMATEXTENSIBLE& PinFormat() const { return m_PinFormat; }

 private:
  static void EngineCallback(PVOID context, PVOID argument1, PVOID argument2);
  void OnEngineNotify(const EngineNotification& notification);
  void OnFormat(const EngineNotification& notification);
  void AdvancePosition(ULONG bytes, const WAVEFORMATEXTENSIBLE& running);
  void StoreTiming(ULONG framesPerRequest, ULONG requestsInFlight, const WAVEFORMATEXTENSIBLE& running);
  void CopyToDevice(UCHAR* buffer, ULONG length, BOOLEAN copy, const WAVEFORMATEXTENSIBLE& running);
  void CopyFromDevice(const UCHAR* buffer, ULONG length);
  // What a byte-rate conversion carries from one call to the next.
  struct RateCarry {
    LONGLONG accumulator = 0;  // device bytes short of a whole millisecond (may run below 0)
    LONG carry = 0;            // thousandths of a device byte owed
    LONG pinCarry = 0;         // thousandths of a pin byte not yet counted
    ULONG pinPending = 0;      // pin bytes short of a whole frame
  };
  // Pin bytes, whole frames only, for `deviceBytes` moved at the running client's byte rate; what
  // does not make a whole millisecond, a whole byte or a whole frame is carried to the next call.
  ULONG ConvertBytes(RateCarry& state, ULONG deviceBytes);
  bool OtherByteRate(const WAVEFORMATEXTENSIBLE& running) const {
    return running.Format.nAvgBytesPerSec != m_PinFormat.Format.nAvgBytesPerSec;
  }
  // Where a render pin's copy position starts after a restart: the periods already in flight are
  // read from the end of the buffer.
  ULONG RenderLead(ULONG framesPerRequest, ULONG requestsInFlight) const;
  void ResetPositions();
  NTSTATUS Run();
  NTSTATUS LeaveRun();
  NTSTATUS KeepPinFormat(PKSDATAFORMAT dataFormat, WAVEFORMATEXTENSIBLE* pinFormat);
  static LONGLONG TimeNow();  // performance counter in 10 us units

  IWaveCyclicStreamOwner* m_Miniport = nullptr;
  PPORTWAVECYCLIC m_Port = nullptr;
  IStreamEngine* m_Engine = nullptr;
  BOOLEAN m_Capture = FALSE;
  BOOLEAN m_Created = FALSE;
  KSSTATE m_State = KSSTATE_STOP;
  ULONG m_FramesPerRequest = kOwnFramesPerRequest;  // of the client that runs the device
  ULONG m_RequestsInFlight = 0;
  PVOID m_ClientId = nullptr;
  StreamClientRecord* m_Record = nullptr;
  PSERVICEGROUP m_ServiceGroup = nullptr;
  KSPIN_LOCK m_Lock;
  WAVEFORMATEXTENSIBLE m_PinFormat{};
  UCHAR* m_Buffer = nullptr;
  ULONG m_AllocatedSize = 0;
  ULONG m_BufferSize = 0;
  ULONG m_Position = 0;
  ULONG m_LastPosition = 0;
  ULONG m_CopyPosition = 0;
  ULONG m_CurrentPeriod = 0;
  ULONGLONG m_Total = 0;
  LONGLONG m_TimeStamp = 0;
  ULONG m_Periods[kPeriodSlots] = {};
  ULONG m_PeriodRead = 0;
  ULONG m_PeriodWrite = 0;
  // Byte-rate conversion: bytes per millisecond of the pin and of the device, whole and thousandths.
  LONG m_PinWhole = 0;
  LONG m_PinThousandths = 0;
  LONG m_DeviceWhole = 0;
  LONG m_DeviceThousandths = 0;
  // The position and the periods each convert every device byte once, with carries of their own.
  RateCarry m_PositionCarry;
  RateCarry m_PeriodCarry;
  CWaveCaptureConverter* m_Converter = nullptr;
  WAVEFORMATEXTENSIBLE m_DeviceFormat{};
};
