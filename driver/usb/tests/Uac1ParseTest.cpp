// Headsets made with the descriptor builder, parsed by the Class 1 device into its entity graph and
// stream engines, and through the topology miniport into the filter descriptor.

#include <algorithm>
#include <set>

#include "Uac1Models.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"

namespace {

using namespace uac1;

// Short names for the node type codes, so that an expected graph fits on a line or two. In the
// tables below a node reads as {type, {source ids}}.
constexpr ULONG IT = kNodeInputTerminal;
constexpr ULONG OT = kNodeOutputTerminal;
constexpr ULONG MUTE = kNodeMute;
constexpr ULONG VOL = kNodeVolume;
constexpr ULONG SEL = kNodeSelector;
constexpr ULONG SUM = kNodeSum;
constexpr ULONG EPT = kNodeEndpointType;

// Adds nothing to ManualClockTest. It groups the tests under one name and is the base of the three
// parameterized fixtures below.
class Parse : public ManualClockTest {};

sim::DescriptorBuilder Builder() { return sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_1, false); }

// ---- entity graphs ---------------------------------------------------------------------------------

struct GraphCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ from the other cases' names.
  const char* name;
  sim::DescriptorBuilder builder;
  // The position in this list is the node's id, and the sources are node ids too, not the unit ids
  // of the descriptors. Inserting a node therefore shifts the ids of all nodes after it, in the
  // graph and in the paths.
  std::vector<NodeSpec> graph;
  // Node ids in the order the engine took them, starting at the output terminal node and going
  // upstream against the signal. Engines come in the order in which the streaming interfaces were
  // added.
  std::vector<std::vector<ULONG>> paths;  // per engine
};

// Nodes are numbered in descriptor order, and a feature unit with both controls gives two nodes,
// the mute first and then the volume. The signal passes them the other way round, volume before
// mute, so the mute names the volume as its source, and whatever follows the unit names the mute.
std::vector<GraphCase> GraphCases() {
  std::vector<GraphCase> cases;
  // Traced for the render half: terminal 1 is node 0, unit 2 is mute 1 and volume 2, terminal 3 is
  // node 3. The signal runs 0, 2, 1, 3, so the path read from the output is 3, 1, 2, 0. The
  // capture half repeats this with 4 added to each id.
  cases.push_back({"StereoHeadsetWithMicrophone",
                   StereoHeadset(),
                   {{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {1}}, {IT, {}}, {MUTE, {6}}, {VOL, {4}}, {OT, {5}}},
                   {{3, 1, 2, 0}, {7, 5, 6, 4}}});
  {
    // The mixer's sum node ends the path walk: the streaming terminal is reached only through it.
    auto b = Builder();
    // The two input terminals come first as nodes 0 and 1, the mixer is node 2, the unit's mute
    // and volume are 3 and 4, and the speaker is 5. The path 5, 3, 4, 2 stops at the mixer, so
    // neither input terminal is on it.
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .InputTerminal(7, AUDIO_TERMINAL_ANALOG_CONNECTOR)
        .MixerUnit(8, {1, 7})
        .FeatureUnit(2, 8, {kMute | kVolume})
        .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    cases.push_back({"RenderThroughAMixerBeforeItsFeatureUnit",
                     b,
                     {{IT, {}}, {IT, {}}, {SUM, {0, 1}}, {MUTE, {4}}, {VOL, {2}}, {OT, {3}}},
                     {{5, 3, 4, 2}}});
  }
  {
    // A mixer straight into the output: two path nodes, but not the two terminals; no mute is added.
    auto b = Builder();
    // Nodes 0 and 1 are the inputs, 2 is the mixer and 3 the speaker. The path 3, 2 is as short as
    // that of a direct stream, which is why a check of its length alone could not tell the two
    // apart.
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .InputTerminal(7, AUDIO_TERMINAL_LINE_CONNECTOR)
        .MixerUnit(8, {1, 7})
        .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 8);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    cases.push_back({"MixerStraightIntoTheOutput", b, {{IT, {}}, {IT, {}}, {SUM, {0, 1}}, {OT, {2}}}, {{3, 2}}});
  }
  {
    // Each descriptor names a source that is declared after it.
    auto b = Builder();
    // Ids still follow declaration order, so the output is node 0 and the streaming terminal node
    // 3, and each source id is higher than the id of the node that names it. Sources can thus be
    // resolved only when the later descriptors are known.
    b.OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
        .FeatureUnit(2, 1, {kMute | kVolume})
        .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    cases.push_back({"ForwardReferences", b, {{OT, {1}}, {MUTE, {2}}, {VOL, {3}}, {IT, {}}}, {{0, 1, 2, 3}}});
  }
  {
    auto b = Builder();
    // The sum node keeps both entries, {0, 0}, so a source count is a count of inputs and not of
    // distinct nodes. The path still takes the mixer once.
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .MixerUnit(8, {1, 1})
        .FeatureUnit(2, 8, {kMute | kVolume})
        .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    cases.push_back({"MixerListingOneSourceTwice",
                     b,
                     {{IT, {}}, {SUM, {0, 0}}, {MUTE, {3}}, {VOL, {1}}, {OT, {2}}},
                     {{4, 2, 3, 1}}});
  }
  {
    // Both streams are straight terminal-to-terminal paths: each gets a software mute.
    auto b = Builder();
    // The software mutes are appended after the parsed nodes, as 4 and 5, so the parsed ids do not
    // move. Each is spliced in before its output terminal: node 1 now names 4 as its source, and 4
    // names 0. On the path the mute comes last, 1, 0, 4, which is the order of adding and not that
    // of the signal.
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 1)
        .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
        .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 4);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {48000})});
    cases.push_back({"DirectPathsGetASoftwareMute",
                     b,
                     {{IT, {}}, {OT, {4}}, {IT, {}}, {OT, {5}}, {MUTE, {0}}, {MUTE, {2}}},
                     {{1, 0, 4}, {3, 2, 5}}});
  }
  {
    // Interfaces of other classes between and after the audio ones.
    sim::DescriptorBuilder mixed = Builder();
    // The same units and streams as in StereoHeadset, written out because the foreign interfaces
    // have to be added between and after the two streaming interfaces. The status endpoint is left
    // out here.
    mixed.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
        .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
        .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
        .FeatureUnit(5, 4, {kMute | kVolume})
        .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
    mixed.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {44100, 48000})});
    mixed.AddInterface(0x03, 0, 0, {{0x83, USB_ENDPOINT_TYPE_INTERRUPT, 8, 10}});
    mixed.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {16000, 48000})});
    mixed.AddInterface(0xFF, 0, 0);
    // The expected graph and paths equal those of the first case: the foreign interfaces add
    // neither nodes nor engines.
    cases.push_back({"HidAndVendorInterfacesBesideTheAudioOnes",
                     mixed,
                     {{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {1}}, {IT, {}}, {MUTE, {6}}, {VOL, {4}}, {OT, {5}}},
                     {{3, 1, 2, 0}, {7, 5, 6, 4}}});
  }
  return cases;
}

// Combines the manual clock of Parse with one GraphCase per test.
class Graphs : public Parse, public testing::WithParamInterface<GraphCase> {};

// Checks one case at two levels: the nodes and paths the parse gives, and then whether a topology
// miniport made over the same device accepts them.
TEST_P(Graphs, ParseIntoTheExpectedNodesAndPaths) {
  Uac1Rig rig(GetParam().builder);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_EQ(Graph(rig), GetParam().graph);
  // Asserted and not just expected, because the loop below asks for an engine at each index of the
  // expected list.
  ASSERT_EQ(rig.hal->GetEngineCount(), GetParam().paths.size());
  for (ULONG i = 0; i < GetParam().paths.size(); ++i) EXPECT_EQ(Path(rig.Engine(i)), GetParam().paths[i]) << "engine " << i;
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  ASSERT_EQ(CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool), STATUS_SUCCESS);
  // Only expected, so that a refusal still reaches the releases below. The test holds a reference
  // of its own to both the miniport and the port and has to give up each.
  EXPECT_EQ(port->Init(rig.stack.Fdo(), nullptr, miniport, rig.hal, nullptr), STATUS_SUCCESS) << "the topology filter takes it";
  kportcls::ReleaseChildren(port);
  miniport->Release();
  port->Release();
}

INSTANTIATE_TEST_SUITE_P(Headsets, Graphs, testing::ValuesIn(GraphCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream engines know their interface, direction, terminal node and endpoint type.
TEST_F(Parse, EnginesOfTheStereoHeadset) {
  Uac1Rig rig(StereoHeadset());
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  // terminalNode is the node of the stream's own USB terminal, while endpointType describes the
  // other end of the path. For render that is input node 0 with headphones at the far end; for
  // capture it is output node 7 with a microphone.
  struct Expect {
    ULONG capture, interfaceNumber, terminalNode, endpointType;
  };
  const Expect expect[] = {{0, 1, 0, kEndpointHeadphone}, {1, 2, 7, kEndpointMic}};
  for (ULONG i = 0; i < 2; ++i) {
    auto* engine = static_cast<CUsbStreamEngine*>(rig.Engine(i));
    EXPECT_EQ(engine->IsCapture(), expect[i].capture);
    EXPECT_EQ(engine->GetInterfaceNumber(), expect[i].interfaceNumber);
    ULONG terminal = 0;
    EXPECT_EQ(engine->GetTerminalNodeId(&terminal), STATUS_SUCCESS);
    EXPECT_EQ(terminal, expect[i].terminalNode);
    EXPECT_EQ(engine->GetEndpointType(), expect[i].endpointType);
  }
}

// The filter descriptor of the stereo headset: four pins, four nodes, each chain connected upstream.
TEST_F(Parse, TheTopologyFilterOfTheStereoHeadset) {
  Uac1Rig rig(StereoHeadset());
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ASSERT_EQ(rig.InstallFilters(), STATUS_SUCCESS);
  const PCFILTER_DESCRIPTOR* d = kportcls::Descriptor(rig.topologyPort);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PinCount, 4u);
  EXPECT_EQ(d->NodeCount, 4u);
  CTopologyMiniport* topology = CTopologyMiniport::FromTarget(rig.topologyMiniport);
  // Turns one end of a connection into an entity id, so that the expected pairs do not depend on
  // how the filter numbers its pins and nodes. With PCFILTER_NODE the end lies on the filter
  // itself and the pin number selects a terminal; otherwise the node number selects the entity. An
  // end that resolves to nothing gives ~0u, which matches no expected pair.
  auto entityOf = [&](ULONG node, ULONG pin) {
    IAudioEntity* entity = nullptr;
    if (node == PCFILTER_NODE) entity = topology->FindPinTerminal(pin);
    else topology->FindNode(node, &entity);
    return entity != nullptr ? entity->GetId() : ~0u;
  };
  // A set, so the order in which the miniport lists its connections does not matter.
  std::set<std::pair<ULONG, ULONG>> connections;
  for (ULONG i = 0; i < d->ConnectionCount; ++i) {
    const PCCONNECTION_DESCRIPTOR& c = d->Connections[i];
    connections.insert({entityOf(c.FromNode, c.FromNodePin), entityOf(c.ToNode, c.ToNodePin)});
  }
  // Each pair is (from, to) along the signal: stream 0, volume 2, mute 1, headphones 3, and then
  // microphone 4, volume 6, mute 5, stream 7. The terminals 0, 3, 4 and 7 are the four pins, and
  // the mutes and volumes are the four nodes.
  const std::set<std::pair<ULONG, ULONG>> expected = {{0, 2}, {2, 1}, {1, 3}, {4, 6}, {6, 5}, {5, 7}};
  EXPECT_EQ(connections, expected);
}

// ---- output types ------------------------------------------------------------------------------------

sim::DescriptorBuilder SpeakerOutput() {
  // One stream through a feature unit into a speaker, with no type list set on the output. A test
  // that wants one calls SetOutputTypes on the rig's headset before Start, since the parse turns
  // the list into nodes.
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  return b;
}

TEST_F(Parse, AnOutputWithATypeListGetsANodePerTypeAndAnEndpointTypeNode) {
  Uac1Rig rig(SpeakerOutput());
  rig.headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_LINE_CONNECTOR},
                              AUDIO_TERMINAL_HEADPHONES);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  // The three types give output nodes 3, 4 and 5, which all take their signal from the
  // endpoint-type node 6. That node is appended last and takes over the mute as its source, so the
  // signal runs 0, 2, 1, 6 and then to the outputs.
  EXPECT_EQ(Graph(rig), (std::vector<NodeSpec>{{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {6}}, {OT, {6}}, {OT, {6}}, {EPT, {1}}}));
  // In the order of the type list given to SetOutputTypes, so node 3 + i must report entry i.
  const ULONG expected[] = {kEndpointSpeaker, kEndpointHeadphone, kEndpointLine};
  for (ULONG i = 0; i < 3; ++i) {
    CInterface<ITerminalNode> node(rig.Entity(3 + i), IID_ITerminalNode);
    ULONG type = 0;
    node->GetCurrent(&type);
    EXPECT_EQ(type, expected[i]) << "output terminal node " << i;
  }
  // The walk starts at output node 3 and follows the chain upstream to the stream, 6, 1, 2, 0. The
  // two other output nodes join after that, so the path's last entry is not the streaming terminal
  // here.
  EXPECT_EQ(Path(rig.Engine(0)), (std::vector<ULONG>{3, 6, 1, 2, 0, 4, 5}));
  EXPECT_EQ(rig.Engine(0)->GetEndpointType(), kEndpointSpeaker) << "the terminal's own type, not the chip's";
  EXPECT_EQ(rig.headset->OutputType(3), AUDIO_TERMINAL_SPEAKER) << "and the chip is switched to it";
}

TEST_F(Parse, AFailingTypeListGivesOneOutputNode) {
  // SetOutputTypes is not called, so there is no list to read. The parse still succeeds and gives
  // the plain chain, without an endpoint-type node.
  Uac1Rig rig(SpeakerOutput());
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_EQ(Graph(rig), (std::vector<NodeSpec>{{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {1}}}));
}

// The switch and level nodes upstream of the endpoint-type node follow it.
TEST_F(Parse, NodesUpstreamOfTheEndpointTypeNodeLearnItsType) {
  Uac1Rig rig(SpeakerOutput());
  rig.headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
  // Stored before Start, as the parse takes it from there: four bytes, low byte first. It wins
  // over the terminal's own type and over the chip's current one, which are both speaker here, so
  // the headphone type below can only come from this setting.
  rig.stack.PutSetting(u"UACUnit03", REG_BINARY, {kEndpointHeadphone, 0, 0, 0});
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig.Engine(0)->GetEndpointType(), kEndpointHeadphone);
  // The volume's value is stored under the headphone endpoint type when it is set.
  CInterface<ILevelNode> volume(rig.Entity(2), IID_ILevelNode);
  // Levels are in 1/65536 dB, so this is -5 dB.
  ASSERT_EQ(volume->SetLevel(0, -5 * 65536), STATUS_SUCCESS);
  // Only the presence of the value is checked: its name already shows which endpoint type the
  // volume node had learnt.
  EXPECT_TRUE(rig.stack.HasSetting(u"Unit02_ 2_0"));
}

// ---- eight channels, alternate settings -------------------------------------------------------------

TEST_F(Parse, EightChannelRenderPathWithSeveralAlternateSettings) {
  // Nine control entries for eight channels: the first is the master with mute and volume, the
  // others carry a volume each. The volume node counts the channels without the master, hence the
  // 8 at the end of the test.
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING, 8)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  // Subframe size and bit resolution are changed together, so that each 24-bit sample fills its
  // three bytes.
  auto wide = sim::LinkedAlternate(1, kRenderEndpoint, 8, {48000, 96000});
  wide.format.subframeBytes = 3;
  wide.format.bitResolution = 24;
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 8, {48000}), wide, sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  Uac1Rig rig(b);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  auto* engine = static_cast<CUsbStreamEngine*>(rig.Engine(0));
  struct Expect {
    WORD channels, bits;
    DWORD rate, mask;
    UCHAR alternate;
  };
  // Formats follow the alternate settings in order, and the rates within each: the first gives one
  // format, the second two, the third one. Alternates count from 1. The mask 0x63F has eight bits
  // set, one for each channel, and 0x3 has two.
  const std::vector<Expect> expected = {{8, 16, 48000, 0x63F, 1}, {8, 24, 48000, 0x63F, 2}, {8, 24, 96000, 0x63F, 2},
                                        {2, 16, 48000, 0x3, 3}};
  const auto formats = Formats(engine);
  ASSERT_EQ(formats.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const WAVEFORMATEXTENSIBLE& f = formats[i];
    EXPECT_EQ(f.Format.nChannels, expected[i].channels) << i;
    EXPECT_EQ(f.Format.wBitsPerSample, expected[i].bits) << i;
    EXPECT_EQ(f.Format.nSamplesPerSec, expected[i].rate) << i;
    // For the third format this is 96000 * 8 * 24 / 8 = 2304000 bytes a second.
    EXPECT_EQ(f.Format.nAvgBytesPerSec, expected[i].rate * expected[i].channels * expected[i].bits / 8) << i;
    EXPECT_EQ(f.dwChannelMask, expected[i].mask) << i;
    UCHAR alternate = 0;
    // Hands the engine its own format back. The first two formats differ only in sample size, so
    // the lookup has to compare the bits as well as the rate and the channels to arrive at
    // alternate 1 or 2.
    EXPECT_EQ(engine->FindAlternateSetting(&f, &alternate), STATUS_SUCCESS);
    EXPECT_EQ(alternate, expected[i].alternate) << i;
  }
  CInterface<ILevelNode> volume(rig.FindEntity(VOL), IID_ILevelNode);
  ULONG channels = 0;
  volume->GetChannelCount(&channels);
  EXPECT_EQ(channels, 8u);
}

// ---- formats -----------------------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  UCHAR channels;
  // A list of single rates, or the two bounds of a range, in either order, when continuous is set.
  std::vector<ULONG> rates;
  bool continuous;
  UCHAR formatType;
  WORD formatTag;
  bool capture;
  // What Start has to return. For a failure the lists below are not looked at.
  NTSTATUS status;
  std::vector<std::pair<ULONG, ULONG>> formats;  // (rate, channel mask) per format, in order
  std::vector<WORD> subFormats = {};              // their sub-format tags when not all PCM
};

// A range takes the table rates between its bounds, both included: 48000 to 32000 gives 32000,
// 44100 and 48000. A bound above the table fails the start instead of being cut down. Mono capture
// lists all its rates with mask 0x4 and then all again with mask 0. The compressed type gives two
// formats per rate, one for each sub-format tag, before it goes on to the next rate. Zero channels
// are no error but leave an engine with no formats.
const std::vector<FormatCase> kFormatCases = {
    {"ContinuousRangeTakesTheTableRatesInside", 2, {44100, 48000}, true, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS,
     {{44100, 0x3}, {48000, 0x3}}},
    {"ContinuousBoundsAreOrdered", 2, {48000, 32000}, true, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS,
     {{32000, 0x3}, {44100, 0x3}, {48000, 0x3}}},
    {"ContinuousBoundAboveTheTable", 2, {8000, 100000}, true, FORMAT_TYPE_I, 1, false, STATUS_INVALID_PARAMETER, {}},
    {"MonoCaptureAlsoUnmasked", 1, {16000, 48000}, false, FORMAT_TYPE_I, 1, true, STATUS_SUCCESS,
     {{16000, 0x4}, {48000, 0x4}, {16000, 0}, {48000, 0}}},
    {"SixChannelRender", 6, {48000}, false, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS, {{48000, 0x3F}}},
    {"FiveChannelRenderHasNoMask", 5, {48000}, false, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS, {{48000, 0}}},
    {"FourChannelCaptureHasNoMask", 4, {48000}, false, FORMAT_TYPE_I, 1, true, STATUS_SUCCESS, {{48000, 0}}},
    {"ZeroRateIsSkipped", 2, {0, 48000}, false, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS, {{48000, 0x3}}},
    {"ZeroChannelsAddNothing", 0, {48000}, false, FORMAT_TYPE_I, 1, false, STATUS_SUCCESS, {}},
    {"TypeThreeCompressed", 2, {44100, 48000}, false, FORMAT_TYPE_III, 0x2001, false, STATUS_SUCCESS,
     {{44100, 0x3}, {44100, 0x3}, {48000, 0x3}, {48000, 0x3}}, {0x92, 0x164, 0x92, 0x164}},
    {"TypeThreeOfAnotherTag", 2, {48000}, false, FORMAT_TYPE_III, 0x1002, false, STATUS_UNSUCCESSFUL, {}},
    {"TypeTwoIsRefused", 2, {48000}, false, FORMAT_TYPE_II, 1, false, STATUS_INVALID_PARAMETER, {}},
};

// Combines the manual clock of Parse with one FormatCase per test.
class FormatTypes : public Parse, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTypes, BecomeEngineFormats) {
  const FormatCase& c = GetParam();
  auto b = Builder();
  const UCHAR endpoint = c.capture ? kCaptureEndpoint : kRenderEndpoint;
  // Either chain has a feature unit with a mute, which keeps the stream from being a direct
  // terminal-to-terminal path, so the cases differ in their formats and not in software mutes.
  if (c.capture)
    b.InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1).FeatureUnit(5, 4, {kMute}).OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  else
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  sim::AltSetting alt = sim::LinkedAlternate(c.capture ? 6 : 1, endpoint, c.channels, c.rates);
  // These must be set before AddStreamingInterface, because the braces there put a copy of alt
  // into the list.
  alt.format.continuousRates = c.continuous;
  alt.format.formatType = c.formatType;
  alt.formatTag = c.formatTag;
  alt.maxPacketSize = 200;
  b.AddStreamingInterface({alt});
  Uac1Rig rig(b);
  ASSERT_EQ(rig.Start(), c.status);
  // A refused start ends the test here, as there is no engine whose formats could be read.
  if (!NT_SUCCESS(c.status)) return;
  const auto formats = Formats(rig.Engine(0));
  ASSERT_EQ(formats.size(), c.formats.size());
  for (size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(formats[i].Format.nSamplesPerSec, c.formats[i].first) << i;
    EXPECT_EQ(formats[i].dwChannelMask, c.formats[i].second) << i;
    // An empty subFormats stands for PCM throughout. Otherwise it runs parallel to formats and
    // must be as long.
    const WORD sub = c.subFormats.empty() ? WORD{WAVE_FORMAT_PCM} : c.subFormats[i];
    EXPECT_EQ(formats[i].SubFormat, MakeWaveSubFormat(sub)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FormatTypes, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- before Vista -------------------------------------------------------------------------------------

struct VersionCase {
  const char* name;
  ULONG version;
  // Puts a feature unit between the microphone and the stream; without it the path is direct.
  bool featureUnit;
  std::vector<NodeSpec> graph;
};

// Added nodes get the ids after the parsed ones. On XP the direct path becomes 0, 2, 3, 1: input,
// software mute, selector, output. Through a unit it becomes 0, 2, 1, 4, 3, with the selector
// again last before the output terminal. On Vista no selector is added, and the mute is added only
// to the direct path.
const std::vector<VersionCase> kVersionCases = {
    {"DirectCaptureOnXpGetsMuteAndSelector", NTDDI_WINXP, false, {{IT, {}}, {OT, {3}}, {MUTE, {0}}, {SEL, {2}}}},
    {"DirectCaptureOnVistaGetsOnlyTheMute", NTDDI_VISTA, false, {{IT, {}}, {OT, {2}}, {MUTE, {0}}}},
    {"CaptureThroughAUnitOnXpGetsASelector", NTDDI_WINXP, true, {{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {4}}, {SEL, {1}}}},
    {"CaptureThroughAUnitOnVistaIsLeftAlone", NTDDI_VISTA, true, {{IT, {}}, {MUTE, {2}}, {VOL, {0}}, {OT, {1}}}},
};

class CapturePaths : public Parse, public testing::WithParamInterface<VersionCase> {};

TEST_P(CapturePaths, DependOnThePlatformVersion) {
  const VersionCase& c = GetParam();
  // Set before the rig is made, because the graph depends on it while the device starts. As it is
  // declared first it is also destroyed last, so the rig is torn down under the same version.
  PlatformVersion version(c.version);
  auto b = Builder();
  b.InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1);
  if (c.featureUnit) b.FeatureUnit(5, 4, {kMute | kVolume});
  b.OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, c.featureUnit ? 5 : 4);
  b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {48000})});
  Uac1Rig rig(b);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_EQ(Graph(rig), c.graph);
}

INSTANTIATE_TEST_SUITE_P(Versions, CapturePaths, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what the parsers refuse ---------------------------------------------------------------------------

TEST_F(Parse, ProcessingAndExtensionUnitsFailTheParse) {
  // Unit 9 takes feature unit 2 as its source, but nothing takes unit 9, so it lies on no stream's
  // path. Its presence alone fails the start.
  for (bool extension : {false, true}) {
    auto b = StereoHeadset();
    if (extension) b.ExtensionUnit(9, {2});
    else b.ProcessingUnit(9, {2});
    Uac1Rig rig(b);
    EXPECT_EQ(rig.Start(), STATUS_UNSUCCESSFUL) << (extension ? "extension unit" : "processing unit");
  }
}

// A selector of many microphones on a capture path: the path walk holds 20 pending ids.
TEST_F(Parse, ThePathWalkHoldsTwentyPendingIds) {
  // The two sides of the limit: the walk has to hold all of the selector's sources at once, so 20
  // fit and 21 do not.
  for (UCHAR inputs : {UCHAR{20}, UCHAR{21}}) {
    auto b = Builder();
    std::vector<UCHAR> sources;
    for (UCHAR id = 1; id <= inputs; ++id) {
      b.InputTerminal(id, AUDIO_TERMINAL_MICROPHONE, 1);
      sources.push_back(id);
    }
    // Ids 30 and 31 stay clear of the input terminals, which use up to 21.
    b.SelectorUnit(30, sources).OutputTerminal(31, AUDIO_TERMINAL_USB_STREAMING, 30);
    b.AddStreamingInterface({sim::LinkedAlternate(31, kCaptureEndpoint, 1, {48000})});
    Uac1Rig rig(b);
    EXPECT_EQ(rig.Start(), inputs == 20 ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES) << int(inputs) << " inputs";
    if (inputs != 20) continue;
    // The inputs are declared first, so units 1 to 20 are nodes 0 to 19, in the selector's own
    // order.
    std::vector<ULONG> expected(20);
    for (ULONG i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(Sources(rig.FindEntity(SEL)), expected) << "every source resolved, more than nine of them";
  }
}

TEST_F(Parse, ADirectPathNeedsBothTerminalNodes) {
  // The path has two nodes, the speaker and the mixer's sum node, as many as a direct path has.
  // CompleteDirectStream is called by hand to show that it looks at what the nodes are.
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .InputTerminal(7, AUDIO_TERMINAL_LINE_CONNECTOR)
      .MixerUnit(8, {1, 7})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 8);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  Uac1Rig rig(b);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  auto* engine = static_cast<CUsbStreamEngine*>(rig.Engine(0));
  // Taken before the call, to show that the refusal comes before any node is added.
  const ULONG nodes = rig.hal->GetEntityCount();
  EXPECT_EQ(rig.device->CompleteDirectStream(engine), STATUS_UNSUCCESSFUL) << "no input terminal node on the path";
  EXPECT_EQ(rig.hal->GetEntityCount(), nodes) << "and nothing was added";
}

TEST_F(Parse, ARenderStreamThatReachesNoOutputFails) {
  auto b = Builder();
  // Both terminals are streaming terminals, so the render stream has no physical output to end at.
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).OutputTerminal(3, AUDIO_TERMINAL_USB_STREAMING, 1);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  Uac1Rig rig(b);
  EXPECT_EQ(rig.Start(), STATUS_INVALID_PARAMETER) << "its only output terminal has endpoint type 0";
}

TEST_F(Parse, AStreamLinkedToAUnitOrToNothingFails) {
  // Id 2 exists but is a feature unit and no terminal; id 42 belongs to no entity. The two fail
  // with different codes.
  for (UCHAR link : {UCHAR{2}, UCHAR{42}}) {
    auto b = Builder();
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
    b.AddStreamingInterface({sim::LinkedAlternate(link, kRenderEndpoint, 2, {48000})});
    Uac1Rig rig(b);
    EXPECT_EQ(rig.Start(), link == 2 ? STATUS_INVALID_PARAMETER : STATUS_UNSUCCESSFUL) << "link " << int(link);
  }
}

}  // namespace
