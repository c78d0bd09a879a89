// The Ambiora channel-copy handler.

#include "effects/AmbioraHandler.h"

#include "effects/EffectSupport.h"

// Shows and toggles the device's channel-copy key and adjusts "GFSControl" along with it.
// RefreshControls reads the channel count and the effect keys, stores the switch state in
// s_Enabled and shows the diagram that fits. ToggleEnable flips that flag instead of reading the
// key again, so it relies on an earlier refresh. The flag is static, so the plain, speaker and
// headphone handlers share one state.
std::atomic<int> CAmbioraHandler::s_Enabled{0};

namespace {

using namespace effects;

constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kGFS = u"GFSControl";
constexpr const char16_t* kHeadphoneSurround = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kSpeakerSurround = u"Enable_SS_LFX";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr std::int32_t kStereo = 2;

// The diagram each channel count shows; two channels show the eight-channel one.
struct ChannelDiagram {
  std::int32_t channels;
  const char16_t* name;
};
constexpr ChannelDiagram kDiagrams[] = {
    {2, u"Diagram_AO_8"}, {8, u"Diagram_AO_8"}, {4, u"Diagram_AO_4"}, {6, u"Diagram_AO_6"}};
constexpr const char16_t* kDiagramNames[] = {u"Diagram_AO_4", u"Diagram_AO_6", u"Diagram_AO_8"};

}  // namespace

CAmbioraHandler::CAmbioraHandler() { m_Name = u"AmbioraHandler"; }
CSpeakerAmbioraHandler::CSpeakerAmbioraHandler() { m_Name = u"SpeakerAmbioraHandler"; }
CHeadPhoneAmbioraHandler::CHeadPhoneAmbioraHandler() { m_Name = u"HeadPhoneAmbioraHandler"; }

void CAmbioraHandler::RefreshControls() {
  std::int32_t channels = 0, speakerSurround = 0, headphoneSurround = 0, channelCopy = 0;
  ReadInt16(kChannels, channels);
  ReadInt(kSpeakerSurround, speakerSurround);
  ReadInt(kHeadphoneSurround, headphoneSurround, Cache::Keep);
  ShowWarning(speakerSurround == 0 && headphoneSurround == 0 && channels == kStereo ? 1 : 0);
  ReadInt(kChannelCopy, channelCopy);
  const int on = channelCopy != 0 ? 1 : 0;
  s_Enabled = on;
  SetCheck(*this, u"BtnEnableAO", on, FALSE);
  SetVisible(*this, u"Diagram_AO_Off", !on, FALSE);
  SetEnabled(*this, u"Ambiora_Logo_Image", on, FALSE);
  // All diagrams are hidden first because the loop below only touches a matching one: going from 6
  // channels to 4 would otherwise leave "Diagram_AO_6" showing. A count outside the table, such as
  // 1, shows none.
  HideChannelDiagrams();
  for (const ChannelDiagram& diagram : kDiagrams)
    if (channels == diagram.channels) SetVisible(*this, diagram.name, on, FALSE);
  InvalidatePanel(*this);
}

void CAmbioraHandler::HideChannelDiagrams() {
  for (const char16_t* name : kDiagramNames) SetVisible(*this, name, FALSE, FALSE);
}

BOOL CAmbioraHandler::OnClick(const std::u16string& name) {
  if (name == u"BtnEnableAO") {
    ToggleEnable();
    Report(*this, kChannelCopy, 1);
    Refresh();
  } else if (name == u"ChannelsSetting") {
    RequestSurroundPanel();
  }
  return TRUE;
}

// Channel copy on switches "GFSControl" off; off, "GFSControl" follows an active headphone surround.
BOOL CAmbioraHandler::ToggleEnable() {
  const int on = s_Enabled.load() == 0 ? 1 : 0;
  s_Enabled = on;
  // A refused write ends the toggle here, with "GFSControl" untouched.
  if (!Done(WriteInt(kChannelCopy, on))) return FALSE;
  if (on == 1) {
    std::int32_t gfs = 0;
    ReadInt(kGFS, gfs, Cache::Keep);
    return gfs == 0 || Done(WriteInt(kGFS, 0));
  }
  std::int32_t headphone = 0;
  const bool read = Done(ReadInt(kHeadphoneSurround, headphone, Cache::Keep));
  // A headphone value of 1 is copied into "GFSControl"; 0 leaves that key as it is.
  if (headphone != 0) WriteInt(kGFS, headphone);
  return read;
}

