// One completion-to-resubmit cycle of a USB render stream: a request comes back from the lower
// driver, the clients are told, the request is recycled, refilled by the running client, processed
// and sent again. Measured on a plain stereo stream without processing clients, and on the variant D
// eight-channel stream with the render chain (the multi-tap and QSH effect nodes, both on) as its
// processing clients, where the stream also limits and packs every request.
//
// A filter device below the adapter keeps the isochronous requests, so that the benchmark completes
// them itself on its own thread; everything else goes on to the simulated headset.

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "StreamRig.h"
#include "bench_support.h"
#include "render/RenderChain.h"
#include "stream/RM7184Render.h"
#include "stream/UsbRenderStream.h"

namespace {

constexpr ULONG kFramesPerRequest = 5;
constexpr ULONG kRequestsInFlight = 3;
constexpr double kRate = 48000;
constexpr double kFramesPerCycle = kRate / 1000 * kFramesPerRequest;
constexpr UCHAR kRenderEndpoint = 0x01;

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

template <typename Stream>
void RunCycles(benchmark::State& state, WORD channels, bool chain) {
  kclock::SetMode(kclock::Mode::Manual);
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  sim::AltSetting alt;
  alt.endpoint = kRenderEndpoint;
  alt.format.rates = {static_cast<ULONG>(kRate)};
  builder.AddStreamingInterface({alt});
  sim::HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  {
    sim::Headset headset(config);
    TransferHolder holder(headset.DeviceObject());
    CSimAdapter* adapter = CSimAdapter::Create(&headset);
    auto* stream = new (NonPagedPool, CUsbRenderStream::kObjectTag) Stream(nullptr, 1);
    stream->AddRef();
    stream->Initialize(0, adapter->Unknown());
    WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, channels, static_cast<DWORD>(kRate), 16, 16,
                                                 channels == 8 ? KSAUDIO_SPEAKER_7POINT1_SURROUND : KSAUDIO_SPEAKER_STEREO);
    stream->AddFormat(&format, 1);
    stream->AllocateBuffers();
    EffectNodes nodes;
    if (chain) {
      ChainSettings settings;
      settings.multiTap = true;  // both effects on: the whole chain runs
      std::string error;
      if (!nodes.Attach(stream, settings, &error)) state.SkipWithError(error.c_str());
    }
    StreamClientRecord* record = nullptr;
    stream->RegisterClient(3, &format, kFramesPerRequest, kRequestsInFlight, FillWithTone, nullptr, &record);
    ULONG fpr = 0, frame = 0;
    stream->OpenClient(record->clientId, &fpr, &frame);
    stream->StartClient(record->clientId, frame + 2, &fpr, nullptr);

    for (auto _ : state) holder.CompleteOldest();

    // The stop waits for the requests out; they come back from here.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
      stream->StopClient(record->clientId, nullptr);
      stopped = true;
    });
    while (!stopped) holder.CompleteOldest();
    stopper.join();
    stream->CloseClient(record->clientId);
    stream->UnregisterClient(record->clientId);
    stream->Release();
    nodes.Release();
    adapter->Release();
  }
  kclock::SetMode(kclock::Mode::Real);
  corvane_bench::SetAudioCounters(state, kFramesPerCycle, kRate);
}

void BM_UsbCompletionCycle(benchmark::State& state) { RunCycles<CUsbRenderStream>(state, 2, false); }
BENCHMARK(BM_UsbCompletionCycle);

void BM_UsbCompletionCycleWithRenderChain(benchmark::State& state) { RunCycles<CRM7184Render>(state, 8, true); }
BENCHMARK(BM_UsbCompletionCycleWithRenderChain);

CORVANE_BENCH_RATIO("USB completion-to-resubmit cycle, with the render chain over without",
                    "BM_UsbCompletionCycleWithRenderChain", "BM_UsbCompletionCycle");

}  // namespace
