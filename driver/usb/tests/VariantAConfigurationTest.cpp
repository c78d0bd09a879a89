// Device variant A's configuration rewrite against byte fixtures, its layout check, and the level
// laws of its feature units.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "headset/VariantModels.h"
#include "uac/Uac1EntitiesA.h"
#include "uac/VariantAConfiguration.h"
#include "usb/usbaudio.h"

namespace {

using Bytes = std::vector<UCHAR>;
namespace va = sim::variant_a;

// Segments of the fixed layout: offset and length in the configuration as the headset has it.
struct Piece {
  ULONG offset;
  ULONG length;
};
// Two stretches between the pieces have no name: bytes 72 to 96 and 144 to 153. Mixer() and
// Selector() build what belongs there: Mixer({1, 9, 11}, 8) is 25 bytes long and a selector with
// four sources 10, the sizes of the two gaps.
constexpr Piece kHead{0, 28}, kRenderInput{28, 12}, kMicInput{40, 12}, kMicRec{52, 10}, kMicMon{62, 10},
    kRenderFeature{97, 16}, kRenderOutput{113, 9}, kStereoPath{122, 13}, kRecOutput{135, 9}, kLineInput{154, 12},
    kLineRec{166, 10}, kLineMon{176, 10}, kSpdifInput{186, 12}, kStereoMix{198, 10}, kSpdifUnit{208, 10},
    kRenderAlt0{218, 9}, kAlt8{227, 46}, kAlt2{273, 46}, kAlt4{319, 46}, kAlt6{365, 46}, kAltFurther{411, 43},
    kCapture{454, 55}, kHid{509, 25};
// The 9-byte configuration descriptor and a 9-byte interface descriptor come first; the header's
// own 10 bytes then end kHead at 28.
constexpr ULONG kHeaderOffset = 18;

// A piece of the original with bytes changed, or a literal descriptor.
struct Part {
  Piece piece{0, 0};
  std::vector<std::pair<ULONG, UCHAR>> changes;
  Bytes literal;
};
Part P(Piece piece, std::vector<std::pair<ULONG, UCHAR>> changes = {}) { return {piece, std::move(changes), {}}; }
Part L(Bytes literal) { return {{0, 0}, {}, std::move(literal)}; }

Bytes Assemble(const Bytes& original, const std::vector<Part>& parts) {
  Bytes out;
  for (const Part& p : parts) {
    // Taken before the part is appended, so the offsets in `changes` count from the part's own
    // start and stay right wherever the part lands. A part with an empty literal copies its piece.
    const size_t at = out.size();
    if (!p.literal.empty()) out.insert(out.end(), p.literal.begin(), p.literal.end());
    else out.insert(out.end(), original.begin() + p.piece.offset, original.begin() + p.piece.offset + p.piece.length);
    for (auto [offset, value] : p.changes) out[at + offset] = value;
  }
  return out;
}

// Low byte first, as USB descriptors store 16-bit fields. It overwrites two bytes that must
// already be there.
void Put16(Bytes& bytes, ULONG offset, size_t value) {
  bytes[offset] = static_cast<UCHAR>(value);
  bytes[offset + 1] = static_cast<UCHAR>(value >> 8);
}

// The control part, then the streaming part; the configuration's and the AudioControl header's
// total lengths as the rewrite must set them.
Bytes Expected(const std::vector<Part>& control, const std::vector<Part>& streaming) {
  const Bytes original = sim::VariantAConfiguration();
  Bytes out = Assemble(original, control);
  // The header's total runs from the header itself to the end of the control part. For the
  // defaults the control part ends at 194, which gives 194 - 18 = 176, and 316 streaming bytes
  // make the configuration 510 long.
  const size_t controlEnd = out.size();
  const Bytes rest = Assemble(original, streaming);
  out.insert(out.end(), rest.begin(), rest.end());
  Put16(out, 2, out.size());
  Put16(out, kHeaderOffset + 5, controlEnd - kHeaderOffset);
  return out;
}

// The further setting's first rate becomes 96000 Hz.
const Part kFurther = P(kAltFurther, {{24, 0x00}, {25, 0x77}, {26, 0x01}});
// Mixer 10 with its sources and 8 (or 6) channels, no controls.
Bytes Mixer(Bytes sources, UCHAR channels) {
  // The length byte stays 0 until the whole descriptor has been appended, since it depends on the
  // sources and the channels.
  Bytes m = {0, 0x24, 4, 10, static_cast<UCHAR>(sources.size())};
  m.insert(m.end(), sources.begin(), sources.end());
  // The channel mask is 0x063F for eight channels and 0x003F for six, so the low byte is the same
  // in both.
  m.insert(m.end(), {channels, static_cast<UCHAR>(channels == 8 ? 0x3F : 0x3F), static_cast<UCHAR>(channels == 8 ? 0x06 : 0x00), 0});
  // The first source brings all the output channels and each further one a stereo pair. Three
  // sources and eight channels give 8 + 4 = 12 inputs, hence 96 control bits in 12 bytes; the
  // extra zero byte is the closing string index.
  const size_t inputs = channels + 2 * (sources.size() - 1);
  m.insert(m.end(), (channels * inputs + 7) / 8 + 1, 0);
  m[0] = static_cast<UCHAR>(m.size());
  return m;
}
Bytes Selector(Bytes sources) {
  // Six bytes besides the sources, so three sources give a length of 9. The id is 17, and the
  // closing 0 is the string index.
  Bytes s = {static_cast<UCHAR>(sources.size() + 6), 0x24, 5, 17, static_cast<UCHAR>(sources.size())};
  s.insert(s.end(), sources.begin(), sources.end());
  s.push_back(0);
  return s;
}

struct RewriteCase {
  const char* name;
  std::vector<std::pair<VariantAFlag, UCHAR>> flags;  // over the defaults
  std::vector<Part> control;
  std::vector<Part> streaming;
};

// kFurther has to be defined above this list: both are built at run time, in the order in which
// they stand in the file.
const std::vector<Part> kAllStreaming = {P(kRenderAlt0), P(kAlt8), P(kAlt2), P(kAlt4), P(kAlt6), kFurther,
                                         P(kCapture), P(kHid)};

// Where a unit between two others goes away, the patched byte relinks its neighbour. Byte 4 of the
// render feature unit is its source, 1 once the mixer is gone; byte 7 of the recording output
// terminal becomes 16 when one source is left and no selector is needed. With six channels the
// feature unit loses two control bytes, 16 to 14, so its length and its last byte are patched too.
std::vector<RewriteCase> RewriteCases() {
  return {
      {"Defaults",
       {},
       {P(kHead), P(kRenderInput), P(kMicInput), P(kMicRec), P(kMicMon), L(Mixer({1, 9, 11}, 8)), P(kRenderFeature),
        P(kRenderOutput), P(kRecOutput), L(Selector({8, 15, 16})), P(kLineInput), P(kLineRec), P(kLineMon),
        P(kSpdifInput), P(kSpdifUnit)},
       kAllStreaming},
      {"StereoMixKept",
       {{kDisableStereoMixRecUnit, 0}},
       {P(kHead), P(kRenderInput), P(kMicInput), P(kMicRec), P(kMicMon), L(Mixer({1, 9, 11}, 8)), P(kRenderFeature),
        P(kRenderOutput), P(kStereoPath), P(kRecOutput), L(Selector({8, 15, 16, 2})), P(kLineInput), P(kLineRec),
        P(kLineMon), P(kSpdifInput), P(kStereoMix), P(kSpdifUnit)},
       kAllStreaming},
      {"MicAndLineTerminalsOffLeaveSpdifAloneWithoutSelectorOrMixer",
       {{kDisableMicInTerminal, 1}, {kDisableLineInTerminal, 1}, {kDisableStereoMixRecUnit, 0}},
       {P(kHead), P(kRenderInput), P(kRenderFeature, {{4, 1}}), P(kRenderOutput), P(kRecOutput, {{7, 16}}),
        P(kSpdifInput), P(kSpdifUnit)},
       kAllStreaming},
      {"EightChannelsOffMakeTheRenderPathSixChannelsWide",
       {{kDisable8ChOutSupported, 1}},
       {P(kHead), P(kRenderInput, {{7, 6}, {8, 0x3F}, {9, 0x00}}), P(kMicInput), P(kMicRec), P(kMicMon),
        L(Mixer({1, 9, 11}, 6)), P({97, 14}, {{0, 14}, {13, 0}}), P(kRenderOutput), P(kRecOutput),
        L(Selector({8, 15, 16})), P(kLineInput), P(kLineRec), P(kLineMon), P(kSpdifInput), P(kSpdifUnit)},
       {P(kRenderAlt0), P(kAlt2), P(kAlt4), P(kAlt6), kFurther, P(kCapture), P(kHid)}},
      {"MicMonitoringOffLeavesTheMixerTwoInputs",
       {{kDisableMicInAAUnit, 1}, {kDisable2ChOutSupported, 1}, {kDisable4ChOutSupported, 1}},
       {P(kHead), P(kRenderInput), P(kMicInput), P(kMicRec), L(Mixer({1, 11}, 8)), P(kRenderFeature), P(kRenderOutput),
        P(kRecOutput), L(Selector({8, 15, 16})), P(kLineInput), P(kLineRec), P(kLineMon), P(kSpdifInput),
        P(kSpdifUnit)},
       {P(kRenderAlt0), P(kAlt8), P(kAlt6), kFurther, P(kCapture), P(kHid)}},
      {"NoInputLeftDropsTheRecordingSide",
       {{kDisableMicInTerminal, 1}, {kDisableLineInTerminal, 1}, {kDisableSpdifInTerminal, 1}},
       {P(kHead), P(kRenderInput), P(kRenderFeature, {{4, 1}}), P(kRenderOutput)},
       {P(kRenderAlt0), P(kAlt8), P(kAlt2), P(kAlt4), P(kAlt6), kFurther, P(kHid)}},
      {"NoRecordingSourceLeftDropsTheRecordingSideToo",
       {{kDisableMicInRecUnit, 1}, {kDisableLineInRecUnit, 1}, {kDisableSpdifInTerminal, 1}},
       {P(kHead), P(kRenderInput), P(kMicInput), P(kMicMon), L(Mixer({1, 9, 11}, 8)), P(kRenderFeature),
        P(kRenderOutput), P(kLineInput), P(kLineMon)},
       {P(kRenderAlt0), P(kAlt8), P(kAlt2), P(kAlt4), P(kAlt6), kFurther, P(kHid)}},
  };
}

VariantAFlags DefaultFlags() {
  VariantAFlags flags;
  // Taken from the driver's own settings table, so a changed default shows up in the "Defaults"
  // case.
  for (ULONG i = 0; i < kVariantAFlagCount; ++i) flags[i] = kVariantAFlagSettings[i].defaultValue;
  return flags;
}

class Rewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, GivesTheExpectedConfiguration) {
  const RewriteCase& c = GetParam();
  VariantAFlags flags = DefaultFlags();
  for (auto [flag, value] : c.flags) flags[flag] = value;
  Bytes config = sim::VariantAConfiguration();
  // The offsets of the pieces hold for exactly this layout. A fixture of another size stops here
  // and not in a confusing byte comparison.
  ASSERT_EQ(config.size(), va::kFixedBytes + kHid.length);
  ASSERT_EQ(RewriteVariantAConfiguration(config.data(), static_cast<ULONG>(config.size()), flags), STATUS_SUCCESS);
  const Bytes expected = Expected(c.control, c.streaming);
  // The rewrite works in place and can leave the buffer longer than its result, so the buffer is
  // cut to the total length just written before it is compared. That field is compared as well.
  config.resize(config[2] | config[3] << 8);
  EXPECT_EQ(config, expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, Rewrite, testing::ValuesIn(RewriteCases()),
                         [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

TEST(VariantAConfiguration, TerminalFlagsImplyTheirUnitsAndTheStereoMix) {
  VariantAFlags flags = DefaultFlags();
  // Set by default, so it is cleared first: the 1 found afterwards can only come from the rewrite,
  // which writes the implied flags back into the caller's set.
  flags[kDisableStereoMixRecUnit] = 0;
  flags[kDisableLineInTerminal] = 1;
  Bytes config = sim::VariantAConfiguration();
  ASSERT_EQ(RewriteVariantAConfiguration(config.data(), static_cast<ULONG>(config.size()), flags), STATUS_SUCCESS);
  EXPECT_EQ(flags[kDisableLineInAAUnit], 1);
  EXPECT_EQ(flags[kDisableLineInRecUnit], 1);
  EXPECT_EQ(flags[kDisableStereoMixRecUnit], 1);
  EXPECT_EQ(flags[kDisableMicInRecUnit], 0) << "the microphone's units stay";
}

// What the check refuses; each leaves the configuration and the flags as they were.
struct GuardCase {
  const char* name;
  ULONG offset;   // the byte changed (past the end: the configuration is cut there)
  UCHAR value;
  bool sixAndEightOff;
};

// The first row writes the 9 that a configuration descriptor starts with anyway, so only the flags
// cause the refusal. In the overrun row, 37 bytes follow the setting's 9-byte interface descriptor
// and the first descriptor there claims 40. The zero-length row changes the second one, at 9 + 7,
// where a walk by lengths would stand still.
const GuardCase kGuardCases[] = {
    {"SixAndEightChannelsOff", 0, 9, true},
    {"TotalLengthBelowTheLayout", 2, 0xFC, false},  // 508 with the high byte 1
    {"UnitLengthChanged", 52, 9, false},
    {"UnitSubtypeChanged", 122 + 2, AUDIO_AC_FEATURE_UNIT, false},
    {"HeaderNotAHeader", 18 + 2, AUDIO_AC_INPUT_TERMINAL, false},
    {"CaptureInterfaceNumberChanged", 454 + 2, 3, false},
    {"AlternateSettingChanged", 273 + 3, 7, false},
    {"DescriptorInsideAnAlternateOverrunsIt", 227 + 9, 40, false},
    {"DescriptorInsideAnAlternateOfLengthZero", 319 + 16, 0, false},
    {"ConfigurationCutShort", 400, 0, false},
};

class Guard : public testing::TestWithParam<GuardCase> {};

TEST_P(Guard, RefusesAndChangesNothing) {
  const GuardCase& c = GetParam();
  Bytes config = sim::VariantAConfiguration();
  ULONG length = static_cast<ULONG>(config.size());
  // Offset 400 marks the shortened configuration: only the length passed in shrinks, and the row's
  // value is not used.
  if (c.offset == 400) length = c.offset;
  else config[c.offset] = c.value;
  if (c.offset == 2) config[3] = 1;
  // Copied after the byte was changed, so the comparison shows what the call did and not what the
  // test did.
  const Bytes before = config;
  VariantAFlags flags = DefaultFlags();
  // This flag implies others. It makes a refusal that comes after the implied flags were filled in
  // visible in the comparison of the flags.
  flags[kDisableMicInTerminal] = 1;
  if (c.sixAndEightOff) flags[kDisable6ChOutSupported] = flags[kDisable8ChOutSupported] = 1;
  const VariantAFlags flagsBefore = flags;
  EXPECT_EQ(RewriteVariantAConfiguration(config.data(), length, flags), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(config, before);
  EXPECT_TRUE(std::equal(flags.flag, flags.flag + kVariantAFlagCount, flagsBefore.flag));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Guard, testing::ValuesIn(kGuardCases),
                         [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// ---- level laws -------------------------------------------------------------------------------------------

using namespace level_law;

// Values are in 1/256 dB, as the device sends them: a device at -256 (-1 dB) is reported as -62,
// about -0.24 dB. -200 lies between the rows for 0 and -256 and so reports 0.
TEST(VariantALaws, AttenuationTableReportsAndSendsByRow) {
  struct Case {
    LONG device, reported;
  };
  // A device value equal to a row's reports that row; between rows, the row above.
  const Case reads[] = {{0, 0},        {-256, -62},   {-200, 0},     {-2560, -717},
                        {-9216, -8500}, {-9728, -9728}, {-12000, -12000}, {1000, 0}};
  for (const Case& c : reads) EXPECT_EQ(TableReported(kAttenuationTable, c.device), c.reported) << c.device;
  // Writing goes the other way between rows, to the quieter one: -1 lies between the reported
  // values 0 and -62 and sends -256, and -100 already sends -512.
  const Case writes[] = {{0, 0},     {-256, -62}, {-256, -1},  {-512, -100}, {-9216, -8500},
                         {-9728, -8832}, {-9728, -9000}, {-9728, -32768}, {0, 5000}};
  for (const Case& c : writes) EXPECT_EQ(TableDevice(kAttenuationTable, c.reported), c.device) << c.reported;
  EXPECT_EQ(TableDevice(kAttenuationTable, -40000), -32767) << "below the table: kept inside the device's range";
  // The minimum is not the value a read gives: a device at -9216 reads as -8500, while the range
  // reaches down to -8832.
  EXPECT_EQ(TableReportedMinimum(kAttenuationTable, -9216), -8832);
}

TEST(VariantALaws, ScaleLawsOfUnitsNineAndTwo) {
  // Levels are 16.16 dB. Law A9 sends two thirds of a negative level and one third of a positive
  // one: -12 becomes -8, 6 becomes 2. Law A2 turns -8 from the device into -3, a factor of 3/8.
  constexpr LONG kDb = 0x10000;
  EXPECT_EQ(ScaleToDevice(kLawA9, -12 * kDb), -8 * kDb);
  EXPECT_EQ(ScaleToNode(kLawA9, -8 * kDb), -12 * kDb);
  EXPECT_EQ(ScaleToDevice(kLawA9, 6 * kDb), 2 * kDb);
  EXPECT_EQ(ScaleToNode(kLawA2, -8 * kDb), -3 * kDb);
  EXPECT_EQ(ScaleToDevice(kLawA2, -3 * kDb), -8 * kDb);
  EXPECT_EQ(ScaleToNode(kLawA9, kLevelSilence), kLevelSilence);
  EXPECT_EQ(ScaleToDevice(kLawA2, kLevelSilence), kLevelSilence);
  // Ranges: the maximum masked to the device's step first.
  EXPECT_EQ(ScaleMaximum(kLawA9, 0x0C8F), 0x0C80 * 3 * 256);
  // 0x0CFF is masked to 0x0C00, 12 dB, and tripled to 36 dB; the factor 256 goes from 1/256 dB to
  // 16.16.
  EXPECT_EQ(ScaleMaximum(kLawA2, 0x0CFF), 0x0C00 * 3 * 256);
  EXPECT_EQ(ScaleMinimum(kLawA9, static_cast<SHORT>(-0x2000)), -0x3000 * 256);
  EXPECT_EQ(ScaleMinimum(kLawA2, static_cast<SHORT>(-0x2000)), -0x0C00 * 256);
}

TEST(VariantALaws, ExtremeLevelsDoNotWrap) {
  // In 32 bits, the most negative level times 2 or 8 wraps round to a positive one.
  EXPECT_EQ(ScaleToDevice(kLawA9, kLevelSilence + 1), -32767 * 256);
  // The limit is -32767 and not -32768, because the device's lowest 16-bit value stands for
  // silence.
  EXPECT_EQ(ScaleToDevice(kLawA2, kLevelSilence + 1), -32767 * 256);
  EXPECT_EQ(ScaleToDevice(kLawA2, 0x7FFFFFFF), 32767 * 256);
  // Three times this level does not fit into 32 bits, so the result stops at the largest value.
  EXPECT_EQ(ScaleToNode(kLawA9, 0x7FFFFF00), 0x7FFFFFFF);
  EXPECT_EQ(ScaleToNode(kLawA9, -0x7FFFFF00), kLevelSilence + 1) << "never the silence value";
}

}  // namespace
