// The channel settings leaves: the headphone's (always two channels, the amplifier's gain list), the
// digital output's, and the speaker's (2 to 8 channels, the speaker layout, the swaps).

#include <algorithm>

#include "PanelSupport.h"
#include "framework/MainHandler.h"
#include "framework/NoValue.h"
#include "framework/SoundPlay.h"
#include "panels/SettingHandler.h"
#include "skin/SkinComboBox.h"

using namespace devpanels;

namespace {

constexpr std::int32_t kAmplifierType = kPropertyInt0;
// The selectors of "HPAmplifierControl": the gain, the maximum, the minimum, the step.
constexpr std::int32_t kGain = 0, kMaximum = 1, kMinimum = 2, kStep = 3;

// The speaker images and canvases the channel count shows, in the order the layout updates them.
struct LayoutControl {
  const char16_t* name;
  std::int32_t minimumChannels;
};
constexpr LayoutControl kLayoutControls[] = {
    {u"ImgCenter", 6}, {u"ImgWoofer", 6}, {u"ImgLB", 4}, {u"ImgRB", 4}, {u"ImgLS", 8},
    {u"ImgRS", 8},     {u"Canvas_ChannelCopy", 4},       {u"Canvas_WooferCenterSwap", 6}};

// The speaker test circles the listener clockwise from front left and ends with the subwoofer: the
// channel, and the image whose visibility decides whether it plays (null: always).
struct TestStep {
  std::int32_t channel;
  const char16_t* image;
};
constexpr TestStep kSpeakerTestOrder[] = {{0, nullptr},    {4, u"ImgCenter"}, {1, nullptr}, {7, u"ImgRS"},
                                          {3, u"ImgRB"},   {2, u"ImgLB"},     {6, u"ImgLS"}, {5, u"ImgWoofer"}};

// The channel radios and the count each stands for; the headphone panel's "HeadPhone" comes before
// "Channels2".
struct ChannelRadio {
  const char16_t* name;
  std::int32_t count;
};
constexpr ChannelRadio kChannelRadios[] = {
    {u"HeadPhone", 2}, {u"Channels2", 2}, {u"Channels4", 4}, {u"Channels6", 6}, {u"Channels8", 8}};

void ShowChannelCopy(const CBaseHandler& handler) {
  SetCheck(handler, u"ChannelCopy", ReadInt(u"Enable_Channel_COPY_LFX") == 1, FALSE);
}

// The first radio of the panel that stands for the count the device keeps is selected; with none (a
// count the panel does not offer, or one that could not be read) every radio is cleared, so that none
// shows a count the device does not keep.
void ShowChannelCount(const CBaseHandler& handler, std::int32_t count) {
  for (const ChannelRadio& radio : kChannelRadios) {
    if (radio.count != count || Find(handler, radio.name) == nullptr) continue;
    SelectRadio(handler, radio.name, FALSE);
    return;
  }
  for (const ChannelRadio& radio : kChannelRadios) SetCheck(handler, radio.name, FALSE, FALSE);
}

}  // namespace

// ---- headphone ----------------------------------------------------------------------------------

bool CHeadPhoneSettingHandler::ReadAmplifier(std::int32_t* current) {
  std::int32_t values[4] = {};
  bool read = true;
  for (std::int32_t selector : {kGain, kMaximum, kMinimum, kStep}) {
    const Read where = selector == kGain ? Read::Update : Read::Device;
    const std::optional<std::int32_t> value = ReadInt(u"HPAmplifierControl", kAmplifierType, &selector, where);
    read = read && value.has_value();
    values[selector] = value.value_or(0);
  }
  *current = values[kGain];
  m_AmplifierMax = values[kMaximum];
  m_AmplifierMin = values[kMinimum];
  m_AmplifierStep = values[kStep];
  // A range that cannot be cut into steps has no list (and no division by its step).
  return read && m_AmplifierStep > 0 && m_AmplifierMax >= m_AmplifierMin;
}

void CHeadPhoneSettingHandler::RefreshControls() {
  CSettingHandler::RefreshControls();
  // The headphone always plays two channels; a count the device refuses to change is shown as it is
  // kept, and a click on the two-channel radio asks for two again. A count that cannot be read is none
  // (no radio), and nothing is written over it.
  const std::optional<std::uint16_t> read = ReadUInt16(u"DevChannelNumControl");
  std::uint16_t channels = read.value_or(0);
  if (read && channels != 2 && WriteUInt16(u"DevChannelNumControl", 2) == 0) channels = 2;
  m_ChannelCount = channels;
  ShowChannelCount(*this, m_ChannelCount);
  if (Find(*this, u"ChannelCopy") != nullptr) {
    const bool supported = IsSupported(u"Ambiora");
    SetVisible(*this, u"ChannelCopy", supported, FALSE);
    if (supported) ShowChannelCopy(*this);
  }
  std::int32_t current = 0;
  m_AmplifierUsable = ReadAmplifier(&current);
  auto* driver = dynamic_cast<CDriverInstance*>(GetDriver());
  const bool present = driver != nullptr && driver->m_HPAmplifierPresent.load() != 0;
  if (present && m_AmplifierUsable) {
    if (auto* list = FindAs<CxSkinComboBox>(*this, u"Amplifier")) {
      const std::int64_t step = m_AmplifierStep;
      const std::int64_t levels = (std::int64_t{m_AmplifierMax} - m_AmplifierMin) / step + 1;
      while (list->GetCount() > levels) list->DeleteString(static_cast<int>(levels));
      // The item of the gain the device keeps; none for a gain between the steps or beyond the list.
      const std::int64_t offset = std::int64_t{current} - m_AmplifierMin;
      const bool onStep = offset >= 0 && offset % step == 0 && offset / step < list->GetCount();
      ShowItem(*this, u"Amplifier", onStep ? std::optional<int>(static_cast<int>(offset / step)) : std::nullopt, FALSE);
    }
  } else {
    ShowWithCaption(u"Amplifier", FALSE, FALSE);
  }
  RedrawPanel(*this);
}

void CHeadPhoneSettingHandler::OnSelChange(const std::u16string& name, int index) {
  CSettingHandler::OnSelChange(name, index);
  if (name != u"Amplifier" || !m_AmplifierUsable) return;
  const std::int64_t gain = std::int64_t{index} * m_AmplifierStep + m_AmplifierMin;
  if (gain > m_AmplifierMax || gain < m_AmplifierMin) return;
  const std::int32_t selector = kGain;
  WriteInt(u"HPAmplifierControl", static_cast<std::int32_t>(gain), kAmplifierType, &selector);
}

void CHeadPhoneSettingHandler::StartSpeakerTest() {
  if (IMainHandler* main = GetMainHandler()) main->GetSoundPlay()->PlaySequence({0, 1});
}

// ---- digital output -----------------------------------------------------------------------------

void CSPDIFOutSettingHandler::RefreshControls() {
  CSettingHandler::RefreshControls();
  m_ChannelCount = ReadUInt16(u"DevChannelNumControl").value_or(0);
  ShowChannelCount(*this, m_ChannelCount);
  if (IsSupported(u"SPDIFOutAmbiora")) ShowChannelCopy(*this);
  else SetVisible(*this, u"Canvas_ChannelCopy", FALSE, TRUE);
  RedrawPanel(*this);
}

void CSPDIFOutSettingHandler::StartSpeakerTest() {
  if (IMainHandler* main = GetMainHandler()) main->GetSoundPlay()->PlaySequence({0, 1});
}

// ---- speaker ------------------------------------------------------------------------------------

void CSpeakerSettingHandler::RefreshControls() {
  CSettingHandler::RefreshControls();
  const std::int32_t max = GetDriver()->GetMaxChannels(1);
  m_ChannelCount = ReadUInt16(u"DevChannelNumControl").value_or(0);
  ShowChannelCount(*this, m_ChannelCount);
  if (max < 4) SetVisible(*this, u"Canvas_Channels4", FALSE, FALSE);
  if (max < 6) SetVisible(*this, u"Canvas_Channels6", FALSE, FALSE);
  if (max < 8) SetVisible(*this, u"Canvas_Channels8", FALSE, FALSE);
  UpdateSpeakerLayout(FALSE);
  if (Find(*this, u"ChannelCopy") != nullptr) {
    const bool supported = IsSupported(u"Ambiora");
    SetVisible(*this, u"ChannelCopy", supported, FALSE);
    if (supported) ShowChannelCopy(*this);
  }
  SetCheck(*this, u"WooferCenterSwap", ReadInt(u"Enable_SwapLfeCn_LFX") == 1, FALSE);
  SetCheck(*this, u"SideBackSwap", ReadInt(u"Enable_SwapSrBk_LFX") == 1, FALSE);
  RedrawPanel(*this);
}

BOOL CSpeakerSettingHandler::IsControlVisible(const std::u16string& name) {
  for (const LayoutControl& control : kLayoutControls)
    if (name == control.name) return m_ChannelCount >= control.minimumChannels ? TRUE : FALSE;
  return TRUE;
}

void CSpeakerSettingHandler::UpdateSpeakerLayout(BOOL redraw) {
  for (const LayoutControl& control : kLayoutControls)
    SetVisible(*this, control.name, IsControlVisible(control.name), FALSE);
  if (redraw) RedrawPanel(*this);
}

void CSpeakerSettingHandler::StartSpeakerTest() {
  IMainHandler* main = GetMainHandler();
  if (main == nullptr) return;
  std::vector<std::int32_t> channels;
  for (const TestStep& step : kSpeakerTestOrder)
    if (step.image == nullptr || IsControlVisible(step.image)) channels.push_back(step.channel);
  main->GetSoundPlay()->PlaySequence(std::move(channels));
}

// A refused count changes nothing: the layout stays the device's.
void CSpeakerSettingHandler::SetChannelCount(int count) {
  if (count == m_ChannelCount) return;
  IMainHandler* main = GetMainHandler();
  if (main != nullptr && main->GetSoundPlay()->IsPlaying()) main->GetSoundPlay()->Stop(1);
  if (WriteUInt16(u"DevChannelNumControl", static_cast<std::uint16_t>(count)) != 0) return;
  m_ChannelCount = count;
  if (count > 2) {
    // A surround layout turns the headphone surround effect off.
    const std::optional<std::int32_t> surround = ReadInt(u"Enable_VELDAN_HPSPK_LFX", kPropertyInt, nullptr, Read::Device);
    if (surround.value_or(0) != 0 && WriteInt(u"Enable_VELDAN_HPSPK_LFX", 0) == 0) {
      WriteInt(u"GFSControl", 0);
      Report(u"Enable_VELDAN_HPSPK_LFX", 1);
    }
  }
  UpdateSpeakerLayout(TRUE);
  Report(u"DevChannelNumControl", 1);
}
