// The status panel's tables: endpoints, effect tags, channel modes, rate units and tag groups.

#include "windows/PanelStatusHandler.h"

// Rows are found by position: first the eleven endpoints, then the capture effects, then from
// "Enable_EQ_GFX" on the render effects, so a new row must go into its own block and the row
// constants must move with it. In an effect row the three texts are the property key, the tag's
// control, and the suffix that is joined to the endpoint's name to ask whether the feature is
// supported.
const std::array<PanelStatusItem, 40> StatusItems = {{
    {u"Speaker", u"Render_Method", u""},
    {u"SpeakerQuarter", u"Render_Method", u""},
    {u"HeadPhone", u"Render_Method", u""},
    {u"SPDIFOut", u"Render_Method", u""},
    {u"HDMI", u"Render_Method", u""},
    {u"MicIn", u"Capture_Method", u""},
    {u"SPDIFIn", u"Capture_Method", u""},
    {u"SPDIFInRCA", u"Capture_Method", u""},
    {u"LineIn", u"Capture_Method", u""},
    {u"StereoMix", u"Capture_Method", u""},
    {u"DesktopMic", u"Capture_Method", u""},
    {u"Enable_MICECHO", u"KV", u"Karaoke"},
    {u"Enable_MORPHEL", u"MP", u"QuavMorphel"},
    {u"Enable_MICARRAY_LFX", u"BF", u"BeamForming"},
    {u"Enable_ENC_LFX", u"ENC", u"ENC"},
    {u"Enable_AEC_LFX", u"AEC", u"AEC"},
    {u"Enable_NOISEREDUCTION_LFX", u"NR", u"NoiseReduction"},
    {u"Enable_EQ_GFX", u"EQ", u"EQ"},
    {u"Enable_RFX_GFX", u"EM", u"EM"},
    {u"Enable_SS_LFX", u"VSS", u"Virtual"},
    {u"Enable_KEYSHIFT_GFX", u"KS", u"Karaoke"},
    {u"Enable_VOCALCANCEL_GFX", u"VF", u"Karaoke"},
    {u"Enable_BM_GFX", u"GV", u"Gravelo"},
    {u"Enable_VELDAN_HPSPK_LFX", u"QSS", u"QuavSurroundSpeakers"},
    {u"Enable_VELDAN_HPSPK_LFX", u"QSH", u"QuavSurroundHeadPhone"},
    {u"EnableVirtualSurroundEffect", u"VirtualQuavSurroundHP", u"VirtualQuavSurroundHeadPhone"},
    {u"Enable_Channel_COPY_LFX", u"AOX", u"Ambiora"},
    {u"Enable_AUDIOSHEENOR_LFX", u"AS", u"QuavAudioSheenor"},
    {u"Enable_VIRTUALBASS_LFX", u"DB", u"QuavDynamicBass"},
    {u"Enable_ADAPTIVEVOLUME_GFX", u"SVN", u"QuavSmartVolume"},
    {u"Enable_VOICECLARITY_LFX", u"VC", u"QuavVoiceClarity"},
    {u"Enable_DHDVS_LFX", u"DS", u"DolbyHPVS"},
    {u"Enable_DHV2_LFX", u"DS", u"DolbyHPV2"},
    {u"EnableVirtualSurroundEffect", u"VirtualDolbyHP", u"VirtualDolbyHPVS"},
    {u"EnableVirtualSurroundEffect", u"VirtualDolbyHPV2", u"VirtualDolbyHPV2"},
    {u"Enable_PLIIX_LFX", u"PLIIX", u"DolbyPLIIx"},
    {u"DolbyDigitalLiveControl", u"DL", u"IsSupportDolbyDigitalLive"},
    {u"Enable_SURRSENS_LFX", u"SS", u"DTSSS"},
    {u"Enable_NEOPC_LFX", u"Neo:PC", u"DTSNeoPC"},
    {u"DTSInteractiveControl", u"Interactive", u"IsSupportDTSInteractive"},
}};

// Runs parallel to the first eleven rows of StatusItems: a default endpoint "LineIn" matches row 8
// there and takes entry 8 here, so both must keep the same order.
const std::array<const char16_t*, 11> StatusEndpointTextKeys = {
    u"ml_DeviceList_Speaker", u"ml_DeviceList_SpeakerQuarter", u"ml_DeviceList_HeadPhone", u"ml_DeviceList_SPDIFOut",
    u"ml_DeviceList_HDMI",    u"ml_DeviceList_MicIn",          u"ml_DeviceList_SPDIFIn",   u"ml_DeviceList_SPDIFInRCA",
    u"ml_DeviceList_LineIn",  u"ml_DeviceList_StereoMix",      u"ml_DeviceList_DesktopMic"};

// Channel count, label and the separator in front of it. Row i shows while i < max / 2: with a
// maximum of 6 the first three rows show and "7.1" stays hidden with its "5.1/".
const std::array<PanelStatusItem, 4> StatusChannelModes = {{
    {u"2", u"2", u""},
    {u"4", u"4", u"2/"},
    {u"6", u"5.1", u"4/"},
    {u"8", u"7.1", u"5.1/"},
}};

// Rates are in hundreds of hertz: 44100 gives "441", which lights "KHz2" beside the number 44.1. A
// rate not listed here lights no unit.
const std::array<std::array<const char16_t*, 2>, 6> StatusSampleRateUnits = {{
    {u"441", u"KHz2"},
    {u"480", u"KHz3"},
    {u"882", u"KHz2"},
    {u"960", u"KHz3"},
    {u"1764", u"KHz"},
    {u"1920", u"KHz2"},
}};

// The order of the codes is the order of placing, three to a column: with EQ, VSS, QSS and DB
// visible, DB opens the second column. "MP" is not listed because it shares the slot of "KV".
const std::array<PanelStatusItem, 4> StatusEffectGroups = {{
    {u"Out", u"EQ|EM|VSS|GV|KS|VF|QSS|QSH|VirtualQuavSurroundHP|AS|DB|SVN|VC|AOX", u"OutWrapPanel"},
    {u"In", u"KV|ENC|AEC|BF|NR", u"InWrapPanel"},
    {u"Dolby", u"DS|VirtualDolbyHP|VirtualDolbyHPV2|PLIIX|DL", u"DolbyWrapPanel"},
    {u"dts", u"SS|Neo:PC|Interactive", u"DTSWrapPanel"},
}};

// An empty list gives no codes, but an empty piece between two bars or after a last one is kept as
// an empty code, so callers must expect it.
std::vector<std::u16string> SplitCodeList(const std::u16string& list) {
  std::vector<std::u16string> codes;
  if (list.empty()) return codes;
  std::size_t start = 0;
  for (std::size_t bar = list.find(u'|'); bar != std::u16string::npos; bar = list.find(u'|', start)) {
    codes.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  // The piece after the last bar, or the whole list when it has no bar.
  codes.push_back(list.substr(start));
  return codes;
}
