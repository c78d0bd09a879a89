/*
 * Drives the topology nodes that pass levels, switches and selections on to an audio unit, with a
 * recording unit and a test device's settings in place of the hardware. A node is made, bound to
 * the unit by Init, then changed; the test compares the requests the unit saw, the value the node
 * kept and the value stored in the settings. These three may differ, and the rules for when they
 * do are the main subject. The unit keeps its request list until Take empties it, so a test must
 * call Take before the step it wants to look at alone. The last tests cover the nodes that work on
 * the samples themselves and the mute that follows a selector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RecordingUnits.h"
#include "ks/UnitNodes.h"

namespace {

using Requests = std::vector<UnitRequest>;

// Reads a stored level. A setting that is missing or not 4 bytes long gives 0x7FFFFFFF, which
// cannot be mistaken for a real level such as 0 dB.
LONG StoredLevel(const TestDeviceStack& device, const std::u16string& name) {
  const std::vector<UCHAR> data = device.Setting(name);
  LONG level = 0;
  if (data.size() == 4) std::memcpy(&level, data.data(), 4);
  return data.size() == 4 ? level : 0x7FFFFFFF;
}

class UnitNodes : public testing::Test {
 protected:
  // The test owns one reference to each node and one to the unit. The nodes go first, while the
  // unit they were bound to is still held.
  void TearDown() override {
    for (IUnknown* node : nodes) node->Release();
    unit->Release();
  }
  template <typename T, typename... Args>
  T* Node(Args... args) {
    T* node = MakeNode<T>(args...);
    // The cast fixes through which base the IUnknown pointer is taken. Code that turns a pointer
    // from this list back into a node must go through IAudioEntity too.
    nodes.push_back(static_cast<IAudioEntity*>(node));
    return node;
  }
  // A volume control of `channels` channels with the given range.
  void VolumeControl(ULONG channels, double maximum, double minimum, double step) {
    // Describes the unit's volume control. The tests call this before Init of the node that is to
    // use it.
    unit->channels[kControlVolume] = channels;
    unit->ranges[kControlVolume] = {Db(maximum), Db(minimum), Db(step)};
  }

  PUNKNOWN Unit() const { return static_cast<IAudioEntity*>(unit); }

  TestDeviceStack device;
  RecordingUnit* unit = RecordingUnit::Create();
  std::vector<IUnknown*> nodes;
};

// The node limits a level to the range, keeps that value and stores it, but sends the device a
// multiple of its step. For -10.7 dB the client reads back -10.7, while the unit gets -10.5, which
// is 7 steps of 1.5 or 21 steps of 0.5. A level of -40 becomes -30 for both.
TEST_F(UnitNodes, VolumeIsClampedAndSentInWholeSteps) {
  const struct {
    double step;
    double level;
    LONG kept;
    LONG sent;
  } cases[] = {
      {1.5, -40.0, Db(-30), Db(-30)},
      {1.5, -10.7, Db(-10.7), Db(-10.5)},
      {0.5, -10.7, Db(-10.7), Db(-10.5)},
      {0.5, 3.0, Db(0), Db(0)},
      {0.0, -10.7, Db(-10.7), Db(-10.7)},  // a resolution of 0: sent as it is
  };
  // All rows use id 5 and so the same setting name. Init may find the level of the row before,
  // which does no harm because each row sets its own level before it checks.
  for (const auto& c : cases) {
    VolumeControl(2, 0, -30, c.step);
    auto* volume = Node<CUnitVolumeNode>(5u);
    ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
    EXPECT_TRUE(unit->Take().empty()) << "Init sends nothing";
    ASSERT_EQ(volume->SetLevel(0, Db(c.level)), STATUS_SUCCESS);
    EXPECT_EQ(unit->Take(), (Requests{{UnitRequest::Level, kControlVolume, 0, c.sent}})) << c.level << "/" << c.step;
    LONG level = 0;
    ASSERT_EQ(volume->GetLevel(0, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, c.kept);
    EXPECT_EQ(StoredLevel(device, u"Unit05_ 0_0"), c.kept);
  }
}

// Silence is treated in three ways. The tone node keeps it but sends its minimum, here -12.2 dB
// brought to -12 by the step of 1. The volume node sends it unchanged. The private level node
// replaces it by its minimum of -6 dB and keeps that.
TEST_F(UnitNodes, SilenceIsSentAndKeptByTheNodesRule) {
  unit->channels[kControlBass] = 1;
  unit->ranges[kControlBass] = {Db(12), Db(-12.2), Db(1)};
  auto* tone = Node<CUnitToneNode>(3u, kNodeBass);
  ASSERT_EQ(tone->Init(Unit(), kControlBass, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(tone->SetLevel(0, kLevelSilence), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take(), (Requests{{UnitRequest::Level, kControlBass, 0, Db(-12)}})) << "the minimum, in steps";
  LONG level = 0;
  tone->GetLevel(0, &level);
  EXPECT_EQ(level, kLevelSilence);

  VolumeControl(1, 0, -30, 1);
  auto* volume = Node<CUnitVolumeNode>(4u);
  ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(volume->SetLevel(0, kLevelSilence), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take(), (Requests{{UnitRequest::Level, kControlVolume, 0, kLevelSilence}}));

  unit->channels[0x8B] = 3;
  unit->ranges[0x8B] = {Db(6), Db(-6), Db(0.5)};
  auto* level8 = Node<CUnitPrivateLevelNode>(6u);
  ASSERT_EQ(level8->Init(Unit(), 0x8B, device.Fdo()), STATUS_SUCCESS);
  // Channel 2 of the three refuses. The refused request is recorded as well, which makes three,
  // and the call still reports success.
  unit->refuseChannel = 2;
  ASSERT_EQ(level8->SetLevel(CUnitLevelNode::kAllChannels, kLevelSilence), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take().size(), 3u) << "every channel until the first refusal";
  for (ULONG ch : {0u, 1u}) {
    level8->GetLevel(ch, &level);
    EXPECT_EQ(level, Db(-6)) << "the minimum is kept";
  }
  level8->GetLevel(2, &level);
  EXPECT_EQ(level, 0) << "the refused channel keeps its level";
  EXPECT_EQ(level8->GetLevel(CUnitLevelNode::kAllChannels, &level), STATUS_SUCCESS);
  EXPECT_EQ(level, Db(-6)) << "all channels read as channel 0";
  // Three channels are numbered 0 to 2, so 3 is the first that is refused.
  EXPECT_EQ(level8->SetLevel(3, 0), STATUS_INVALID_PARAMETER);
}

// When the device refuses, all three nodes still answer success, and the difference is in what
// they keep: the plain switch takes the new value, while the type-18 switch and the volume stay
// with the old one. The stored settings follow the value kept.
TEST_F(UnitNodes, DeviceRefusalIsNotReportedButDecidesWhatIsKept) {
  unit->channels[kControlMute] = 1;
  unit->channels[0x8C] = 1;
  VolumeControl(1, 0, -30, 1);
  auto* mute = Node<CUnitSwitchNode>(2u, kNodeMute);
  auto* private18 = Node<CUnitPrivateSwitchNode18>(3u);
  auto* volume = Node<CUnitVolumeNode>(4u);
  ASSERT_EQ(mute->Init(Unit(), kControlMute, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(private18->Init(Unit(), 0x8C, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  // Accepted while the device still works, so that the refused -20 dB later has a known level of
  // -3 dB to fall back to.
  ASSERT_EQ(volume->SetLevel(0, Db(-3)), STATUS_SUCCESS);
  unit->setStatus = STATUS_DEVICE_NOT_READY;
  EXPECT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
  EXPECT_EQ(private18->SetValue(0, 1), STATUS_SUCCESS);
  EXPECT_EQ(volume->SetLevel(0, Db(-20)), STATUS_SUCCESS);
  BYTE value = 0;
  mute->GetValue(0, &value);
  EXPECT_EQ(value, 1) << "a plain switch keeps the new value";
  EXPECT_EQ(device.Setting(u"Unit02_ 0_0"), std::vector<UCHAR>{1});
  private18->GetValue(0, &value);
  EXPECT_EQ(value, 0) << "a type-18 switch keeps the old one";
  EXPECT_FALSE(device.HasSetting(u"Unit03_ 0_0"));
  LONG level = 0;
  volume->GetLevel(0, &level);
  EXPECT_EQ(level, Db(-3));
  EXPECT_EQ(StoredLevel(device, u"Unit04_ 0_0"), Db(-3));
  EXPECT_EQ(mute->SetValue(1, 1), STATUS_INVALID_PARAMETER);

  // The unit still refuses every SET at this point. The type-22 switch takes no control number and
  // sends nothing, so its new value is kept and stored all the same.
  auto* private22 = Node<CUnitPrivateSwitchNode22>(7u);
  ASSERT_EQ(private22->Init(Unit(), device.Fdo()), STATUS_SUCCESS);
  unit->Take();
  EXPECT_EQ(private22->SetValue(0, 1), STATUS_SUCCESS);
  EXPECT_TRUE(unit->Take().empty()) << "the device never sees a type-22 switch";
  EXPECT_EQ(device.Setting(u"Unit07_ 0_0"), std::vector<UCHAR>{1});
}

// A stored value wins over the device's own. Channel 0 has none and takes -5 dB from the device;
// channel 1 has -12 dB stored and ignores the device's -6.
TEST_F(UnitNodes, InitTakesStoredValuesOverTheDevicesAndFailedReadsAsZero) {
  VolumeControl(2, 0, -30, 1);
  unit->levels[{kControlVolume, 0}] = Db(-5);
  unit->levels[{kControlVolume, 1}] = Db(-6);
  LONG stored = Db(-12);
  // A level is stored as the 4 raw bytes of the LONG, under a name made of the entity id, the
  // endpoint type and the channel.
  device.PutSetting(u"Unit05_ 0_1", REG_BINARY, std::vector<UCHAR>(reinterpret_cast<UCHAR*>(&stored),
                                                                  reinterpret_cast<UCHAR*>(&stored) + 4));
  auto* volume = Node<CUnitVolumeNode>(5u);
  ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  LONG level = 0;
  volume->GetLevel(0, &level);
  EXPECT_EQ(level, Db(-5));
  volume->GetLevel(1, &level);
  EXPECT_EQ(level, Db(-12));

  // From here each read from the device fails. Init still succeeds, and a channel without a stored
  // value starts at 0.
  unit->getStatus = STATUS_UNSUCCESSFUL;
  unit->channels[kControlMute] = 2;
  auto* mute = Node<CUnitSwitchNode>(6u, kNodeMute);
  ASSERT_EQ(mute->Init(Unit(), kControlMute, device.Fdo()), STATUS_SUCCESS);
  // Starts as a value other than 0, so the 0 expected below must come from the node.
  BYTE value = 0xAA;
  mute->GetValue(1, &value);
  EXPECT_EQ(value, 0) << "not what the failed request left behind";
  auto* other = Node<CUnitVolumeNode>(7u);
  ASSERT_EQ(other->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  other->GetLevel(0, &level);
  EXPECT_EQ(level, 0);

  // One channel more than a node can hold makes Init itself fail.
  unit->channels[kControlLoudness] = kMaxNodeChannels + 1;
  auto* loudness = Node<CUnitSwitchNode>(8u, kNodeLoudness);
  EXPECT_EQ(loudness->Init(Unit(), kControlLoudness, device.Fdo()), STATUS_INVALID_PARAMETER);
}

// Settings are kept per endpoint type, so a new type means other names. Headphones show two of the
// six channels: channel 1 finds its stored -9 dB, while channel 0 has nothing stored, is sent 0
// and gets a setting. Channel 2 is hidden and gets none.
TEST_F(UnitNodes, NewEndpointTypeReloadsTheVisibleChannelsUnderItsNames) {
  VolumeControl(6, 0, -30, 1);
  auto* volume = Node<CUnitVolumeNode>(5u);
  ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  LONG stored = Db(-9);
  device.PutSetting(u"Unit05_ 2_1", REG_BINARY, std::vector<UCHAR>(reinterpret_cast<UCHAR*>(&stored),
                                                                  reinterpret_cast<UCHAR*>(&stored) + 4));
  TopologyDevice* hal = TopologyDevice::Create();
  ASSERT_EQ(hal->Initialize(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
  ChangeLog changes;
  PVOID handle = nullptr;
  ASSERT_EQ(hal->RegisterCallback(ChangeLog::Record, &changes, &handle), STATUS_SUCCESS);

  ASSERT_EQ(volume->SetEndpointType(kEndpointHeadphone, hal->AudioHal::GetCallbackObject()), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take(), (Requests{{UnitRequest::Level, kControlVolume, 0, 0},
                                    {UnitRequest::Level, kControlVolume, 1, Db(-9)}}))
      << "two channels for headphones";
  EXPECT_EQ(changes.ids, std::vector<ULONG>{5});
  EXPECT_TRUE(device.HasSetting(u"Unit05_ 2_0"));
  EXPECT_FALSE(device.HasSetting(u"Unit05_ 2_2"));
  // Back to the speaker, all six channels are sent again. Without a callback object the change is
  // made but not announced.
  ASSERT_EQ(volume->SetEndpointType(kEndpointSpeaker, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take().size(), 6u);
  EXPECT_EQ(changes.ids.size(), 1u) << "no callback object, no record";

  // The software gain node sends twice and announces twice for one change of type, which adds two
  // records with its id 6.
  auto* soft = Node<CSoftGainVolumeNode>(6u);
  ASSERT_EQ(soft->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(soft->SetEndpointType(kEndpointHeadphone, hal->AudioHal::GetCallbackObject()), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take().size(), 2u + 6u) << "the visible channels, then every channel";
  EXPECT_EQ(changes.ids, (std::vector<ULONG>{5, 6, 6}));
  // The callback writes into the local change log, so it is taken off before the device is
  // released and the log goes out of scope.
  hal->UnregisterCallback(handle);
  hal->Release();
}

// ApplySettings sends the kept value of each channel, changed or not. ReadSettings goes the other
// way: it takes the device's values into the node and stores them.
TEST_F(UnitNodes, ApplyAndReadSettingsGoThroughEveryChannel) {
  unit->channels[kControlMute] = 2;
  VolumeControl(2, 0, -30, 1);
  auto* mute = Node<CUnitSwitchNode>(2u, kNodeMute);
  auto* volume = Node<CUnitVolumeNode>(3u);
  ASSERT_EQ(mute->Init(Unit(), kControlMute, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(volume->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  mute->SetValue(1, 1);
  volume->SetLevel(0, Db(-7));
  // Drops the requests made by the two changes above, so the comparison sees those of
  // ApplySettings alone.
  unit->Take();
  ASSERT_EQ(mute->ApplySettings(), STATUS_SUCCESS);
  ASSERT_EQ(volume->ApplySettings(), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take(), (Requests{{UnitRequest::Byte, kControlMute, 0, 0},
                                    {UnitRequest::Byte, kControlMute, 1, 1},
                                    {UnitRequest::Level, kControlVolume, 0, Db(-7)},
                                    {UnitRequest::Level, kControlVolume, 1, 0}}));
  unit->bytes[{kControlMute, 0}] = 1;
  unit->levels[{kControlVolume, 1}] = Db(-4);
  ASSERT_EQ(mute->ReadSettings(), STATUS_SUCCESS);
  ASSERT_EQ(volume->ReadSettings(), STATUS_SUCCESS);
  EXPECT_TRUE(unit->Take().empty()) << "reading sends nothing";
  EXPECT_EQ(device.Setting(u"Unit02_ 0_0"), std::vector<UCHAR>{1});
  EXPECT_EQ(StoredLevel(device, u"Unit03_ 0_1"), Db(-4));
  // A failed read is reported here, while Init treats the same failure as a value of 0.
  unit->getStatus = STATUS_DEVICE_NOT_READY;
  EXPECT_EQ(volume->ReadSettings(), STATUS_DEVICE_NOT_READY);

  // Init accepts a control with no channels, and the node then refuses to apply anything.
  unit->channels[kControlAgc] = 0;
  auto* agc = Node<CUnitSwitchNode>(4u, kNodeAgc);
  ASSERT_EQ(agc->Init(Unit(), kControlAgc, device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(agc->ApplySettings(), STATUS_INVALID_PARAMETER) << "nothing to apply";
}

// The start value is the stored one if there is one, otherwise the device's, brought into 1 to 3.
// A stored 5 becomes 3, and a 0 from either source becomes 1.
TEST_F(UnitNodes, SelectorStartsWithinItsInputs) {
  unit->selectorInputs = 3;
  const struct {
    std::vector<UCHAR> stored;
    ULONG device;
    ULONG current;
  } cases[] = {{{}, 2, 2}, {{0, 0, 0, 0}, 2, 1}, {{5, 0, 0, 0}, 2, 3}, {{}, 0, 1}};
  for (const auto& c : cases) {
    unit->selectorCurrent = c.device;
    // All rows use id 4, so the setting of the row before has to go or it would win over the
    // device's value.
    kregistry::DeleteKeyTree(device.SettingsPath());
    if (!c.stored.empty()) device.PutSetting(u"Unit04_", REG_BINARY, c.stored);
    auto* selector = Node<CUnitSelectorNode>(4u);
    ASSERT_EQ(selector->Init(Unit(), device.Fdo()), STATUS_SUCCESS);
    ULONG current = 0;
    selector->GetCurrent(&current);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(selector->GetSourceCount(), 3u);
  }
  // The node of the last row, which stands at input 1. The way back from IUnknown goes through
  // IAudioEntity because the pointer was stored that way.
  auto* selector = static_cast<CUnitSelectorNode*>(static_cast<IAudioEntity*>(nodes.back()));
  unit->Take();
  EXPECT_EQ(selector->SetCurrent(0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(selector->SetCurrent(4), STATUS_INVALID_PARAMETER);
  unit->setStatus = STATUS_DEVICE_NOT_READY;
  // A selector passes the device's refusal on to the caller, unlike the levels and switches, and
  // stays at input 1.
  EXPECT_EQ(selector->SetCurrent(2), STATUS_DEVICE_NOT_READY);
  ULONG current = 0;
  selector->GetCurrent(&current);
  EXPECT_EQ(current, 1u);
  unit->setStatus = STATUS_SUCCESS;
  ASSERT_EQ(selector->SetCurrent(2), STATUS_SUCCESS);
  EXPECT_EQ(device.Setting(u"Unit04_"), (std::vector<UCHAR>{2, 0, 0, 0}));
  // The refused and the accepted selection of input 2. Inputs 0 and 4 were turned down before the
  // unit saw them.
  EXPECT_EQ(unit->Take().size(), 2u);
}

// Two channel buffers of `frames` samples, with the engine's table of eight pointers.
struct ChannelBuffers {
  // All eight channels start at 0.8, so a scaled, a silenced and an untouched sample can be told
  // apart. The table points into data, so a copy of this struct would still point at the buffers
  // of the original.
  explicit ChannelBuffers(ULONG frames) : data(8, std::vector<float>(frames, 0.8f)) {
    for (size_t c = 0; c < 8; ++c) table[c] = data[c].data();
  }
  std::vector<std::vector<float>> data;
  float* table[8];
};

// Half the amplitude is 20 * log10(0.5), about -6.02 dB, so 0.8 becomes 0.4 on channel 0. The
// stream has four channels and the node two; channels 2 and up have no gain to apply.
TEST_F(UnitNodes, SoftwareGainScalesPcmOnTheSelectedInputOnly) {
  VolumeControl(2, 0, -60, 0.5);
  auto* soft = Node<CSoftGainVolumeNode>(3u);
  ASSERT_EQ(soft->Init(Unit(), kControlVolume, device.Fdo()), STATUS_SUCCESS);
  ASSERT_EQ(soft->SetLevel(0, Db(20.0 * std::log10(0.5))), STATUS_SUCCESS);
  const WAVEFORMATEXTENSIBLE pcm = MakeWaveFormat(WAVE_FORMAT_PCM, 4, 48000, 16);
  const WAVEFORMATEXTENSIBLE floats = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32);
  ChannelBuffers buffers(16);
  ASSERT_EQ(soft->Process(&pcm, buffers.table, 16), STATUS_SUCCESS);
  EXPECT_NEAR(buffers.data[0][15], 0.4f, 1e-3f) << "input 0 of selection 0: the node is on the selected input";
  EXPECT_FLOAT_EQ(buffers.data[1][0], 0.8f) << "0 dB";
  EXPECT_FLOAT_EQ(buffers.data[2][0], 0.8f) << "a stream channel beyond the node's two passes through";
  // The node now lies on input 2 while input 1 is selected, so its gain is not applied.
  soft->SetInputIndex(2);
  soft->SetSelectorValue(1);
  ChannelBuffers unselected(16);
  soft->Process(&pcm, unselected.table, 16);
  EXPECT_FLOAT_EQ(unselected.data[0][0], 0.8f);
  // Input 2 is selected again, so the float format is the one reason left for the samples to stay
  // as they are.
  soft->SetSelectorValue(2);
  ChannelBuffers floatStream(16);
  soft->Process(&floats, floatStream.table, 16);
  EXPECT_FLOAT_EQ(floatStream.data[0][0], 0.8f) << "float streams are not touched";

  // Working out a gain needs the floating-point state. If saving it fails, the level is still
  // accepted but the old factor stays in use: the samples come out at 0.4 and not at the -60 dB
  // just set.
  kfpu::FailSaves(1);
  ASSERT_EQ(soft->SetLevel(0, Db(-60)), STATUS_SUCCESS);
  EXPECT_TRUE(kdbg::Contains("Save FPU error"));
  ChannelBuffers kept(16);
  soft->Process(&pcm, kept.table, 16);
  EXPECT_NEAR(kept.data[0][0], 0.4f, 1e-3f) << "the gain stays when the floating-point state cannot be saved";

  // During Init there is no earlier gain to fall back to, so the same failure makes Init fail.
  auto* failing = Node<CSoftGainVolumeNode>(4u);
  kfpu::FailSaves(1);
  EXPECT_EQ(failing->Init(Unit(), kControlVolume, device.Fdo()), STATUS_ILLEGAL_FLOAT_CONTEXT);
}

// The first Init is refused and the second, on the same node, succeeds. A single live block after
// both shows that the refused call left no allocation behind.
TEST_F(UnitNodes, SoftwareMuteSilencesTheChunk) {
  auto* mute = Node<CSoftMuteNode>(2u);
  EXPECT_EQ(mute->Init(1, 2), STATUS_INSUFFICIENT_RESOURCES);
  ASSERT_EQ(mute->Init(1, 1), STATUS_SUCCESS);
  EXPECT_EQ(kpool::LiveBlocks(CSoftMuteNode::kValueTag), 1);
  EXPECT_EQ(mute->Reserved1(0, 0, 0), STATUS_NOT_IMPLEMENTED);
  // A compressed format is handed over as one run of bytes, not as a table of channel pointers.
  // With a block align of 4, the 8 frames are 32 bytes, half of the buffer below.
  WAVEFORMATEX raw{WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 48000, 192000, 4, 16, 0};
  WAVEFORMATEXTENSIBLE format{};
  format.Format = raw;
  std::vector<UCHAR> bytes(64, 0x5A);
  ASSERT_EQ(mute->Process(&format, bytes.data(), 8), STATUS_SUCCESS);
  EXPECT_EQ(bytes[0], 0x5A) << "not muted";
  mute->SetValue(0, 1);
  ASSERT_EQ(mute->Process(&format, bytes.data(), 8), STATUS_SUCCESS);
  EXPECT_EQ(std::vector<UCHAR>(bytes.begin(), bytes.begin() + 32), std::vector<UCHAR>(32, 0));
  EXPECT_EQ(bytes[32], 0x5A) << "frames x 4 bytes and no more";
  // For PCM the node gets the pointer table and clears each of the format's two channels up to the
  // last sample.
  const WAVEFORMATEXTENSIBLE pcm = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16);
  ChannelBuffers buffers(16);
  mute->Process(&pcm, buffers.table, 16);
  EXPECT_FLOAT_EQ(buffers.data[1][15], 0.0f);
  EXPECT_FLOAT_EQ(buffers.data[2][0], 0.8f) << "only the format's channels";
}

// A mute on a selector input hears which input it lies on and every selection, and mutes through
// its unit like any unit mute.
TEST_F(UnitNodes, MuteOnASelectorInputFollowsTheSelection) {
  unit->channels[kControlMute] = 2;
  auto* mute = Node<CUnitMuteNodeEx>(4u);
  ASSERT_EQ(mute->Init(Unit(), kControlMute, device.Fdo()), STATUS_SUCCESS);
  auto* selector = Node<CSelectorNode>(5u);
  // Ids of the two sources. Selections count from 1, so SetCurrent(2) picks the second of them.
  const ULONG inputs[] = {3, 4};
  ASSERT_EQ(selector->SetSourceIds(2, inputs), STATUS_SUCCESS);
  CInterface<ISelectorLink> link(static_cast<IAudioEntity*>(mute), IID_ISelectorLink);
  ASSERT_TRUE(link);
  // The mute is told its own input first. The selector then reports just the selection, and the
  // node needs both numbers to know whether it is on the selected path.
  ASSERT_EQ(link->SetInputIndex(2), STATUS_SUCCESS);
  ASSERT_EQ(selector->AddListener(link.Get()), STATUS_SUCCESS);
  ASSERT_EQ(selector->SetCurrent(2), STATUS_SUCCESS);
  EXPECT_EQ(mute->InputIndex(), 2u);
  EXPECT_EQ(mute->SelectedInput(), 2u);
  ASSERT_EQ(selector->SetCurrent(1), STATUS_SUCCESS);
  EXPECT_EQ(mute->SelectedInput(), 1u);
  unit->Take();
  // Input 1 is selected and the mute lies on input 2, yet the request goes to the unit: the
  // selection does not hold it back.
  ASSERT_EQ(mute->SetValue(1, 1), STATUS_SUCCESS);
  const Requests sent = unit->Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].control, kControlMute);
}

}  // namespace
