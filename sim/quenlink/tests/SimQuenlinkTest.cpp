/*
 * Drives the simulated audio library through its exported functions, as a panel would, and
 * compares the answers with the model behind it. Bound loads the library and looks up the exports;
 * the fixture's Start installs a set of endpoints, then loads, initialises and builds the device
 * list, in that order. Functions of simql change the model, inject faults and read its state, log
 * and events from the side. Callbacks arrive on another thread and gather in one global vector,
 * which the tests read after waiting for the events.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "quenlink/SimQuenlink.h"
#include "host_files.h"
#include "win32/module.h"
#include "win32/testing.h"
#include "win32/text.h"

namespace {

using quenlink::DeviceIdentity;

// The exports as a panel binds them.
struct Bound {
  // Null when the library could not be loaded; the function pointers below then stay null too.
  HMODULE module = nullptr;
  quenlink::VantrelInitFn init = nullptr;
  quenlink::VantrelUnInitFn uninit = nullptr;
  quenlink::CreateDeviceListFn createList = nullptr;
  quenlink::GetDeviceCountFn count = nullptr;
  quenlink::GetDeviceByIdFn byId = nullptr;
  quenlink::PropertyControlFn property = nullptr;
  quenlink::RegisterCallbackFunctionFn registerCallback = nullptr;
  quenlink::PlayTestSoundFn play = nullptr;
  quenlink::StopTestSoundFn stop = nullptr;
  quenlink::CloseTestSoundFn close = nullptr;

  // Loads one of the two library paths, the older one for false, and looks up the exports without
  // calling any of them. A missing export leaves its pointer null, so a test that injects one must
  // look at the pointer before it calls through it.
  explicit Bound(bool vista = true) {
    module = LoadLibraryW(simql::LibraryPath(vista).c_str());
    if (module == nullptr) return;
    init = wmod::As<quenlink::VantrelInitFn>(GetProcAddress(module, quenlink::kVantrelInit));
    uninit = wmod::As<quenlink::VantrelUnInitFn>(GetProcAddress(module, quenlink::kVantrelUnInit));
    createList = wmod::As<quenlink::CreateDeviceListFn>(GetProcAddress(module, quenlink::kCreateDeviceList));
    count = wmod::As<quenlink::GetDeviceCountFn>(GetProcAddress(module, quenlink::kGetDeviceCount));
    byId = wmod::As<quenlink::GetDeviceByIdFn>(GetProcAddress(module, quenlink::kGetDeviceById));
    property = wmod::As<quenlink::PropertyControlFn>(GetProcAddress(module, quenlink::kPropertyControl));
    registerCallback =
        wmod::As<quenlink::RegisterCallbackFunctionFn>(GetProcAddress(module, quenlink::kRegisterCallbackFunction));
    play = wmod::As<quenlink::PlayTestSoundFn>(GetProcAddress(module, quenlink::kPlayTestSound));
    stop = wmod::As<quenlink::StopTestSoundFn>(GetProcAddress(module, quenlink::kStopTestSound));
    close = wmod::As<quenlink::CloseTestSoundFn>(GetProcAddress(module, quenlink::kCloseTestSound));
  }
  // Once the module is freed the pointers must not be used, so uninit has to be called before this
  // runs.
  ~Bound() {
    if (module != nullptr) FreeLibrary(module);
  }

  // Every listed identity of the flow.
  std::vector<DeviceIdentity> List(std::int32_t flow) const {
    // Starts at 0 so that a refused count gives an empty list. The identities come from the
    // snapshot that createList built, so a device that arrived since then is not among them.
    std::uint32_t n = 0;
    count(flow, &n);
    std::vector<DeviceIdentity> identities(n);
    for (std::uint32_t i = 0; i < n; ++i) byId(flow, i, &identities[i]);
    return identities;
  }

  // The text is empty whenever the result is not 0, so a row that expects an error also expects an
  // empty text.
  struct Answer {
    std::int32_t result;
    std::u16string text;
  };
  // The arguments are copied into a cleared block, which is passed even when there are none; a key
  // that wants a channel then sees channel 0. The answer's length is found by looking for its
  // terminating zero, so this must not be used on a key whose answer was made unterminated; the
  // test of answer faults calls property directly for that reason.
  Answer Read(const DeviceIdentity& device, const char16_t* key, const void* args = nullptr, size_t argBytes = 0) const {
    alignas(4) char16_t value[512];
    std::memset(value, 0x55, sizeof value);
    alignas(4) unsigned char block[quenlink::kPropertyBufferBytes] = {};
    if (args != nullptr) std::memcpy(block, args, argBytes);
    void* valuePointer = value;
    void* argPointer = block;
    const std::int32_t result = property(&device, key, &valuePointer, &argPointer, 0);
    return {result, result == 0 ? std::u16string(value, std::char_traits<char16_t>::length(value)) : u""};
  }
  // Unlike Read, this passes a null argument pointer when no arguments are given, which is how the
  // tests reach the refusal of a write without its channel. The value's type decides how many
  // bytes are copied, so a level must be passed as a float and an integer as std::int32_t; a plain
  // 0.5 would be copied as a double.
  template <typename T>
  std::int32_t Write(const DeviceIdentity& device, const char16_t* key, T value, const void* args = nullptr,
                     size_t argBytes = 0) const {
    alignas(4) unsigned char valueBlock[quenlink::kPropertyBufferBytes] = {};
    alignas(4) unsigned char argBlock[quenlink::kPropertyBufferBytes] = {};
    std::memcpy(valueBlock, &value, sizeof value);
    if (args != nullptr) std::memcpy(argBlock, args, argBytes);
    void* valuePointer = valueBlock;
    void* argPointer = argBlock;
    return property(&device, key, &valuePointer, args != nullptr ? &argPointer : nullptr, 1);
  }
};

// The first endpoint of that kind in list order. When there is none the identity is all zeros, and
// a later call with it fails instead of reaching some other device.
DeviceIdentity First(const Bound& bound, std::int32_t flow, std::int32_t kind) {
  for (const DeviceIdentity& identity : bound.List(flow))
    if (identity.endpointKind == kind) return identity;
  return {};
}

std::string Narrow(const std::u16string& text) { return wtext::ToUtf8(text); }

class SimQuenlink : public testing::Test {
 protected:
  // The fixture must be installed before the library is initialised and its list built from it. A
  // failed ASSERT leaves Start but not the test that called it, so what follows in the test may
  // still run.
  void Start(simql::Fixture fixture) {
    simql::Install(fixture);
    bound_ = std::make_unique<Bound>();
    ASSERT_NE(bound_->module, nullptr);
    ASSERT_EQ(bound_->init(), 0);
    ASSERT_EQ(bound_->createList(), 0);
  }
  // Shuts the library down while its module is still loaded. Tests that never call Start, or that
  // reset bound_ themselves, arrive here with a null pointer.
  void TearDown() override {
    if (bound_ && bound_->uninit != nullptr) bound_->uninit();
    bound_.reset();
  }
  std::unique_ptr<Bound> bound_;
};

// Does not use Start, because it loads the library itself in several states. No export is called
// here; the test is about loading and looking up alone.
TEST_F(SimQuenlink, RegistersBothPathsAndInjectsMissingLibrariesAndExports) {
  simql::Install(simql::Fixture::Headset);
  for (bool vista : {true, false}) {
    Bound bound(vista);
    ASSERT_NE(bound.module, nullptr);
    for (const char* name : quenlink::kExportNames) EXPECT_NE(GetProcAddress(bound.module, name), nullptr) << name;
  }
  // Set after the loop, whose modules are freed by then, so the two loads below are the first to
  // meet the faults. The missing library takes away the older path only; the newer one still
  // loads, with a null PropertyControl beside exports that are found.
  simql::MissingExport(quenlink::kPropertyControl);
  simql::MissingLibrary(false);
  EXPECT_EQ(Bound(false).module, nullptr);
  Bound vista(true);
  ASSERT_NE(vista.module, nullptr);
  EXPECT_EQ(vista.property, nullptr);
  EXPECT_NE(vista.init, nullptr);
}

TEST_F(SimQuenlink, FullFixtureListsEveryKindByFlowWithNumbersNeverReused) {
  Start(simql::Fixture::Full);
  // The pairs are kind and state, in list order. Kind 4 stands in both flows, so a kind alone does
  // not name an endpoint and First needs the flow as well.
  const struct {
    std::int32_t flow;
    std::vector<std::pair<std::int32_t, std::int32_t>> kindsAndStates;
  } flows[] = {
      {0, {{1, 1}, {7, 1}, {4, 1}, {9, 8}, {12, 1}}},
      {1, {{2, 1}, {3, 1}, {5, 1}, {8, 2}, {10, 1}, {4, 1}, {11, 4}, {6, 1}}},
  };
  std::set<std::int32_t> numbers;
  for (const auto& flow : flows) {
    const auto list = bound_->List(flow.flow);
    ASSERT_EQ(list.size(), flow.kindsAndStates.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].endpointKind, flow.kindsAndStates[i].first) << i;
      EXPECT_EQ(list[i].state, flow.kindsAndStates[i].second) << i;
      EXPECT_EQ(list[i].flow, flow.flow);
      // The set runs across both flows, and insert reports false for a number it already holds, so
      // this fails on any number used twice. It is used again below to show that a newcomer's
      // number is not among them.
      EXPECT_TRUE(numbers.insert(list[i].deviceNumber).second);
    }
  }
  const DeviceIdentity speaker = First(*bound_, 0, 1);
  EXPECT_TRUE(simql::IsDefault(speaker.deviceNumber, quenlink::kRoleConsole));
  EXPECT_TRUE(simql::IsDefault(First(*bound_, 0, 7).deviceNumber, quenlink::kRoleCommunications));
  // The same specification comes back after its device is removed, the case in which giving out
  // the old number again would be most tempting. The model has to treat it as a new device.
  simql::Remove(speaker.deviceNumber);
  simql::EndpointSpec again = simql::FixtureEndpoints(simql::Fixture::Full)[0];
  const std::int32_t number = simql::Arrive(again);
  EXPECT_EQ(numbers.count(number), 0u);
  // The old snapshot still names the removed device until the list is built again.
  DeviceIdentity identity{};
  EXPECT_EQ(bound_->byId(0, 0, &identity), simql::kErrNoDevice);
  // A refused lookup leaves a cleared identity. List ignores the result of its lookups, so its
  // callers see zeros in such a place.
  EXPECT_EQ(identity.endpointKind, 0);
  EXPECT_EQ(bound_->createList(), 0);
  // A device that arrives goes to the end of its flow's list, although it has the specification of
  // the one that stood first.
  EXPECT_EQ(bound_->List(0).back().deviceNumber, number);
}

TEST_F(SimQuenlink, PropertiesAnswerTextAndRefuseWhatTheDeviceCannotDo) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  const DeviceIdentity display = First(*bound_, 0, 9);
  const DeviceIdentity mic = First(*bound_, 1, 2);
  // These are passed by address as the argument block, and their meaning depends on the key: role0
  // is also used as selector 0 of the output terminals, and terminals as selector 2 of the same
  // key.
  const std::int32_t master = -1, role0 = 0, role2 = 2, terminals = 2, badChannel = 8;
  // In the order channels, bits, rate. The third differs from the first in its rate alone, so the
  // refusal in the table can only come from 22050.
  const quenlink::FormatQueryArgs eight{8, 16, 44100}, stereo96{2, 24, 96000}, odd{8, 16, 22050};
  const quenlink::VirtualSurroundArgs guid{1, -1, 0}, room{4, 0, 0}, bad{3, 0, 0};
  // The first number selects the query and the second is its operand. Distance 34 and -4 dB are
  // each other's answer, and 27 is there as a selector that is refused.
  const quenlink::SpeakerShiftArgs distance34{28, 34}, minus4dB{28, -4}, wrongShift{27, 34};
  // The two volume keys show one level in two forms: 0.75 and -15 dB fit a straight line over 60
  // dB, as 60 * 0.75 - 60 = -15. The display is inactive, yet its friendly name and its features
  // still answer while its mute does not. The last row names a device number that is not in the
  // model.
  const struct {
    DeviceIdentity device;
    const char16_t* key;
    const void* args;
    size_t bytes;
    std::int32_t result;
    std::u16string text;
  } cases[] = {
      {headphone, u"GetSupportFeature", nullptr, 0, 0, u"1835174,0,0,0,1024,0,3"},
      {headphone, u"GetDeviceID", nullptr, 0, 0, u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1f2e3d4c&0&0000"},
      {display, u"GetDeviceFriendlyName", nullptr, 0, 0, u"HDMI Output (Display Audio)"},
      {speaker, u"DefaultDeviceControl", &role0, 4, 0, u"1"},
      {speaker, u"DefaultDeviceControl", &role2, 4, 0, u"0"},
      {speaker, u"IsSupportFormat", &eight, 8, 0, u"1"},
      {headphone, u"IsSupportFormat", &stereo96, 8, 0, u"1"},
      {speaker, u"IsSupportFormat", &odd, 8, 0, u"0"},
      {speaker, u"VolumeScalarControl", &master, 4, 0, u"0.750000"},
      {speaker, u"VolumeControl", &master, 4, 0, u"-15.000000"},
      {speaker, u"VolumeControl", &badChannel, 4, simql::kErrBadArguments, u""},
      {headphone, u"VolumeControl", nullptr, 0, 0, u"-15.000000"},  // channel 0 of a cleared block
      {speaker, u"OutputTerminalTypeControl", &role0, 4, 0, u"1"},
      {speaker, u"OutputTerminalTypeControl", &terminals, 4, 0, u"3"},
      {headphone, u"OutputTerminalTypeControl", &role0, 4, simql::kErrUnknownKey, u""},
      {speaker, u"VirtualSurroundEffectControl", &guid, 12, 0, u"{D0456018-89C4-4D6E-8134-D45F4A711CC1}"},
      {speaker, u"VirtualSurroundEffectControl", &room, 12, 0, u"0"},
      {speaker, u"VirtualSurroundEffectControl", &bad, 12, simql::kErrBadArguments, u""},
      {speaker, u"GetSpeakerShiftVolumeLevel", &distance34, 8, 0, u"-4"},
      {speaker, u"GetSpeakerShiftDistanceByDB", &minus4dB, 8, 0, u"34"},
      {speaker, u"GetSpeakerShiftVolumeLevel", &wrongShift, 8, simql::kErrBadArguments, u""},
      {speaker, u"DevFormatControl", nullptr, 0, 0, u"48000,16,8"},
      {display, u"MuteControl", nullptr, 0, simql::kErrInactive, u""},
      {display, u"GetSupportFeature", nullptr, 0, 0, u"4,0,0,0,0,0,0"},
      {mic, u"Enable_EQ_GFX", nullptr, 0, simql::kErrUnknownKey, u""},
      {mic, u"BoostControl", nullptr, 0, 0, u"0.000000"},
      {mic, u"__Balance", nullptr, 0, simql::kErrUnknownKey, u""},
      {DeviceIdentity{999, 1, 0, 1}, u"MuteControl", nullptr, 0, simql::kErrNoDevice, u""},
  };
  for (const auto& c : cases) {
    const auto answer = bound_->Read(c.device, c.key, c.args, c.bytes);
    EXPECT_EQ(answer.result, c.result) << Narrow(c.key);
    EXPECT_EQ(answer.text, c.text) << Narrow(c.key);
  }
  EXPECT_EQ(simql::LocalKeyCalls(), 1);
}

// Uses the fixture whose keys hold no values yet, so a read is refused as not present until a
// write creates the value.
TEST_F(SimQuenlink, WritesAreCheckedStoredAndMakeAbsentKeysPresent) {
  Start(simql::Fixture::Fresh);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  const std::int32_t master = -1, channel7 = 7, role0 = 0;
  EXPECT_EQ(bound_->Read(headphone, u"Enable_EQ_GFX").result, simql::kErrNotPresent);
  EXPECT_EQ(bound_->Write(headphone, u"Enable_EQ_GFX", std::int32_t{1}), 0);
  EXPECT_EQ(bound_->Read(headphone, u"Enable_EQ_GFX").text, u"1");
  const struct {
    const char16_t* key;
    std::int32_t result;
  } refused[] = {
      {u"Enable_EQ_GFX", 0},
      {u"EQ_Slider1", simql::kErrOutOfRange},     // 40 > 12
      {u"GetDeviceID", simql::kErrReadOnly},
      {u"DevChannelNumControl", simql::kErrOutOfRange},  // 40 channels
      {u"Enable_SS_LFX", simql::kErrUnknownKey},  // no virtual speakers on the headset
  };
  // The first row writes 0 and is taken; the others write 40, which lies outside the range of the
  // slider and of the channel count. The other two are refused for the key itself, whatever the
  // value.
  for (const auto& c : refused)
    EXPECT_EQ(bound_->Write(headphone, c.key, std::int32_t{c.key == std::u16string(u"Enable_EQ_GFX") ? 0 : 40}), c.result)
        << Narrow(c.key);
  // Half of the 60 dB range: 60 * 0.5 - 60 = -30, so the write in decibels is seen in the model as
  // a scalar of 0.5. A level above 0 dB is refused below.
  EXPECT_EQ(bound_->Write(headphone, u"VolumeControl", -30.0f, &master, 4), 0);
  EXPECT_EQ(simql::Value(headphone.deviceNumber, u"VolumeScalarControl", -1), u"0.500000");
  EXPECT_EQ(bound_->Write(headphone, u"VolumeControl", 3.0f, &master, 4), simql::kErrOutOfRange);
  EXPECT_EQ(bound_->Write(headphone, u"DefaultDeviceControl", std::int32_t{1}, &role0, 4), 0);
  // Fewer channels: the levels of the channels that went are gone, a later channel count brings them back.
  EXPECT_EQ(bound_->Read(headphone, u"VolumeScalarControl", &channel7, 4).result, 0);
  // With two channels only 0 and 1 are left, so channel 7, which answered just before, becomes a
  // bad argument.
  EXPECT_EQ(bound_->Write(headphone, u"DevChannelNumControl", std::int32_t{2}), 0);
  EXPECT_EQ(bound_->Read(headphone, u"VolumeScalarControl", &channel7, 4).result, simql::kErrBadArguments);
  // The record is rate, bits, channels, the reverse of the order in FormatQueryArgs, and the
  // answer's text follows the record. The refused record after it differs only in its rate, and
  // the read that follows shows that nothing of it was stored.
  EXPECT_EQ(bound_->Write(headphone, u"DevFormatControl", quenlink::DeviceFormatRecord{96000, 24, 8}), 0);
  EXPECT_EQ(bound_->Read(headphone, u"DevFormatControl").text, u"96000,24,8");
  EXPECT_EQ(bound_->Write(headphone, u"DevFormatControl", quenlink::DeviceFormatRecord{22050, 24, 8}),
            simql::kErrOutOfRange);
  EXPECT_EQ(bound_->Read(headphone, u"DevFormatControl").text, u"96000,24,8");
  // The level itself is in range; what is refused is the null argument pointer that Write passes
  // when no channel is given.
  EXPECT_EQ(bound_->Write(headphone, u"VolumeControl", 0.0f), simql::kErrBadArguments);  // no channel
}

TEST_F(SimQuenlink, EveryOutputHasAChannelCountInputsRecordTheirsAndTheMonitoringLevelIsACapability) {
  Start(simql::Fixture::Full);
  // Starts from the headset's microphone and changes only the channels and capabilities, so that
  // the differences in the table below come from those two fields.
  simql::EndpointSpec mono = simql::FixtureEndpoints(simql::Fixture::Headset)[1];
  mono.channelCounts = {1};
  mono.caps = 0;  // no monitoring level either
  const std::int32_t monoNumber = simql::Arrive(mono);
  // The list is a snapshot, so it has to be built again before the new microphone can be found in
  // it.
  ASSERT_EQ(bound_->createList(), 0);
  DeviceIdentity monoMic{};
  // Searched by number, because First would return the fixture's own microphone, which has the
  // same kind and comes earlier.
  for (const DeviceIdentity& identity : bound_->List(1))
    if (identity.deviceNumber == monoNumber) monoMic = identity;
  const DeviceIdentity digital = First(*bound_, 0, 4), mic = First(*bound_, 1, 2), line = First(*bound_, 1, 3);
  const DeviceIdentity aux = First(*bound_, 1, 5);
  const std::int32_t left = 0, right = 1;
  const quenlink::FormatQueryArgs mono44{1, 16, 44100}, stereo44{2, 16, 44100}, three44{3, 16, 44100};
  // Each capability is asked of a device that has it and of one that lacks it. The stereo
  // microphone takes channel 1 and one or two channels in a format but not three; the mono one
  // stops at channel 0 and at one channel. The auxiliary input lacks the monitoring level without
  // any change to its specification.
  const struct {
    DeviceIdentity device;
    const char16_t* key;
    const void* args;
    size_t bytes;
    std::int32_t result;
    std::u16string text;
  } cases[] = {
      {digital, u"DevChannelNumControl", nullptr, 0, 0, u"2"},
      {mic, u"AAVolumeControl", &left, 4, 0, u"0.000000"},
      {line, u"GetAAMaxVol", nullptr, 0, 0, u"12.000000"},
      {aux, u"AAVolumeControl", &left, 4, simql::kErrUnknownKey, u""},
      {monoMic, u"AAVolumeControl", &left, 4, simql::kErrUnknownKey, u""},
      {mic, u"VolumeControl", &right, 4, 0, u"-15.000000"},
      {monoMic, u"VolumeControl", &left, 4, 0, u"-15.000000"},
      {monoMic, u"VolumeControl", &right, 4, simql::kErrBadArguments, u""},
      {mic, u"IsSupportFormat", &mono44, 8, 0, u"1"},
      {mic, u"IsSupportFormat", &stereo44, 8, 0, u"1"},
      {mic, u"IsSupportFormat", &three44, 8, 0, u"0"},
      {monoMic, u"IsSupportFormat", &mono44, 8, 0, u"1"},
      {monoMic, u"IsSupportFormat", &stereo44, 8, 0, u"0"},
  };
  // The failure text adds the endpoint's kind, because a key stands in several rows with different
  // devices.
  for (const auto& c : cases) {
    const auto answer = bound_->Read(c.device, c.key, c.args, c.bytes);
    EXPECT_EQ(answer.result, c.result) << Narrow(c.key) << " of " << c.device.endpointKind;
    EXPECT_EQ(answer.text, c.text) << Narrow(c.key) << " of " << c.device.endpointKind;
  }
}

// The machine of plain inputs is "full" where no input has the monitoring level and the headset's
// microphone records one channel; the outputs and the other inputs stay as they are.
TEST_F(SimQuenlink, PlainInputsFixtureHasNoMonitoringLevelAndAMonoHeadsetMicrophone) {
  // The name has to translate both ways, since a fixture can be chosen by its text.
  ASSERT_EQ(simql::FixtureFromName("plain-inputs"), simql::Fixture::PlainInputs);
  EXPECT_STREQ(simql::FixtureName(simql::Fixture::PlainInputs), "plain-inputs");
  // Equal sizes show that this fixture changes endpoints of the full one and does not leave any
  // out.
  EXPECT_EQ(simql::FixtureEndpoints(simql::Fixture::PlainInputs).size(),
            simql::FixtureEndpoints(simql::Fixture::Full).size());
  Start(simql::Fixture::PlainInputs);
  const DeviceIdentity mic = First(*bound_, 1, 2), line = First(*bound_, 1, 3), desktop = First(*bound_, 1, 10);
  const DeviceIdentity speaker = First(*bound_, 0, 1);
  const std::int32_t left = 0, right = 1;
  const quenlink::FormatQueryArgs stereo44{2, 16, 44100};
  // The first six rows are the differences from the full fixture. The last three guard the rest:
  // the line input still has a second channel, the desktop microphone keeps its boost and the
  // speakers keep eight channels.
  const struct {
    DeviceIdentity device;
    const char16_t* key;
    const void* args;
    size_t bytes;
    std::int32_t result;
    std::u16string text;
  } cases[] = {
      {mic, u"AAVolumeControl", &left, 4, simql::kErrUnknownKey, u""},
      {line, u"AAVolumeControl", &left, 4, simql::kErrUnknownKey, u""},
      {desktop, u"AAVolumeControl", &left, 4, simql::kErrUnknownKey, u""},
      {mic, u"VolumeControl", &left, 4, 0, u"-15.000000"},
      {mic, u"VolumeControl", &right, 4, simql::kErrBadArguments, u""},
      {mic, u"IsSupportFormat", &stereo44, 8, 0, u"0"},
      {line, u"VolumeControl", &right, 4, 0, u"-15.000000"},
      {desktop, u"BoostControl", nullptr, 0, 0, u"0.000000"},
      {speaker, u"DevChannelNumControl", nullptr, 0, 0, u"8"},
  };
  for (const auto& c : cases) {
    const auto answer = bound_->Read(c.device, c.key, c.args, c.bytes);
    EXPECT_EQ(answer.result, c.result) << Narrow(c.key) << " of " << c.device.endpointKind;
    EXPECT_EQ(answer.text, c.text) << Narrow(c.key) << " of " << c.device.endpointKind;
  }
}

// A missing channel count and a playing format are separate answers: the count is refused as not
// present while the format already reports eight channels. The write creates the count.
TEST_F(SimQuenlink, AFreshDeviceReportsNoChannelCountUntilOneIsWritten) {
  Start(simql::Fixture::Fresh);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  EXPECT_EQ(bound_->Read(headphone, u"DevChannelNumControl").result, simql::kErrNotPresent);
  EXPECT_EQ(bound_->Read(headphone, u"DevFormatControl").text, u"48000,16,8");  // it still plays them all
  EXPECT_EQ(bound_->Write(headphone, u"DevChannelNumControl", std::int32_t{2}), 0);
  EXPECT_EQ(bound_->Read(headphone, u"DevChannelNumControl").text, u"2");
}

TEST_F(SimQuenlink, AnswersStayInsideTheBufferAndFaultsShapeThem) {
  Start(simql::Fixture::Headset);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  // Three faults on three keys: an answer without its terminating zero, one filled with other
  // characters, and a plain error code.
  simql::SetAnswerFault(u"GetDeviceID", simql::Answer::Unterminated);
  simql::SetAnswerFault(u"GetSupportFeature", simql::Answer::Garbage);
  simql::FailKey(u"MuteControl", 0x4242);
  // Eight units longer than the 512 the library may fill, and preset to a mark, so that a write
  // past the end shows up as a changed mark.
  char16_t value[512 + 8];
  std::fill(std::begin(value), std::end(value), u'#');
  void* valuePointer = value;
  void* argPointer = nullptr;
  // Called directly and not through Read, which would look for a terminating zero that is not
  // there and could not show what lies behind its own buffer.
  ASSERT_EQ(bound_->property(&headphone, u"GetDeviceID", &valuePointer, &argPointer, 0), 0);
  const std::u16string id = u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1f2e3d4c&0&0000";
  // The unit right after the text holds an x where the zero would be, and the next line shows that
  // the filling goes on to the last unit, 511.
  EXPECT_EQ(std::u16string(value, id.size() + 1), id + u"x");
  EXPECT_EQ(value[511], u'x');
  EXPECT_EQ(value[512], u'#');  // nothing beyond the 1024 bytes
  ASSERT_EQ(bound_->property(&headphone, u"GetSupportFeature", &valuePointer, &argPointer, 0), 0);
  // Without a single zero in 512 units, a reader that trusts the terminator would run out of the
  // buffer.
  EXPECT_TRUE(std::none_of(value, value + 512, [](char16_t c) { return c == 0; }));
  EXPECT_EQ(value[512], u'#');
  EXPECT_EQ(bound_->Read(headphone, u"MuteControl").result, 0x4242);
  simql::FailExport(quenlink::kCreateDeviceList, 0x4343);
  EXPECT_EQ(bound_->createList(), 0x4343);
}

// What one callback saw. The device is 0 and the nested read -1 when the event came without a
// device; otherwise the nested read is the result of a call made from inside the callback.
struct Recorded {
  std::int32_t type;
  std::int32_t value;
  std::int32_t device;
  bool onEventThread;
  std::int32_t nestedRead;
};
// Global because the callback is a plain function. It is filled on the event thread and has no
// lock, so a test must call WaitForEvents before it looks, and must clear it first, since it
// outlives the test before.
std::vector<Recorded> g_events;
// Record calls through this, so it has to be set before the callback is registered.
const Bound* g_bound = nullptr;

// The context must come back exactly as it was registered. The nested call uses GetDeviceID, a key
// that was seen to answer without arguments.
void Record(void* context, const DeviceIdentity* device, std::int32_t type, std::int32_t value) {
  EXPECT_EQ(context, &g_events);
  // Calling back into the library works: the event thread holds no lock of the library.
  const std::int32_t nested = device != nullptr ? g_bound->Read(*device, u"GetDeviceID").result : -1;
  g_events.push_back({type, value, device != nullptr ? device->deviceNumber : 0,
                      std::this_thread::get_id() == simql::EventThread(), nested});
}

TEST_F(SimQuenlink, EventsArriveOnTheEventThreadAndStopAtShutDown) {
  Start(simql::Fixture::Headset);
  g_events.clear();
  g_bound = bound_.get();
  ASSERT_EQ(bound_->registerCallback(&Record, &g_events), 0);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  const DeviceIdentity mic = First(*bound_, 1, 2);
  // The speakers are not part of the headset fixture, so they can arrive, change and go without
  // touching the two devices under test.
  simql::EndpointSpec extra = simql::FixtureEndpoints(simql::Fixture::Full)[0];
  const std::int32_t speaker = simql::Arrive(extra);
  simql::SetDefault(speaker, quenlink::kRoleConsole);
  simql::SetState(speaker, quenlink::kStateUnplugged);
  EXPECT_TRUE(simql::ExternalChange(headphone.deviceNumber, u"VolumeScalarControl", -1, u"0.25"));
  EXPECT_TRUE(simql::ExternalChange(headphone.deviceNumber, u"VolumeScalarControl", 1, u"0.25"));
  EXPECT_TRUE(simql::ExternalChange(mic.deviceNumber, u"BoostControl", 0, u"12"));
  EXPECT_TRUE(simql::ExternalChange(mic.deviceNumber, u"AGCControl", 0, u"1"));
  EXPECT_TRUE(simql::ExternalChange(headphone.deviceNumber, u"Enable_EQ_GFX", 0, u"1"));
  // Beyond the slider's range, so the change is refused and must not add an event to the list
  // below.
  EXPECT_FALSE(simql::ExternalChange(headphone.deviceNumber, u"EQ_Slider1", 0, u"99"));
  simql::Remove(speaker);
  simql::WaitForEvents();
  // One pair of type and value for each change that was taken, in the order of the calls. Type 3
  // covers arrival, default, state and removal, told apart by the value: 1, 64, 8 and 2. For the
  // property changes the value is the endpoint's kind, 7 for the headphones and 2 for the
  // microphone. The master level and a channel's level have different types, 0 and 2.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
      {3, 1}, {3, 64}, {3, 8}, {0, 7}, {2, 7}, {5, 2}, {14, 2}, {12, 7}, {3, 2}};
  // An ASSERT, because the loop below indexes both vectors by the expected size.
  ASSERT_EQ(g_events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_events[i].type, expected[i].first) << i;
    EXPECT_EQ(g_events[i].value, expected[i].second) << i;
    EXPECT_TRUE(g_events[i].onEventThread) << i;
  }
  // By the time this callback ran the device had left the model, so an identity in an event may
  // already be stale when it is used.
  EXPECT_EQ(g_events.back().nestedRead, simql::kErrNoDevice);  // the removed device
  EXPECT_EQ(g_events[3].nestedRead, 0);
  // After shut-down no callback runs, even for queued changes.
  EXPECT_EQ(bound_->uninit(), 0);
  // A default-constructed id belongs to no thread: the event thread is gone after shut-down. The
  // module stays loaded, which is why the last read can still be made and is refused as not
  // initialised.
  EXPECT_EQ(simql::EventThread(), std::thread::id());
  simql::SetState(headphone.deviceNumber, quenlink::kStateDisabled);
  simql::WaitForEvents();
  EXPECT_EQ(g_events.size(), expected.size());
  EXPECT_EQ(bound_->Read(headphone, u"GetDeviceID").result, simql::kErrNotInitialised);
}

TEST_F(SimQuenlink, SlowCallHookRunsWithoutTheLibraryLock) {
  Start(simql::Fixture::Headset);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  // -1 means that the hook has not run yet. The nested read passes through the same hook, so the
  // value is set to 0 before the call, or the hook would call itself without end.
  std::atomic<int> inner{-1};
  simql::SetCallHook(quenlink::kPropertyControl, [&] {
    if (inner.load() == -1) {
      inner = 0;
      // One is added to the result so that success gives 1 and differs from the 0 set before the
      // call; a nested read that failed or did not finish leaves something else.
      inner = bound_->Read(headphone, u"MuteControl").result + 1;  // another call while this one waits
    }
  });
  // The outer read has to complete as well, with the ordinary answer, after the nested one has
  // gone through.
  EXPECT_EQ(bound_->Read(headphone, u"MuteControl").text, u"0");
  EXPECT_EQ(inner.load(), 1);
}

TEST_F(SimQuenlink, LogRecordsEveryCallWithItsThreadAndArguments) {
  Start(simql::Fixture::Headset);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  const std::int32_t master = -1;
  // Drops the calls made by Start and First, so that the two calls below are entries 0 and 1.
  simql::ClearLog();
  bound_->Write(headphone, u"VolumeScalarControl", 0.5f, &master, 4);
  // Joined before the log is read, which fixes the order of the two entries. A second thread is
  // needed to see that the entries name their threads apart.
  std::thread([&] { bound_->Read(headphone, u"Enable_EQ_GFX"); }).join();
  const auto log = simql::Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].thread, "main");
  EXPECT_EQ(log[0].exportName, "PropertyControl");
  EXPECT_EQ(log[0].device, headphone.deviceNumber);
  EXPECT_EQ(log[0].key, u"VolumeScalarControl");
  // 1 marks a write and 0 a read. For a write the value is the one asked for, for a read it is the
  // answer.
  EXPECT_EQ(log[0].set, 1);
  EXPECT_EQ(log[0].args, u"channel=-1");
  EXPECT_EQ(log[0].value, u"0.500000");
  EXPECT_EQ(log[1].thread, "thread-1");
  EXPECT_EQ(log[1].set, 0);
  EXPECT_EQ(log[1].value, u"0");
  // The sequence numbers run on across threads, so they give one order for all calls.
  EXPECT_EQ(log[1].sequence, log[0].sequence + 1);
  EXPECT_NE(simql::FormatLog().find("set VolumeScalarControl [channel=-1] = 0.500000 -> 0"), std::string::npos);
}

TEST_F(SimQuenlink, StateFileFollowsEveryWriteAndReadsBackTheSameModel) {
  Start(simql::Fixture::Remembered);
  // The process number in the name keeps test runs that share the temporary directory from writing
  // to each other's file.
  const auto file = std::filesystem::path(testing::TempDir()) / ("quenlink_state_" + std::to_string(::getpid()));
  simql::SetStateFile(file.string());
  const DeviceIdentity mic = First(*bound_, 1, 2);
  // Nothing asks for a save: the write alone has to bring the file up to date before it returns,
  // because the file is read right after it.
  ASSERT_EQ(bound_->Write(mic, u"Enable_AEC_LFX", std::int32_t{1}), 0);
  // Opened as binary so that the bytes compare exactly with the model's text.
  std::ifstream in(file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, simql::StateText());
  EXPECT_NE(saved.find("value Enable_AEC_LFX 0 1\n"), std::string::npos);
  // The new text goes through a file with this ending, which must not be left behind once the
  // write is done.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  // Shut down and unloaded before the model is replaced. TearDown then finds a null pointer and
  // does nothing more.
  bound_->uninit();
  bound_.reset();
  std::string error;
  ASSERT_TRUE(simql::InstallFromStateFile(file.string(), &error)) << error;
  // Equal text after reading back covers everything the file holds, including the order of the
  // endpoints and the next number.
  EXPECT_EQ(simql::StateText(), saved);
  std::filesystem::remove(file);
}

TEST_F(SimQuenlink, BadStateFilesAreRefusedWithTheirLine) {
  const std::string head = "quenlink-state 1\nnext-number 5\nendpoint 1\nkind 7\nflow 0\nstate 1\nchannels 2\nrates 48000\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"quenlink-state 2\n", "line 1: not a Quenlink state file"},
      {"", "line 0: not a Quenlink state file"},
      {head + "value Enable_SS_LFX 0 1\nend\n", "line 9: no key Enable_SS_LFX here"},
      {head + "value MuteControl 0 7\nend\n", "line 9: value refused: MuteControl 0 7"},
      {head + "kind 99\nend\n", "line 9: bad endpoint line: kind 99"},
      {head + "kind 13\nend\n", "line 9: bad endpoint line: kind 13"},
      {head + "kind 104\nend\n", "line 9: bad endpoint line: kind 104"},
      {head + "channels " + std::string(40, '2') + "\nend\n", "line 9: bad endpoint line: channels " + std::string(40, '2')},
      {head + "name " + std::string(600, 'n') + "\nend\n", "line 9: bad endpoint line: name " + std::string(600, 'n')},
      {head + "end\nendpoint 1\nkind 2\nend\n", "line 12: endpoint number used twice or not below next-number"},
      {head, "line 8: the last endpoint has no end"},
      {"quenlink-state 1\nreboot\n", "line 2: unknown line: reboot"},
      {head + "bits 16 24\nvalue DevBitDepthControl 0 32\nend\n", "line 10: value refused: DevBitDepthControl 0 32"},
      {head + "limits MuteControl 0 0 1\nvalue MuteControl 0 1\nend\n", "line 10: value refused: MuteControl 0 1"},
      {head + "limits Nowhere 0 1 1\nend\n", "line 9: bad endpoint line: limits Nowhere 0 1 1"},
      {head + "limits HPAmplifierControl 6 2 1\nend\n", "line 9: bad endpoint line: limits HPAmplifierControl 6 2 1"},
      {head + "limits HPAmplifierControl 0 6 -1\nend\n", "line 9: bad endpoint line: limits HPAmplifierControl 0 6 -1"},
      {head + "limits HPAmplifierControl 0 6\nend\n", "line 9: bad endpoint line: limits HPAmplifierControl 0 6"},
      {head + "limits HPAmplifierControl 0 1e300 1\nend\n",
       "line 9: bad endpoint line: limits HPAmplifierControl 0 1e300 1"},
      {head + "limits HPAmplifierControl 0 6 1\nlimits HPAmplifierControl 0 8 2\nend\n",
       "line 10: bad endpoint line: limits HPAmplifierControl 0 8 2"},
      {head + "end\nendpoint 2\nkind 7\nchannels 2 9\nend\n", "line 12: bad endpoint line: channels 2 9"},
      {head + "value DevChannelNumControl 5 2\nend\n", "line 9: no slot 5 of DevChannelNumControl here"},
      {head + "value VolumeScalarControl 2 0.5\nend\n", "line 9: no slot 2 of VolumeScalarControl here"},
      // A value is checked once its endpoint is complete, and its fault is told at its own line.
      {head + "value VolumeScalarControl 0 0.5\nvalue Enable_SS_LFX 0 1\nlimits MuteControl 0 0 1\nend\n",
       "line 10: no key Enable_SS_LFX here"},
      {head + "value Nothing\nname late\nend\n", "line 9: a value needs a key, a slot and a value"},
  };
  // The model stays empty after each refusal, even in the rows whose first endpoint was complete
  // and had already been read when the fault came.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(simql::InstallFromStateText(c.text, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(simql::Endpoints().empty());
  }
}

// Every kind of key a value is kept under, in slots the library's own calls name (0 without an
// argument, a channel from -1 up to the last one playing, a virtual-surround index) and in slots they
// cannot name: a state file takes exactly the first, and so does another program's change; whatever
// either took is written back readable.
TEST_F(SimQuenlink, ValuesSitOnlyInSlotsTheLibrarysCallsNameAndEveryStateTakenReadsBack) {
  // Headphones that offer two or six channels and play two, with a virtual surround, amplifier limits
  // and output terminals; a mono microphone with a monitoring level.
  const std::string headphones =
      "endpoint 1\nkind 7\nflow 0\nstate 1\ncaps 656\nterminals 3\nchannels 2 6\nvalue DevChannelNumControl 0 2\n";
  // One channel, so slot 1 of its levels must be refused where slot 1 of the headphones is taken.
  const std::string microphone = "endpoint 2\nkind 2\nflow 1\nstate 1\ncaps 1024\nchannels 1\n";
  // Puts the value line under test inside its endpoint, before that endpoint's end line. The other
  // endpoint is there in each case, so a value that landed on the wrong device would show.
  const auto state = [&](const std::string& headphoneValue, const std::string& microphoneValue) {
    return "quenlink-state 1\nnext-number 3\n" + headphones + headphoneValue + "end\n" + microphone + microphoneValue +
           "end\n";
  };
  // For channel levels the limit is the count in force, 2, and not the larger 6 that is offered:
  // slot 1 is taken, slot 2 refused. Slot -1 is the master level but is refused for a key without
  // channels. Two keys answer reads under further selectors that are no stored values, so those
  // slots are refused too.
  const struct {
    std::int32_t endpoint;
    const char* key;
    std::int32_t slot;
    const char* value;
    bool taken;
  } cases[] = {  // values as the file keeps them (floats with six decimals)
      {1, "MuteControl", 0, "1", true},
      {1, "MuteControl", 1, "1", false},
      {1, "MuteControl", -1, "1", false},
      {1, "DevChannelNumControl", 5, "2", false},
      {1, "VolumeScalarControl", -1, "0.500000", true},
      {1, "VolumeScalarControl", 1, "0.500000", true},
      {1, "VolumeScalarControl", 2, "0.500000", false},  // offered, not playing
      {1, "VolumeScalarControl", 99, "0.500000", false},
      {1, "VolumeScalarControl", -2, "0.500000", false},
      {2, "VolumeScalarControl", 0, "0.500000", true},
      {2, "VolumeScalarControl", 1, "0.500000", false},
      {2, "AAVolumeScalarControl", 0, "0.500000", true},
      {2, "AAVolumeScalarControl", 1, "0.500000", false},
      {1, "VirtualSurroundEffectControl", -1, "1", true},
      {1, "VirtualSurroundEffectControl", 1, "2", true},
      {1, "VirtualSurroundEffectControl", 2, "1", false},
      {1, "OutputTerminalTypeControl", 0, "2", true},
      {1, "OutputTerminalTypeControl", 2, "3", false},  // the terminal mask is the endpoint's, no value
      {1, "HPAmplifierControl", 0, "4", true},
      {1, "HPAmplifierControl", 1, "4", false},  // the maximum is the library's answer, no value
  };
  for (const auto& c : cases) {
    // Built exactly as the file writes a value line, so that the same string serves as input here
    // and as the text searched for in the output.
    const std::string line = std::string("value ") + c.key + " " + std::to_string(c.slot) + " " + c.value + "\n";
    const std::string name = line.substr(0, line.size() - 1);
    std::string error;
    const bool taken = simql::InstallFromStateText(c.endpoint == 1 ? state(line, "") : state("", line), &error);
    EXPECT_EQ(taken, c.taken) << name << ": " << error;
    if (!taken) {
      // The refusal has to name the slot. A refusal of the key or of the value would mean that the
      // row tests something other than it claims.
      EXPECT_NE(error.find("no slot " + std::to_string(c.slot) + " of " + c.key), std::string::npos) << error;
    }
    // Starts again from the state without the value, so that a line found in the output below can
    // only come from the external change and not from the file read above.
    ASSERT_TRUE(simql::InstallFromStateText(state("", ""), &error)) << error;
    // The second way into the model must give the same verdict as the file. If it took a slot the
    // file refuses, the model could write a state that it cannot read.
    EXPECT_EQ(simql::ExternalChange(c.endpoint, wtext::FromUtf8(c.key), c.slot, wtext::FromUtf8(c.value)), c.taken)
        << name;
    const std::string written = simql::StateText();
    EXPECT_EQ(written.find(line) != std::string::npos, c.taken) << name;
    // Done for refused rows as well: a refused change must also leave a state that reads back to
    // the same text.
    EXPECT_TRUE(simql::InstallFromStateText(written, &error)) << name << ": " << error;
    EXPECT_EQ(simql::StateText(), written) << name;
  }
}

// The channel count decides which channel levels exist, wherever its line stands among the values:
// a level for a channel the count removes is refused before and after it, and levels the count keeps
// give the same model in either order.
TEST_F(SimQuenlink, AStateFilesChannelCountAndLevelsGiveOneAnswerInEitherOrder) {
  const auto state = [](const std::string& first, const std::string& second) {
    return "quenlink-state 1\nnext-number 2\nendpoint 1\nkind 7\nflow 0\nstate 1\nchannels 2 6\nvalue " + first +
           "\nvalue " + second + "\nend\n";
  };
  const std::string count = "DevChannelNumControl 0 2";
  // The count in force is 2, so channel 4 has no level although 6 channels are offered, while
  // channel 1 and the master keep theirs.
  const struct {
    const char* level;
    const char* refusal;  // null when the level is taken
  } cases[] = {
      // offered, not playing once the count is read
      {"VolumeScalarControl 4 0.500000", "no slot 4 of VolumeScalarControl here"},
      {"VolumeScalarControl 1 0.500000", nullptr},
      {"VolumeScalarControl -1 0.500000", nullptr},  // the master, whose value new channels would take
  };
  for (const auto& c : cases) {
    std::string levelFirstError, countFirstError;
    const bool levelFirst = simql::InstallFromStateText(state(c.level, count), &levelFirstError);
    // Taken before the second install, which replaces the model that this text describes.
    const std::string levelFirstText = simql::StateText();
    const bool countFirst = simql::InstallFromStateText(state(count, c.level), &countFirstError);
    EXPECT_EQ(levelFirst, c.refusal == nullptr) << c.level << ": " << levelFirstError;
    EXPECT_EQ(countFirst, c.refusal == nullptr) << c.level << ": " << countFirstError;
    if (c.refusal == nullptr) {
      // Not only both accepted but the same model: if a channel count applied late reset or added
      // levels, the two texts would differ.
      EXPECT_EQ(levelFirstText, simql::StateText()) << c.level;
    } else {
      // One refusal in either order, told at the level's own line: the first value line or the second.
      EXPECT_EQ(levelFirstError, std::string("line 8: ") + c.refusal);
      EXPECT_EQ(countFirstError, std::string("line 9: ") + c.refusal);
    }
  }
}

// Every kind the library reports arrives and reads back from the state; a kind it does not report
// (the panel's own 104 for an S/PDIF input) never enters the model, so no state is left unreadable.
TEST_F(SimQuenlink, OnlyTheLibrarysKindsArriveAndEachReadsBackFromTheState) {
  for (simql::Fixture fixture : simql::AllFixtures()) {
    simql::Install(fixture);
    const size_t before = simql::Endpoints().size();
    // Arrive answers 0 instead of a number for a kind it does not take, and the count of endpoints
    // below shows that nothing was added.
    for (std::int32_t kind : {0, 13, 104, -1}) {
      simql::EndpointSpec spec;
      spec.kind = kind;
      EXPECT_EQ(simql::Arrive(spec), 0) << kind;
    }
    EXPECT_EQ(simql::Endpoints().size(), before);
    // All kinds arrive as inputs, whatever flow they have in the fixtures, with a spec that is
    // otherwise left as constructed. They come on top of the fixture's own endpoints, so kinds
    // occur twice, and the state has to read back all the same.
    for (std::int32_t kind : simql::kEndpointKinds) {
      simql::EndpointSpec spec;
      spec.kind = kind;
      spec.flow = quenlink::kFlowCapture;
      EXPECT_NE(simql::Arrive(spec), 0) << kind;
    }
    const std::string text = simql::StateText();
    std::string error;
    EXPECT_TRUE(simql::InstallFromStateText(text, &error)) << simql::FixtureName(fixture) << ": " << error;
    EXPECT_EQ(simql::StateText(), text) << simql::FixtureName(fixture);
  }
}

// The log keeps the last calls only, and a reader that follows it takes what is new since the call it
// saw last, so that a long run neither grows nor copies more each time.
TEST_F(SimQuenlink, TheLogKeepsTheLastCallsAndAFollowerReadsOnlyWhatIsNew) {
  Start(simql::Fixture::Headset);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  // The number of the last call made by Start and First; the calls below are counted from here.
  const long before = simql::Log().back().sequence;
  // Three more than the log holds, so the oldest entries have to go, those from before the loop
  // among them.
  for (size_t call = 0; call < simql::kLogCapacity + 3; ++call) bound_->Read(headphone, u"Enable_EQ_GFX");
  const std::vector<simql::LogEntry> log = simql::Log();
  ASSERT_EQ(log.size(), simql::kLogCapacity);
  const long last = before + static_cast<long>(simql::kLogCapacity) + 3;
  EXPECT_EQ(log.back().sequence, last);
  // A full log ends at last and holds kLogCapacity entries without a gap: with a capacity of 10
  // and a last call of 50, the first is 41.
  EXPECT_EQ(log.front().sequence, last - static_cast<long>(simql::kLogCapacity) + 1);
  // The number passed is that of the last call already seen and is not returned again: after last
  // - 2 come last - 1 and last, and after last nothing. Asking from 0 gives what the log still
  // holds, not the calls that have dropped out.
  const std::vector<simql::LogEntry> fresh = simql::LogSince(last - 2);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].sequence, last - 1);
  EXPECT_TRUE(simql::LogSince(last).empty());
  EXPECT_EQ(simql::LogSince(0).size(), simql::kLogCapacity);
}

// Reads a state with depths and limits of its own back to the same text; a list lost on the way
// would show up as a different text. Limits are written with six decimals in the order minimum,
// maximum, step.
TEST_F(SimQuenlink, StateFilesKeepTheEndpointsOwnDepthsAndLimits) {
  simql::Install(simql::Fixture::Full);
  const std::string full = simql::StateText();
  EXPECT_NE(full.find("bits 16 24 32\n"), std::string::npos);
  EXPECT_NE(full.find("limits BoostControl 0.000000 20.000000 20.000000\n"), std::string::npos);
  std::string error;
  ASSERT_TRUE(simql::InstallFromStateText(full, &error)) << error;
  EXPECT_EQ(simql::StateText(), full);
}

TEST_F(SimQuenlink, AStateFileIsReplacedOnlyByOneClosedWhole) {
  simql::Install(simql::Fixture::Empty);
  const auto file = std::filesystem::path(testing::TempDir()) / ("quenlink_close_" + std::to_string(::getpid()));
  const auto temporary = std::filesystem::path(file.string() + ".tmp");
  // Naming the file is enough to have it written, as the comparison below shows before anything in
  // the model has changed.
  simql::SetStateFile(file.string());
  const auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string good = contents();
  ASSERT_EQ(good, simql::StateText());
  // A disk that is full when the close writes the buffered text (a short text stays in the stream's
  // buffer until then): the good file stays.
  std::filesystem::create_symlink("/dev/full", temporary);
  // This arrival is the change that makes the library save, and so run into the full device.
  simql::EndpointSpec aux;
  aux.kind = 5;
  aux.flow = quenlink::kFlowCapture;
  simql::Arrive(aux);
  // Guards the test's premise: with a text this short the failure comes at the close. A longer
  // text might overflow the stream's buffer and fail earlier, which is another case.
  ASSERT_LT(simql::StateText().size(), 1024u);
  // Had the temporary file been renamed over the good one in spite of the failure, the link itself
  // would now stand in its place.
  ASSERT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(contents(), good);
  // symlink_status looks at the link and not at its target. A plain exists would follow it to
  // /dev/full and say that it is there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  // With the link gone the next change is saved normally, so one failed save does not stop the
  // later ones.
  simql::Arrive(aux);
  EXPECT_EQ(contents(), simql::StateText());
  simql::SetStateFile("");
  std::filesystem::remove(file);
}

// The answer of a speaker-shift query.
std::int32_t Shift(const Bound& bound, const DeviceIdentity& device, const char16_t* key, std::int32_t value) {
  // Passes the selector that the query wants, so a caller gives the key and the distance or level
  // alone.
  const quenlink::SpeakerShiftArgs args{quenlink::kSpeakerShiftSelector, value};
  const auto answer = bound.Read(device, key, &args, sizeof args);
  EXPECT_EQ(answer.result, 0);
  // A refused query gives an empty text, for which stoi throws, so the test ends here instead of
  // going on with an invented number.
  return std::stoi(Narrow(answer.text));
}

TEST_F(SimQuenlink, SpeakerShiftIsOneMonotoneModelOfLevelsAndDistances) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1);
  const auto level = [&](std::int32_t distance) { return Shift(*bound_, speaker, u"GetSpeakerShiftVolumeLevel", distance); };
  const auto distance = [&](std::int32_t dB) { return Shift(*bound_, speaker, u"GetSpeakerShiftDistanceByDB", dB); };
  // Going from a level to a distance and back must be exact. The other direction cannot be: the 32
  // distances from 19 to 50 share the 18 levels from -13 to 4, so several distances have the same
  // level.
  for (std::int32_t dB = -13; dB <= 4; ++dB) {
    const std::int32_t units = distance(dB);
    EXPECT_GE(units, 19) << dB;
    EXPECT_LE(units, 50) << dB;
    EXPECT_EQ(level(units), dB) << dB;
  }
  // A greater distance may keep the level or lower it, but must not raise it.
  for (std::int32_t units = 20; units <= 50; ++units) EXPECT_LE(level(units), level(units - 1)) << units;
  // Operands outside the ranges are held at the nearest end and not refused: 9 dB answers like 4
  // with 19, and distance 90 answers like 50 with -13.
  const struct {
    const char16_t* key;
    std::int32_t value, answer;
  } ends[] = {
      {u"GetSpeakerShiftDistanceByDB", 4, 19},  {u"GetSpeakerShiftDistanceByDB", -4, 34},
      {u"GetSpeakerShiftDistanceByDB", -13, 50}, {u"GetSpeakerShiftDistanceByDB", 9, 19},
      {u"GetSpeakerShiftDistanceByDB", -40, 50}, {u"GetSpeakerShiftVolumeLevel", 0, 4},  // a failed read's 0
      {u"GetSpeakerShiftVolumeLevel", 19, 4},   {u"GetSpeakerShiftVolumeLevel", 50, -13},
      {u"GetSpeakerShiftVolumeLevel", 90, -13},
  };
  for (const auto& c : ends) EXPECT_EQ(Shift(*bound_, speaker, c.key, c.value), c.answer) << Narrow(c.key) << c.value;
}

// The headset's microphone boost (0..30 step 1), the desktop microphone's (one step of 20), the
// headphone amplifier (0..12 step 2), and an amplifier that answers a step of 0.
TEST_F(SimQuenlink, LimitsAnswerByArgumentAndOlderWindowsKnowsBoostAsAnInteger) {
  Start(simql::Fixture::Full);
  simql::EndpointSpec odd = simql::FixtureEndpoints(simql::Fixture::Headset)[0];
  // Minimum 2, maximum 8 and step 0. The minimum is not 0, so that it can be told from a missing
  // answer.
  odd.limits = {{u"HPAmplifierControl", 2, 8, 0}};
  const std::int32_t oddNumber = simql::Arrive(odd);
  ASSERT_EQ(bound_->createList(), 0);
  const DeviceIdentity mic = First(*bound_, 1, 2), desktop = First(*bound_, 1, 10), headphone = First(*bound_, 0, 7);
  DeviceIdentity oddHeadphone{};
  for (const DeviceIdentity& identity : bound_->List(0))
    if (identity.deviceNumber == oddNumber) oddHeadphone = identity;
  // The selector picks what is read: 0 the value, 1 the maximum, 2 the minimum, 3 the step.
  // Anything else is a bad argument. The odd amplifier answers 2 as its value too, the lowest its
  // limits allow.
  const struct {
    DeviceIdentity device;
    const char16_t* key;
    std::int32_t selector;
    std::int32_t result;
    std::u16string answer;
  } reads[] = {
      {mic, u"BoostControl", 0, 0, u"0.000000"},           {mic, u"BoostControl", 1, 0, u"30.000000"},
      {mic, u"BoostControl", 2, 0, u"0.000000"},           {mic, u"BoostControl", 3, 0, u"1.000000"},
      {desktop, u"BoostControl", 1, 0, u"20.000000"},      {desktop, u"BoostControl", 3, 0, u"20.000000"},
      {headphone, u"HPAmplifierControl", 0, 0, u"0"},       {headphone, u"HPAmplifierControl", 1, 0, u"12"},
      {headphone, u"HPAmplifierControl", 3, 0, u"2"},       {oddHeadphone, u"HPAmplifierControl", 0, 0, u"2"},
      {oddHeadphone, u"HPAmplifierControl", 2, 0, u"2"},   {oddHeadphone, u"HPAmplifierControl", 3, 0, u"0"},
      {mic, u"BoostControl", 4, simql::kErrBadArguments, u""},
      {mic, u"BoostControl", -1, simql::kErrBadArguments, u""},
  };
  for (const auto& c : reads) {
    const auto answer = bound_->Read(c.device, c.key, &c.selector, sizeof c.selector);
    EXPECT_EQ(answer.result, c.result) << Narrow(c.key) << " " << c.selector;
    EXPECT_EQ(answer.text, c.answer) << Narrow(c.key) << " " << c.selector;
  }
  // Selectors again: value names the part that can be written, maximum one that can only be read.
  // So 10 dB is refused as read-only under selector 1, although the number lies inside the limits.
  const std::int32_t value = 0, maximum = 1;
  EXPECT_EQ(bound_->Write(desktop, u"BoostControl", 20.0f, &value, 4), 0);
  EXPECT_EQ(bound_->Write(desktop, u"BoostControl", 21.0f, &value, 4), simql::kErrOutOfRange);
  EXPECT_EQ(bound_->Write(desktop, u"BoostControl", 10.0f, &maximum, 4), simql::kErrReadOnly);
  EXPECT_EQ(bound_->Write(desktop, u"BoostControl", 10.0f), simql::kErrBadArguments);  // no argument
  EXPECT_EQ(bound_->Write(headphone, u"HPAmplifierControl", std::int32_t{12}, &value, 4), 0);
  EXPECT_EQ(bound_->Write(headphone, u"HPAmplifierControl", std::int32_t{14}, &value, 4), simql::kErrOutOfRange);
  EXPECT_EQ(bound_->Read(headphone, u"HPAmplifierControl", &value, 4).text, u"12");

  // The library of older Windows: an integer without argument, over the same value.
  Bound older(false);
  // The older library is never initialised here, yet it answers, because it works on the model
  // that bound_ has set up. That is what lets the two be compared below.
  ASSERT_NE(older.property, nullptr);
  EXPECT_EQ(older.Read(mic, u"BoostControl").text, u"0");
  EXPECT_EQ(older.Write(mic, u"BoostControl", std::int32_t{1}), 0);
  EXPECT_EQ(older.Read(mic, u"BoostControl").text, u"1");
  // The integer written through the older library reads back as "1" here and not as "1.000000", so
  // the text is passed on as it was stored.
  EXPECT_EQ(bound_->Read(mic, u"BoostControl", &value, 4).text, u"1");
  EXPECT_TRUE(simql::ExternalChange(mic.deviceNumber, u"BoostControl", 0, u"5.5"));
  // The stored 5.5 loses its fraction on the way to an integer.
  EXPECT_EQ(older.Read(mic, u"BoostControl").text, u"5");
  EXPECT_EQ(older.Write(mic, u"BoostControl", std::int32_t{31}), simql::kErrOutOfRange);
  // Only the boost differs between the two libraries. The amplifier still takes its selector here
  // and answers its maximum.
  EXPECT_EQ(older.Read(headphone, u"HPAmplifierControl", &maximum, 4).text, u"12");
}

TEST_F(SimQuenlink, WritesBeyondTheDevicesRangesAreRefused) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1), headphone = First(*bound_, 0, 7);
  // Selector 4 with index 0 is a valid target, so a refusal under it is about the value. Index 2
  // does not exist, so there the argument is refused before the value matters.
  const quenlink::VirtualSurroundArgs room{4, 0, 0}, noSuchIndex{4, 2, 0};
  // Most ranges are tried at the edge, one step inside and one outside: -180 and 179 are taken,
  // -181 and 180 are not. In the speaker masks 0x637 has no 0x8 bit, while 0x208 is 0x200, which
  // is allowed, plus 0x8, which is not.
  const struct {
    DeviceIdentity device;
    const char16_t* key;
    std::int32_t value;
    const void* args;
    std::int32_t result;
  } cases[] = {
      {speaker, u"SS_LF_ANGLE", -180, nullptr, 0},
      {speaker, u"SS_LF_ANGLE", 179, nullptr, 0},
      {speaker, u"SS_LF_ANGLE", -181, nullptr, simql::kErrOutOfRange},  // a rotation carried past -180
      {speaker, u"SS_LF_ANGLE", 180, nullptr, simql::kErrOutOfRange},
      {speaker, u"SS_C_DIST", 18, nullptr, simql::kErrOutOfRange},
      {speaker, u"SS_C_DIST", 51, nullptr, simql::kErrOutOfRange},
      {speaker, u"BM_LargeSpeaker", 0x637, nullptr, 0},
      {speaker, u"BM_LargeSpeaker", 0x208, nullptr, simql::kErrOutOfRange},  // 0x8 is the woofer
      {speaker, u"BM_LargeSpeaker", -1, nullptr, simql::kErrOutOfRange},
      {speaker, u"RFX_ENVIRONMENT", 0, nullptr, simql::kErrOutOfRange},
      {speaker, u"RFX_ENVIRONMENT", 27, nullptr, simql::kErrOutOfRange},
      {speaker, u"DevBitDepthControl", 32, nullptr, 0},
      {headphone, u"DevBitDepthControl", 32, nullptr, simql::kErrOutOfRange},  // the headset plays 16 and 24
      {speaker, u"VirtualSurroundEffectControl", 3, &room, simql::kErrOutOfRange},
      {speaker, u"VirtualSurroundEffectControl", 1, &noSuchIndex, simql::kErrBadArguments},
  };
  // The 12 is the size of VirtualSurroundArgs and has no effect in the rows without arguments,
  // since Write copies nothing then.
  for (const auto& c : cases)
    EXPECT_EQ(bound_->Write(c.device, c.key, c.value, c.args, 12), c.result) << Narrow(c.key) << " " << c.value;
  // The format query agrees with the depth writes above: 32 bits on the speakers, not on the
  // headset.
  const quenlink::FormatQueryArgs speaker32{8, 32, 48000}, headphone32{2, 32, 48000};
  EXPECT_EQ(bound_->Read(speaker, u"IsSupportFormat", &speaker32, 8).text, u"1");
  EXPECT_EQ(bound_->Read(headphone, u"IsSupportFormat", &headphone32, 8).text, u"0");
}

TEST_F(SimQuenlink, KeyFaultsByAccessEndpointAndCall) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1), headphone = First(*bound_, 0, 7);
  const auto write = [&](const DeviceIdentity& device) { return bound_->Write(device, u"EQ_Slider1", std::int32_t{3}); };
  const auto read = [&](const DeviceIdentity& device) { return bound_->Read(device, u"EQ_Slider1").result; };
  // No device is named, so the fault applies to all of them, but to writes alone: the read of the
  // same key on the same device goes through.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4801, .access = simql::Access::Writes});
  EXPECT_EQ(write(speaker), 0x4801);
  EXPECT_EQ(read(speaker), 0);
  // Added beside the fault on writes, which differs in access and device and so is not replaced.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4802, .access = simql::Access::Reads, .device = headphone.deviceNumber});
  EXPECT_EQ(read(headphone), 0x4802);
  EXPECT_EQ(read(speaker), 0);
  simql::ClearFaults();
  // The count covers reads and writes together and hits one call: the write is the first, the read
  // after it the second and the one refused, and later calls go through.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4803, .nthCall = 2});
  EXPECT_EQ(write(speaker), 0);
  EXPECT_EQ(read(speaker), 0x4803);
  EXPECT_EQ(write(speaker), 0);
  EXPECT_EQ(read(speaker), 0);
  // The same access and device again replaces the fault: it counts from the start.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4804, .nthCall = 1});
  EXPECT_EQ(read(headphone), 0x4804);
  EXPECT_EQ(read(headphone), 0);
  // A bare code, without access, device or count, refuses reads and writes on all devices until it
  // is taken away.
  simql::FailKey(u"EQ_Slider1", 0x4805);
  EXPECT_EQ(write(headphone), 0x4805);
  EXPECT_EQ(read(speaker), 0x4805);
  // Taken away for every access and device; another key's fault stays.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4806, .access = simql::Access::Writes, .device = speaker.deviceNumber});
  simql::FailKey(u"EQ_Slider2", 0x4807);
  // Clears by key alone, including the fault that was set for one access and one device. The fault
  // on the other slider must survive, which the last line shows.
  simql::ClearKeyFaults(u"EQ_Slider1");
  EXPECT_EQ(write(speaker), 0);
  EXPECT_EQ(read(headphone), 0);
  EXPECT_EQ(bound_->Read(speaker, u"EQ_Slider2").result, 0x4807);
}

// The device refuses writes by their order since the refusal, whatever the key and the endpoint, and a
// start or stop of listening counts among them: the values it keeps are those of the writes it took.
// Reads go on; read-only keys and a key's own fault answer as before and are no write it takes.
TEST_F(SimQuenlink, WriteRefusalsByOrder) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1), headphone = First(*bound_, 0, 7);
  const std::int32_t speakerNumber = speaker.deviceNumber, headphoneNumber = headphone.deviceNumber;
  // The results belong to three writes that alternate between two devices, so a count kept per
  // device would give a different pattern: under AllButFirst the headphones' first write would
  // then be taken.
  struct {
    simql::WriteRefusal refusal;
    std::int32_t results[3];  // the speakers' band, the headphones' band, the speakers' band again
  } rows[] = {
      {simql::WriteRefusal::Every, {simql::kErrInjected, simql::kErrInjected, simql::kErrInjected}},
      {simql::WriteRefusal::AllButFirst, {0, simql::kErrInjected, simql::kErrInjected}},
      {simql::WriteRefusal::OnlyFirst, {simql::kErrInjected, 0, 0}},
      {simql::WriteRefusal::None, {0, 0, 0}},
  };
  // Raised before each write, so that no write asks for a value an earlier one asked for, and a
  // stored value shows which write it came from.
  std::int32_t value = 1;
  for (const auto& row : rows) {
    // Setting the rule starts its count again, so the rows do not depend on how many writes went
    // before.
    simql::RefuseWrites(row.refusal);
    const std::int32_t numbers[3] = {speakerNumber, headphoneNumber, speakerNumber};
    const DeviceIdentity* devices[3] = {&speaker, &headphone, &speaker};
    for (int i = 0; i < 3; ++i) {
      // Read from the model and not through the library, so that it adds no entry to the log
      // examined below.
      const std::u16string before = *simql::Value(numbers[i], u"EQ_Slider1");
      // A read-only key's write neither counts nor is refused by the rule.
      EXPECT_EQ(bound_->Write(*devices[i], u"IsSupportDolbyDigitalLive", std::int32_t{1}), simql::kErrReadOnly);
      EXPECT_EQ(bound_->Write(*devices[i], u"EQ_Slider1", ++value), row.results[i]) << static_cast<int>(row.refusal) << " " << i;
      EXPECT_EQ(bound_->Read(*devices[i], u"EQ_Slider1").result, 0);
      // The last entry is the read just made, so the write is the one before it.
      const simql::LogEntry write = simql::Log()[simql::Log().size() - 2];
      EXPECT_EQ(Narrow(write.value), std::to_string(value));  // what a refused write asked for, too
      // After a refusal the model must still hold the value from before the write, not the one
      // that was asked for.
      const std::string kept = row.results[i] == 0 ? std::to_string(value) : Narrow(before);
      EXPECT_EQ(Narrow(*simql::Value(numbers[i], u"EQ_Slider1")), kept) << static_cast<int>(row.refusal) << " " << i;
    }
  }
  // The key's own fault answers first and does not use up the refusal: the write to the third
  // slider is still the first that counts, and is refused.
  simql::FailKey(u"EQ_Slider2", {.code = 0x4808, .access = simql::Access::Writes});
  simql::RefuseWrites(simql::WriteRefusal::OnlyFirst);
  EXPECT_EQ(bound_->Write(speaker, u"EQ_Slider2", std::int32_t{2}), 0x4808);
  EXPECT_EQ(bound_->Write(speaker, u"EQ_Slider3", std::int32_t{2}), simql::kErrInjected);
  simql::ClearFaults();
  EXPECT_EQ(bound_->Write(speaker, u"EQ_Slider3", std::int32_t{2}), 0);

  // Looked up here because Bound does not hold this export.
  const auto run = wmod::As<quenlink::RunListen2DeviceFn>(GetProcAddress(bound_->module, quenlink::kRunListen2Device));
  DeviceIdentity mic = First(*bound_, 1, 2);
  // Asks the model afresh on every call, so it shows the state after each attempt. It also answers
  // false if the microphone is not in the model.
  const auto listening = [&mic] {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == mic.deviceNumber) return endpoint.listening;
    return false;
  };
  // The write to a slider is the first and is taken; the start of listening is then the second and
  // is refused. Under OnlyFirst the order is turned round, and the start uses up the refusal, so
  // the slider after it is taken.
  simql::RefuseWrites(simql::WriteRefusal::AllButFirst);
  EXPECT_EQ(bound_->Write(speaker, u"EQ_Slider3", std::int32_t{3}), 0);
  EXPECT_EQ(run(&mic), simql::kErrInjected) << "the second of the writes";
  EXPECT_FALSE(listening());
  simql::RefuseWrites(simql::WriteRefusal::OnlyFirst);
  EXPECT_EQ(run(&mic), simql::kErrInjected);
  EXPECT_EQ(bound_->Write(speaker, u"EQ_Slider3", std::int32_t{4}), 0);
  simql::RefuseWrites(simql::WriteRefusal::None);
  EXPECT_EQ(run(&mic), 0);
  EXPECT_TRUE(listening());
}

// The log tells the whole write, whatever refuses it: the key's own fault, a key the endpoint does not
// have, an endpoint that is not active, the refusal by order. Each entry keeps the argument and value.
TEST_F(SimQuenlink, ARefusedWriteIsLoggedWithItsArgumentAndValue) {
  Start(simql::Fixture::Full);
  const DeviceIdentity speaker = First(*bound_, 0, 1), headphone = First(*bound_, 0, 7);
  // Ends up as the last output that is not active. The ASSERT below guards against a fixture
  // without one, for which the number would stay 0.
  DeviceIdentity inactive{};
  for (const DeviceIdentity& identity : bound_->List(0))
    if (identity.state != quenlink::kStateActive) inactive = identity;
  ASSERT_NE(inactive.deviceNumber, 0);
  const std::int32_t left = 0;
  const auto level = [&](const DeviceIdentity& device) {
    return bound_->Write(device, u"VolumeControl", -6.5f, &left, sizeof left);
  };
  const auto mute = [&](const DeviceIdentity& device) { return bound_->Write(device, u"MuteControl", std::int32_t{1}); };
  // Each row sets up its refusal, makes one write and names the result and the log's text.
  // Argument and value are joined with a space, so a key without argument gives " 1" with the
  // space in front.
  const struct {
    const char* what;
    std::function<void()> refusal;
    std::function<std::int32_t()> write;
    std::int32_t result;
    const char* logged;  // argument and value
  } rows[] = {
      {"the key refused", [] { simql::FailKey(u"MuteControl", {.code = 0x4809, .access = simql::Access::Writes}); },
       [&] { return mute(speaker); }, 0x4809, " 1"},
      {"a channel's level refused",
       [] { simql::FailKey(u"VolumeControl", {.code = 0x480A, .access = simql::Access::Writes}); },
       [&] { return level(headphone); }, 0x480A, "channel=0 -6.500000"},
      {"a key the endpoint does not have", [] {},
       [&] { return bound_->Write(headphone, u"DeviceSpecificControl", std::int32_t{1}); }, simql::kErrUnknownKey, " 1"},
      {"an endpoint that is not active", [] {}, [&] { return level(inactive); }, simql::kErrInactive,
       "channel=0 -6.500000"},
      {"the first write refused by order", [] { simql::RefuseWrites(simql::WriteRefusal::OnlyFirst); },
       [&] { return mute(speaker); }, simql::kErrInjected, " 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The refusal is set before the log is cleared, so that the entry counted below is the write's
    // alone.
    row.refusal();
    simql::ClearLog();
    EXPECT_EQ(row.write(), row.result);
    const std::vector<simql::LogEntry> log = simql::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Narrow(log[0].args) + " " + Narrow(log[0].value), row.logged);
    // Both kinds of refusal are taken away after each row, or one row's fault would answer the
    // next row's write.
    simql::ClearFaults();
    simql::RefuseWrites(simql::WriteRefusal::None);
  }
}

TEST_F(SimQuenlink, ReportedFlowsAndRaisedEventsAreTheTestsOwn) {
  Start(simql::Fixture::Headset);
  g_events.clear();
  g_bound = bound_.get();
  ASSERT_EQ(bound_->registerCallback(&Record, &g_events), 0);
  const DeviceIdentity mic = First(*bound_, 1, 2);
  // Changes the flow that the identity reports, not the list it stands in: the microphone is still
  // found as entry 0 of the capture flow, now claiming to render.
  simql::ReportFlow(mic.deviceNumber, quenlink::kFlowRender);
  DeviceIdentity reported{};
  ASSERT_EQ(bound_->byId(quenlink::kFlowCapture, 0, &reported), 0);
  EXPECT_EQ(reported.flow, quenlink::kFlowRender);
  EXPECT_EQ(reported.deviceNumber, mic.deviceNumber);

  // Raised without a device, so the callback gets a null pointer and Record stores device 0.
  // Nothing in the model changes with these events.
  for (std::int32_t value : {0, 128, 256, 512, 1024}) simql::RaiseEvent(quenlink::kEventDeviceChange, value);
  // A type and value of the test's own, passed on unchanged, this time with a device.
  simql::RaiseEvent(99, 7, mic.deviceNumber);
  simql::WaitForEvents();
  const std::vector<std::pair<std::int32_t, std::int32_t>> raised = {{3, 0},   {3, 128},  {3, 256},
                                                                     {3, 512}, {3, 1024}, {99, 7}};
  ASSERT_EQ(g_events.size(), raised.size());
  for (size_t i = 0; i < raised.size(); ++i) {
    EXPECT_EQ(std::pair(g_events[i].type, g_events[i].value), raised[i]) << i;
    // Only the last event named a device, so only there is the microphone's number expected.
    EXPECT_EQ(g_events[i].device, i + 1 == raised.size() ? mic.deviceNumber : 0) << i;
  }
}

TEST_F(SimQuenlink, ThePanelsOwnLevelWritesComeBackOnlyWhenEchoIsOn) {
  Start(simql::Fixture::Headset);
  g_events.clear();
  g_bound = bound_.get();
  ASSERT_EQ(bound_->registerCallback(&Record, &g_events), 0);
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  const std::int32_t master = -1, right = 1;
  // Five writes: a master level, a channel's level, a mute, a mute out of range and a switch. Run
  // twice with the same values, first without and then with the echo.
  const auto writeAll = [&] {
    bound_->Write(headphone, u"VolumeScalarControl", 0.5f, &master, 4);
    bound_->Write(headphone, u"VolumeControl", -6.0f, &right, 4);
    bound_->Write(headphone, u"MuteControl", std::int32_t{1});
    bound_->Write(headphone, u"MuteControl", std::int32_t{7});  // refused: no event
    bound_->Write(headphone, u"Enable_EQ_GFX", std::int32_t{1});
  };
  // Made with the callback registered, so the empty list shows that own writes raise nothing by
  // default, and not that nobody was listening.
  writeAll();
  simql::WaitForEvents();
  EXPECT_TRUE(g_events.empty());
  simql::EchoOwnWrites(true);
  writeAll();
  simql::WaitForEvents();
  // Three events for five writes: the master as type 0, the channel as type 2 and the mute as type
  // 1. The refused mute and the switch bring none. The second round repeats values already stored,
  // so an echo does not depend on a change. The 7 is the headphones' kind.
  const std::vector<std::pair<std::int32_t, std::int32_t>> echoed = {{0, 7}, {2, 7}, {1, 7}};
  ASSERT_EQ(g_events.size(), echoed.size());
  for (size_t i = 0; i < echoed.size(); ++i) EXPECT_EQ(std::pair(g_events[i].type, g_events[i].value), echoed[i]) << i;
}

// Builds a 48 kHz, 16-bit PCM file in memory. The claimed data length is separate from the real
// one, so a file can lie about its size. The four dots stand where the RIFF size belongs, which
// ParseWave does not look at.
std::string Wave(std::uint16_t channels, std::uint32_t frames, std::uint32_t claimedData) {
  std::string bytes = "RIFF....WAVEfmt ";
  // Appends as many bytes as the value's type has, which is why the calls below spell out their
  // types: a plain int in place of a 16-bit field would shift all that follows.
  const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{16});
  put(std::uint16_t{1});
  put(channels);
  put(std::uint32_t{48000});
  put(std::uint32_t{48000u * channels * 2});
  put(static_cast<std::uint16_t>(channels * 2));
  put(std::uint16_t{16});
  bytes += "data";
  put(claimedData);
  bytes.append(frames * channels * 2, '\1');
  return bytes;
}

TEST_F(SimQuenlink, TestSoundsPlayCheckedWaveFilesAndReportTheirEnd) {
  sysclock::SetMode(sysclock::Mode::Manual);  // the 10 ms sound must not end by itself meanwhile
  Start(simql::Fixture::Full);
  g_events.clear();
  g_bound = bound_.get();
  bound_->registerCallback(&Record, &g_events);
  // 480 mono frames of 2 bytes are the 960 bytes claimed. The other file claims 100000 with the
  // same 960 behind it, and so has to be refused.
  wtesting::HostWrite("Program Files/Varko/Lumet/sound/L-Front.wav", Wave(1, 480, 960));
  wtesting::HostWrite("Program Files/Varko/Lumet/sound/Bad.wav", Wave(1, 480, 100000));
  const DeviceIdentity speaker = First(*bound_, 0, 1);
  const DeviceIdentity display = First(*bound_, 0, 9);
  const char16_t* good = u"C:\\Program Files\\Varko\\Lumet\\sound\\L-Front.wav";
  EXPECT_EQ(bound_->play(u"C:\\Program Files\\Varko\\Lumet\\sound\\Bad.wav", 1, &speaker, -1), simql::kErrBadFile);
  EXPECT_EQ(bound_->play(u"C:\\Program Files\\Varko\\Lumet\\sound\\None.wav", 1, &speaker, -1), simql::kErrBadFile);
  // The file is good, so this refusal comes from the inactive display alone.
  EXPECT_EQ(bound_->play(good, 1, &display, -1), simql::kErrInactive);
  // The one call that is taken. The list of sounds below therefore holds a single entry, which
  // also shows that the refused calls left nothing behind.
  EXPECT_EQ(bound_->play(good, 0x400, &speaker, -1), 0);
  ASSERT_EQ(simql::TestSounds().size(), 1u);
  EXPECT_EQ(simql::TestSounds()[0].speakerMask, 0x400u);
  EXPECT_EQ(simql::TestSounds()[0].frames, 480u);
  EXPECT_TRUE(simql::IsTestSoundPlaying());
  // The clock is stopped and not advanced here, so the sound ends through this call alone.
  simql::FinishTestSound();
  simql::WaitForEvents();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].type, quenlink::kEventTestSoundEnd);
  EXPECT_EQ(g_events[0].value, 1);
  EXPECT_FALSE(simql::IsTestSoundPlaying());
}

TEST_F(SimQuenlink, ASoundEndsAfterItsDurationOnTheClockAndAStopReportsItsEndUnlessTurnedOff) {
  // With the clock in the test's hands the end falls on an exact millisecond and does not depend
  // on how fast the machine runs.
  sysclock::SetMode(sysclock::Mode::Manual);
  Start(simql::Fixture::Headset);
  g_events.clear();
  g_bound = bound_.get();
  bound_->registerCallback(&Record, &g_events);
  wtesting::HostWrite("Program Files/Varko/Lumet/sound/Center.wav", Wave(1, 480, 960));  // 10 ms at 48 kHz
  const char16_t* path = u"C:\\Program Files\\Varko\\Lumet\\sound\\Center.wav";
  const DeviceIdentity headphone = First(*bound_, 0, 7);
  // Waits for the queued events before counting, so an end raised just now is included. It counts
  // from the start of the test, hence the totals of 1 and then 2 below.
  const auto ends = [] {
    simql::WaitForEvents();
    return std::count_if(g_events.begin(), g_events.end(),
                         [](const Recorded& e) { return e.type == quenlink::kEventTestSoundEnd; });
  };

  ASSERT_EQ(bound_->play(path, 4, &headphone, -1), 0);
  // 480 frames at 48000 a second last 10 ms: after 9 the sound still plays, and the tenth ends it
  // and reports the end once.
  sysclock::AdvanceMs(9);
  EXPECT_EQ(ends(), 0);
  EXPECT_TRUE(simql::IsTestSoundPlaying());
  sysclock::AdvanceMs(1);
  EXPECT_EQ(ends(), 1);
  EXPECT_FALSE(simql::IsTestSoundPlaying());
  EXPECT_EQ(g_events.back().device, headphone.deviceNumber);
  EXPECT_EQ(bound_->stop(), simql::kErrNotPlaying);  // an ended sound has nothing left to stop

  ASSERT_EQ(bound_->play(path, 4, &headphone, -1), 0);
  EXPECT_EQ(bound_->stop(), 0);
  EXPECT_EQ(ends(), 2);  // the stopped sound's end
  // Well past the time at which the stopped sound would have ended, so a timer left running would
  // show up as a third end.
  sysclock::AdvanceMs(20);
  EXPECT_EQ(ends(), 2);

  // Two ways to end a sound silently. The close runs with the report turned on, so its silence
  // does not come from the setting.
  const struct {
    bool stopReports;
    bool close;
  } quiet[] = {{false, false}, {true, true}};  // a stop with the report turned off; a close
  for (const auto& c : quiet) {
    simql::SetStopReportsEnd(c.stopReports);
    ASSERT_EQ(bound_->play(path, 4, &headphone, -1), 0);
    EXPECT_EQ(c.close ? bound_->close() : bound_->stop(), 0);
    sysclock::AdvanceMs(20);
    // The total stays at 2 through both rounds, also after the time of a natural end has gone by.
    EXPECT_EQ(ends(), 2) << c.stopReports << c.close;
    EXPECT_FALSE(simql::IsTestSoundPlaying());
  }
}

TEST_F(SimQuenlink, ALibraryLeftInitialisedIsReportedAndReset) {
  Start(simql::Fixture::Empty);
  // Read while the library is still initialised, the state a program would leave by forgetting
  // uninit.
  EXPECT_NE(wtesting::LiveReport().find("Quenlink library still initialised"), std::string::npos);
  // After shut-down the report no longer mentions the library, although its module is still
  // loaded. TearDown calls uninit a second time.
  bound_->uninit();
  EXPECT_EQ(wtesting::LiveReport().find("Quenlink"), std::string::npos);
}

}  // namespace
