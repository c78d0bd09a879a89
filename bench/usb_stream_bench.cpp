// One completion-to-resubmit cycle of a USB render stream: a request comes back from the lower
// driver, the clients are told, the request is recycled, refilled by the running client, processed
// and sent again. Measured on a plain stereo stream without processing clients, and on the render
// stream the variant-D headset's device class builds: eight channels through its multi-tap and QSH
// effect nodes (both switched on through their node interface), then limited and packed to the two
// channels the headset plays.
//
// A filter device below the adapter keeps the isochronous requests, so that the benchmark completes
// them itself on its own thread; everything else goes on to the simulated headset.

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "StreamRig.h"
#include "Uac1Rig.h"
#include "bench_support.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "headset/VariantModels.h"
#include "stream/RM7184Render.h"
#include "stream/UsbRenderStream.h"
#include "uac/Uac1DeviceD.h"

namespace {

constexpr ULONG kFramesPerRequest = 5;
constexpr ULONG kRequestsInFlight = 3;
constexpr double kRate = 48000;
constexpr double kFramesPerCycle = kRate / 1000 * kFramesPerRequest;
constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kSubModel = 6;  // the eight-channel sub-model with both effect nodes

// Holds isochronous transfers; passes every other request to the device below.
class TransferHolder {
 public:
  explicit TransferHolder(PDEVICE_OBJECT below) {
    m_Driver = kdevice::CreateDriverObject(u"\\Driver\\Holder");
    m_Driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = Dispatch;
    m_Driver->MajorFunction[IRP_MJ_PNP] = Dispatch;
    IoCreateDevice(m_Driver, sizeof(TransferHolder*), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &m_Device);
    *static_cast<TransferHolder**>(m_Device->DeviceExtension) = this;
    m_Lower = IoAttachDeviceToDeviceStack(m_Device, below);
  }
  ~TransferHolder() {
    IoDetachDevice(m_Lower);
    IoDeleteDevice(m_Device);
    kdevice::DeleteDriverObject(m_Driver);
  }

  // Completes the oldest held transfer with success at DISPATCH_LEVEL; FALSE when none is held.
  bool CompleteOldest() {
    PIRP irp;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (m_Held.empty()) return false;
      irp = m_Held.front();
      m_Held.pop_front();
    }
    auto* urb = static_cast<PURB>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
    auto& iso = urb->UrbIsochronousTransfer;
    iso.Hdr.Status = USBD_STATUS_SUCCESS;
    for (ULONG i = 0; i < iso.NumberOfPackets; ++i) iso.IsoPacket[i].Status = USBD_STATUS_SUCCESS;
    irp->IoStatus.Status = STATUS_SUCCESS;
    KIRQL irql;
    KeRaiseIrql(DISPATCH_LEVEL, &irql);
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    KeLowerIrql(irql);
    return true;
  }

 private:
  static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    auto* self = *static_cast<TransferHolder**>(device->DeviceExtension);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const auto* urb = static_cast<PURB>(stack->Parameters.Others.Argument1);
    if (stack->MajorFunction == IRP_MJ_INTERNAL_DEVICE_CONTROL &&
        stack->Parameters.DeviceIoControl.IoControlCode == IOCTL_INTERNAL_USB_SUBMIT_URB && urb != nullptr &&
        urb->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER) {
      IoMarkIrpPending(irp);
      std::lock_guard<std::mutex> guard(self->m_Lock);
      self->m_Held.push_back(irp);
      return STATUS_PENDING;
    }
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(self->m_Lower, irp);
  }

  PDRIVER_OBJECT m_Driver = nullptr;
  PDEVICE_OBJECT m_Device = nullptr;
  PDEVICE_OBJECT m_Lower = nullptr;
  std::mutex m_Lock;
  std::deque<PIRP> m_Held;
};

// The running client: fills every request with a tone on every channel.
void FillWithTone(PVOID, PVOID argument1, PVOID) {
  const auto* n = static_cast<const EngineNotification*>(argument1);
  if (n->command != EngineCommandRender) return;
  auto* samples = reinterpret_cast<SHORT*>(n->value2);
  for (ULONG_PTR i = 0; i < n->value3 / sizeof(SHORT); ++i)
    samples[i] = static_cast<SHORT>(12000.0 * std::sin(0.05 * static_cast<double>(i)));
}

// The manual frame clock for the life of a benchmark: the held requests are the only time that passes.
class ManualClock {
 public:
  ManualClock() { kclock::SetMode(kclock::Mode::Manual); }
  ~ManualClock() { kclock::SetMode(kclock::Mode::Real); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
};

WAVEFORMATEXTENSIBLE Pcm16(WORD channels) {
  return MakeWaveFormat(WAVE_FORMAT_PCM, channels, static_cast<DWORD>(kRate), 16, 16,
                        channels == 8 ? KSAUDIO_SPEAKER_7POINT1_SURROUND : KSAUDIO_SPEAKER_STEREO);
}

// Registers, opens and starts the running client; NULL (nothing left registered) when the stream
// refuses any of it.
StreamClientRecord* StartClient(CUsbRenderStream* stream, WAVEFORMATEXTENSIBLE* format) {
  StreamClientRecord* record = nullptr;
  if (!NT_SUCCESS(stream->RegisterClient(3, format, kFramesPerRequest, kRequestsInFlight, FillWithTone, nullptr,
                                         &record)))
    return nullptr;
  ULONG fpr = 0, frame = 0;
  if (NT_SUCCESS(stream->OpenClient(record->clientId, &fpr, &frame))) {
    if (NT_SUCCESS(stream->StartClient(record->clientId, frame + 2, &fpr, nullptr))) return record;
    stream->CloseClient(record->clientId);
  }
  stream->UnregisterClient(record->clientId);
  return nullptr;
}

// One running client on `stream` while the benchmark completes one held request per iteration; then
// the client is stopped (the stop waits for the requests out, which come back from here) and gone.
void RunCycles(benchmark::State& state, CUsbRenderStream* stream, WORD channels, TransferHolder& holder) {
  WAVEFORMATEXTENSIBLE format = Pcm16(channels);
  StreamClientRecord* record = StartClient(stream, &format);
  if (record == nullptr) {
    state.SkipWithError("the stream does not run the client");
    return;
  }

  for (auto _ : state) holder.CompleteOldest();

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    stream->StopClient(record->clientId, nullptr);
    stopped = true;
  });
  while (!stopped) holder.CompleteOldest();
  stopper.join();
  stream->CloseClient(record->clientId);
  stream->UnregisterClient(record->clientId);
  corvane_bench::SetAudioCounters(state, kFramesPerCycle, kRate);
}

// A stereo stream built by hand on a one-interface headset: no processing clients.
void BM_UsbCompletionCycle(benchmark::State& state) {
  ManualClock clock;
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  sim::AltSetting alt;
  alt.endpoint = kRenderEndpoint;
  alt.format.rates = {static_cast<ULONG>(kRate)};
  builder.AddStreamingInterface({alt});
  sim::HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  sim::Headset headset(config);
  TransferHolder holder(headset.DeviceObject());
  CSimAdapter* adapter = CSimAdapter::Create(&headset);
  auto* stream = new (NonPagedPool, CUsbRenderStream::kObjectTag) CUsbRenderStream(nullptr, 1);
  stream->AddRef();
  stream->Initialize(0, adapter->Unknown());
  const WAVEFORMATEXTENSIBLE format = Pcm16(2);
  stream->AddFormat(&format, 1);
  stream->AllocateBuffers();
  RunCycles(state, stream, 2, holder);
  stream->Release();
  adapter->Release();
}
BENCHMARK(BM_UsbCompletionCycle);

// The variant-D headset started with its device class, as the driver starts it, with the holder
// between the headset and the adapter: the rig's adapter is built again over the holder before the
// device starts. The holder outlives the adapter and the headset outlives the holder.
class HeldVariantD {
 public:
  HeldVariantD() : m_Rig(std::make_unique<Uac1Rig>(sim::VariantDHeadset(kSubModel), CreateUac1DeviceD)) {
    if (m_Rig->adapter != nullptr) m_Rig->adapter->Release();
    m_Holder.emplace(m_Rig->headset->DeviceObject());
    m_Rig->adapter = CSimAdapter::Create(m_Rig->headset.get());
  }
  ~HeldVariantD() {
    std::unique_ptr<sim::Headset> headset = std::move(m_Rig->headset);
    m_Rig.reset();
    m_Holder.reset();
  }
  HeldVariantD(const HeldVariantD&) = delete;
  HeldVariantD& operator=(const HeldVariantD&) = delete;

  // Starts the device and switches both effect nodes on as the control panel does, through their
  // node interface; the device-built render stream, or NULL when any of it fails.
  CRM7184Render* Start() {
    if (m_Rig->adapter == nullptr || !NT_SUCCESS(m_Rig->Start())) return nullptr;
    for (const GUID* name : {&KSNODE_MULTITAP_EFFECT, &KSNODE_QSH_EFFECT}) {
      CInterface<IDspNode> node(m_Rig->FindEffectNode(*name), IID_IDspNode);
      if (!node || !NT_SUCCESS(node->SetEnable(1))) return nullptr;
    }
    CRM7184Render* stream = nullptr;
    for (ULONG i = 0; stream == nullptr && i < m_Rig->hal->GetEngineCount(); ++i)
      stream = dynamic_cast<CRM7184Render*>(m_Rig->Engine(i));
    return stream;
  }

  TransferHolder& Holder() { return *m_Holder; }

 private:
  std::unique_ptr<Uac1Rig> m_Rig;
  std::optional<TransferHolder> m_Holder;
};

void BM_UsbCompletionCycleWithRenderChain(benchmark::State& state) {
  ManualClock clock;
  HeldVariantD device;
  CRM7184Render* stream = device.Start();
  if (stream == nullptr) {
    state.SkipWithError("the variant-D headset's render stream with both effect nodes does not start");
    return;
  }
  RunCycles(state, stream, 8, device.Holder());
}
BENCHMARK(BM_UsbCompletionCycleWithRenderChain);

CORVANE_BENCH_RATIO("USB completion-to-resubmit cycle, with the render chain over without",
                    "BM_UsbCompletionCycleWithRenderChain", "BM_UsbCompletionCycle");

}  // namespace
