// The library's registration: every panel name of its families makes its handler through the handler
// factory, and the start-up restore writes the families' defaults where a device cannot read them.

#include "EffectRig.h"
#include "effects/DTSSSHandler.h"
#include "effects/DolbyHPVSHandler.h"
#include "effects/EMHandler.h"
#include "effects/EQHandler.h"
#include "effects/GraveloHandler.h"
#include "effects/KaraokeHandler.h"
#include "effects/LevelEffectHandlers.h"
#include "effects/MicInAECHandler.h"
#include "effects/MicInBeamFormingHandler.h"
#include "effects/MicInBoostHandler.h"
#include "effects/MicInToggleHandlers.h"
#include "effects/QuavSurroundHeadPhoneHandler.h"
#include "effects/QuavSurroundSpeakersHandler.h"
#include "effects/UpmixHandlers.h"
#include "effects/VirtualHandler.h"
#include "win32/system.h"

namespace effects_test::registration {

// Checks which handler each panel name makes and which default values the restore writes to a
// device. Names go through the handler factory once RegisterEffectHandlers has filled it. Writes
// are taken from simql's log and compared, as text and in order, with one list of defaults per
// effect family, both for the whole restore and for a family's InitDeviceDefaults alone. The log
// and the injected faults are shared state, so the log is cleared before each run. Repeated runs
// matter: the first makes the keys readable, and a later one shows what is still written.
TEST(Registration, EveryPanelNameMakesItsHandler) {
  // Empties the factory first, so that a name is found only if RegisterEffectHandlers registers
  // it.
  ClearHandlerClasses();
  RegisterEffectHandlers();
  // Several panel names share one handler: many SpeakerQuarter panels get the Speaker one, while
  // SpeakerQuarterVirtual and SpeakerQuarterEQ have their own. The last four rows expect an empty
  // name, so for them the test shows that a handler is made but not which one.
  const struct {
    const char16_t* panel;
    const char16_t* handler;
  } rows[] = {
      {u"HeadPhoneDolbyHPVS", u"HeadPhoneDolbyHPVSHandler"},
      {u"SpeakerDolbyHPVS", u"SpeakerDolbyHPVSHandler"},
      {u"SpeakerQuarterDolbyHPVS", u"SpeakerDolbyHPVSHandler"},
      {u"SpeakerVirtualDolbyHPVS", u"SpeakerVirtualDolbyHPVSHandler"},
      {u"SpeakerQuarterVirtualDolbyHPVS", u"SpeakerVirtualDolbyHPVSHandler"},
      {u"HeadPhoneDTSSS", u"HeadPhoneDTSSSHandler"},
      {u"SpeakerDTSSS", u"SpeakerDTSSSHandler"},
      {u"SpeakerQuarterDTSSS", u"SpeakerDTSSSHandler"},
      {u"SpeakerHWEQ", u"SpeakerHWEQ"},
      {u"SpeakerQuarterHWEQ", u"SpeakerHWEQ"},
      {u"HeadPhoneHWEQ", u"SpeakerHWEQ"},
      {u"MicInAEC", u"MicInAECHandler"},
      {u"DesktopMicAEC", u"MicInAECHandler"},
      {u"MicInBeamForming", u"MicInBeamForming"},
      {u"MicInBoost", u"MicInBoostHandler"},
      {u"DesktopMicBoost", u"MicInBoostHandler"},
      {u"SpeakerEM", u"SpeakerEMHandler"},
      {u"SpeakerQuarterEM", u"SpeakerEMHandler"},
      {u"HeadPhoneEM", u"HeadPhoneEMHandler"},
      {u"SPDIFOutEM", u"SPDIFOutEMHandler"},
      {u"MicInENC", u"MicInENCHandler"},
      {u"DesktopMicENC", u"MicInENCHandler"},
      {u"MicInNoiseReduction", u"MicInNoiseReductionHandler"},
      {u"DesktopMicNoiseReduction", u"MicInNoiseReductionHandler"},
      {u"SpeakerAmbiora", u"SpeakerAmbioraHandler"},
      {u"SpeakerQuarterAmbiora", u"SpeakerAmbioraHandler"},
      {u"HeadPhoneAmbiora", u"HeadPhoneAmbioraHandler"},
      {u"SpeakerDolbyHPV2", u"SpeakerDolbyHPV2Handler"},
      {u"SpeakerQuarterDolbyHPV2", u"SpeakerDolbyHPV2Handler"},
      {u"HeadPhoneDolbyHPV2", u"HeadPhoneDolbyHPV2Handler"},
      {u"SpeakerVirtualDolbyHPV2", u"SpeakerVirtualDolbyHPV2Handler"},
      {u"SpeakerQuarterVirtualDolbyHPV2", u"SpeakerVirtualDolbyHPV2Handler"},
      {u"HeadPhoneQuavSurroundHeadPhone", u"HeadPhoneQuavSurroundHeadPhoneHandler"},
      {u"SpeakerQuavSurroundHeadPhone", u"SpeakerQuavSurroundHeadPhoneHandler"},
      {u"SpeakerQuarterQuavSurroundHeadPhone", u"SpeakerQuavSurroundHeadPhoneHandler"},
      {u"SpeakerVirtualQuavSurroundHeadPhone", u"SpeakerVirtualQuavSurroundHeadPhoneHandler"},
      {u"SpeakerQuarterVirtualQuavSurroundHeadPhone", u"SpeakerVirtualQuavSurroundHeadPhoneHandler"},
      {u"SpeakerQuavSurroundSpeakers", u"SpeakerQuavSurroundSpeakersHandler"},
      {u"SpeakerQuarterQuavSurroundSpeakers", u"SpeakerQuavSurroundSpeakersHandler"},
      {u"HeadPhoneQuavSurroundSpeakers", u"HeadPhoneQuavSurroundSpeakers"},
      {u"SpeakerDolbyPLIIx", u"SpeakerDolbyPLIIx"},
      {u"SpeakerQuarterDolbyPLIIx", u"SpeakerDolbyPLIIx"},
      {u"SpeakerDTSNeoPC", u"SpeakerDTSNeoPC"},
      {u"SpeakerQuarterDTSNeoPC", u"SpeakerDTSNeoPC"},
      {u"SpeakerVirtual", u"SpeakerVirtualHandler"},
      {u"SpeakerQuarterVirtual", u"SpeakerQuarterVirtualHandler"},
      {u"HeadPhoneVirtual", u"HeadPhoneVirtualHandler"},
      {u"SPDIFOutVirtual", u"SPDIFOutVirtualHandler"},
      {u"SpeakerEQ", u"SpeakerEQHandler"},
      {u"SpeakerQuarterEQ", u"SpeakerQuarterEQHandler"},
      {u"HeadPhoneEQ", u"HeadPhoneEQHandler"},
      {u"SPDIFOutEQ", u"SPDIFOutEQHandler"},
      {u"SpeakerKaraoke", u"SpeakerKaraokeHandler"},
      {u"SpeakerQuarterKaraoke", u"SpeakerKaraokeHandler"},
      {u"HeadPhoneQuavKarivo", u"HeadPhoneKaraokeHandler"},
      {u"SPDIFOutKaraoke", u"SPDIFOutKaraokeHandler"},
      {u"MicInKaraoke", u"MicInKaraokeHandler"},
      {u"MicInQuavMorphel", u"MicInKaraokeHandler"},
      {u"DesktopMicKaraoke", u"MicInKaraokeHandler"},
      {u"DesktopMicQuavMorphel", u"MicInKaraokeHandler"},
      {u"SpeakerGravelo", u"GraveloHandler"},
      {u"SpeakerQuavSmartVolume", u""},
      {u"HeadPhoneQuavDynamicBass", u""},
      {u"SpeakerQuavAudioSheenor", u""},
      {u"HeadPhoneQuavVoiceClarity", u""},
  };
  for (const auto& row : rows) {
    IHandler* handler = CreateHandler(row.panel);
    ASSERT_NE(handler, nullptr) << Narrow(row.panel);
    EXPECT_EQ(handler->GetName(), row.handler) << Narrow(row.panel);
    // CreateHandler hands the object to the caller, who gives it back once the name has been
    // compared.
    handler->Release();
  }
  // Leaves no registered classes behind for tests that follow in the same process.
  ClearHandlerClasses();
}

// The restore's writes of one run, "Kind KEY=VALUE" in order (kinds by their endpoint names).
std::vector<std::string> RestoreWrites(CDriverInstance* driver) {
  simql::ClearLog();
  driver->RestoreAllEffects();
  // The log is read only after the worker is done; otherwise work it still had in hand could be
  // missing from the result.
  driver->WaitForDirectXWorker();
  std::vector<std::string> writes;
  for (const simql::LogEntry& entry : simql::Log()) {
    if (entry.set != 1) continue;
    std::int32_t kind = 0;
    // The log names the device by endpoint number while the expected lines use the kind, so the
    // number is looked up here; with no match the kind stays 0.
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == entry.device) kind = endpoint.kind;
    // A refused write stays in the list, as "Speaker DH_Mode refused", so it shows up as a
    // difference from the expected "Speaker DH_Mode=0" instead of vanishing.
    writes.push_back(Narrow(EndpointKindName(kind)) + " " + Narrow(entry.key) +
                     (entry.result != 0 ? " refused" : "=" + Narrow(entry.value)));
  }
  return writes;
}

// Works on its own copy, so the shared lists stay without a device name and can serve several
// kinds: DH_Mode=0 becomes "HeadPhone DH_Mode=0" or "Speaker DH_Mode=0".
std::vector<std::string> Prefixed(const char* kind, std::vector<std::string> writes) {
  for (std::string& write : writes) write = std::string(kind) + " " + write;
  return writes;
}

// In this and the following lists the order is part of what is tested, with the family's enable
// switch first. The same list serves each device kind that has the family.
const std::vector<std::string> kEnvironment = {"Enable_RFX_GFX=0", "RFX_ROOMSIZE=0", "RFX_ENVIRONMENT=1"};
const std::vector<std::string> kSurroundSensation = {
    "Enable_SURRSENS_LFX=0", "Enable_SURRSENS_USEHP=0", "SURRSENS_CONTENTTYPE=0",    "SURRSENS_EXPFACTOR=0",
    "ENABLE_SURRSENS_DIALOGCLARITY=0", "SURRSENS_DIALOGCLARITY_GAIN=0", "SURRSENS_MIXLFE=0", "SURRSENS_SPEAKERANGLE=5"};
const std::vector<std::string> kDolby = {"Enable_DHDVS_LFX=0", "DH_Mode=0", "DVS_Mode=0", "DHDVS_USEDH=0"};
const std::vector<std::string> kNeoPC = {"Enable_NEOPC_LFX=0", "NEOPC_MODE=0", "NEOPC_SLIDER_CENTERGAIN=5",
                                         "NEOPC_SLIDER_DIMENSION=7"};
const std::vector<std::string> kPLIIx = {"Enable_PLIIX_LFX=0", "PLIIX_MODE=0", "PLIIX_PANORAMA=0",
                                         "PLIIX_SLIDER_CENTERWIDTH=4", "PLIIX_SLIDER_DIMENSION=7"};
// Shares its keys with kHeadphoneSurround, except that the angle takes the place of the room size.
// VELDAN_HPSPK_USEHP also starts differently, 0 here and 1 there, so the restore gives a device
// just one of the two lists.
const std::vector<std::string> kSpeakerSurround = {"Enable_VELDAN_HPSPK_LFX=0", "VELDAN_HPSPK_USEHP=0",
                                                   "Enable_Channel_COPY_LFX=0", "VELDAN_HPSPK_SPKANGLE=0",
                                                   "VELDAN_HPSPK_MODE=0"};
const std::vector<std::string> kHeadphoneSurround = {"Enable_VELDAN_HPSPK_LFX=0", "VELDAN_HPSPK_USEHP=1",
                                                     "Enable_Channel_COPY_LFX=0", "VELDAN_HPSPK_ROOMSIZE=1",
                                                     "VELDAN_HPSPK_MODE=0"};
// The room: off, then each speaker's default angle and the distance of -4 dB.
const std::vector<std::string> kVirtual = {
    "Enable_SS_LFX=0",  "SS_C_ANGLE=0",      "SS_C_DIST=34",     "SS_LF_ANGLE=-45", "SS_LF_DIST=34",
    "SS_LB_ANGLE=-135", "SS_LB_DIST=34",     "SS_LS_ANGLE=-90",  "SS_LS_DIST=34",   "SS_RF_ANGLE=45",
    "SS_RF_DIST=34",    "SS_RB_ANGLE=135",   "SS_RB_DIST=34",    "SS_RS_ANGLE=90",  "SS_RS_DIST=34",
    "SS_LFE_ANGLE=15",  "SS_LFE_DIST=34"};

// A device that cannot read its effects gets every family's defaults, in the restore's order of
// devices and families; one that holds its values gets none.
class FreshRestore : public EffectRig {
 public:
  simql::Fixture Fixture() const override { return simql::Fixture::EffectsFresh; }
};

const std::vector<std::string> kRenderKaraoke = {"Enable_KEYSHIFT_GFX=0", "Enable_VOCALCANCEL_GFX=0", "VOCALCANCEL_LEVEL=50",
                                                 "KEYSHIFT_LEVEL=0"};
const std::vector<std::string> kEqualiser = {"Enable_EQ_GFX=0", "EQ_Slider1=0", "EQ_Slider2=0", "EQ_Slider3=0",
                                             "EQ_Slider4=0",    "EQ_Slider5=0", "EQ_Slider6=0", "EQ_Slider7=0",
                                             "EQ_Slider8=0",    "EQ_Slider9=0", "EQ_Slider10=0"};
// The default bass level of 12 is the value that the panel's slider shows as position 0.
const std::vector<std::string> kBassManagement = {"Enable_BM_GFX=0", "BM_Slider_Frequency=100", "BM_Slider_BassLevel=12",
                                                  "BM_LargeSpeaker=0"};
const std::vector<std::string> kSmartVolume = {"Enable_ADAPTIVEVOLUME_GFX=0", "ADAPTIVEVOLUME_LEVEL=70",
                                               "ADAPTIVEVOLUME_MODE=0"};
// The last key, the mode, is written at every start even when the device already holds it; the
// other three are not written again once the device answers them.
const std::vector<std::string> kDynamicBass = {"Enable_VIRTUALBASS_LFX=0", "VIRTUALBASS_Level=5",
                                               "VIRTUALBASS_CutOffFrequency=200", "VIRTUALBASS_Mode=1"};
const std::vector<std::string> kSheenor = {"Enable_AUDIOSHEENOR_LFX=0", "AUDIOSHEENOR_LEVEL=7"};
const std::vector<std::string> kVoiceClarity = {"Enable_VOICECLARITY_LFX=0", "VOICECLARITY_LEVEL=7",
                                                "VOICECLARITY_NOISESUPP_LEVEL=0"};
const std::vector<std::string> kMicEcho = {"Enable_MICECHO=0", "MICECHO_Level=0"};
const std::vector<std::string> kVoiceChanger = {"Enable_MORPHEL=0", "Morphel_Selection=0"};

// Two restores run one after the other on the same devices. The first finds no effect values and
// writes 189 of them; these then let the second find everything, which leaves just the mode of the
// dynamic bass on the two devices that have the effect.
TEST_F(FreshRestore, WritesEveryFamilysDefaultsInOrder) {
  // Both the devices and the families inside each stand in the order of the restore, so moving an
  // entry changes the expected text. For the speaker this gives 74 lines, from the 17 of the
  // virtual room to the 5 of the speaker surround.
  const struct {
    const char* kind;
    std::vector<const std::vector<std::string>*> families;
  } devices[] = {
      {"Speaker", {&kVirtual, &kRenderKaraoke, &kEqualiser, &kEnvironment, &kSurroundSensation, &kNeoPC, &kPLIIx,
                   &kDolby, &kBassManagement, &kSmartVolume, &kDynamicBass, &kSheenor, &kSpeakerSurround}},
      {"HeadPhone", {&kEqualiser, &kEnvironment, &kSurroundSensation, &kDolby, &kSmartVolume, &kDynamicBass,
                     &kVoiceClarity, &kHeadphoneSurround}},
      {"SPDIFOut", {&kVirtual, &kEqualiser, &kEnvironment}},
      {"SpeakerQuarter", {&kVirtual, &kEqualiser, &kBassManagement}},
  };
  std::vector<std::string> expected;
  for (const auto& device : devices)
    for (const std::vector<std::string>* family : device.families) {
      const std::vector<std::string> writes = Prefixed(device.kind, *family);
      expected.insert(expected.end(), writes.begin(), writes.end());
    }
  // The microphones follow after the render devices. Enable_MICARRAY_LFX is expected on MicIn
  // alone, so that microphone gets six writes and the desktop one five.
  for (const std::vector<std::string>& writes :
       {Prefixed("MicIn", kMicEcho),  // the headset's microphone has both: its voice changer is its karaoke's
        Prefixed("MicIn", {"Enable_MICARRAY_LFX=0", "Enable_AEC_LFX=0", "Enable_ENC_LFX=0", "Enable_NOISEREDUCTION_LFX=0"}),
        Prefixed("DesktopMic", kVoiceChanger),
        Prefixed("DesktopMic", {"Enable_AEC_LFX=0", "Enable_ENC_LFX=0", "Enable_NOISEREDUCTION_LFX=0"})})
    expected.insert(expected.end(), writes.begin(), writes.end());
  // As lines, so that a difference shows where it is in the long list.
  const auto lines = [](const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& write : writes) text += write + "\n";
    return text;
  };
  EXPECT_EQ(lines(RestoreWrites(driver_)), lines(expected));
  // Now the devices answer; only the dynamic bass's mode is written at every start.
  EXPECT_EQ(RestoreWrites(driver_), (std::vector<std::string>{"Speaker VIRTUALBASS_Mode=1", "HeadPhone VIRTUALBASS_Mode=1"}));
}

// Keeps the rig's own fixture, whose devices already hold their effect values, so even the first
// restore has nothing to fill in.
class RememberedRestore : public EffectRig {};

// Only the dynamic bass's mode, which is written at every start.
TEST_F(RememberedRestore, WritesOnlyTheDynamicBassMode) {
  EXPECT_EQ(RestoreWrites(driver_), (std::vector<std::string>{"Speaker VIRTUALBASS_Mode=1", "HeadPhone VIRTUALBASS_Mode=1"}));
}

// Each family's defaults on their own, on a device without values and on one that answers the key
// the family tests (by the enable key: one key decides for all; by key: each key for itself).
TEST_F(FreshRestore, EachFamilyTestsItsKeysAsItsFormSays) {
  // A row's defaults run with no key readable, then with one, then with all of them. The first run
  // needs keys that nothing has written yet, so no two rows share both a device and a key: the two
  // surround families use the same enable key, but one on HeadPhone and the other on Speaker.
  const struct {
    const char* family;
    void (*defaults)(std::int32_t);
    std::int32_t kind;
    std::vector<std::string> fresh;
    // Null for the boost, which has no unreadable state to try; the middle run is skipped then.
    const char16_t* answered;             // the one key the device then answers (its other keys unreadable)
    // Empty where the enable key decides for the whole family. Smart volume tests key by key, so
    // with its enable key answering it still writes its level of 70 and its mode of 0.
    std::vector<std::string> afterwards;  // the writes on that device
  } rows[] = {
      {"Dolby", &CDolbyHPVSHandler::InitDeviceDefaults, kEndpointHeadPhone, Prefixed("HeadPhone", kDolby),
       u"Enable_DHDVS_LFX", {}},
      {"DTS", &CDTSSSHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kSurroundSensation),
       u"Enable_SURRSENS_LFX", {}},
      {"environment", &CEMHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kEnvironment),
       u"Enable_RFX_GFX", {}},
      {"echo cancellation", &CMicInAECHandler::InitDeviceDefaults, kEndpointMicIn, {"MicIn Enable_AEC_LFX=0"},
       u"Enable_AEC_LFX", {}},
      {"beam forming", &CMicInBeamFormingHandler::InitDeviceDefaults, kEndpointMicIn, {"MicIn Enable_MICARRAY_LFX=0"},
       u"Enable_MICARRAY_LFX", {}},
      {"noise cancellation", &CMicInENCHandler::InitDeviceDefaults, kEndpointDesktopMic,
       {"DesktopMic Enable_ENC_LFX=0"}, u"Enable_ENC_LFX", {}},
      {"noise reduction", &CMicInNoiseReductionHandler::InitDeviceDefaults, kEndpointMicIn,
       {"MicIn Enable_NOISEREDUCTION_LFX=0"}, u"Enable_NOISEREDUCTION_LFX", {}},
      {"headphone surround", &CQuavSurroundHeadPhoneHandler::InitDeviceDefaults, kEndpointHeadPhone,
       Prefixed("HeadPhone", kHeadphoneSurround), u"Enable_VELDAN_HPSPK_LFX", {}},
      {"speaker surround", &CQuavSurroundSpeakersHandler::InitDeviceDefaults, kEndpointSpeaker,
       Prefixed("Speaker", kSpeakerSurround), u"Enable_VELDAN_HPSPK_LFX", {}},
      {"Pro Logic IIx", &CSpeakerDolbyPLIIxHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kPLIIx),
       u"Enable_PLIIX_LFX", {}},
      {"Neo:PC", &CSpeakerDTSNeoPCHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kNeoPC),
       u"Enable_NEOPC_LFX", {}},
      {"virtual room", &CVirtualHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kVirtual),
       u"Enable_SS_LFX", {}},
      {"boost (a device control, always readable)", &CMicInBoostHandler::InitDeviceDefaults, kEndpointMicIn, {},
       nullptr, {}},
      {"equaliser", &CEQHandler::InitDeviceDefaults, kEndpointSPDIFOut, Prefixed("SPDIFOut", kEqualiser),
       u"Enable_EQ_GFX", {}},
      {"karaoke", &CKaraokeHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kRenderKaraoke),
       u"Enable_KEYSHIFT_GFX", {}},
      {"bass management", &CGraveloHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kBassManagement),
       u"Enable_BM_GFX", {}},
      {"smart volume", &CQuavSmartVolHandler::InitDeviceDefaults, kEndpointHeadPhone, Prefixed("HeadPhone", kSmartVolume),
       u"Enable_ADAPTIVEVOLUME_GFX", Prefixed("HeadPhone", {"ADAPTIVEVOLUME_LEVEL=70", "ADAPTIVEVOLUME_MODE=0"})},
      {"treble brilliance", &CQuavAudioSheenorHandler::InitDeviceDefaults, kEndpointSpeaker, Prefixed("Speaker", kSheenor),
       u"Enable_AUDIOSHEENOR_LFX", Prefixed("Speaker", {"AUDIOSHEENOR_LEVEL=7"})},
      {"voice clarity", &CQuavVoiceClarityHandler::InitDeviceDefaults, kEndpointHeadPhone,
       Prefixed("HeadPhone", kVoiceClarity), u"Enable_VOICECLARITY_LFX",
       Prefixed("HeadPhone", {"VOICECLARITY_LEVEL=7", "VOICECLARITY_NOISESUPP_LEVEL=0"})},
  };
  // Takes the row as auto because its struct has no name, and clears the log first, so that each
  // call returns the writes of one run.
  const auto writes = [](const auto& row) {
    simql::ClearLog();
    row.defaults(row.kind);
    std::vector<std::string> lines;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1)
        lines.push_back(Narrow(EndpointKindName(row.kind)) + " " + Narrow(entry.key) + "=" + Narrow(entry.value));
    return lines;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.family);
    // This run also stores the defaults, which is why the enable key has a value to answer with in
    // the next step.
    EXPECT_EQ(writes(row), row.fresh);
    if (row.answered != nullptr) {
      // A device that answers only the enable key: by the enable key nothing is written, by key every
      // other key is.
      for (const std::string& line : row.fresh) {  // "Kind key=value"
        // Cuts out the key between the space and the equals sign. In "Speaker
        // AUDIOSHEENOR_LEVEL=7" the space is at 7 and the sign at 26, so 26 - 7 - 1 = 18
        // characters are taken from position 8.
        const std::size_t space = line.find(' ');
        const std::u16string key = wtext::FromUtf8(line.substr(space + 1, line.find('=') - space - 1));
        // Only reads fail, so the family sees these keys as missing yet can still write its
        // defaults to them. A family whose single key is the answered one gets no fault here.
        if (key != row.answered) simql::FailKey(key, simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
      }
      EXPECT_EQ(writes(row), row.afterwards);
      // Without this the keys would stay unreadable in the last run, and later rows that use the
      // same key names would meet the fault too.
      simql::ClearFaults();
    }
    simql::ClearLog();
    row.defaults(row.kind);  // every key now readable
    for (const simql::LogEntry& entry : simql::Log()) EXPECT_NE(entry.set, 1) << Narrow(entry.key);
  }
}

// Older Windows: a boost switch holding anything but 0 and 1 is put back to 0.
class OlderRestore : public EffectRig {
 public:
  // Reports Windows NT 5.1, that is Windows XP, before the rig starts, so that the boost is
  // treated as a switch.
  void BeforeStart() override { wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5u, 1, 2600, u""}); }
};

TEST_F(OlderRestore, ABoostSwitchOutsideZeroAndOneIsRewritten) {
  // A stored 5 must be put back with one write. The rows for 1 and 0 show that valid values, the
  // switched-on one included, are left as they were.
  const struct {
    const char16_t* stored;
    std::vector<std::string> writes;
  } rows[] = {{u"5", {"BoostControl=0"}}, {u"1", {}}, {u"0", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.stored));
    Set(kEndpointDesktopMic, u"BoostControl", row.stored);
    // Cleared after Set, so that storing the test value is not counted as a write of the defaults.
    simql::ClearLog();
    CMicInBoostHandler::InitDeviceDefaults(kEndpointDesktopMic);
    std::vector<std::string> writes;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1) writes.push_back(Narrow(entry.key) + "=" + Narrow(entry.value));
    EXPECT_EQ(writes, row.writes);
  }
}

}  // namespace effects_test::registration
