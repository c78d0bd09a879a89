// Device variant A on a simulated headset: start with its quirks, the chip's register writes (start,
// return to full power, property changes), the endpoint types of output terminal 3, the mute LED,
// the polling thread on the manual clock, and the render clients on an eight-channel stream.

#include <atomic>
#include <thread>

#include "ClientBytes.h"
#include "StreamRig.h"
#include "UsbRigModels.h"
#include "Uac1Models.h"
#include "core/Settings.h"
#include "headset/VariantModels.h"
#include "uac/Uac1DeviceA.h"
#include "uac/Uac1EntitiesA.h"

namespace {

using namespace uac1;
namespace va = sim::variant_a;
using Write = sim::VariantAChip::RegisterWrite;

// Runs `call` on a system thread and steps the manual clock while the driver waits for a time (the
// chip's 1 ms reset pulse).
template <typename Call>
NTSTATUS Stepped(Call call) {
  // The call gets a thread of its own because the clock only moves when this one steps it; run
  // here, a wait inside the call would never end.
  std::atomic<bool> done{false};
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  std::thread thread([&] {
    status = call();
    done = true;
  });
  while (!done) {
    if (kthread::WaitingForTime()) sim::Headset::RunFrames(1);
    else std::this_thread::yield();
  }
  // `status` is an ordinary variable; joining first makes the thread's last write visible before
  // it is returned.
  thread.join();
  return status;
}

// The register writes of a start: output terminal 3's type (speaker), then the reset pulse and the
// five registers.
std::vector<Write> StartWrites(USHORT register1) {
  // Register 1 is the only value that depends on the product: 0x3032 for the polled one.
  return {{2, 0xE000}, {1, register1}, {0, 0x2004}, {5, 0x0000}, {5, 0x3000},
          {0, 0x2004}, {1, register1}, {2, 0xE000}, {3, 0x143F}, {4, 0x0000}};
}

class VariantA : public ManualClockTest {
 protected:
  // A headset of the product; `chipMatch`: identification bytes 0x9F, 3.
  NTSTATUS Start(USHORT vendor, USHORT product, bool chipMatch, const std::function<void(Uac1Rig&)>& before = {}) {
    // Any bytes other than 0x9F and 3 will do. This has to come before the start, which reads
    // them.
    if (!chipMatch) chip->SetIdentification(0x12, 0);
    rig = std::make_unique<Uac1Rig>(sim::VariantAHeadset(chip, vendor, product), CreateUac1DeviceA);
    // The hook runs when the rig exists but has not started, so settings and failures are in place
    // when the start looks at them.
    if (before) before(*rig);
    // The start contains the reset pulse, a wait on the manual clock, and would hang if called
    // directly.
    return Stepped([this] { return rig->Start(); });
  }
  // The eight-channel product: no quirk and no chip match.
  NTSTATUS StartPlain(const std::function<void(Uac1Rig&)>& before = {}) {
    return Start(va::kPlainVendor, va::kPlainProduct, false, before);
  }
  // The cast relies on Start() having built the rig with CreateUac1DeviceA.
  CUac1DeviceA* Device() const { return static_cast<CUac1DeviceA*>(rig->uacDevice); }
  // The descriptor entity of a USB id.
  CUacEntity* Unit(UCHAR usbId) {
    // Null, with a failed expectation, when the id is not found. Tests that expect a unit to be
    // absent call FindUacEntity themselves.
    CUacEntity* entity = nullptr;
    EXPECT_EQ(Device()->FindUacEntity(usbId, &entity), STATUS_SUCCESS) << int(usbId);
    return entity;
  }
  // The driver's copy of the register; what reached the chip is in RegisterWrites().
  USHORT Cached(ULONG index) {
    USHORT value = 0;
    EXPECT_EQ(Device()->ReadRegisterCache(index, &value), STATUS_SUCCESS);
    return value;
  }
  void WriteSetting(const WCHAR* name, ULONG value) {
    // The assertion leaves only this helper: after a failed write the test goes on, marked as
    // failed.
    ASSERT_EQ(ReadWriteSettingByName(rig->stack.Fdo(), kSettingWrite, &value, sizeof value, name), STATUS_SUCCESS);
  }
  void TearDown() override {
    // The teardown may wait on the manual clock as well, so it is stepped like the start. The
    // pointer is null when a test has already dropped its rig.
    if (rig) Stepped([this] { rig.reset(); return STATUS_SUCCESS; });
  }

  // Shared with the simulated headset. Tests put a new chip here before another start, which drops
  // the failures and the write records of the old one.
  std::shared_ptr<sim::VariantAChip> chip = std::make_shared<sim::VariantAChip>();
  std::unique_ptr<Uac1Rig> rig;
};

TEST_F(VariantA, ThePolledProductStartsWithItsQuirksAndWritesTheRegisters) {
  ASSERT_EQ(Start(va::kPolledVendor, va::kPolledProduct, true), STATUS_SUCCESS);
  EXPECT_EQ(rig->uacDevice->Capabilities()[0], 0x3E0084u);
  const VariantAFlags& flags = Device()->Flags();
  EXPECT_EQ(flags[kDisable8ChOutSupported], 1);
  EXPECT_EQ(flags[kSupportHPOut], 0);
  EXPECT_EQ(flags[kDisableSpdifInTerminal], 1);
  EXPECT_EQ(chip->RegisterWrites(), StartWrites(0x3032));
  // Unit 11 can be forced; unit 13 follows the attenuation table; no S/PDIF-in unit is left.
  EXPECT_TRUE(CInterface<IForcedMuteUnit>(static_cast<IAudioEntity*>(Unit(11)), IID_IForcedMuteUnit));
  // The class itself is checked, since the table law comes with this special feature unit and not
  // with the ordinary one.
  EXPECT_NE(dynamic_cast<CFeatureUnitA13*>(Unit(13)), nullptr);
  CUacEntity* spdif = nullptr;
  // Looked up directly, because here the failure is the expected result: the flag above removed
  // the S/PDIF input along with its unit.
  EXPECT_NE(Device()->FindUacEntity(16, &spdif), STATUS_SUCCESS);
}

TEST_F(VariantA, ChipIdentificationFailures) {
  chip->FailIdentification(9, true);
  EXPECT_EQ(StartPlain(), STATUS_SUCCESS) << "the first byte's failure is ignored";
  // The failure set on the first chip must not reach the second start.
  chip = std::make_shared<sim::VariantAChip>();
  chip->FailIdentification(8, true);
  EXPECT_EQ(StartPlain(), STATUS_UNSUCCESSFUL) << "the second byte's ends the start";
}

// Either flag alone leaves a usable layout. With both set the configuration rewrite refuses, and
// its status becomes that of the start.
TEST_F(VariantA, SixAndEightChannelsOffFailTheStart) {
  EXPECT_EQ(StartPlain([this](Uac1Rig&) {
              WriteSetting(u"Disable6ChOutSupported", 1);
              WriteSetting(u"Disable8ChOutSupported", 1);
            }),
            STATUS_UNSUCCESSFUL);
}

TEST_F(VariantA, ReturningToFullPowerWritesTheRegistersAgain) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  chip->ClearRegisterWrites();
  POWER_STATE d0, d3;
  d0.DeviceState = PowerDeviceD0;
  d3.DeviceState = PowerDeviceD3;
  Stepped([this, d0, d3] {
    CInterface<IAdapterPowerManagement> power(rig->hal, IID_IAdapterPowerManagement);
    power->PowerChangeState(d3);
    // Whatever the way down to D3 wrote is dropped, so the records begin with the return to D0.
    chip->ClearRegisterWrites();
    power->PowerChangeState(d0);
    return STATUS_SUCCESS;
  });
  const std::vector<Write> writes = chip->RegisterWrites();
  // Here the reset pulse comes first; the three writes for the terminal's type that precede it at
  // a start are not expected. Register 1 holds 0x3002 on this product.
  const std::vector<Write> init = {{5, 0x0000}, {5, 0x3000}, {0, 0x2004}, {1, 0x3002}, {2, 0xE000}, {3, 0x143F}, {4, 0}};
  // Must be an assertion: the next line builds a range of this length from the records. Writes
  // that follow the seven are allowed.
  ASSERT_GE(writes.size(), init.size());
  EXPECT_EQ(std::vector<Write>(writes.begin(), writes.begin() + init.size()), init);
}

TEST_F(VariantA, RegisterWritesMaskTheCacheAndAFailureKeepsIt) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  chip->ClearRegisterWrites();
  // Only the bits in the mask change: 0x3002 without 0x0030 is 0x3002, and with 0x0010 added it is
  // 0x3012, which goes out as a whole register.
  EXPECT_EQ(Device()->WriteRegister(1, 0x0010, 0x0030), STATUS_SUCCESS);
  EXPECT_EQ(Device()->WriteRegister(3, 0x1234, 0), STATUS_SUCCESS) << "mask 0 writes nothing";
  EXPECT_EQ(Device()->WriteRegister(6, 0, 0xFFFF), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(chip->RegisterWrites(), (std::vector<Write>{{1, 0x3012}}));
  chip->FailRegisterWrites(true);
  EXPECT_NE(Device()->WriteRegister(1, 0xFFFF, 0xFFFF), STATUS_SUCCESS);
  // Had the refused 0xFFFF entered the cache, the next masked write would send bits that the chip
  // never took.
  EXPECT_EQ(Cached(1), 0x3012);
}

TEST_F(VariantA, ConcurrentWritersOfOneRegisterLoseNoBits) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  ASSERT_EQ(Device()->WriteRegister(4, 0, 0xFFFF), STATUS_SUCCESS);
  auto toggle = [this](USHORT bit) {
    // Every call rewrites the whole register from the cache. If reading the cache and writing it
    // back were not one step, a thread could put back the other's old bit.
    for (int i = 0; i < 200; ++i) Device()->WriteRegister(4, (i % 2) ? 0 : bit, bit);
    // The loop ends with i = 199, which clears the bit, so this last call sets it. Both bits
    // together give 0x0101, whichever thread finishes last.
    Device()->WriteRegister(4, bit, bit);
  };
  std::thread a(toggle, 0x0001);
  std::thread b(toggle, 0x0100);
  a.join();
  b.join();
  EXPECT_EQ(Cached(4), 0x0101);
}

TEST_F(VariantA, OutputTerminalThreeSwitchesTypesThroughTheRegisters) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  CInterface<ITerminalNode> terminal(static_cast<IAudioEntity*>(Unit(3)), IID_ITerminalNode);
  ULONG count = 0;
  terminal->GetCount(&count);
  EXPECT_EQ(count, 3u) << "speaker, headphones, S/PDIF";
  chip->ClearRegisterWrites();
  EXPECT_EQ(terminal->SetCurrent(kEndpointSpdif), STATUS_SUCCESS);
  // All three registers change against the speaker's values: 0xE000 to 0xE7F8, 0x3002 to 0x3000
  // and 0x2004 to 0xA004.
  EXPECT_EQ(chip->RegisterWrites(), (std::vector<Write>{{2, 0xE7F8}, {1, 0x3000}, {0, 0xA004}}));
  EXPECT_EQ(terminal->SetCurrent(7), STATUS_UNSUCCESSFUL);
  ULONG stored = 0;
  ASSERT_EQ(ReadWriteSettingByName(rig->stack.Fdo(), kSettingRead, &stored, sizeof stored, u"UACUnit03"), STATUS_SUCCESS);
  // Read after type 7 was refused, so this also shows that a refused type does not replace the
  // stored one.
  EXPECT_EQ(stored, kEndpointSpdif);
}

// A stored type that the list does not hold gives the speaker type.
TEST_F(VariantA, StoredEndpointTypesOffTheListGiveTheSpeaker) {
  for (ULONG stored : {kEndpointHeadphone, 7u, kEndpointSpdif}) {
    chip = std::make_shared<sim::VariantAChip>();
    // 7 is the value off the list; the other two are on it and come back as stored.
    const ULONG expected = stored == 7 ? kEndpointSpeaker : stored;
    ASSERT_EQ(StartPlain([this, stored](Uac1Rig&) { WriteSetting(u"UACUnit03", stored); }), STATUS_SUCCESS);
    CInterface<ITerminalNode> terminal(static_cast<IAudioEntity*>(Unit(3)), IID_ITerminalNode);
    ULONG current = 0;
    terminal->GetCurrent(&current);
    EXPECT_EQ(current, expected) << stored;
    // Dropped here, with the clock stepped, because the next turn would otherwise destroy the old
    // rig while assigning the new one.
    Stepped([this] { rig.reset(); return STATUS_SUCCESS; });
  }
}

TEST_F(VariantA, JackRecordsAreFixedPerTypeAndASmallBufferGetsNothing) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  CInterface<ITerminalNode> terminal(static_cast<IAudioEntity*>(Unit(3)), IID_ITerminalNode);
  ULONG jacks = 0;
  terminal->GetJackCount(&jacks, 0);
  EXPECT_EQ(jacks, 3u);
  std::vector<JackRecord> records(3);
  // The fill pattern makes any byte written by the refused call visible.
  std::memset(records.data(), 0xAB, 3 * kJackRecordBytes);
  // Room for two records when the type has three: the call refuses as a whole and does not copy
  // the two that would fit.
  EXPECT_EQ(terminal->CopyJackRecords(2 * kJackRecordBytes, records.data(), 0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(records[0].ChannelMapping, 0xABABABABu) << "nothing written";
  EXPECT_EQ(terminal->CopyJackRecords(3 * kJackRecordBytes, records.data(), 0), STATUS_SUCCESS);
  EXPECT_EQ(records[1].ChannelMapping, 0xCu);
  EXPECT_EQ(records[1].Color, 0xFF8000u);
  EXPECT_EQ(records[2].Connected, 1u) << "the speaker is current";
  // The last argument is the index of the type in the terminal's list. S/PDIF, index 2, has a
  // single record, which overwrites records[0].
  EXPECT_EQ(terminal->CopyJackRecords(kJackRecordBytes, records.data(), 2), STATUS_SUCCESS);
  EXPECT_EQ(records[0].ConnectionType, 5u);
  EXPECT_EQ(records[0].Connected, 0u) << "S/PDIF is not current";
}

TEST_F(VariantA, UnmutingUnitThirteenLightsTheReversedLed) {
  ASSERT_EQ(StartPlain([this](Uac1Rig&) {
              WriteSetting(u"NeedMuteLED", 1);
              WriteSetting(u"ReverseMuteLED", 1);
            }),
            STATUS_SUCCESS);
  CInterface<IFeatureUnitControl> unit(static_cast<IAudioEntity*>(Unit(13)), IID_IFeatureUnitControl);
  chip->ClearRegisterWrites();
  EXPECT_EQ(unit->SetByteControl(kControlMute, 0, 0), STATUS_SUCCESS);
  EXPECT_EQ(unit->SetByteControl(kControlMute, 0, 1), STATUS_SUCCESS);
  // The two values differ in bit 0x0020 of register 1: reversed, the bit is set while the unit is
  // not muted and cleared when it is muted.
  EXPECT_EQ(chip->RegisterWrites(), (std::vector<Write>{{1, 0x3032}, {1, 0x3012}}));
}

TEST_F(VariantA, UnitSixteenSilencesWhileTheSelectorHasTheSpdifInput) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  IAudioEntity* muteNode = nullptr;
  ASSERT_EQ(Unit(16)->GetNode(0, &muteNode), STATUS_SUCCESS);
  CInterface<ISwitchNode> mute(muteNode, IID_ISwitchNode);
  CInterface<IProcessingClient> client(muteNode, IID_IProcessingClient);
  IAudioEntity* selectorNode = nullptr;
  ASSERT_EQ(Unit(17)->GetNode(0, &selectorNode), STATUS_SUCCESS);
  CInterface<ISelectorNode> selector(selectorNode, IID_ISelectorNode);
  ASSERT_TRUE(mute && client && selector);
  // The mute is already on for the first Process() call, which must still leave the samples alone:
  // the node acts only while its input is the one being recorded.
  ASSERT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
  std::vector<float> left(4, 0.5f), right(4, 0.5f);
  // The other six pointers are null; the format below has two channels.
  float* channels[8] = {left.data(), right.data()};
  const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, KSAUDIO_SPEAKER_STEREO);
  client->Process(&format, channels, 4);
  EXPECT_EQ(left[0], 0.5f) << "the microphone is selected";
  // Selector positions count from 1. With the sources 8, 15 and 16, position 3 is unit 16, the
  // S/PDIF input.
  ASSERT_EQ(selector->SetCurrent(3), STATUS_SUCCESS);
  client->Process(&format, channels, 4);
  EXPECT_EQ(left[0], 0.0f);
  EXPECT_EQ(right[3], 0.0f);
}

TEST_F(VariantA, UnitNineSendsAndReportsThroughItsLaw) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  CInterface<IFeatureUnitLevel> unit(static_cast<IAudioEntity*>(Unit(9)), IID_IFeatureUnitLevel);
  // 0xFFF40000 is -12 * 65536, that is -12 dB in 16.16. The law sends two thirds of it, and
  // reading back multiplies -8 dB by 3/2 again.
  ASSERT_EQ(unit->SetLevel(kControlVolume, 0, static_cast<LONG>(0xFFF40000)), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->Control(9, kControlVolume, 1), -8 * 256) << "-12 dB is sent as -8 dB";
  LONG level = 0;
  ASSERT_EQ(unit->GetLevel(kControlVolume, 0, &level), STATUS_SUCCESS);
  EXPECT_EQ(level, -12 * 65536);
}

TEST_F(VariantA, UnitThirteenReportsTheAttenuationTable) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  CInterface<IFeatureUnitLevel> unit(static_cast<IAudioEntity*>(Unit(13)), IID_IFeatureUnitLevel);
  LONG level = 0;
  // Set on the headset behind the driver's back, so the level reported has to come from the device
  // and then through the table.
  rig->headset->SetControl(13, kControlVolume, 1, -256);
  ASSERT_EQ(unit->GetLevel(kControlVolume, 0, &level), STATUS_SUCCESS);
  EXPECT_EQ(level, -62 * 256);
  // The lowest 16-bit value means silence and bypasses the table.
  rig->headset->SetControl(13, kControlVolume, 1, -32768);
  ASSERT_EQ(unit->GetLevel(kControlVolume, 0, &level), STATUS_SUCCESS);
  EXPECT_EQ(level, kLevelSilence);
}

// Eight channels of 16-bit PCM through the render engine the device built; channel c carries c + 1.
std::vector<SHORT> ProcessEightChannels(IStreamEngine* engine) {
  auto* stream = static_cast<CUsbStreamEngine*>(engine);
  // No client has opened a stream here, so the format is set by hand before StartProcessing().
  stream->m_CurrentWaveFormat = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  stream->StartProcessing();
  std::vector<SHORT> frames(8 * 4);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<SHORT>(1000 * (i % 8 + 1));
  KIRQL old;
  // The samples are processed at DISPATCH_LEVEL, where code that waits or touches pageable memory
  // is not allowed.
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  stream->ProcessAll(frames.data(), static_cast<ULONG>(frames.size() * sizeof(SHORT)));
  KeLowerIrql(old);
  stream->StopProcessing();
  // The first frame is enough: all four frames carry the same eight values, 1000 to 8000.
  return std::vector<SHORT>(frames.begin(), frames.begin() + 8);
}

IStreamEngine* RenderEngine(const Uac1Rig& rig) {
  // The first engine that is not a capture engine, or null. The engine still belongs to the
  // device.
  for (ULONG i = 0; i < rig.hal->GetEngineCount(); ++i)
    if (!rig.Engine(i)->IsCapture()) return rig.Engine(i);
  return nullptr;
}

// ---- the polling thread ---------------------------------------------------------------------------------

class VariantAPolling : public VariantA {
 protected:
  void SetUp() override {
    VariantA::SetUp();
    ASSERT_EQ(Start(va::kPolledVendor, va::kPolledProduct, true), STATUS_SUCCESS);
    ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
    // The polling thread is looked at only after it has had a chance to run.
    streamrig::Settle();
    ASSERT_TRUE(Device()->PollingRunning());
  }
  // `ticks` timer periods with the status bit as given.
  void Poll(bool statusBit, ULONG ticks) {
    chip->SetStatusBit(statusBit);
    for (ULONG i = 0; i < ticks; ++i) {
      sim::Headset::RunFrames(CUac1DeviceA::kPollPeriodMs);
      // Settling after each period lets the thread take its sample before the next one falls due,
      // so `ticks` periods give `ticks` samples.
      streamrig::Settle();
    }
  }
  // The last mute byte sent to unit 11.
  int UnitElevenMute() {
    int value = -1;
    // In an audio class request the high byte of the index is the unit and that of the value the
    // control. The loop runs to the end, so the last request wins; -1 means that none was sent.
    for (const auto& r : rig->headset->ControlRequests())
      if (!r.in && (r.index >> 8) == 11 && (r.value >> 8) == kControlMute && !r.data.empty()) value = r.data[0];
    return value;
  }
};

// The state is decided over the last 30 samples. One clear sample after a run of set ones gives
// "mixed", 1 + 28 = 29 still do, and the 30th makes them all alike and gives "silent". The way
// back to "pass" again takes 30 set samples.
TEST_F(VariantAPolling, TheStateFollowsTheDebouncedStatusBit) {
  EXPECT_EQ(UnitElevenMute(), 1) << "forced on at the start";
  Poll(false, 1);
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollMixed) << "one sample differs";
  EXPECT_EQ(UnitElevenMute(), 0);
  // While mixed, each sample goes out at a quarter: 1000 becomes 250.
  EXPECT_EQ(ProcessEightChannels(RenderEngine(*rig)), (std::vector<SHORT>{250, 500, 750, 1000, 1250, 1500, 1750, 2000}));
  Poll(false, 28);
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollMixed) << "the first sample still has the bit set";
  Poll(false, 1);
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollSilent);
  EXPECT_EQ(ProcessEightChannels(RenderEngine(*rig)), std::vector<SHORT>(8, 0));
  Poll(true, 29);
  // 29 set samples and one clear one are a mixture too, but a mixture is taken up only from the
  // passing state; from silence it takes a full run.
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollSilent) << "mixed does not leave silence";
  Poll(true, 1);
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollPass);
  EXPECT_EQ(UnitElevenMute(), 1);
}

TEST_F(VariantAPolling, AFailedReadEndsTheThreadAndStopStillReturns) {
  chip->FailStatusReports(true);
  Poll(true, 1);
  // The thread has already ended by itself here, so the stop must not wait for it to answer.
  EXPECT_EQ(Stepped([this] { return rig->hal->StopEntities(); }), STATUS_SUCCESS);
  EXPECT_FALSE(Device()->PollingRunning());
  // The chip must answer again first, or the new thread would end at its first read.
  chip->FailStatusReports(false);
  EXPECT_EQ(Stepped([this] { return rig->hal->StartEntities(); }), STATUS_SUCCESS);
  EXPECT_TRUE(Device()->PollingRunning()) << "started again by the next start";
}

TEST_F(VariantAPolling, WithoutUnitElevenThePollStillDecides) {
  // SetUp() has already started a device with unit 11; it has to go before one is started without
  // it.
  Stepped([this] { rig.reset(); return STATUS_SUCCESS; });
  chip = std::make_shared<sim::VariantAChip>();
  ASSERT_EQ(Start(va::kPolledVendor, va::kPolledProduct, true,
                  [this](Uac1Rig&) { WriteSetting(u"DisableLineInTerminal", 1); }),
            STATUS_SUCCESS);
  CUacEntity* unit = nullptr;
  ASSERT_NE(Device()->FindUacEntity(11, &unit), STATUS_SUCCESS) << "the line-in monitoring unit is gone";
  ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
  streamrig::Settle();
  ASSERT_TRUE(Device()->PollingRunning());
  Poll(false, 1);
  EXPECT_EQ(Device()->PollStateForTest(), CUac1DeviceA::kPollMixed);
  // No request was ever addressed to unit 11, while the state above changed all the same.
  EXPECT_EQ(UnitElevenMute(), -1);
}

// ---- software volume --------------------------------------------------------------------------------------

// A plain Class 1 headset with a ten-channel and a two-channel feature unit, for the node alone.
class SoftVolume : public ManualClockTest {
 protected:
  void SetUp() override {
    sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
    // Each list starts with the controls of the master channel, so unit 2 has ten channels and
    // unit 4 two.
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .FeatureUnit(2, 1, {kMute, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume})
        .FeatureUnit(4, 2, {kMute, kVolume, kVolume})
        .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 4);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    rig = std::make_unique<Uac1Rig>(b);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  }
  CSoftVolumeNodeA* NewNodeOn(UCHAR unitId, NTSTATUS expected) {
    CUacEntity* unit = nullptr;
    EXPECT_EQ(rig->device->FindUacEntity(unitId, &unit), STATUS_SUCCESS);
    auto* node = new (NonPagedPool, MakeTag("test")) CSoftVolumeNodeA(nullptr, 100);
    // The caller owns this reference and has to release the node, also when Init() was expected to
    // fail.
    node->AddRef();
    EXPECT_EQ(node->Init(static_cast<IAudioEntity*>(unit), kControlVolume, rig->stack.Fdo()), expected);
    return node;
  }
  std::unique_ptr<Uac1Rig> rig;
};

// Init() refuses the ten channels of unit 2, but the node still exists and is released here.
TEST_F(SoftVolume, MoreThanEightChannelsAreRefused) { NewNodeOn(2, STATUS_INSUFFICIENT_RESOURCES)->Release(); }

TEST_F(SoftVolume, ChannelsTheNodeDoesNotHaveKeepUnitGainOnSpdif) {
  CSoftVolumeNodeA* node = NewNodeOn(4, STATUS_SUCCESS);
  std::vector<std::vector<float>> buffers(8, std::vector<float>(4, 0.5f));
  float* channels[8];
  for (int c = 0; c < 8; ++c) channels[c] = buffers[c].data();
  const WAVEFORMATEXTENSIBLE format =
      MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  // -20 dB is a factor of 0.1, so 0.5 becomes 0.05 once the gain applies. Only channel 0 gets a
  // level.
  ASSERT_EQ(node->SetLevel(0, -20 * 65536), STATUS_SUCCESS);
  node->Process(&format, channels, 4);
  // The samples come through the first pass untouched, so the second one starts from 0.5 again.
  EXPECT_EQ(buffers[0][0], 0.5f) << "not S/PDIF: no gain";
  node->SetEndpointType(kEndpointSpdif, nullptr);
  node->Process(&format, channels, 4);
  EXPECT_NEAR(buffers[0][0], 0.05f, 1e-4);
  // Channel 1 belongs to the node but was given no level; channels 2 to 7 are beyond unit 4's two.
  // Their gain must be 1: a missing entry taken as 0 would silence them.
  for (int c = 1; c < 8; ++c) EXPECT_EQ(buffers[c][3], 0.5f) << c;
  node->Release();
}

// ---- clients ------------------------------------------------------------------------------------------------

TEST_F(VariantA, ANewAttenuateClientReleasesThePreviousOne) {
  ASSERT_EQ(Start(va::kPolledVendor, va::kPolledProduct, true), STATUS_SUCCESS);
  auto* first = NewProcessingClient<CAttenuateClient>();
  auto* second = NewProcessingClient<CAttenuateClient>();
  Device()->SetAttenuateClient(first);
  // One reference is the test's and one the device's. Replacing the client gives back only the
  // device's.
  EXPECT_EQ(first->ReferenceCount(), 2);
  Device()->SetAttenuateClient(second);
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_EQ(second->ReferenceCount(), 2);
  first->Release();
  // The device still holds its own reference to this client until it is torn down.
  second->Release();
}

TEST_F(VariantA, EightChannelStreamsExchangeTheBackAndSidePairs) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  IStreamEngine* render = RenderEngine(*rig);
  ASSERT_NE(render, nullptr);
  // In this speaker layout channels 4 and 5 are the back pair and 6 and 7 the side pair, so 5000
  // and 6000 change places with 7000 and 8000.
  EXPECT_EQ(ProcessEightChannels(render), (std::vector<SHORT>{1000, 2000, 3000, 4000, 7000, 8000, 5000, 6000}));
}

TEST_F(VariantA, TheProductWithThePrivateSwitchKeepsItsPairsAndSetsTheChip) {
  ASSERT_EQ(Start(0xEC74, 0xB829, false), STATUS_SUCCESS);
  EXPECT_EQ(rig->uacDevice->Capabilities()[0], 0x3E09Fu) << "its quirk needs no chip match";
  EXPECT_EQ(ProcessEightChannels(RenderEngine(*rig)), (std::vector<SHORT>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
  CUacEntity* unit = Unit(8);
  IAudioEntity* node = nullptr;
  ULONG count = 0;
  unit->GetNodeCount(&count);
  // The loop ends at the node it looks for or with the last one, so the type is checked again
  // below.
  for (ULONG i = 0; i < count && (node == nullptr || node->GetType() != kNodePrivateSwitch22); ++i)
    unit->GetNode(i, &node);
  ASSERT_EQ(node->GetType(), kNodePrivateSwitch22);
  CInterface<ISwitchNode> privateSwitch(node, IID_ISwitchNode);
  chip->ClearRegisterWrites();
  EXPECT_EQ(privateSwitch->SetValue(1, 1), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(privateSwitch->SetValue(0, 1), STATUS_SUCCESS);
  chip->FailRegisterWrites(true);
  // The status is not looked at; what counts is the value read back next.
  privateSwitch->SetValue(0, 0);
  BYTE value = 0;
  privateSwitch->GetValue(0, &value);
  EXPECT_EQ(value, 1) << "a switch the chip refused is not kept";
  // One entry for three calls: the wrong channel never reached the chip, and the refused write is
  // not recorded.
  EXPECT_EQ(chip->RegisterWrites(), (std::vector<Write>{{1, 0x3012}}));
}

// The eight-channel product plays: the client's running sample count goes out with the back and side
// pairs exchanged, and opening the stream wrote the rate field and the PCM bit of register 0.
TEST_F(VariantA, PlaysEightChannelsWithThePairsExchangedOnTheWire) {
  ASSERT_EQ(StartPlain(), STATUS_SUCCESS);
  auto* render = static_cast<CUsbStreamEngine*>(RenderEngine(*rig));
  ASSERT_NE(render, nullptr);
  chip->ClearRegisterWrites();
  streamrig::Client client(render, 3, models::Pcm(8, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  EXPECT_EQ(chip->RegisterWrites(), (std::vector<Write>{{0, 0x2004}, {0, 0x2004}}));
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  sim::Headset::RunFrames(30);
  const auto packets = rig->headset->OutPackets(va::kRenderEndpoint);
  ASSERT_GE(packets.size(), 20u);
  for (const auto& p : packets) {
    // A packet covers 1 ms: 48 frames of 8 channels with 2 bytes each are 768 bytes.
    ASSERT_EQ(p.length, 768u) << "48 frames of 8 channels";
    const auto* samples = reinterpret_cast<const USHORT*>(p.data);
    // The count runs on from packet to packet, so only distances from the packet's first sample
    // are compared. They are taken in 16 bits and stay right when the count wraps.
    const USHORT first = samples[0];
    // The fifth place on the wire carries the client's seventh sample, hence 6, 7 and then 4, 5.
    const USHORT expected[8] = {0, 1, 2, 3, 6, 7, 4, 5};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(static_cast<USHORT>(samples[c] - first), expected[c]) << c;
  }
  // The stop waits for the stream to run down, so the clock has to move on meanwhile.
  EXPECT_EQ(streamrig::Stepping(render, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(VariantA, ThePolledProductAttenuatesWithoutExchangingPairs) {
  ASSERT_EQ(Start(va::kPolledVendor, va::kPolledProduct, true), STATUS_SUCCESS);
  IStreamEngine* render = RenderEngine(*rig);
  ASSERT_NE(render, nullptr);
  // The same input as for the plain product comes back in its own order and at full level, as the
  // status bit has not asked for attenuation.
  EXPECT_EQ(ProcessEightChannels(render), (std::vector<SHORT>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
}

// ---- an endpoint-type change --------------------------------------------------------------------------------

class VariantAReinstall : public VariantA {
 protected:
  // The plain product on the speaker with its filters installed, then its capture filter taken down
  // by hand, so that only a pass installing every engine brings it back.
  void StartWithFilters() {
    chip = std::make_shared<sim::VariantAChip>();
    // Every rig has its own settings, so the speaker is stored again each time; a change to the
    // headphones is then a real change with a new name.
    ASSERT_EQ(StartPlain([this](Uac1Rig&) { WriteSetting(u"UACUnit03", kEndpointSpeaker); }), STATUS_SUCCESS);
    ASSERT_EQ(Stepped([this] { return rig->InstallFilters(); }), STATUS_SUCCESS);
    streamrig::Settle();
    render = RenderEngine(*rig);
    for (ULONG i = 0; i < rig->hal->GetEngineCount(); ++i)
      if (rig->Engine(i)->IsCapture()) capture = rig->Engine(i);
    ASSERT_TRUE(render != nullptr && capture != nullptr);
    // Without this the capture filter would be installed whether or not a pass had run, and the
    // test could not tell the two apart.
    ASSERT_EQ(capture->Uninstall(rig->stack.Fdo(), nullptr, rig->hal), STATUS_SUCCESS);
  }
  // Read under the engine's install lock: the status thread installs and removes filters too.
  static bool Installed(IStreamEngine* engine) {
    CMutexGuard guard(static_cast<StreamEngine*>(engine)->InstallLock());
    return static_cast<StreamEngine*>(engine)->GetWavePort() != nullptr;
  }
  std::u16string RenderName() const {
    // EngineName() takes an index, so the engine is looked up first. An empty name means it is not
    // in the list.
    for (ULONG i = 0; i < rig->hal->GetEngineCount(); ++i)
      if (rig->Engine(i) == render) return rig->EngineName(i);
    return {};
  }
  bool Registered(const std::u16string& name) {
    // Asks the port class side for its registered names and not the engine, so a filter left
    // behind under an old name is found.
    for (const auto& subdevice : kportcls::Subdevices(rig->stack.Fdo()))
      if (subdevice.name == name) return true;
    return false;
  }
  // Terminal 3's endpoint-type node set as the topology filter's property sets it.
  NTSTATUS SetEndpointType(ULONG type) {
    CInterface<IEndpointTypeNode> node(rig->FindEntity(kNodeEndpointType), IID_IEndpointTypeNode);
    return node ? node->SetCurrent(type) : node.Status();
  }

  // Both pointers are borrowed from the rig and are valid only until it is reset;
  // StartWithFilters() sets them anew for each case.
  IStreamEngine* render = nullptr;
  IStreamEngine* capture = nullptr;
};

// The changed engine is uninstalled and renamed; terminal 3's status pass then installs every engine
// of the device (the capture filter taken down comes back too). A name buffer that cannot be had, or
// a device that left, touch no engine and run no pass.
TEST_F(VariantAReinstall, AChangedEngineIsRenamedAndTheTerminalsStatusPassInstallsEveryEngine) {
  struct Case {
    const char* name;
    std::function<void(Uac1Rig&)> before;
    NTSTATUS status;
    const char16_t* renderName;
    // Whether the pass over every engine is expected; the old filter name and the capture filter
    // are both judged by it.
    bool statusPass;
  } cases[] = {
      {"changed", nullptr, STATUS_SUCCESS, u"HPOut00", true},
      {"no name buffer", [](Uac1Rig&) { kpool::FailTag(CUacDevice::kTempTag, 1); }, STATUS_UNSUCCESSFUL, u"SPKOut00",
       false},
      {"device left", [](Uac1Rig& r) { r.adapter->SetDevicePresent(FALSE); }, STATUS_NO_SUCH_DEVICE, u"SPKOut00",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithFilters();
    ASSERT_EQ(RenderName(), u"SPKOut00");
    // Armed only after the filters are in place, so the failure hits the change of type and not
    // the preparation.
    if (c.before) c.before(*rig);
    EXPECT_EQ(SetEndpointType(kEndpointHeadphone), c.status);
    // A failure that was not used up must not hit the checks below or the next case.
    kpool::ClearFailures();
    EXPECT_EQ(RenderName(), c.renderName);
    // True in every case: the engine is either installed again under its new name or was never
    // taken down.
    EXPECT_TRUE(Installed(render));
    EXPECT_TRUE(Registered(std::u16string(c.renderName) + u"Wave"));
    // The expectation turns round with the case: where nothing was changed, the old name must
    // still be registered.
    EXPECT_EQ(Registered(u"SPKOut00Wave"), !c.statusPass) << "the filter under its old name is gone";
    EXPECT_EQ(Installed(capture), c.statusPass);
    Stepped([this] { rig.reset(); return STATUS_SUCCESS; });
  }
}

TEST_F(VariantA, ReinstallingWithoutAnEngineFails) {
  // A failed read of the second identification byte ends the start before any engine exists, which
  // gives a device without engines.
  chip->FailIdentification(8, true);
  ASSERT_EQ(StartPlain(), STATUS_UNSUCCESSFUL);
  ASSERT_EQ(rig->hal->GetEngineCount(), 0u);
  // The topology interface can still be had from the adapter after the failed start, so the call
  // below is possible and has to cope with an empty list.
  CInterface<IAudioDeviceTopology> topology(rig->adapter->Unknown(), IID_IAudioDeviceTopology);
  ASSERT_TRUE(topology);
  EXPECT_EQ(topology->ReinstallEngines(va::kSpeakers), STATUS_UNSUCCESSFUL);
}

}  // namespace
