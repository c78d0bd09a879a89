#pragma once
// A simulated USB headset as the lower USB driver of one device: the driver sends it URBs with
// internal device-control IRPs, exactly as it would to the USB hub driver.
//
// Streaming side: a frame clock (one frame per millisecond of the kernel clock, so tests step it with
// kclock::AdvanceMs in manual time and tools run it in real time or as fast as they advance the
// clock). Isochronous IRPs are held until their last frame has passed and are completed from a DPC,
// never inside IoCallDriver. OUT packets are recorded; IN packets carry a known pattern; an explicit
// feedback endpoint reports a settable device rate (10.14 at full speed, 16.16 at high speed).
// Faults: failed packets, failed transfers, stalls, the device unplugged, completion inside the call.
// Synchronous requests (interface selection, class requests, descriptors, port requests) complete
// inside the call, as the USB stack may.
//
// Control side: the control plane (ControlPlane.h) answers the class and vendor requests of the
// configuration's units, terminals and chip; every request is logged with its data. Interrupt IN
// transfers (the AudioControl status endpoint) are held until the device posts data on the endpoint
// and are completed from a DPC. Device-side changes (a jack plugged, a control changed on the
// device, the output type switched) post a status word as the device would. Faults: a kind of
// request that fails, replies shorter than asked or replaced by other bytes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headset/ControlPlane.h"
#include "kernel/kernel.h"
#include "usb/usb.h"
#include "usb/usbbusif.h"

namespace sim {

struct HeadsetConfig {
  std::vector<UCHAR> deviceDescriptor;  // 18 bytes
  std::vector<UCHAR> configuration;     // the whole configuration descriptor
  bool highSpeed = false;
  ULONG firstFrame = 0x1000;             // the frame number when the headset is created
  std::map<UCHAR, std::u16string> strings;  // string descriptors by index
  ULONG recordedPackets = 2048;          // OUT packets kept for inspection (the oldest are dropped)
  // Non-zero: the wTotalLength the configuration's descriptor replies carry in place of its own (a
  // device whose header disagrees with the bytes it sends).
  USHORT reportedTotalLength = 0;
  // A bus interface without its bus-time and speed functions (a hub that leaves them out).
  bool busFunctionsMissing = false;
};

// One recorded OUT packet (the first kRecordBytes bytes of its data).
struct OutPacket {
  static constexpr ULONG kRecordBytes = 1024;
  UCHAR endpoint;
  ULONG frame;  // the frame the packet was sent in
  ULONG length;
  UCHAR data[kRecordBytes];
};

class Headset {
 public:
  // Answers a class or vendor request the built-in answers do not know: return the status
  // (STATUS_SUCCESS with *length set to the bytes answered for an IN request).
  using ControlHandler = std::function<NTSTATUS(const ControlRequest& request, UCHAR* data, ULONG* length)>;
  using OutSink = std::function<void(UCHAR endpoint, ULONG frame, const UCHAR* data, ULONG length)>;

  explicit Headset(const HeadsetConfig& config);
  ~Headset();
  Headset(const Headset&) = delete;
  Headset& operator=(const Headset&) = delete;

  // The lower device object to send IRPs to.
  PDEVICE_OBJECT DeviceObject() const { return m_Device; }
  const std::vector<UCHAR>& Configuration() const { return m_Config.configuration; }

  // ---- frame clock ----
  ULONG CurrentFrame();
  // Steps the manual kernel clock one millisecond at a time.
  static void RunFrames(ULONG frames);

  // ---- streaming state and records ----
  UCHAR SelectedAlternate(UCHAR interfaceNumber);
  // Isochronous transfers submitted and not yet completed on the endpoint.
  ULONG PendingTransfers(UCHAR endpoint);
  ULONGLONG CompletedTransfers(UCHAR endpoint);
  ULONGLONG OutPacketCount(UCHAR endpoint);
  ULONGLONG OutBytes(UCHAR endpoint);
  // Frames left without a transfer between consecutive transfers of the endpoint.
  ULONGLONG MissedFrames(UCHAR endpoint);
  std::vector<OutPacket> OutPackets(UCHAR endpoint);
  // Empties every record: the OUT packets and counts, the control and the descriptor requests.
  void ClearRecords();
  void SetOutSink(OutSink sink);
  std::vector<ControlRequest> ControlRequests();
  // The last rate the driver set with the Class 1 sampling-frequency request, 0 when none.
  ULONG EndpointRate(UCHAR endpoint);

  // ---- device behaviour ----
  // The rate at which an IN endpoint produces samples and which its feedback endpoint reports.
  void SetDeviceRate(UCHAR dataEndpoint, ULONG hz);
  // A raw feedback value for the feedback endpoint (in place of one derived from the rate).
  void SetFeedbackValue(UCHAR feedbackEndpoint, ULONG value);
  // The next `count` IN packets of the endpoint arrive empty with good status.
  void SendEmptyInPackets(UCHAR endpoint, ULONG count);
  // Class 2: bmValidAltSettings of a streaming interface (bit n: alternate setting n).
  void SetValidAlternates(UCHAR interfaceNumber, ULONG bitmap);
  // Sees every class and vendor request first: STATUS_NOT_SUPPORTED lets the headset answer it as
  // usual; any other status is the answer (a failure stalls the request).
  void SetControlHandler(ControlHandler handler);
  // IN sample of frame `frame` (counted from the endpoint's first IN packet) and channel, before
  // it is cut to the sample's container bytes.
  static ULONG PatternSample(ULONGLONG frame, ULONG channel) { return static_cast<ULONG>(frame * 8 + channel); }

  // ---- control side ----
  // The value of a unit's control on one channel in wire units; SetControl changes it silently.
  // Control() is 0 for a control the unit does not declare there.
  LONG Control(UCHAR unit, UCHAR control, UCHAR channel);
  void SetControl(UCHAR unit, UCHAR control, UCHAR channel, LONG value);
  // `bytes` (not 0): the control's width on the wire.
  void SetControlRange(UCHAR unit, UCHAR control, LONG minimum, LONG maximum, LONG resolution, ULONG bytes = 0);
  ULONG SelectorInput(UCHAR unit);
  void SetJacks(UCHAR terminal, const std::vector<JackEntry>& jacks, USHORT outputType = 0);
  void SetLiveJacks(UCHAR terminal, ULONG mask);
  void SetOutputTypes(UCHAR terminal, const std::vector<USHORT>& types, USHORT current);
  USHORT OutputType(UCHAR terminal);
  void SetVendorControls(UCHAR unit, const std::vector<USHORT>& bitmaps);
  void SetChipRegister(UCHAR request, USHORT address, UCHAR value);
  // Device-side changes, each followed by a status word from the terminal or unit.
  void PlugJacks(UCHAR terminal, ULONG mask);
  void UnplugJacks(UCHAR terminal, ULONG mask);
  void ChangeControl(UCHAR unit, UCHAR control, UCHAR channel, LONG value);
  void SwitchOutputType(UCHAR terminal, USHORT type);
  // A status word {statusType, originator} on the AudioControl interface's interrupt endpoint.
  void PostStatus(UCHAR statusType, UCHAR originator);
  // A Class 2 interrupt message {bInfo, bAttribute, wValue (channel, control), wIndex (interface,
  // entity)} on that endpoint; `interfaceNumber` 0xFF: the AudioControl interface's own.
  void PostInterrupt2(UCHAR info, UCHAR attribute, UCHAR control, UCHAR channel, UCHAR entity,
                      UCHAR interfaceNumber = 0xFF);

  // ---- control side, Audio Class 2 ----
  // A SET of a clock's rate makes the data endpoints of the Class 2 streaming interfaces run at it
  // (those given a rate with SetDeviceRate keep theirs).
  void SetClockRanges(UCHAR clock, const std::vector<RateRange>& ranges);
  ULONG ClockRate(UCHAR clock);
  void SetClockValid(UCHAR clock, bool valid);
  void SetVendorMap(UCHAR unit, const std::vector<ULONG>& fields);
  // Data for the next interrupt IN transfer of the endpoint: completes a held one (from a DPC) or
  // waits for the next.
  void PostInterrupt(UCHAR endpoint, const std::vector<UCHAR>& data);
  // The AudioControl interface's first interrupt IN endpoint; 0 when it has none.
  UCHAR StatusEndpoint();

  // ---- faults ----
  // Which requests a fault hits: this function (0: any), bRequest, wValue and wIndex (kAny: any).
  static constexpr ULONG kAny = 0x10000;
  struct RequestMatch {
    USHORT function;
    UCHAR request;
    ULONG value = kAny;
    ULONG index = kAny;
  };
  // The matching requests stall; `count` -1: until cleared with ClearRequestFaults.
  void FailRequests(const RequestMatch& match, long count = -1);
  // Their replies carry at most `bytes` bytes.
  void ShortenReplies(const RequestMatch& match, ULONG bytes, long count = -1);
  // Matching IN requests are answered with these bytes (cut to the host's buffer), whether the device
  // would answer them or stall.
  void ReplaceReplies(const RequestMatch& match, const std::vector<UCHAR>& reply, long count = -1);
  void ClearRequestFaults();
  // The next completed transfer of the endpoint reports `status` for packet `packet`.
  void FailPacket(UCHAR endpoint, ULONG packet, USBD_STATUS status);
  // The next `count` completed transfers of the endpoint fail with these statuses (an interrupt
  // endpoint fails its held transfer at once and the next ones when they arrive).
  void FailTransfers(UCHAR endpoint, ULONG count, NTSTATUS irpStatus, USBD_STATUS urbStatus);
  // Every transfer fails with a stall until the pipe is reset.
  void Stall(UCHAR endpoint);
  // The device leaves the bus: pending and new requests fail with STATUS_DEVICE_NOT_CONNECTED.
  void Unplug();
  // The next `count` isochronous transfers complete inside IoCallDriver, as if their frames passed.
  void CompleteInsideCall(ULONG count);
  ULONG InsideCallsLeft();
  // While held the device's frame counter stands still and no isochronous transfer completes; once
  // released it catches up with the kernel clock frame by frame.
  void HoldTransfers(bool hold);
  // The next `count` port-status requests fail with `status`.
  void FailPortStatus(ULONG count, NTSTATUS status);
  // Matching descriptor, class and vendor requests stay pending until the driver cancels them.
  void HoldRequests(const RequestMatch& match, long count = -1);
  // Requests held now.
  ULONG HeldRequests();

  // ---- descriptor requests ----
  // Every descriptor request as a control request: GET_DESCRIPTOR, wValue type << 8 | index, wIndex
  // the language, the length asked for and the bytes answered. Faults match them by the function
  // URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, request USB_REQUEST_GET_DESCRIPTOR and that wValue.
  std::vector<ControlRequest> DescriptorRequests();

  // ---- selective suspend ----
  // kHeld: an idle notification request is held; once the bus is idle (no isochronous transfer
  // pending and not kept busy) the headset calls its callback once at PASSIVE_LEVEL, and the request
  // stays pending until it is cancelled. kNotSupported: it fails at once with STATUS_NOT_SUPPORTED.
  enum class IdleMode { kHeld, kNotSupported };
  void SetIdleMode(IdleMode mode);
  void KeepBusBusy(bool busy);
  bool IdleRequestHeld();
  ULONG IdleRequests();
  ULONG IdleCallbacks();
  // A test's hook at one point of an idle request's life, to land a cancel exactly there:
  // kArriving, on the sender's thread before the headset looks at the request; kTaken, on that thread
  // once the headset has taken it and before it has a cancel routine (the headset's lock is held: the
  // hook must not call into the headset); kCallback, on the headset's work item before the callback
  // is called. An empty hook removes it.
  enum class IdleStage { kArriving, kTaken, kCallback };
  using IdleHook = std::function<void(PIRP irp)>;
  void SetIdleHook(IdleStage stage, IdleHook hook);

  ULONG PortResets();
  ULONG PortCycles();
  bool Present();

 private:
  struct Endpoint;
  struct Pipe;
  struct Alternate;

  static NTSTATUS DispatchInternal(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp);
  static void FrameDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void CompletionDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void CancelTransfer(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS QueryBusTime(PVOID context, ULONG* frame);
  static BOOLEAN IsDeviceHighSpeed(PVOID context);
  static void NoReference(PVOID) {}

  void ParseConfiguration();
  Alternate* AddAlternate(PUSB_INTERFACE_DESCRIPTOR descriptor);
  void ReadStreamingFormat(Alternate* alt, const UCHAR* descriptor);
  void AddPipe(Alternate* alt, PUSB_ENDPOINT_DESCRIPTOR descriptor);
  NTSTATUS SubmitUrb(PIRP irp, PURB urb);
  NTSTATUS SubmitIsochronous(PIRP irp, PURB urb);
  bool ScheduleTransfer(PIRP irp, PURB urb);
  NTSTATUS SelectInterface(PURB urb);
  NTSTATUS SelectConfiguration(PURB urb);
  NTSTATUS FillInterfaceInformation(PUSBD_INTERFACE_INFORMATION info, ULONG bytes);
  NTSTATUS ClassOrVendorRequest(PURB urb);
  NTSTATUS AnswerRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool StallRequested(const ControlRequest& request);
  // A reply armed to replace whatever the device would answer; FALSE when none is.
  bool ReplaceReply(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  void ShortenReply(const ControlRequest& request, ULONG* answered);
  struct RequestFault {
    enum Kind { kStall, kShorten, kReplace, kHold } kind;
    RequestMatch match;
    ULONG bytes;
    std::vector<UCHAR> reply;
    long count;
  };
  // The first armed fault of `kind` that matches the request, its count taken; none: nothing.
  std::optional<RequestFault> TakeRequestFault(const ControlRequest& request, RequestFault::Kind kind);
  NTSTATUS SubmitInterrupt(PIRP irp, PURB urb);
  bool FailInterrupt(Pipe& pipe);
  // An interrupt endpoint's held transfers meet a fault just armed. Lock held.
  void FailHeldTransfers(UCHAR endpoint);
  void CompleteInterrupt(Pipe& pipe);
  void PostStatusLocked(UCHAR originator);
  // A device-side change of a control: a status word (Class 1) or an interrupt message (Class 2).
  void NotifyChange(UCHAR entity, UCHAR control, UCHAR channel);
  // Lock held.
  void FollowClock(ULONG rate);
  NTSTATUS DescriptorRequest(PURB urb);
  std::vector<UCHAR> DescriptorAnswer(UCHAR type, UCHAR index) const;
  NTSTATUS AbortPipe(PIRP irp, PURB urb);
  NTSTATUS ResetPipe(PURB urb);
  NTSTATUS PortRequest(PIRP irp, ULONG code);
  // Selective suspend and held requests (HeadsetSuspend.cpp).
  NTSTATUS SubmitIdle(PIRP irp);
  static void CancelIdle(PDEVICE_OBJECT device, PIRP irp);
  // The idle hook when it is set for `stage`, else an empty one. Lock held.
  IdleHook IdleHookAt(IdleStage stage) const;
  static void IdleWork(PDEVICE_OBJECT device, PVOID context);
  // Queues the idle callback when the bus has become idle. Lock held.
  void CheckIdle();
  // TRUE when the request is held (pending) by a fault.
  bool HoldRequest(PIRP irp, PURB urb);
  static void CancelHeldRequest(PDEVICE_OBJECT device, PIRP irp);
  void CancelLeftovers();
  NTSTATUS CompleteNow(PIRP irp, NTSTATUS status);

  Pipe* FindPipe(USBD_PIPE_HANDLE handle);
  bool Overlaps(Pipe& pipe, ULONG start, ULONG frames);
  Endpoint& EndpointOf(UCHAR address);
  void Deselect(UCHAR interfaceNumber, NTSTATUS status, USBD_STATUS urbStatus);
  void FailPending(Pipe& pipe, NTSTATUS status, USBD_STATUS urbStatus);
  NTSTATUS FinishControl(PURB urb, const ControlRequest& request, NTSTATUS status, ULONG answered);
  void QueueImmediate(PIRP irp, NTSTATUS status, USBD_STATUS urbStatus);
  void RunFramesUpTo(ULONG target);
  void FinishTransfer(PIRP irp);
  void FillIn(Pipe& pipe, URB_ISOCH_TRANSFER& urb);
  void RecordOut(Pipe& pipe, URB_ISOCH_TRANSFER& urb, ULONG frame);
  void ApplyFaults(Pipe& pipe, PIRP irp, URB_ISOCH_TRANSFER& urb);
  ULONG FeedbackValue(const Pipe& pipe);
  ULONG FramesOf(const Pipe& pipe, ULONG packets) const;

  HeadsetConfig m_Config;
  PDRIVER_OBJECT m_Driver = nullptr;
  PDEVICE_OBJECT m_Device = nullptr;
  KSPIN_LOCK m_Lock;
  KTIMER m_FrameTimer;
  KDPC m_FrameDpc;
  KDPC m_CompletionDpc;
  LONGLONG m_Epoch = 0;
  ULONG m_Frame = 0;  // the frame in progress
  LIST_ENTRY m_Immediate;  // IRPs to complete from the completion DPC
  std::vector<std::unique_ptr<Alternate>> m_Alternates;
  std::vector<std::unique_ptr<Pipe>> m_Pipes;
  std::map<UCHAR, std::unique_ptr<Endpoint>> m_Endpoints;
  std::map<UCHAR, UCHAR> m_Selected;  // interface -> alternate setting
  std::map<UCHAR, ULONG> m_ValidAlternates;
  std::vector<OutPacket> m_OutRing;
  ULONG m_OutNext = 0;
  ULONG m_OutCount = 0;
  OutSink m_OutSink;
  std::vector<ControlRequest> m_Control;
  ControlHandler m_ControlHandler;
  std::unique_ptr<ControlPlane> m_Plane;
  std::vector<RequestFault> m_RequestFaults;
  bool m_Present = true;
  ULONG m_InsideCall = 0;
  bool m_Hold = false;
  ULONG m_PortStatusFailures = 0;
  NTSTATUS m_PortStatusFailure = STATUS_SUCCESS;
  ULONG m_PortResets = 0;
  ULONG m_PortCycles = 0;
  std::vector<ControlRequest> m_Descriptors;
  LIST_ENTRY m_HeldRequests;
  ULONG m_HeldCount = 0;
  IdleMode m_IdleMode = IdleMode::kHeld;
  bool m_BusBusy = false;
  PIRP m_IdleIrp = nullptr;
  USB_IDLE_CALLBACK_INFO m_IdleCallback{};
  bool m_IdleCalled = false;         // the held request's callback was queued
  bool m_IdleCallbackRunning = false;
  bool m_IdleCancelled = false;      // cancelled while its callback ran
  ULONG m_IdleRequests = 0;
  ULONG m_IdleCallbacks = 0;
  IdleStage m_IdleHookStage = IdleStage::kArriving;
  IdleHook m_IdleHook;
};

}  // namespace sim
