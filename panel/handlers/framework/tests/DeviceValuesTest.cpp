// The values the panels write, through the device-access object on the simulated "full" machine:
// each is taken and read back, the speaker shift converts both ways, the boost and the amplifier
// answer by argument, and a refused write leaves what the panel reads back.

#include <atomic>
#include <optional>
#include <vector>

#include "DeviceAccessFixture.h"
#include "win32/system.h"

namespace {

using DeviceValues = DeviceAccess;

constexpr std::int32_t kNoArgument = -1000;

// One property as a panel reads and writes it: type 0 or 1 (an int32, or 16 bits with size 2) or 2
// (a float32), optionally with an int32 argument.
struct PanelProperty {
  std::int32_t kind;
  const char16_t* key;
  std::int32_t type = 1;
  std::int32_t size = 0;
  std::int32_t argument = kNoArgument;
};

std::int32_t WriteValue(CDriverInstance* driver, const PanelProperty& a, double value) {
  const std::int32_t number = static_cast<std::int32_t>(value);
  const float real = static_cast<float>(value);
  const void* bytes = a.type == kPropertyFloat ? static_cast<const void*>(&real) : &number;
  return driver->SetPropertyOfKind(a.kind, a.key, bytes, a.type, a.size,
                                   a.argument != kNoArgument ? &a.argument : nullptr, 0, 0);
}

std::optional<double> ReadValue(CDriverInstance* driver, const PanelProperty& a) {
  std::int32_t number = 0;
  float real = 0;
  std::int32_t argument = a.argument;
  void* value = a.type == kPropertyFloat ? static_cast<void*>(&real) : &number;
  void* args = &argument;
  if (driver->GetPropertyOfKind(a.kind, a.key, &value, a.type, a.size, a.argument != kNoArgument ? &args : nullptr, 0,
                                0, 0, 0) != 0)
    return std::nullopt;
  if (a.type == kPropertyFloat) return real;
  return a.size == 2 ? static_cast<std::int16_t>(number) : number;
}

// The first value the device holds (none: not prescribed), then values the panels write: their
// defaults, the ends of their ranges and the quick buttons' values.
struct Prescribed {
  PanelProperty access;
  std::optional<double> first;
  std::vector<double> written;
};

TEST_F(DeviceValues, EveryPrescribedValueIsTakenAndReadBack) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  const std::int32_t speaker = kEndpointSpeaker, headphone = kEndpointHeadPhone;
  const Prescribed rows[] = {
      // Virtual speakers: the default directions, the ends of -180..179 and of the distances 19..50.
      {{speaker, u"SS_C_ANGLE", 0}, 0, {0, -180, 179}},
      {{speaker, u"SS_LF_ANGLE", 0}, -45, {-45}},
      {{speaker, u"SS_LB_ANGLE", 0}, -135, {-135}},
      {{speaker, u"SS_LS_ANGLE", 0}, -90, {-90}},
      {{speaker, u"SS_RF_ANGLE", 0}, 45, {45}},
      {{speaker, u"SS_RB_ANGLE", 0}, 135, {135}},
      {{speaker, u"SS_RS_ANGLE", 0}, 90, {90}},
      {{speaker, u"SS_LFE_ANGLE", 0}, 15, {15}},
      {{speaker, u"SS_C_DIST", 0}, 34, {19, 34, 50}},
      {{speaker, u"SS_LFE_DIST", 0}, 34, {50}},
      // Environment: the first entry, the quick buttons' environments, the three room sizes.
      {{speaker, u"RFX_ENVIRONMENT"}, 1, {1, 4, 8, 23, 26}},
      {{speaker, u"RFX_ROOMSIZE"}, 0, {0, 1, 2}},
      {{headphone, u"VirtualSurroundRoomSize"}, 0, {0, 2}},
      {{speaker, u"EQ_Slider1", 0}, 0, {-20, 0, 20}},
      {{speaker, u"EQ_Slider10", 0}, 0, {20}},
      // Bass management: every speaker large, the front pair, the level's ends and middle.
      {{speaker, u"BM_LargeSpeaker"}, 0, {0x1, 0x3, 0x637, 0}},
      {{speaker, u"BM_Slider_BassLevel"}, 12, {0, 12, 24}},
      {{speaker, u"BM_Slider_Frequency"}, 100, {100}},
      {{speaker, u"VELDAN_HPSPK_SPKANGLE"}, std::nullopt, {0, 4}},
      {{speaker, u"SURRSENS_SPEAKERANGLE"}, 5, {5, 12, 30}},
      {{speaker, u"PLIIX_SLIDER_DIMENSION"}, 7, {0, 7, 14}},
      {{speaker, u"PLIIX_SLIDER_CENTERWIDTH"}, 4, {4}},
      {{speaker, u"NEOPC_SLIDER_CENTERGAIN"}, 5, {5}},
      {{speaker, u"NEOPC_SLIDER_DIMENSION"}, 7, {7}},
      // Level effects (treble brilliance and voice clarity: 0, or the panel's level plus 4).
      {{speaker, u"VIRTUALBASS_CutOffFrequency"}, 200, {100, 200, 400}},
      {{speaker, u"VIRTUALBASS_Level"}, 5, {0, 5, 10}},
      {{speaker, u"VIRTUALBASS_Mode"}, 1, {1}},
      {{speaker, u"AUDIOSHEENOR_LEVEL"}, 7, {0, 5, 7, 10}},
      {{speaker, u"ADAPTIVEVOLUME_LEVEL"}, 70, {0, 70, 100}},
      {{headphone, u"VOICECLARITY_LEVEL"}, 7, {0, 7, 10}},
      {{headphone, u"VOICECLARITY_NOISESUPP_LEVEL"}, 0, {0, 20}},
      // Formats: 32 bits on the card's speakers.
      {{speaker, u"DevBitDepthControl", 1, 2}, 16, {16, 24, 32}},
      // The amplifier's levels (index x step + minimum) and the boosts, by argument 0.
      {{headphone, u"HPAmplifierControl", 0, 0, 0}, 0, {0, 2, 12}},
      {{kEndpointMicIn, u"BoostControl", 2, 0, 0}, 0, {0, 20, 30}},
      {{kEndpointDesktopMic, u"BoostControl", 2, 0, 0}, 0, {20, 0}},
  };
  for (const Prescribed& row : rows) {
    SCOPED_TRACE(Narrow(row.access.key) + " of " + std::to_string(row.access.kind));
    if (row.first) {
      EXPECT_EQ(ReadValue(driver, row.access), row.first);
    }
    for (double value : row.written) {
      EXPECT_EQ(WriteValue(driver, row.access, value), 0) << value;
      EXPECT_EQ(ReadValue(driver, row.access), value);
    }
  }
}

std::int32_t ShiftQuery(CDriverInstance* driver, const char16_t* key, std::int32_t value) {
  quenlink::SpeakerShiftArgs args{quenlink::kSpeakerShiftSelector, value};
  std::int32_t answer = 0;
  void* pointer = &answer;
  void* argPointer = &args;
  EXPECT_EQ(driver->GetProperty(key, &pointer, kPropertyInt0, 0, &argPointer, kPropertyBlock, sizeof args, 1, 0), 0);
  return answer;
}

TEST_F(DeviceValues, SpeakerShiftLevelsBecomeDistancesAndBack) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);  // the speakers are current
  const struct {
    std::int32_t decibels, distance;
  } cases[] = {{-13, 50}, {-4, 34}, {4, 19}};
  for (const auto& c : cases) {
    const std::int32_t distance = ShiftQuery(driver, u"GetSpeakerShiftDistanceByDB", c.decibels);
    EXPECT_EQ(distance, c.distance) << c.decibels;
    EXPECT_EQ(ShiftQuery(driver, u"GetSpeakerShiftVolumeLevel", distance), c.decibels) << c.decibels;
  }
}

// Newer Windows read the boost and the amplifier by argument (value, maximum, minimum, step); older
// Windows know the boost as an integer without argument.
TEST_F(DeviceValues, BoostAndAmplifierAnswerByArgumentInBothModes) {
  for (bool vista : {true, false}) {
    SCOPED_TRACE(vista ? "Vista" : "XP");
    wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, vista ? 6u : 5u, 1, 2600, u""});
    app_->InitFolders();
    CDriverInstance* driver = Enumerated(simql::Fixture::Full);
    const struct {
      PanelProperty access;
      double answer;
    } limits[] = {
        {{kEndpointHeadPhone, u"HPAmplifierControl", 0, 0, 1}, 12},
        {{kEndpointHeadPhone, u"HPAmplifierControl", 0, 0, 2}, 0},
        {{kEndpointHeadPhone, u"HPAmplifierControl", 0, 0, 3}, 2},
        {{kEndpointMicIn, u"BoostControl", 2, 0, 1}, 30},
        {{kEndpointMicIn, u"BoostControl", 2, 0, 3}, 1},
        {{kEndpointDesktopMic, u"BoostControl", 2, 0, 1}, 20},
        {{kEndpointDesktopMic, u"BoostControl", 2, 0, 2}, 0},
        {{kEndpointDesktopMic, u"BoostControl", 2, 0, 3}, 20},
    };
    for (const auto& c : limits) {
      if (vista || c.access.kind == kEndpointHeadPhone) {
        EXPECT_EQ(ReadValue(driver, c.access), c.answer) << Narrow(c.access.key) << " " << c.access.argument;
      }
    }
    if (!vista) {
      const PanelProperty boost{kEndpointDesktopMic, u"BoostControl", kPropertyInt};
      EXPECT_EQ(ReadValue(driver, boost), 0);
      EXPECT_EQ(WriteValue(driver, boost, 1), 0);
      EXPECT_EQ(ReadValue(driver, boost), 1);
    }
    driver->Release();
  }
}

std::atomic<std::int32_t> g_roomSizeSeen{-1};

void ReadRoomSizeOnEvent(void*, const quenlink::DeviceIdentity*, std::int32_t, std::int32_t) {
  std::int32_t size = -1;
  void* pointer = &size;
  if (PeekDriverInstance()->GetPropertyOfKind(kEndpointSpeaker, u"RFX_ROOMSIZE", &pointer, 1, 0, nullptr, 0, 0, 1, 0) == 0)
    g_roomSizeSeen = size;
}

// A panel writes, the device refuses, and the panel reads back what the device still holds.
TEST_F(DeviceValues, RefusedWritesLeaveWhatThePanelReadsBack) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  const PanelProperty room{kEndpointSpeaker, u"RFX_ROOMSIZE"};
  const PanelProperty band{kEndpointSpeaker, u"EQ_Slider1", 0};
  const PanelProperty headphoneBand{kEndpointHeadPhone, u"EQ_Slider1", 0};
  const PanelProperty distance{kEndpointSpeaker, u"SS_C_DIST", 0};
  const std::int32_t headphone = simql::Endpoints()[1].number;

  // Writes refused, reads still answered: the room size the device keeps.
  simql::FailKey(u"RFX_ROOMSIZE", {.code = 0x4901, .access = simql::Access::Writes});
  EXPECT_EQ(WriteValue(driver, room, 2), 0x4901);
  EXPECT_EQ(ReadValue(driver, room), 0);
  // Reads refused: the write is taken and only the value cache knows it.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4902, .access = simql::Access::Reads});
  EXPECT_EQ(WriteValue(driver, band, 6), 0);
  EXPECT_EQ(ReadValue(driver, band), std::nullopt);
  EXPECT_EQ(driver->GetValueCache().Lookup(u"Speaker.EQ_Slider1"), u"6");
  simql::ClearFaults();
  // One endpoint refuses: the headphone keeps its band, the speakers take theirs.
  simql::FailKey(u"EQ_Slider1", {.code = 0x4903, .access = simql::Access::Writes, .device = headphone});
  EXPECT_EQ(WriteValue(driver, headphoneBand, -3), 0x4903);
  EXPECT_EQ(ReadValue(driver, headphoneBand), 0);
  EXPECT_EQ(WriteValue(driver, band, -3), 0);
  // The first drag step refused, the next one taken.
  simql::FailKey(u"SS_C_DIST", {.code = 0x4904, .access = simql::Access::Writes, .nthCall = 1});
  EXPECT_EQ(WriteValue(driver, distance, 40), 0x4904);
  EXPECT_EQ(ReadValue(driver, distance), 34);
  EXPECT_EQ(WriteValue(driver, distance, 41), 0);
  EXPECT_EQ(ReadValue(driver, distance), 41);

  // An event the library raises makes the panel look again, here on the library's thread.
  ASSERT_EQ(driver->RegisterEventCallback(&ReadRoomSizeOnEvent), 0);
  simql::FailKey(u"RFX_ROOMSIZE", {.code = 0x4905, .access = simql::Access::Writes});
  EXPECT_EQ(WriteValue(driver, room, 1), 0x4905);
  g_roomSizeSeen = -1;
  simql::RaiseEvent(quenlink::kEventDeviceChange, 128);
  simql::WaitForEvents();
  EXPECT_EQ(g_roomSizeSeen.load(), 0);
}

}  // namespace
