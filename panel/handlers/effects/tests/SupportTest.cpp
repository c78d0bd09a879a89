// What the families share: the float-to-integer conversion, the speaker images, the name tables
// (their second names and the names the panels' markup gives its controls).

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

#include "EffectRig.h"
#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "effects/SpeakerImages.h"

namespace effects_test::support {

using effects::TruncToInt32;

TEST(TruncToInt32, TowardZeroHeldToTheRangeNaNIsZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t expected;
  } rows[] = {
      {12.9, 12},        {-12.9, -12},       {0.5, 0},           {-0.5, 0},        {-0.0, 0},
      {2147483647.0, INT_MAX}, {2147483647.9, INT_MAX}, {3e9, INT_MAX},   {kInf, INT_MAX},
      {-2147483648.0, INT_MIN}, {-2147483648.9, INT_MIN}, {-3e9, INT_MIN}, {-kInf, INT_MIN},
      {std::nan(""), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(TruncToInt32(row.value), row.expected) << row.value;
  // Every whole number of the range comes back as itself (sampled across the range and at its ends).
  for (std::int64_t n = INT_MIN; n <= INT_MAX; n += 65537) ASSERT_EQ(TruncToInt32(static_cast<double>(n)), n);
  EXPECT_EQ(TruncToInt32(static_cast<double>(INT_MAX - 1)), INT_MAX - 1);
  EXPECT_EQ(TruncToInt32(static_cast<double>(INT_MIN + 1)), INT_MIN + 1);
}

TEST(SpeakerImages, ChannelsAndImagesMapBothWays) {
  const char16_t* images[] = {u"ImgLF", u"ImgRF", u"ImgLB", u"ImgRB", u"ImgCenter", u"ImgWoofer", u"ImgLS", u"ImgRS"};
  for (int channel = 0; channel < effects::kSpeakerChannels; ++channel) {
    EXPECT_EQ(effects::GetSpeakerImageName(nullptr, channel), images[channel]);
    EXPECT_EQ(effects::GetSpeakerIndexFromImage(nullptr, images[channel]), channel);
    EXPECT_TRUE(effects::IsSpeakerImage(images[channel]));
  }
  EXPECT_FALSE(effects::IsSpeakerImage(u"imglf"));
  EXPECT_FALSE(effects::IsSpeakerImage(u"BtnSpeakerTest"));
  EXPECT_EQ(effects::GetSpeakerImageName(nullptr, -1), u"");
  EXPECT_EQ(effects::GetSpeakerImageName(nullptr, 8), u"");
  EXPECT_EQ(effects::GetSpeakerIndexFromImage(nullptr, u"imglf"), 0);  // exact names only
  EXPECT_EQ(effects::GetSpeakerIndexFromImage(nullptr, u""), 0);
}

// A handler may know a table by a second name: it is the same array.
static_assert(&effects::QuavSurroundSpeakersControls == &effects::SurroundSpeakersControls);
static_assert(&effects::DolbyPLIIxControls == &effects::PLIIxControls);
static_assert(&effects::DTSNeoPCControls == &effects::NeoPCControls);
static_assert(&effects::VoiceChangerPresetButtons == &effects::VoiceChangerButtons);
static_assert(&effects::MicEchoLevelMarks == &effects::MicEchoScaleLabels);
static_assert(&effects::TextBoxMenuItemNames == &TextBoxCommandNames);

// Every control name of a table is a control of the panel whose handler reads it, as the panel's
// markup builds it; every table's panel body is in the skin and its panel opens.
class TableNames : public EffectRig {};

TEST_F(TableNames, OccurInThePanelsThatUseThem) {
  struct Table {
    const char* name;
    std::vector<const char16_t*> names;
    const char* body;          // the panel body's markup in the skin
    const char16_t* panel;     // a device panel that shows it
  };
  const auto list = [](const auto& table) { return std::vector<const char16_t*>(table.begin(), table.end()); };
  const auto column = [](const auto& table, std::size_t c) {
    std::vector<const char16_t*> names;
    for (const auto& row : table) names.push_back(row[c]);
    return names;
  };
  std::vector<const char16_t*> karaoke = column(effects::KaraokeControls, 0);
  for (const char16_t* name : column(effects::KaraokeControls, 1)) karaoke.push_back(name);
  const Table tables[] = {
      {"DolbyHPVSControls", list(effects::DolbyHPVSControls), "DolbyHPVS", u"HeadPhoneDolbyHPVS"},
      {"DolbyHPVSDependentControls", list(effects::DolbyHPVSDependentControls), "DolbyHPVS", u"HeadPhoneDolbyHPVS"},
      {"EQBandControls (sliders)", column(effects::EQBandControls, 1), "EQ", u"SpeakerEQ"},
      {"EQPresetButtons", list(effects::EQPresetButtons), "EQ", u"SpeakerEQ"},
      {"EQScaleLabels", list(effects::EQScaleLabels), "EQ", u"SpeakerEQ"},
      {"KaraokeControls", karaoke, "Karaoke", u"SpeakerKaraoke"},
      {"VoiceChangerButtons", list(effects::VoiceChangerButtons), "MicInKaraoke", u"MicInKaraoke"},
      {"MicEchoScaleLabels", list(effects::MicEchoScaleLabels), "MicInKaraoke", u"MicInKaraoke"},
      {"SurroundSpeakersControls", list(effects::SurroundSpeakersControls), "QuavSurroundSpeakers",
       u"SpeakerQuavSurroundSpeakers"},
      {"PLIIxControls", list(effects::PLIIxControls), "DolbyPLIIx", u"SpeakerDolbyPLIIx"},
      {"NeoPCControls", list(effects::NeoPCControls), "DTSNeoPC", u"SpeakerDTSNeoPC"},
      {"VirtualSpeakerControls", list(effects::VirtualSpeakerControls), "Virtual", u"SpeakerVirtual"},
  };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    const std::filesystem::path body = stage_->HostSkinFolder() + "/Effects/" + table.body + ".zml";
    EXPECT_TRUE(std::filesystem::exists(body)) << body;
    if (Open(table.panel) == nullptr) {
      ADD_FAILURE() << "the panel " << Narrow(table.panel) << " does not open";
      continue;
    }
    for (const char16_t* name : table.names) EXPECT_NE(Find(Narrow(name)), nullptr) << Narrow(name);
  }
}

}  // namespace effects_test::support
