// Class 2 headsets made with the descriptor builder, parsed by the Class 2 device into its entity
// graph, stream engines and formats, and through the topology miniport into the filter descriptor.

#include "Uac2Models.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"
#include "uac/Uac2Entities.h"

namespace {

using namespace uac2;

constexpr ULONG IT = kNodeInputTerminal;
constexpr ULONG OT = kNodeOutputTerminal;
constexpr ULONG MUTE = kNodeMute;
constexpr ULONG VOL = kNodeVolume;
constexpr ULONG BASS = kNodeBass;
constexpr ULONG SEL = kNodeSelector;
constexpr ULONG EPT = kNodeEndpointType;
constexpr ULONG CLK = kNodeClock;

class Parse2 : public ManualClockTest {
 protected:
  void Start(const sim::DescriptorBuilder& builder, NTSTATUS expected = STATUS_SUCCESS) {
    rig = std::make_unique<Uac2Rig>(builder);
    Prepare(*rig->headset);
    ASSERT_EQ(rig->Start(), expected);
  }
  std::unique_ptr<Uac2Rig> rig;
};

// The extension unit's sum node on the capture path passes through: it stands for an input.
TEST_F(Parse2, TheHeadsetParsesIntoItsEntityTableEnginesAndFormats) {
  Start(Headset());
  const std::vector<NodeSpec> graph = {
      {CLK, {}},                                                // clock 10
      {IT, {}},                                                 // stream 1
      {MUTE, {3}}, {VOL, {4}}, {BASS, {5}}, {kNodePrivateSwitch18, {1}},  // feature unit 2
      {OT, {8}}, {OT, {8}}, {EPT, {2}},                          // headphones 3: HP, SPK, type
      {IT, {}}, {IT, {}},                                       // microphone 4, line 5
      {IT, {}},                                                 // extension unit 7 (passing through)
      {SEL, {9, 11}},                                           // selector 6
      {MUTE, {14}}, {VOL, {12}},                                // feature unit 8
      {OT, {13}},                                               // stream 9
  };
  EXPECT_EQ(Graph(*rig), graph);
  ASSERT_EQ(rig->hal->GetEngineCount(), 2u);
  EXPECT_EQ(Path(rig->Engine(0)), (std::vector<ULONG>{6, 8, 2, 3, 4, 5, 1, 7}));
  EXPECT_EQ(Path(rig->Engine(1)), (std::vector<ULONG>{15, 13, 14, 12, 9, 11}));
  for (ULONG e = 0; e < 2; ++e) {
    std::vector<ULONG> rates;
    for (const WAVEFORMATEXTENSIBLE& f : Formats(rig->Engine(e))) {
      rates.push_back(f.Format.nSamplesPerSec);
      EXPECT_EQ(f.Format.nAvgBytesPerSec, f.Format.nSamplesPerSec * 4);
      EXPECT_EQ(f.dwChannelMask, KSAUDIO_SPEAKER_STEREO);
      EXPECT_EQ(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    }
    EXPECT_EQ(rates, (std::vector<ULONG>{44100, 48000, 96000})) << "engine " << e;
  }
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  ASSERT_EQ(CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool), STATUS_SUCCESS);
  EXPECT_EQ(port->Init(rig->stack.Fdo(), nullptr, miniport, rig->hal, nullptr), STATUS_SUCCESS);
  kportcls::ReleaseChildren(port);
  miniport->Release();
  port->Release();
}

}  // namespace
