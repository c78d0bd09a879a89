/*
 * Holds the fixed table of handler properties and the translation from an endpoint kind to its bit
 * in that table's masks. The two halves meet in the mask: a key exists on a kind when its
 * endpoints value and the kind's bit have a bit in common. Everything is constant data, so there
 * is no set-up and no order of calls to keep.
 */
#include "HandlerKeys.h"

#include <array>

namespace {

// Each mask is a sum of the bits in kBits. 519 is 512+4+2+1 (kinds 12, 4, 7 and 1), 515 drops the
// 4 and 513 also the 2; 176 is 128+32+16 (kinds 10, 3 and 2). 254 is the sum of the bits from 2 to
// 128, so it leaves out kinds 1, 11 and 12. 767 is 1023-256, so even kAll does not cover kind 11.
constexpr std::int32_t kAll = 767, kOutputs = 519, kSurround = 515, kSpeakers = 513, kQuarter = 512, kLevels = 254,
                       kInputs = 176, kDigital = 4;

// Each key once, in the order the profiles list them.
constexpr auto kKeys = std::to_array<HandlerKey>({
    {u"MuteControl", kAll, 0},
    {u"AAMuteControl", kInputs, 0},
    {u"VolumeControl", kAll, 2},
    {u"AAVolumeControl", kInputs, 2},
    {u"__FrontBalance", kSpeakers, 0},
    {u"__RearBalance", kSpeakers, 0},
    {u"__CWBalance", kSpeakers, 0},
    {u"__SideBalance", kSpeakers, 0},
    {u"__Balance", kLevels, 0},
    {u"__AABalance", kInputs, 0},
    {u"DevChannelNumControl", kSurround, 5},
    {u"Enable_Channel_COPY_LFX", kSpeakers, 0},
    {u"Enable_SwapSrBk_LFX", kSpeakers, 0},
    {u"Enable_SwapLfeCn_LFX", kSpeakers, 0},
    {u"Enable_SMART_VOLUME_GFX", kOutputs, 0},
    {u"DeviceSpecificControl", kQuarter, 0},
    {u"EXControl", kSurround, 0},
    {u"HWEQBassControl", kSurround, 2},
    {u"HWEQTrebleControl", kSurround, 2},
    {u"DevSampleRateControl", kAll, 0},
    {u"DevBitDepthControl", kAll, 5},
    {u"DTSInteractiveControl", kDigital, 0},
    {u"DolbyDigitalLiveControl", kDigital, 0},
    {u"Enable_EQ_GFX", kOutputs, 0},
    {u"EQ_Slider1", kOutputs, 0},
    {u"EQ_Slider2", kOutputs, 0},
    {u"EQ_Slider3", kOutputs, 0},
    {u"EQ_Slider4", kOutputs, 0},
    {u"EQ_Slider5", kOutputs, 0},
    {u"EQ_Slider6", kOutputs, 0},
    {u"EQ_Slider7", kOutputs, 0},
    {u"EQ_Slider8", kOutputs, 0},
    {u"EQ_Slider9", kOutputs, 0},
    {u"EQ_Slider10", kOutputs, 0},
    {u"Enable_RFX_GFX", kOutputs, 0},
    {u"RFX_ENVIRONMENT", kOutputs, 0},
    {u"RFX_ROOMSIZE", kOutputs, 0},
    {u"Enable_SS_LFX", kOutputs, 0},
    {u"SS_LF_ANGLE", kOutputs, 0},
    {u"SS_RF_ANGLE", kOutputs, 0},
    {u"SS_LB_ANGLE", kOutputs, 0},
    {u"SS_RB_ANGLE", kOutputs, 0},
    {u"SS_LS_ANGLE", kOutputs, 0},
    {u"SS_RS_ANGLE", kOutputs, 0},
    {u"SS_C_ANGLE", kOutputs, 0},
    {u"SS_LFE_ANGLE", kOutputs, 0},
    {u"SS_LF_DIST", kOutputs, 0},
    {u"SS_RF_DIST", kOutputs, 0},
    {u"SS_LB_DIST", kOutputs, 0},
    {u"SS_RB_DIST", kOutputs, 0},
    {u"SS_LS_DIST", kOutputs, 0},
    {u"SS_RS_DIST", kOutputs, 0},
    {u"SS_C_DIST", kOutputs, 0},
    {u"SS_LFE_DIST", kOutputs, 0},
    {u"__WiseArround", kOutputs, 0},
    {u"__CounterClockwise", kOutputs, 0},
    {u"__Clockwise", kOutputs, 0},
    {u"__Manual", kOutputs, 0},
    {u"Enable_BM_GFX", kSpeakers, 0},
    {u"BM_Slider_Frequency", kSpeakers, 0},
    {u"BM_Slider_BassLevel", kSpeakers, 0},
    {u"BM_LargeSpeaker", kSpeakers, 0},
    {u"Enable_KEYSHIFT_GFX", kOutputs, 0},
    {u"KEYSHIFT_LEVEL", kOutputs, 0},
    {u"Enable_VOCALCANCEL_GFX", kOutputs, 0},
    {u"VOCALCANCEL_LEVEL", kOutputs, 0},
    {u"Enable_VELDAN_HPSPK_LFX", kSurround, 0},
    {u"VELDAN_HPSPK_USEHP", kSurround, 0},
    {u"VELDAN_HPSPK_ROOMSIZE", kSurround, 0},
    {u"VELDAN_HPSPK_MODE", kSurround, 0},
    {u"VELDAN_HPSPK_SFX", kSurround, 0},
    {u"VELDAN_HPSPK_SPKANGLE", kSurround, 0},
    {u"Enable_SURRSENS_LFX", kSurround, 0},
    {u"Enable_SURRSENS_USEHP", kSurround, 0},
    {u"SURRSENS_CONTENTTYPE", kSurround, 0},
    {u"SURRSENS_EXPFACTOR", kSurround, 0},
    {u"SURRSENS_SPEAKERANGLE", kSurround, 0},
    {u"SURRSENS_MIXLFE", kSurround, 0},
    {u"ENABLE_SURRSENS_DIALOGCLARITY", kSurround, 0},
    {u"SURRSENS_DIALOGCLARITY_GAIN", kSurround, 0},
    {u"Enable_NEOPC_LFX", kSpeakers, 0},
    {u"NEOPC_MODE", kSpeakers, 0},
    {u"NEOPC_SLIDER_DIMENSION", kSpeakers, 0},
    {u"NEOPC_SLIDER_CENTERGAIN", kSpeakers, 0},
    {u"Enable_DHDVS_LFX", kSurround, 0},
    {u"DHDVS_USEDH", kSurround, 0},
    {u"DH_Mode", kSurround, 0},
    {u"DVS_Mode", kSurround, 0},
    {u"Enable_DHV2_LFX", kSurround, 0},
    {u"Enable_PLIIX_LFX", kSpeakers, 0},
    {u"PLIIX_MODE", kSpeakers, 0},
    {u"PLIIX_SLIDER_DIMENSION", kSpeakers, 0},
    {u"PLIIX_SLIDER_CENTERWIDTH", kSpeakers, 0},
    {u"PLIIX_PANORAMA", kSpeakers, 0},
    {u"Enable_ADAPTIVEVOLUME_GFX", kOutputs, 0},
    {u"ADAPTIVEVOLUME_LEVEL", kOutputs, 0},
    {u"ADAPTIVEVOLUME_MODE", kOutputs, 0},
    {u"Enable_VIRTUALBASS_LFX", kOutputs, 0},
    {u"VIRTUALBASS_Mode", kOutputs, 0},
    {u"VIRTUALBASS_Level", kOutputs, 0},
    {u"VIRTUALBASS_CutOffFrequency", kOutputs, 0},
    {u"Enable_AUDIOSHEENOR_LFX", kOutputs, 0},
    {u"AUDIOSHEENOR_LEVEL", kOutputs, 0},
    {u"Enable_VOICECLARITY_LFX", kOutputs, 0},
    {u"VOICECLARITY_LEVEL", kOutputs, 0},
    {u"VOICECLARITY_NOISESUPP_LEVEL", kOutputs, 0},
    {u"AGCControl", kAll, 0},
    {u"EnableVirtualSurroundEffect", kSpeakers, 0},
    {u"VirtualSurroundMode", kSpeakers, 0},
    {u"VirtualSurroundRoomSize", kSpeakers, 0},
});

// Pairs a kind number with its mask bit, because the kinds are not bit positions: 104 could not be
// shifted into a 32-bit mask.
struct KindBit {
  std::int32_t kind;
  std::int32_t bit;
};
// The bits are distinct powers of two, which lets the masks above be plain sums. A bit changed
// here changes the meaning of each mask that contains it, so both have to be edited together. The
// array size is written out and has to grow with a new entry.
constexpr std::array<KindBit, 10> kBits = {
    {{1, 1}, {7, 2}, {4, 4}, {104, 8}, {2, 16}, {3, 32}, {8, 64}, {10, 128}, {11, 256}, {12, 512}}};

}  // namespace

// The view points at constant data that lasts as long as the program, so callers may keep it and
// need not copy the keys.
std::span<const HandlerKey> HandlerKeys() { return kKeys; }

// Kind 4 gives bit 4: 519 & 4 is 4, so the equalizer keys exist there, while 513 & 4 is 0, so
// "__FrontBalance" does not.
std::int32_t EndpointBit(std::int32_t kind) {
  for (const KindBit& entry : kBits)
    if (entry.kind == kind) return entry.bit;
  // No bit at all, so a mask test with an unlisted kind fails for each key instead of matching a
  // wrong one.
  return 0;
}
