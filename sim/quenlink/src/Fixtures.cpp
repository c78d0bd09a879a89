// Hardware ids are written as the library reports them, in lower case.
//
// The fixtures: the product headset (headphone and microphone), a machine with every endpoint kind,
// no device, one inactive device, a fresh headset that cannot report its effects (nor its channel
// count) yet, a headset that remembers settings from an earlier run, and the machine of the effect
// panels (every endpoint kind with every effect its panels need), also fresh. The card's speakers also
// play 32-bit samples; its desktop microphone has a boost of one step. The microphones and the line
// input have the monitoring level ("AA"), except on the machine of plain inputs.

#include <array>

#include "Library.h"

namespace simql {
namespace {

using quenlink::kFlowCapture;
using quenlink::kFlowRender;
using quenlink::kStateActive;
namespace f = feature;

constexpr std::uint32_t kAllRoles = 0x7;
constexpr std::uint32_t kConsoleRoles = 0x3;  // console and multimedia
constexpr std::uint32_t kCommunicationsRole = 0x4;

constexpr const char16_t* kHeadsetId = u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1f2e3d4c&0&0000";
constexpr const char16_t* kCardId = u"hdaudio\\func_01&ven_7a21&dev_0301&subsys_7a210301&rev_1000\\4&2b1f0a3c&0&0001";
constexpr const char16_t* kDisplayId = u"hdaudio\\func_01&ven_6e11&dev_0042&subsys_00000000&rev_1001\\5&1a2b3c4d&0&0001";
constexpr const char16_t* kHeadphoneSurroundGuid = u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}";
constexpr const char16_t* kDolbySurroundGuid = u"{D0456018-89C4-4D6E-8134-D45F4A711CC1}";
constexpr const char16_t* kDolbyV2SurroundGuid = u"{AC02E636-CB62-42EF-A97C-5F4C1CDFEC13}";

EndpointSpec Make(std::int32_t kind, std::int32_t flow, std::u16string name, const char16_t* id) {
  EndpointSpec spec;
  spec.kind = kind;
  spec.flow = flow;
  spec.name = std::move(name);
  spec.deviceId = id;
  return spec;
}

EndpointSpec HeadsetHeadphone() {
  EndpointSpec spec = Make(7, kFlowRender, u"Headphones (Corvane 7.1 Headset)", kHeadsetId);
  spec.words[0] = f::kEnvironment | f::kEqualizer | f::kSurroundHeadphone | f::kChannelCopy | f::kVoiceClarity |
                  f::kDynamicBass | f::kSmartVolume;
  spec.words[1] = f::kDolbyHeadphoneV2;
  spec.words[2] = f::kExtension | f::kAsio;
  spec.caps = cap::kQuavSurround71 | cap::kHardwareTone | cap::kHeadphoneAmplifier | cap::kVirtualSurround;
  spec.channelCounts = {2, 6, 8};
  spec.sampleRates = {44100, 48000, 96000};
  spec.surroundGuid = kHeadphoneSurroundGuid;
  spec.defaultRoles = kAllRoles;
  return spec;
}

EndpointSpec HeadsetMicrophone() {
  EndpointSpec spec = Make(2, kFlowCapture, u"Microphone (Corvane 7.1 Headset)", kHeadsetId);
  spec.words[0] = f::kNoiseReduction | f::kEchoCancellation | f::kNoiseCancellation | f::kSingingEcho | f::kMorphel;
  spec.caps = cap::kBoost | cap::kAgc | cap::kAALevel;
  spec.defaultRoles = kAllRoles;
  return spec;
}

std::vector<EndpointSpec> Headset() { return {HeadsetHeadphone(), HeadsetMicrophone()}; }

std::vector<EndpointSpec> RenderOfFull() {
  EndpointSpec speaker = Make(1, kFlowRender, u"Speakers (Varko HD Audio)", kCardId);
  speaker.words[0] = f::kVirtual | f::kEnvironment | f::kEqualizer | f::kBassManagement | f::kSurroundSpeakers |
                     f::kChannelCopy | f::kPitchShifter | f::kVocalFading | f::kDynamicBass | f::kSmartVolume |
                     f::kAudioSheenor;
  speaker.words[1] = f::kDolbyVirtualSpeaker | f::kDolbyPLIIx | f::kDtsNeoPC | f::kDtsSurroundSensation;
  speaker.words[2] = f::kExtension;
  speaker.caps = cap::kHardwareTone | cap::kOutputTerminal | cap::kQuavSurround71 | cap::kVirtualSurround;
  speaker.channelCounts = {2, 4, 6, 8};
  speaker.sampleRates = {44100, 48000, 96000, 192000};
  speaker.bitDepths = {16, 24, 32};
  speaker.terminals = 0x3;
  speaker.surroundGuid = kDolbySurroundGuid;
  speaker.defaultRoles = kConsoleRoles;

  EndpointSpec headphone = HeadsetHeadphone();
  headphone.defaultRoles = kCommunicationsRole;

  EndpointSpec digital = Make(4, kFlowRender, u"Digital Output (Varko HD Audio)", kCardId);
  digital.words[0] = f::kVirtual | f::kEqualizer | f::kSvn;
  digital.caps = cap::kDolbyDigitalLive | cap::kDtsInteractive;

  EndpointSpec display = Make(9, kFlowRender, u"HDMI Output (Display Audio)", kDisplayId);
  display.state = quenlink::kStateUnplugged;
  display.words[0] = f::kEqualizer;
  display.channelCounts = {2, 6, 8};

  EndpointSpec quarter = Make(12, kFlowRender, u"Rear Speakers (Varko HD Audio)", kCardId);
  quarter.words[0] = f::kVirtual | f::kEqualizer | f::kBassManagement;
  quarter.caps = cap::kDeviceSpecific;
  quarter.channelCounts = {2, 4};
  quarter.bitDepths = {16, 24, 32};
  return {speaker, headphone, digital, display, quarter};
}

std::vector<EndpointSpec> CaptureOfFull() {
  EndpointSpec line = Make(3, kFlowCapture, u"Line In (Varko HD Audio)", kCardId);
  line.caps = cap::kAgc | cap::kAALevel;
  EndpointSpec aux = Make(5, kFlowCapture, u"Aux In (Varko HD Audio)", kCardId);
  EndpointSpec mix = Make(8, kFlowCapture, u"Stereo Mix (Varko HD Audio)", kCardId);
  mix.state = quenlink::kStateDisabled;
  EndpointSpec desktop = Make(10, kFlowCapture, u"Desktop Microphone (Varko HD Audio)", kCardId);
  desktop.words[0] = f::kNoiseReduction | f::kNoiseCancellation | f::kMorphel;
  desktop.caps = cap::kBoost | cap::kAALevel;
  desktop.limits = {{u"BoostControl", 0, 20, 20}};  // one step: boost on or off
  EndpointSpec coaxial = Make(4, kFlowCapture, u"Digital Input (Varko HD Audio)", kCardId);
  EndpointSpec rca = Make(11, kFlowCapture, u"Digital Input RCA (Varko HD Audio)", kCardId);
  rca.state = quenlink::kStateNotPresent;
  EndpointSpec cd = Make(6, kFlowCapture, u"CD Audio (Varko HD Audio)", kCardId);
  return {HeadsetMicrophone(), line, aux, mix, desktop, coaxial, rca, cd};
}

std::vector<EndpointSpec> Full() {
  std::vector<EndpointSpec> specs = RenderOfFull();
  for (EndpointSpec& spec : CaptureOfFull()) specs.push_back(std::move(spec));
  return specs;
}

std::vector<EndpointSpec> Remembered() {
  std::vector<EndpointSpec> specs = Headset();
  specs[0].presets = {{u"VolumeScalarControl", -1, u"0.400000"}, {u"Enable_EQ_GFX", 0, u"1"},
                      {u"EQ_Slider1", 0, u"4"},                  {u"EQ_Slider10", 0, u"-3"},
                      {u"Enable_VELDAN_HPSPK_LFX", 0, u"1"},     {u"VELDAN_HPSPK_ROOMSIZE", 0, u"2"},
                      {u"Enable_RFX_GFX", 0, u"1"},              {u"RFX_ENVIRONMENT", 0, u"7"},
                      {u"DevChannelNumControl", 0, u"8"}};
  specs[1].presets = {{u"Enable_ENC_LFX", 0, u"1"}, {u"Enable_NOISEREDUCTION_LFX", 0, u"1"},
                      {u"MICECHO_Level", 0, u"30"}, {u"BoostControl", 0, u"10.000000"}};
  return specs;
}

// The machine of the effect panels: "full" where every render output runs two channels (the Dolby
// and DTS panels need stereo) and each endpoint offers every effect a panel of its kind has: Dolby
// Headphone, DTS Surround Sensation and Dolby Headphone V2 on the headphones as on the speakers, the
// Dolby Headphone V2 virtual surround on the rear speakers, the environment on the digital output,
// beam forming on the headset's microphone and echo cancellation on the desktop microphone.
std::vector<EndpointSpec> Effects() {
  std::vector<EndpointSpec> specs = Full();
  for (EndpointSpec& spec : specs) {
    switch (spec.kind) {
      case 1:
        spec.words[1] |= f::kDolbyHeadphone | f::kDolbyHeadphoneV2;
        break;
      case 7:
        spec.words[1] |= f::kDolbyHeadphone | f::kDolbyVirtualSpeaker | f::kDtsSurroundSensation;
        break;
      case 12:
        spec.caps |= cap::kVirtualSurround;
        spec.surroundGuid = kDolbyV2SurroundGuid;
        break;
      case 2:
        spec.words[0] |= f::kBeamForming;
        break;
      case 10:
        spec.words[0] |= f::kEchoCancellation;
        break;
      case 4:
        if (spec.flow == kFlowRender) spec.words[0] |= f::kEnvironment;
        break;
      default:
        break;
    }
    if (spec.kind == 1 || spec.kind == 7 || spec.kind == 12) spec.presets.push_back({u"DevChannelNumControl", 0, u"2"});
  }
  return specs;
}

// "full" with plain inputs: no microphone nor the line input has the monitoring level, and the
// headset's microphone records one channel.
std::vector<EndpointSpec> PlainInputs() {
  std::vector<EndpointSpec> specs = Full();
  for (EndpointSpec& spec : specs) {
    spec.caps &= ~cap::kAALevel;
    if (spec.kind == 2) spec.channelCounts = {1};
  }
  return specs;
}

struct Named {
  Fixture fixture;
  const char* name;
};
constexpr std::array<Named, 9> kNames = {{{Fixture::Headset, "headset"},
                                          {Fixture::Full, "full"},
                                          {Fixture::Empty, "empty"},
                                          {Fixture::OneInactive, "one-inactive"},
                                          {Fixture::Fresh, "fresh"},
                                          {Fixture::Remembered, "remembered"},
                                          {Fixture::Effects, "effects"},
                                          {Fixture::EffectsFresh, "effects-fresh"},
                                          {Fixture::PlainInputs, "plain-inputs"}}};

}  // namespace

std::optional<Fixture> FixtureFromName(std::string_view name) {
  for (const Named& named : kNames)
    if (name == named.name) return named.fixture;
  return std::nullopt;
}

const char* FixtureName(Fixture fixture) {
  for (const Named& named : kNames)
    if (named.fixture == fixture) return named.name;
  return "";
}

std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> fixtures;
  for (const Named& named : kNames) fixtures.push_back(named.fixture);
  return fixtures;
}

std::vector<EndpointSpec> FixtureEndpoints(Fixture fixture) {
  switch (fixture) {
    case Fixture::Headset: return Headset();
    case Fixture::Full: return Full();
    case Fixture::Empty: return {};
    case Fixture::OneInactive: {
      EndpointSpec headphone = HeadsetHeadphone();
      headphone.state = quenlink::kStateUnplugged;
      return {headphone};
    }
    case Fixture::Fresh: {
      std::vector<EndpointSpec> specs = Headset();
      for (EndpointSpec& spec : specs) spec.effectValues = false;
      return specs;
    }
    case Fixture::Remembered: return Remembered();
    case Fixture::Effects: return Effects();
    case Fixture::PlainInputs: return PlainInputs();
    case Fixture::EffectsFresh: {
      std::vector<EndpointSpec> specs = Effects();
      for (EndpointSpec& spec : specs) spec.effectValues = false;
      return specs;
    }
  }
  return {};
}

}  // namespace simql
