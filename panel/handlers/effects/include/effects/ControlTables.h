#pragma once
// The control-name tables of the effect panels. A row's index carries meaning (a band, a preset, a
// column, a group enabled together), so the rows stay in this order. Each table has one name; where a
// panel's handler knows a table by another name, that name is an alias of the same array.

#include <array>

#include "framework/BaseHandler.h"

namespace effects {

using Names = const char16_t*;
template <std::size_t N>
using NameList = std::array<Names, N>;
// Rows of {first column, second column}.
template <std::size_t N>
using NamePairs = std::array<std::array<Names, 2>, N>;

// The text-box menu's items: the handler base's command table.
inline constexpr const auto& TextBoxMenuItemNames = TextBoxCommandNames;

// Equaliser: row n is band n (by centre frequency), {device property key, slider}.
inline constexpr NamePairs<10> EQBandControls = {{
    {u"EQ_Slider1", u"Hz30"},
    {u"EQ_Slider2", u"Hz60"},
    {u"EQ_Slider3", u"Hz120"},
    {u"EQ_Slider4", u"Hz250"},
    {u"EQ_Slider5", u"Hz500"},
    {u"EQ_Slider6", u"Hz1K"},
    {u"EQ_Slider7", u"Hz2K"},
    {u"EQ_Slider8", u"Hz4K"},
    {u"EQ_Slider9", u"Hz8K"},
    {u"EQ_Slider10", u"Hz16K"},
}};

// Equaliser presets: the row is the preset index; rows 0 to 11 are built in, row 12 the user's.
inline constexpr NameList<13> EQPresetButtons = {
    u"BtnDance", u"BtnRap",    u"BtnMetal",   u"BtnJazz",  u"BtnSoftRock", u"BtnRock",       u"BtnLive",
    u"BtnTreble", u"BtnBass",  u"BtnClassic", u"BtnVocal", u"BtnDefault",  u"BtnUserDefine",
};

// Equaliser scale texts, enabled with the equaliser.
inline constexpr NameList<16> EQScaleLabels = {
    u"Text30", u"Text60", u"Text120", u"Text250", u"Text500", u"Text1K",  u"Text2K",  u"Text4K",
    u"Text8K", u"Text16K", u"Text+20", u"Text-20", u"Text0",  u"TextDB1", u"TextDB2", u"TextDB3",
};

// Karaoke: column 0 key shifting, column 1 vocal cancellation; row 0 the switch, 1 the level slider,
// 2 the level text, 3 to 9 the scale and end labels.
inline constexpr NamePairs<10> KaraokeControls = {{
    {u"BtnEnableKeyShifting", u"BtnEnableVocalCanellation"},
    {u"KeyShifting", u"VocalCanellation"},
    {u"KeyShiftValue", u"VocalCancelValue"},
    {u"Tick1", u"Tick6"},
    {u"Tick2", u"Tick7"},
    {u"Tick3", u"Tick8"},
    {u"Tick4", u"Tick9"},
    {u"Tick5", u"Tick10"},
    {u"Low", u"Voice"},
    {u"High", u"NoVoice"},
}};

// Voice changer presets: the row is the value of "Morphel_Selection".
inline constexpr NameList<4> VoiceChangerButtons = {u"BtnMonster", u"BtnCartoon", u"BtnMan", u"BtnWoman"};
inline constexpr const auto& VoiceChangerPresetButtons = VoiceChangerButtons;

// The microphone echo slider's labels.
inline constexpr NameList<4> MicEchoScaleLabels = {u"Tick", u"Low", u"Defaul", u"High"};
inline constexpr const auto& MicEchoLevelMarks = MicEchoScaleLabels;

// Speaker surround: enabled and disabled with the effect (the switches and options carry their words).
inline constexpr NameList<18> SurroundSpeakersControls = {
    u"Diagram",
    u"Quav_Logo_BW",
    u"QuavSurroundSpeakers_Sound_Field_Expansion",
    u"QuavSurroundSpeakers_Speaker_Angle",
    u"Tick1",
    u"Tick2",
    u"Tick3",
    u"Tick4",
    u"Tick5",
    u"Tick6",
    u"Tick7",
    u"QuavSurroundSpeakers_Narrow",
    u"QuavSurroundSpeakers_Wide",
    u"Angle5",
    u"Angle10",
    u"Angle15",
    u"Angle20",
    u"Angle30",
};
inline constexpr const auto& QuavSurroundSpeakersControls = SurroundSpeakersControls;

// Pro Logic IIx: 0 the switch, 2 and 3 the modes, 4 and 5 the sliders, 6 the reset, 7 and 8 the
// drawings the sliders shape, 9 the panorama (a switch that carries its words).
inline constexpr NameList<24> PLIIxControls = {
    u"BtnEnableDolby_PLIIx", u"ProLogic_Logo", u"BtnMusicMode", u"BtnMovieMode", u"CenterGain",
    u"Dimension",            u"BtnReset",      u"Fan",          u"Shape",        u"BtnPanorama",
    u"FanNarrow",            u"FanWide",       u"CircleFront",  u"CircleBack",   u"Circle",
    u"Speaker_L",            u"Speaker_C",     u"Speaker_W",    u"Speaker_R",    u"Speaker_Ls",
    u"Speaker_Rs",           u"Speaker_Lb",    u"Speaker_Rb",   u"Speaker_Head",
};
inline constexpr const auto& DolbyPLIIxControls = PLIIxControls;

// Neo:PC: the Pro Logic IIx rows without the panorama.
inline constexpr NameList<23> NeoPCControls = {
    u"BtnEnableDTSNeoPC", u"NeoPC_Logo",  u"BtnMusicMode", u"BtnMovieMode", u"CenterGain", u"Dimension",
    u"BtnReset",          u"Fan",         u"Shape",        u"FanNarrow",    u"FanWide",    u"CircleFront",
    u"CircleBack",        u"Circle",      u"Speaker_L",    u"Speaker_C",    u"Speaker_W",  u"Speaker_R",
    u"Speaker_Ls",        u"Speaker_Rs",  u"Speaker_Lb",   u"Speaker_Rb",   u"Speaker_Head",
};
inline constexpr const auto& DTSNeoPCControls = NeoPCControls;

// Dolby headphone / virtual speaker: every control the update walks, in order (the switch and the two
// outputs carry their words).
inline constexpr NameList<20> DolbyHPVSControls = {
    u"WarningContent", u"MainContent", u"TitleDolbyHPVS", u"BtnEnableDolbySurroundEffect", u"BtnEnableHP",
    u"BtnEnableVS",    u"BSDHP",       u"LogoHP",         u"BtnHPDH1",                     u"ImgHPDH1",
    u"BtnHPDH2",       u"ImgHPDH2",    u"BtnHPDH3",       u"ImgHPDH3",                     u"BSDVS",
    u"LogoVS",         u"BtnVSSmall",  u"BtnVSLarge",     u"ImgVSSmall",                   u"ImgVSLarge",
};
// The controls enabled only while the Dolby effect is on.
inline constexpr NameList<14> DolbyHPVSDependentControls = {
    u"BtnEnableHP", u"LogoHP",      u"BtnHPDH1",   u"ImgHPDH1",   u"BtnHPDH2",   u"ImgHPDH2",  u"BtnHPDH3",
    u"ImgHPDH3",    u"BtnEnableVS", u"LogoVS",     u"BtnVSSmall", u"BtnVSLarge", u"ImgVSSmall", u"ImgVSLarge",
};

// The virtual speaker room: the controls that follow the effect's switch. The four names of each
// speaker (title, level text, level caption, level bar) come in the order left front, right front,
// centre, subwoofer, left back, right back, left side, right side.
inline constexpr NameList<43> VirtualSpeakerControls = {
    u"Clockwise", u"CounterClockwise", u"WiseArround", u"Manual",     u"Reset",     u"BtnSubdB",
    u"BtnAdddB",  u"IMG_VOLUME",       u"ChannelCopy", u"PanelVSRoom",
    u"LF_title",  u"LF_dB",            u"LF_dB_text",  u"LF_dB_Bar",
    u"RF_title",  u"RF_dB",            u"RF_dB_text",  u"RF_dB_Bar",
    u"C_title",   u"C_dB",             u"C_dB_text",   u"C_dB_Bar",
    u"W_title",   u"W_dB",             u"W_dB_text",   u"W_dB_Bar",
    u"LB_title",  u"LB_dB",            u"LB_dB_text",  u"LB_dB_Bar",
    u"RB_title",  u"RB_dB",            u"RB_dB_text",  u"RB_dB_Bar",
    u"LS_title",  u"LS_dB",            u"LS_dB_text",  u"LS_dB_Bar",
    u"RS_title",  u"RS_dB",            u"RS_dB_text",  u"RS_dB_Bar",
    u"VSS_Logo",
};

// Whether `name` is one of the list's names (exact, case-sensitive).
template <std::size_t N>
bool Contains(const NameList<N>& list, const std::u16string& name) {
  for (Names entry : list)
    if (name == entry) return true;
  return false;
}

}  // namespace effects
