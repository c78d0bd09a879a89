// The library's registration: every panel name of its families makes its handler through the handler
// factory, and the start-up restore writes the families' defaults where a device cannot read them.

#include "EffectRig.h"
#include "effects/DTSSSHandler.h"
#include "effects/DolbyHPVSHandler.h"
#include "effects/EMHandler.h"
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

TEST(Registration, EveryPanelNameMakesItsHandler) {
  ClearHandlerClasses();
  RegisterEffectHandlers();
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
  };
  for (const auto& row : rows) {
    IHandler* handler = CreateHandler(row.panel);
    ASSERT_NE(handler, nullptr) << Narrow(row.panel);
    EXPECT_EQ(handler->GetName(), row.handler) << Narrow(row.panel);
    handler->Release();
  }
  ClearHandlerClasses();
}

// The restore's writes of one run, "Kind KEY=VALUE" in order (kinds by their endpoint names).
std::vector<std::string> RestoreWrites(CDriverInstance* driver) {
  simql::ClearLog();
  driver->RestoreAllEffects();
  driver->WaitForDirectXWorker();
  std::vector<std::string> writes;
  for (const simql::LogEntry& entry : simql::Log()) {
    if (entry.set != 1) continue;
    std::int32_t kind = 0;
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == entry.device) kind = endpoint.kind;
    writes.push_back(Narrow(EndpointKindName(kind)) + " " + Narrow(entry.key) +
                     (entry.result != 0 ? " refused" : "=" + Narrow(entry.value)));
  }
  return writes;
}

std::vector<std::string> Prefixed(const char* kind, std::vector<std::string> writes) {
  for (std::string& write : writes) write = std::string(kind) + " " + write;
  return writes;
}

const std::vector<std::string> kEnvironment = {"Enable_RFX_GFX=0", "RFX_ROOMSIZE=0", "RFX_ENVIRONMENT=1"};
const std::vector<std::string> kSurroundSensation = {
    "Enable_SURRSENS_LFX=0", "Enable_SURRSENS_USEHP=0", "SURRSENS_CONTENTTYPE=0",    "SURRSENS_EXPFACTOR=0",
    "ENABLE_SURRSENS_DIALOGCLARITY=0", "SURRSENS_DIALOGCLARITY_GAIN=0", "SURRSENS_MIXLFE=0", "SURRSENS_SPEAKERANGLE=5"};
const std::vector<std::string> kDolby = {"Enable_DHDVS_LFX=0", "DH_Mode=0", "DVS_Mode=0", "DHDVS_USEDH=0"};
const std::vector<std::string> kNeoPC = {"Enable_NEOPC_LFX=0", "NEOPC_MODE=0", "NEOPC_SLIDER_CENTERGAIN=5",
                                         "NEOPC_SLIDER_DIMENSION=7"};
const std::vector<std::string> kPLIIx = {"Enable_PLIIX_LFX=0", "PLIIX_MODE=0", "PLIIX_PANORAMA=0",
                                         "PLIIX_SLIDER_CENTERWIDTH=4", "PLIIX_SLIDER_DIMENSION=7"};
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

TEST_F(FreshRestore, WritesEveryFamilysDefaultsInOrder) {
  std::vector<std::string> expected;
  const auto add = [&](const char* kind, std::vector<const std::vector<std::string>*> families) {
    for (const auto* family : families) {
      const std::vector<std::string> writes = Prefixed(kind, *family);
      expected.insert(expected.end(), writes.begin(), writes.end());
    }
  };
  add("Speaker", {&kVirtual, &kEnvironment, &kSurroundSensation, &kNeoPC, &kPLIIx, &kDolby, &kSpeakerSurround});
  add("HeadPhone", {&kEnvironment, &kSurroundSensation, &kDolby, &kHeadphoneSurround});
  add("SPDIFOut", {&kVirtual, &kEnvironment});
  add("SpeakerQuarter", {&kVirtual});
  for (const std::vector<std::string>& writes :
       {Prefixed("MicIn", {"Enable_MICARRAY_LFX=0", "Enable_AEC_LFX=0", "Enable_ENC_LFX=0", "Enable_NOISEREDUCTION_LFX=0"}),
        Prefixed("DesktopMic", {"Enable_AEC_LFX=0", "Enable_ENC_LFX=0", "Enable_NOISEREDUCTION_LFX=0"})})
    expected.insert(expected.end(), writes.begin(), writes.end());
  EXPECT_EQ(RestoreWrites(driver_), expected);
  EXPECT_EQ(RestoreWrites(driver_), std::vector<std::string>{});  // now the devices answer
}

class RememberedRestore : public EffectRig {};

TEST_F(RememberedRestore, WritesNothing) { EXPECT_EQ(RestoreWrites(driver_), std::vector<std::string>{}); }

// Each family's defaults on their own, on a device without values and on one that answers the key
// the family tests (by the enable key: one key decides for all; by key: each key for itself).
TEST_F(FreshRestore, EachFamilyTestsItsKeysAsItsFormSays) {
  const struct {
    const char* family;
    void (*defaults)(std::int32_t);
    std::int32_t kind;
    std::vector<std::string> fresh;
    const char16_t* answered;  // a key then made readable on the device
    std::vector<std::string> afterwards;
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.family);
    simql::ClearLog();
    row.defaults(row.kind);
    std::vector<std::string> writes;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1) writes.push_back(Narrow(EndpointKindName(row.kind)) + " " + Narrow(entry.key) + "=" + Narrow(entry.value));
    EXPECT_EQ(writes, row.fresh);
    simql::ClearLog();
    row.defaults(row.kind);  // every key now readable
    for (const simql::LogEntry& entry : simql::Log()) EXPECT_NE(entry.set, 1) << Narrow(entry.key);
  }
}

// Older Windows: a boost switch holding anything but 0 and 1 is put back to 0.
class OlderRestore : public EffectRig {
 public:
  void BeforeStart() override { wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5u, 1, 2600, u""}); }
};

TEST_F(OlderRestore, ABoostSwitchOutsideZeroAndOneIsRewritten) {
  const struct {
    const char16_t* stored;
    std::vector<std::string> writes;
  } rows[] = {{u"5", {"BoostControl=0"}}, {u"1", {}}, {u"0", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.stored));
    Set(kEndpointDesktopMic, u"BoostControl", row.stored);
    simql::ClearLog();
    CMicInBoostHandler::InitDeviceDefaults(kEndpointDesktopMic);
    std::vector<std::string> writes;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1) writes.push_back(Narrow(entry.key) + "=" + Narrow(entry.value));
    EXPECT_EQ(writes, row.writes);
  }
}

}  // namespace effects_test::registration
