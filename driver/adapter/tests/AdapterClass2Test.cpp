// An Audio Class 2 headset started through the adapter, as the start-device routine starts it: the
// class the factory makes, the filters installed, the formats the clock reports, the status thread
// with its transfers out, power cycles, a clean removal, and the low-latency start-up defaults that
// the Class 2 device's capability records bring into play.

#include <algorithm>
#include <cstring>

#include "AdapterTestSupport.h"
#include "common/StreamEngineInterface.h"
#include "core/Settings.h"
#include "portcls/client.h"
#include "stream/UsbStreamEngine.h"
#include "usb/usbaudio.h"

namespace {

using adaptertest::Model;
using adaptertest::RigFor;
using adaptertest::Settle;
using adaptertest::WhileClockRuns;

constexpr UCHAR kStatusEndpoint = 0x87;
constexpr UCHAR kBulkEndpoint = 0x88;
constexpr UCHAR kClock = 10;
constexpr LONGLONG kHundredNsPerMs = 10000;
constexpr ULONG kVendorOffset = 8;
constexpr ULONG kProductOffset = 10;

std::vector<std::u16string> WaveFilters(const CAdapterRig& rig) {
  std::vector<std::u16string> names;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(rig.Fdo())) {
    kportcls::PortInit init{};
    if (kportcls::GetPortInit(s.unknown, &init) && init.classId == CLSID_PortWaveCyclic) names.push_back(s.name);
  }
  return names;
}

struct FormatSeen {
  ULONG bits;
  ULONG rate;
  UCHAR alternate;
  bool operator==(const FormatSeen&) const = default;
};

std::vector<FormatSeen> Formats(IStreamEngine* engine) {
  std::vector<FormatSeen> formats;
  for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
    WAVEFORMATEXTENSIBLE w{};
    engine->GetFormat(f, &w);
    UCHAR alternate = 0;
    static_cast<CUsbStreamEngine*>(engine)->FindAlternateSetting(&w, &alternate);
    formats.push_back({w.Samples.wValidBitsPerSample, w.Format.nSamplesPerSec, alternate});
  }
  return formats;
}

class AdapterClass2 : public testing::Test {
 protected:
  void SetUp() override {
    kclock::SetMode(kclock::Mode::Manual);
    threadsBefore = kthread::RunningSystemThreads();
  }
  void TearDown() override { rig.reset(); }

  void Start(const sim::HeadsetModel& model = Model("class2")) {
    rig = RigFor(model);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    Settle();
    threadsStarted = kthread::RunningSystemThreads();
  }
  // Both status reads (interrupt and bulk) out `transfers` times each, `threads` system threads.
  bool Status(long threads, ULONG transfers) {
    return kthread::RunningSystemThreads() == threads && rig->headset->PendingTransfers(kStatusEndpoint) == transfers &&
           rig->headset->PendingTransfers(kBulkEndpoint) == transfers;
  }
  // The status thread runs beside the engines' worker threads, with its interrupt and bulk reads out.
  bool StatusRunning() { return Status(threadsStarted, 1); }
  // Stopped with both reads back, the engines still there (a low-power state).
  bool StatusStopped() { return Status(threadsStarted - 1, 0); }

  long threadsBefore = 0;
  long threadsStarted = 0;
  std::unique_ptr<CAdapterRig> rig;
};

TEST_F(AdapterClass2, StartsEndToEndAndStopsCleanly) {
  Start();
  CAdapterCommon* adapter = rig->Adapter();
  EXPECT_EQ(adapter->DeviceClassChosen(), DeviceClass::kClass2);
  EXPECT_TRUE(adapter->IsHighSpeed());
  EXPECT_TRUE(CInterface<IAudioDeviceTopology>(rig->Hal(), IID_IAudioDeviceTopology))
      << "the Class 2 device offers its topology interface through the adapter";

  // The topology filter and one wave filter per engine, named by the extension's counters.
  EXPECT_NE(rig->TopologyPort(), nullptr);
  EXPECT_EQ(WaveFilters(*rig), (std::vector<std::u16string>{u"HPOut00Wave", u"RecIn00Wave"}));

  // Each alternate setting takes every rate the clock reports, in the clock's order.
  ASSERT_EQ(rig->Hal()->GetEngineCount(), 2u);
  EXPECT_EQ(Formats(rig->Engine(0)), (std::vector<FormatSeen>{{16, 44100, 1}, {16, 48000, 1}, {16, 96000, 1},
                                                                      {24, 44100, 2}, {24, 48000, 2}, {24, 96000, 2}}));
  EXPECT_EQ(Formats(rig->Engine(1)), (std::vector<FormatSeen>{{16, 44100, 1}, {16, 48000, 1}, {16, 96000, 1}}));

  EXPECT_TRUE(StatusRunning());
  rig->Remove();
  Settle();
  EXPECT_TRUE(Status(threadsBefore, 0)) << "no thread of the driver is left, both reads came back";
  EXPECT_TRUE(WaveFilters(*rig).empty());
}

TEST_F(AdapterClass2, NeverReadsAProductString) {
  Start();
  for (const auto& r : rig->headset->DescriptorRequests()) {
    if (r.value >> 8 != USB_STRING_DESCRIPTOR_TYPE) continue;
    for (UCHAR index : sim::kFixedProductStringIndices) EXPECT_NE(r.value & 0xFF, index);
  }
  EXPECT_EQ(adaptertest::StringValue(rig->HardwareKeyPath(), u"FriendlyName"), u"Corvane Class 2 Headset")
      << "the friendly name still comes from iProduct";
}

TEST_F(AdapterClass2, PowerCyclesStopAndRestartTheStatusThread) {
  Start();
  for (int cycle = 0; cycle < 2; ++cycle) {
    kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD3);
    Settle();
    EXPECT_TRUE(StatusStopped()) << "cycle " << cycle;
    kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD0);
    Settle();
    EXPECT_TRUE(StatusRunning()) << "cycle " << cycle;
  }
  EXPECT_EQ(WaveFilters(*rig).size(), 2u) << "the engines are installed again in D0";
}

TEST_F(AdapterClass2, AClockAnswerHeldPastTheRequestLimitFailsTheStartInBoundedTime) {
  rig = RigFor(Model("class2"));
  // The first RANGE of the clock's sampling frequency (wIndex: the clock on the AudioControl interface
  // 0) stays unanswered until the driver cancels it.
  rig->headset->HoldRequests(
      {URB_FUNCTION_CLASS_INTERFACE, AUDIO2_REQUEST_RANGE, AUDIO2_CS_SAM_FREQ_CONTROL, ULONG{kClock} << 8}, 1);
  const LONGLONG before = kclock::Now();
  const NTSTATUS status = WhileClockRuns([&] { return rig->Start(); });
  EXPECT_FALSE(NT_SUCCESS(status));
  EXPECT_NE(status, STATUS_NO_SUCH_DEVICE) << "a slow answer is not a device gone";
  EXPECT_EQ((kclock::Now() - before) / kHundredNsPerMs, static_cast<LONGLONG>(CAdapterCommon::kSyncTimeoutMs));
  EXPECT_EQ(rig->headset->HeldRequests(), 0u) << "cancelled";
}

// ---- low-latency start-up defaults -----------------------------------------------------------------------

struct LowLatencyCase {
  const char* what;
  USHORT vendor, product;
  std::optional<ULONG> stored;  // "ASIOMLDataBitDepth" before the start
  ULONG sampleType;             // both sample types after it
  std::optional<ULONG> after;   // the value after it
};

void PrintTo(const LowLatencyCase& c, std::ostream* os) { *os << c.what; }

class LowLatencyDefaults : public AdapterClass2, public testing::WithParamInterface<LowLatencyCase> {};

TEST_P(LowLatencyDefaults, FollowTheProductWhenNothingIsStored) {
  const LowLatencyCase& c = GetParam();
  sim::HeadsetModel model = Model("class2");
  std::vector<UCHAR>& device = model.config.deviceDescriptor;
  for (auto [offset, value] : {std::pair{kVendorOffset, c.vendor}, std::pair{kProductOffset, c.product}}) {
    device[offset] = static_cast<UCHAR>(value);
    device[offset + 1] = static_cast<UCHAR>(value >> 8);
  }
  rig = RigFor(model);
  if (c.stored) {
    // A first start makes the driver key; the stored value is read at the next.
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    rig->Remove();
    std::vector<UCHAR> data(sizeof(ULONG));
    std::memcpy(data.data(), &*c.stored, sizeof(ULONG));
    kregistry::SetValue(rig->SettingsPath(), u"ASIOMLDataBitDepth", REG_DWORD, data);
  }
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  PDEVICE_OBJECT fdo = rig->Fdo();
  const CAdapterCommon::LowLatencyDefaults& defaults = rig->Adapter()->LowLatency();
  EXPECT_EQ(defaults.currentSampleType, c.sampleType);
  EXPECT_EQ(defaults.defaultSampleType, c.sampleType);
  ULONG value = 0;
  const NTSTATUS read = ReadWriteSettingByName(fdo, kSettingRead, &value, sizeof value, u"ASIOMLDataBitDepth");
  EXPECT_EQ(NT_SUCCESS(read), c.after.has_value());
  if (c.after) {
    EXPECT_EQ(value, *c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Products, LowLatencyDefaults,
    testing::Values(LowLatencyCase{"low-latency 24-bit product", 0xE5C3, 0x4C61, std::nullopt, 17, 17},
                    LowLatencyCase{"low-latency 32-bit product", 0xE5C3, 0x4C16, std::nullopt, 27, 27},
                    LowLatencyCase{"the second vendor's product", 0xE61A, 0x5D26, std::nullopt, 27, 27},
                    LowLatencyCase{"a stored value is kept", 0xE5C3, 0x4C61, 18, 18, 18},
                    LowLatencyCase{"any other product keeps 16 and writes nothing", 0xE5C3, 0x4C20, std::nullopt,
                                   16, std::nullopt}));

}  // namespace
