/*
 * Keeps the fixed table of device properties a profile can hold, one row for each property and
 * feature, and answers questions about it by key or by endpoint. Endpoints appear in two forms:
 * the kind number that driver calls take, and a single bit that can be combined into a row's mask;
 * a small pair table converts between them. Key lookups take the first row of a key, so row order
 * matters wherever a key is listed under several features. Two walkers cross the rows with the
 * endpoint bits and call the driver for each match: one writes 0 to switches, the other reads
 * values. Nothing here changes after start-up, so the only state touched is the driver's.
 */
#include "profiles/ProfileCatalogue.h"

#include <algorithm>

#include "framework/DriverInstance.h"

namespace {

// Endpoint masks of the rows.
constexpr std::int32_t kAll = 767;       // every endpoint but SPDIFInRCA
// A mask is the sum of the bits kKindBits gives its endpoints: 1 + 2 + 4 + 512 = 519. A changed
// bit in that table has to be carried into these sums by hand.
constexpr std::int32_t kOutputs = 519;   // Speaker, HeadPhone, SPDIFOut, SpeakerQuarter
// 519 without SPDIFOut's 4, so the walkers never touch the digital output for rows that carry this
// mask.
constexpr std::int32_t kSurround = 515;  // Speaker, HeadPhone, SpeakerQuarter
// Leaves out HeadPhone's 2 as well: 515 - 2 = 513, for rows such as bass management and the
// multichannel balances.
constexpr std::int32_t kSpeakers = 513;  // Speaker, SpeakerQuarter
// Used by DeviceSpecificControl alone.
constexpr std::int32_t kQuarter = 512;   // SpeakerQuarter
// 2 + 4 + 8 + 16 + 32 + 64 + 128 = 254. Only __Balance uses it: the two speaker kinds have the
// front, rear, centre and side rows instead, and 254 + 513 = 767, so the two masks split kAll with
// no overlap.
constexpr std::int32_t kLevels = 254;    // HeadPhone, SPDIFOut, SPDIFIn, MicIn, LineIn, StereoMix, DesktopMic
// 16 + 32 + 128 = 176. StereoMix (64) and SPDIFIn (8) stay out, so the AA rows do not apply to
// them although they record too.
constexpr std::int32_t kInputs = 176;    // MicIn, LineIn, DesktopMic
// For the two encoder rows, DTSInteractiveControl and DolbyDigitalLiveControl.
constexpr std::int32_t kDigital = 4;     // SPDIFOut

// Pairs an endpoint's kind number with its mask bit. Both are plain 32-bit integers, so the
// compiler will not notice one passed where the other is meant.
struct KindBit {
  std::int32_t kind;
  std::int32_t bit;
};
// Searched in both directions, so each kind and each bit may appear only once. The bit cannot be
// computed from the kind: kind 2 has bit 16, kind 7 has bit 2 and kind 104 has bit 8. The ten bits
// add up to 1023, and kAll is that less the 256 of kind 11. Keep the array size equal to the
// number of pairs, since a spare element would be {0, 0} and would match kind 0.
constexpr std::array<KindBit, 10> kKindBits = {
    {{1, 1}, {7, 2}, {4, 4}, {104, 8}, {2, 16}, {3, 32}, {8, 64}, {10, 128}, {11, 256}, {12, 512}}};

// The two fallbacks must stay a pair of the table, here {1, 1}, so that an unknown kind turned
// into a bit and back gives one consistent endpoint, the speaker.
constexpr std::int32_t kFallbackBit = 1;
constexpr std::int32_t kFallbackKind = 1;

}  // namespace

// Key, endpoint mask, feature, enabling key, reserved mask, value type, flags; the row number after each.
const std::array<ProfilePropertyInfo, kProfileCatalogueRows> ProfilePropertyCatalogue = {{
    {u"MuteControl", kAll, u"Vol", u"", 0, 0, 2},                                                           // 0
    {u"AAMuteControl", kInputs, u"Vol", u"", 0, 0, 2},                                                      // 1
    {u"VolumeControl", kAll, u"Vol", u"", 0, 2, 2},                                                         // 2
    {u"AAVolumeControl", kInputs, u"Vol", u"", 0, 2, 2},                                                    // 3
    {u"__FrontBalance", kSpeakers, u"Vol", u"", 0, 0, 0},                                                   // 4
    {u"__RearBalance", kSpeakers, u"Vol", u"", 0, 0, 0},                                                    // 5
    {u"__CWBalance", kSpeakers, u"Vol", u"", 0, 0, 0},                                                      // 6
    {u"__SideBalance", kSpeakers, u"Vol", u"", 0, 0, 0},                                                    // 7
    {u"__Balance", kLevels, u"Vol", u"", 0, 0, 0},                                                          // 8
    {u"__AABalance", kInputs, u"Vol", u"", 0, 0, 0},                                                        // 9
    {u"DevChannelNumControl", kSurround, u"Setting", u"", 0, 5, 6},                                         // 10
    {u"Enable_Channel_COPY_LFX", kSpeakers, u"Setting", u"", 0, 0, 7},                                      // 11
    {u"Enable_SwapSrBk_LFX", kSpeakers, u"Setting", u"", 0, 0, 6},                                          // 12
    {u"Enable_SwapLfeCn_LFX", kSpeakers, u"Setting", u"", 0, 0, 6},                                         // 13
    {u"Enable_SMART_VOLUME_GFX", kOutputs, u"Vol", u"", 0, 0, 7},                                           // 14
    {u"DeviceSpecificControl", kQuarter, u"Vol", u"", 0, 0, 6},                                             // 15
    {u"EXControl", kSurround, u"Vol", u"", 0, 0, 7},                                                        // 16
    {u"HWEQBassControl", kSurround, u"HWEQ", u"", 0, 2, 7},                                                 // 17
    {u"HWEQTrebleControl", kSurround, u"HWEQ", u"", 0, 2, 7},                                               // 18
    {u"DevSampleRateControl", kAll, u"SamplingRate", u"", 0, 0, 6},                                         // 19
    {u"DevBitDepthControl", kAll, u"SamplingRate", u"", 0, 5, 6},                                           // 20
    {u"DTSInteractiveControl", kDigital, u"SamplingRate", u"", 0, 0, 6},                                    // 21
    {u"DolbyDigitalLiveControl", kDigital, u"SamplingRate", u"", 0, 0, 6},                                  // 22
    {u"Enable_EQ_GFX", kOutputs, u"EQ", u"", 0, 0, 7},                                                      // 23
    {u"EQ_Slider1", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 24
    {u"EQ_Slider2", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 25
    {u"EQ_Slider3", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 26
    {u"EQ_Slider4", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 27
    {u"EQ_Slider5", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 28
    {u"EQ_Slider6", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 29
    {u"EQ_Slider7", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 30
    {u"EQ_Slider8", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 31
    {u"EQ_Slider9", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                            // 32
    {u"EQ_Slider10", kOutputs, u"EQ", u"Enable_EQ_GFX", 0, 0, 6},                                           // 33
    {u"Enable_RFX_GFX", kOutputs, u"EM", u"", 0, 0, 7},                                                     // 34
    {u"RFX_ENVIRONMENT", kOutputs, u"EM", u"Enable_RFX_GFX", 0, 0, 6},                                      // 35
    {u"RFX_ROOMSIZE", kOutputs, u"EM", u"Enable_RFX_GFX", 0, 0, 6},                                         // 36
    {u"Enable_SS_LFX", kOutputs, u"Virtual", u"", 0, 0, 7},                                                 // 37
    {u"SS_LF_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 38
    {u"SS_RF_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 39
    {u"SS_LB_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 40
    {u"SS_RB_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 41
    {u"SS_LS_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 42
    {u"SS_RS_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 43
    {u"SS_C_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 44
    {u"SS_LFE_ANGLE", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                     // 45
    {u"SS_LF_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 46
    {u"SS_RF_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 47
    {u"SS_LB_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 48
    {u"SS_RB_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 49
    {u"SS_LS_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 50
    {u"SS_RS_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                       // 51
    {u"SS_C_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                        // 52
    {u"SS_LFE_DIST", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 6},                                      // 53
    {u"Enable_Channel_COPY_LFX", kOutputs, u"Virtual", u"Enable_SS_LFX", 0, 0, 7},                          // 54
    {u"__WiseArround", kOutputs, u"Virtual", u"", 0, 0, 0},                                                 // 55
    {u"__CounterClockwise", kOutputs, u"Virtual", u"", 0, 0, 0},                                            // 56
    {u"__Clockwise", kOutputs, u"Virtual", u"", 0, 0, 0},                                                   // 57
    {u"__Manual", kOutputs, u"Virtual", u"", 0, 0, 0},                                                      // 58
    {u"Enable_BM_GFX", kSpeakers, u"Gravelo", u"", 0, 0, 7},                                                // 59
    {u"BM_Slider_Frequency", kSpeakers, u"Gravelo", u"Enable_BM_GFX", 0, 0, 6},                             // 60
    {u"BM_Slider_BassLevel", kSpeakers, u"Gravelo", u"Enable_BM_GFX", 0, 0, 6},                             // 61
    {u"BM_LargeSpeaker", kSpeakers, u"Gravelo", u"Enable_BM_GFX", 0, 0, 6},                                 // 62
    {u"Enable_KEYSHIFT_GFX", kOutputs, u"PitchShifter", u"", 0, 0, 7},                                      // 63
    {u"KEYSHIFT_LEVEL", kOutputs, u"PitchShifter", u"Enable_KEYSHIFT_GFX", 0, 0, 6},                        // 64
    {u"Enable_VOCALCANCEL_GFX", kOutputs, u"VocalFading", u"", 0, 0, 7},                                    // 65
    {u"VOCALCANCEL_LEVEL", kOutputs, u"VocalFading", u"Enable_VOCALCANCEL_GFX", 0, 0, 6},                   // 66
    {u"Enable_VELDAN_HPSPK_LFX", kSurround, u"QuavSurroundHeadPhone", u"", 0, 0, 7},                        // 67
    {u"VELDAN_HPSPK_USEHP", kSurround, u"QuavSurroundHeadPhone", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},      // 68
    {u"VELDAN_HPSPK_ROOMSIZE", kSurround, u"QuavSurroundHeadPhone", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},   // 69
    {u"Enable_Channel_COPY_LFX", kOutputs, u"QuavSurroundHeadPhone", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},  // 70
    {u"VELDAN_HPSPK_MODE", kSurround, u"QuavSurroundHeadPhone", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},       // 71
    {u"Enable_VELDAN_HPSPK_LFX", kSurround, u"QuavSurroundSpeakers", u"", 0, 0, 7},                         // 72
    {u"VELDAN_HPSPK_USEHP", kSurround, u"QuavSurroundSpeakers", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},       // 73
    {u"VELDAN_HPSPK_SFX", kSurround, u"QuavSurroundSpeakers", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},         // 74
    {u"VELDAN_HPSPK_SPKANGLE", kSurround, u"QuavSurroundSpeakers", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},    // 75
    {u"Enable_Channel_COPY_LFX", kOutputs, u"QuavSurroundSpeakers", u"Enable_VELDAN_HPSPK_LFX", 0, 0, 6},   // 76
    {u"Enable_SURRSENS_LFX", kSurround, u"DTSSS", u"", 0, 0, 7},                                            // 77
    {u"Enable_SURRSENS_USEHP", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                       // 78
    {u"SURRSENS_CONTENTTYPE", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                        // 79
    {u"SURRSENS_EXPFACTOR", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                          // 80
    {u"SURRSENS_SPEAKERANGLE", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                       // 81
    {u"SURRSENS_MIXLFE", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                             // 82
    {u"ENABLE_SURRSENS_DIALOGCLARITY", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},               // 83
    {u"SURRSENS_DIALOGCLARITY_GAIN", kSurround, u"DTSSS", u"Enable_SURRSENS_LFX", 0, 0, 6},                 // 84
    {u"Enable_NEOPC_LFX", kSpeakers, u"DTSNeoPC", u"", 0, 0, 7},                                            // 85
    {u"NEOPC_MODE", kSpeakers, u"DTSNeoPC", u"Enable_NEOPC_LFX", 0, 0, 6},                                  // 86
    {u"NEOPC_SLIDER_DIMENSION", kSpeakers, u"DTSNeoPC", u"Enable_NEOPC_LFX", 0, 0, 6},                      // 87
    {u"NEOPC_SLIDER_CENTERGAIN", kSpeakers, u"DTSNeoPC", u"Enable_NEOPC_LFX", 0, 0, 6},                     // 88
    {u"Enable_DHDVS_LFX", kSurround, u"DolbyHPVS", u"", 0, 0, 7},                                           // 89
    {u"DHDVS_USEDH", kSurround, u"DolbyHPVS", u"Enable_DHDVS_LFX", 0, 0, 6},                                // 90
    {u"DH_Mode", kSurround, u"DolbyHPVS", u"Enable_DHDVS_LFX", 0, 0, 6},                                    // 91
    {u"DVS_Mode", kSurround, u"DolbyHPVS", u"Enable_DHDVS_LFX", 0, 0, 6},                                   // 92
    {u"Enable_DHV2_LFX", kSurround, u"DolbyHPV2", u"", 0, 0, 7},                                            // 93
    {u"Enable_PLIIX_LFX", kSpeakers, u"DolbyPLIIx", u"", 0, 0, 7},                                          // 94
    {u"PLIIX_MODE", kSpeakers, u"DolbyPLIIx", u"Enable_PLIIX_LFX", 0, 0, 6},                                // 95
    {u"PLIIX_SLIDER_DIMENSION", kSpeakers, u"DolbyPLIIx", u"Enable_PLIIX_LFX", 0, 0, 6},                    // 96
    {u"PLIIX_SLIDER_CENTERWIDTH", kSpeakers, u"DolbyPLIIx", u"Enable_PLIIX_LFX", 0, 0, 6},                  // 97
    {u"PLIIX_PANORAMA", kSpeakers, u"DolbyPLIIx", u"Enable_PLIIX_LFX", 0, 0, 6},                            // 98
    {u"Enable_ADAPTIVEVOLUME_GFX", kOutputs, u"QuavSmartVolume", u"", 0, 0, 7},                             // 99
    {u"ADAPTIVEVOLUME_LEVEL", kOutputs, u"QuavSmartVolume", u"Enable_ADAPTIVEVOLUME_GFX", 0, 0, 6},         // 100
    {u"ADAPTIVEVOLUME_MODE", kOutputs, u"QuavSmartVolume", u"Enable_ADAPTIVEVOLUME_GFX", 0, 0, 6},          // 101
    {u"Enable_VIRTUALBASS_LFX", kOutputs, u"QuavDynamicBass", u"", 0, 0, 7},                                // 102
    {u"VIRTUALBASS_Mode", kOutputs, u"QuavDynamicBass", u"Enable_VIRTUALBASS_LFX", 0, 0, 6},                // 103
    {u"VIRTUALBASS_Level", kOutputs, u"QuavDynamicBass", u"Enable_VIRTUALBASS_LFX", 0, 0, 6},               // 104
    {u"VIRTUALBASS_CutOffFrequency", kOutputs, u"QuavDynamicBass", u"Enable_VIRTUALBASS_LFX", 0, 0, 6},     // 105
    {u"Enable_AUDIOSHEENOR_LFX", kOutputs, u"QuavAudioSheenor", u"", 0, 0, 7},                              // 106
    {u"AUDIOSHEENOR_LEVEL", kOutputs, u"QuavAudioSheenor", u"Enable_AUDIOSHEENOR_LFX", 0, 0, 6},            // 107
    {u"Enable_VOICECLARITY_LFX", kOutputs, u"QuavVoiceClarity", u"", 0, 0, 7},                              // 108
    {u"VOICECLARITY_LEVEL", kOutputs, u"QuavVoiceClarity", u"Enable_VOICECLARITY_LFX", 0, 0, 6},            // 109
    {u"VOICECLARITY_NOISESUPP_LEVEL", kOutputs, u"QuavVoiceClarity", u"Enable_VOICECLARITY_LFX", 0, 0, 6},  // 110
    {u"AGCControl", kAll, u"Vol", u"", 0, 0, 7},                                                            // 111
    {u"EnableVirtualSurroundEffect", kSpeakers, u"VirtualQuavSurroundHeadPhone", u"", 0, 0, 7},             // 112
    {u"VirtualSurroundMode", kSpeakers, u"VirtualQuavSurroundHeadPhone", u"EnableVirtualSurroundEffect", 0, 0,
     6},  // 113
    {u"VirtualSurroundRoomSize", kSpeakers, u"VirtualQuavSurroundHeadPhone", u"EnableVirtualSurroundEffect", 0, 0,
     6},                                                                                                    // 114
    {u"EnableVirtualSurroundEffect", kSpeakers, u"VirtualDolbyHPVS", u"", 0, 0, 7},                         // 115
    {u"VirtualSurroundRoomSize", kSpeakers, u"VirtualDolbyHPVS", u"EnableVirtualSurroundEffect", 0, 0, 6},  // 116
    {u"EnableVirtualSurroundEffect", kSpeakers, u"VirtualDolbyHPV2", u"", 0, 0, 7},                         // 117
}};

// Gives the position of the first row with exactly this key, letter case included, or -1 when
// there is none. "VolumeControl" gives 2. "Enable_Channel_COPY_LFX" stands in rows 11, 54, 70 and
// 76 and gives 11, so a caller never learns the mask, feature or enabling key of the later rows
// this way.
int FindCatalogueIndex(std::u16string_view key) {
  const auto row = std::find_if(ProfilePropertyCatalogue.begin(), ProfilePropertyCatalogue.end(),
                                [&](const ProfilePropertyInfo& info) { return info.key == key; });
  // The end test comes first because the distance to end() would look like a valid index one past
  // the last row. Callers must check for -1 before they subscript.
  return row == ProfilePropertyCatalogue.end() ? -1 : static_cast<int>(row - ProfilePropertyCatalogue.begin());
}

// Builds a lookup by key that agrees with FindCatalogueIndex about repeated keys.
CatalogueKeyMap BuildCatalogueKeyMap() {
  CatalogueKeyMap map;
  // try_emplace leaves an existing entry alone, so the first row of a key wins. With an
  // overwriting insert, Enable_Channel_COPY_LFX would end up with row 76, whose mask is kOutputs,
  // instead of row 11 with kSpeakers.
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) map.try_emplace(std::u16string(info.key), info);
  return map;
}

// ApplyProperty uses this to choose between its float and integer paths. Taking the first row is
// enough here, because the rows that share a key also share a value type; a new duplicate row has
// to keep to that.
std::int32_t GetCatalogueValueType(std::u16string_view key) {
  const int index = FindCatalogueIndex(key);
  // An unknown key counts as an integer, so a profile entry that is not in the table still goes
  // down the integer path and is not rejected here.
  return index < 0 ? kProfileValueInt : ProfilePropertyCatalogue[static_cast<std::size_t>(index)].valueType;
}

// Stricter than a plain lookup: the key's first row must also lie below
// kProfileCatalogueDefinedRows. A key found only at or beyond that limit is refused, although
// FindCatalogueIndex returns its index.
bool IsCatalogueKey(std::u16string_view key) {
  const int index = FindCatalogueIndex(key);
  return index >= 0 && static_cast<std::size_t>(index) < kProfileCatalogueDefinedRows;
}

// Turns a driver kind into the bit to test against a row's mask: kind 4 gives 4, kind 12 gives
// 512.
std::int32_t ProfileBitOfKind(std::int32_t kind) {
  for (const KindBit& entry : kKindBits)
    if (entry.kind == kind) return entry.bit;
  // A kind outside the table is treated as the speaker, so the caller gets a usable mask and no
  // sign that the kind was unknown.
  return kFallbackBit;
}

// The reverse of ProfileBitOfKind. It compares for equality and so expects one bit: a combined
// mask such as 519 matches no entry and gives the fallback kind 1. The walkers therefore pass one
// bit at a time.
std::int32_t ProfileKindOfBit(std::int32_t bit) {
  for (const KindBit& entry : kKindBits)
    if (entry.bit == bit) return entry.kind;
  return kFallbackKind;
}

// Switches off every flagged effect on the endpoints in endpointBits, which may combine several
// bits. ApplyProfile calls it before it walks the profile, so an effect the profile does not
// mention ends up off and is not carried over from the previous profile; called afterwards, it
// would undo what the profile had just switched on. Results of the writes are ignored, so one
// refusal does not stop the rest.
void ResetEffectSwitches(std::int32_t endpointBits, IDriverInstance& driver) {
  const std::int32_t off = 0;
  // A switch listed under two features, as Enable_VELDAN_HPSPK_LFX is in rows 67 and 72, is
  // visited once for each row; the second write repeats the same 0.
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) {
    if ((info.flags & kProfileFlagSwitch) == 0) continue;
    // An endpoint is written only if it is both requested and in the row's mask. With endpointBits
    // 4, a row of mask 519 gives 519 & 4 = 4 and is written to kind 4, while a row of mask 513
    // gives 0 and is skipped.
    for (std::int32_t bit : kProfileEndpointBits) {
      // A float switch gets the integer 0 too: its bits are those of 0.0f.
      if ((endpointBits & info.endpointMask & bit) != 0)
        driver.SetPropertyOfKind(ProfileKindOfBit(bit), std::u16string(info.key), &off, kPropertyInt0, 0, nullptr, 0,
                                 0);
    }
  }
}

// Reads each row once for every endpoint in its mask that supports the row's feature. The values
// and the return codes are dropped here, so the calls matter only for what the driver does when it
// is asked.
void PrimeProfileValueCache(IDriverInstance& driver) {
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) {
    for (std::int32_t bit : kProfileEndpointBits) {
      if ((info.endpointMask & bit) == 0) continue;
      const std::int32_t kind = ProfileKindOfBit(bit);
      // Support is asked for each endpoint by a name made of the kind's name followed by the row's
      // feature, such as "EQ". Rows with one feature repeat the question, and ResetEffectSwitches
      // writes without asking it.
      if (driver.IsFeatureSupported(EndpointKindName(kind) + std::u16string(info.feature)) == 0) continue;
      std::int32_t value = 0;  // room for every type read here
      void* pointer = &value;
      // The type tag has to fit the row: shorts are read as kPropertyInt, floats as kPropertyFloat
      // and everything else as kPropertyInt0.
      const std::int32_t type = info.valueType == kProfileValueShort   ? kPropertyInt
                                : info.valueType == kProfileValueFloat ? kPropertyFloat
                                                                       : kPropertyInt0;
      // Only a short states its size, 2 bytes; the other types pass 0, as the integer reads and
      // writes of single values elsewhere mostly do.
      const std::int32_t size = info.valueType == kProfileValueShort ? 2 : 0;
      // No argument is passed, even for VolumeControl and AAVolumeControl, which
      // ApplyFloatProperty reads with a channel.
      driver.GetPropertyOfKind(kind, std::u16string(info.key), &pointer, type, size, nullptr, 0, 0, 1, 0);
    }
  }
}
