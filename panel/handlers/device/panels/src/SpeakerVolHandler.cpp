// CSpeakerVolHandler: the master level, the channel-count layout of the four channel-pair groups and
// the device's output choice.

#include "panels/SpeakerVolHandler.h"

#include <algorithm>
#include <cmath>

#include "PanelSupport.h"
#include "framework/MainHandler.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinSlider.h"

using namespace devpanels;

namespace {

constexpr std::int32_t kMasterChannel = -1;
constexpr std::int32_t kFirstSpeakerRow = 4;  // row of channel 1 in the dB box table
constexpr std::int32_t kSpeakerRows = 8;
constexpr std::int32_t kMuteType = kPropertyInt;
constexpr std::int32_t kOutputType = kPropertyInt0;
constexpr std::int32_t kOutputArgument = 0;
constexpr float kLimitCloseness = 0.05f;
constexpr std::array<const char16_t*, 4> kBalanceButtons = {u"FrontBalance", u"RearBalance", u"CWBalance",
                                                            u"SideBalance"};
constexpr std::array<const char16_t*, 2> kOutputRadios = {u"BtnDeviceSpecificControlHP",
                                                          u"BtnDeviceSpecificControlRCA"};

// Where a group goes for a channel count: hidden, unchanged, or shown moved right by a part of the
// spacing (in halves).
struct GroupPlace {
  enum { Hidden, Unchanged, Shown } how;
  int halfSpacings;
};
using Layout = std::array<GroupPlace, 4>;
constexpr GroupPlace Hide{GroupPlace::Hidden, 0};
constexpr GroupPlace Keep{GroupPlace::Unchanged, 0};
constexpr GroupPlace Show(int halves) { return {GroupPlace::Shown, halves}; }

Layout LayoutOf(std::int32_t count) {
  switch (count) {
    case 2: return {Show(3), Hide, Hide, Hide};
    case 4: return {Show(2), Show(2), Hide, Hide};
    case 6: return {Show(1), Show(1), Show(1), Hide};
    case 8: return {Show(0), Show(0), Show(0), Show(0)};
    default: return {Show(0), Keep, Keep, Keep};
  }
}

// The spacing's part: d x 3 / 2, d or d / 2, truncated as integers.
int Shift(int spacing, int halves) { return halves == 2 ? spacing : spacing * halves / 2; }

std::u16string RowSlider(std::int32_t row) { return std::u16string(kVolDbBoxControls[row].slider); }
std::u16string RowBox(std::int32_t row) { return std::u16string(kVolDbBoxControls[row].dbBox); }

}  // namespace

float CSpeakerVolHandler::GetSpeakerVolume(std::int32_t channel, bool scalar) {
  float level = 0;
  return ReadFloat(scalar ? u"VolumeScalarControl" : u"VolumeControl", &level, &channel) ? level : 0.0f;
}

float CSpeakerVolHandler::GetSpeakerDbLimit(bool max) {
  float limit = 0;
  return ReadFloat(max ? u"GetMaxVol" : u"GetMinVol", &limit) ? limit : 0.0f;
}

std::int32_t CSpeakerVolHandler::VisitedRows() const { return std::clamp(m_ChannelCount, 0, kSpeakerRows); }

void CSpeakerVolHandler::CaptureLayout() {
  for (std::size_t i = 0; i < kGroups.size(); ++i)
    if (CxSkinCtrl* group = Find(*this, kGroups[i])) group->GetRect(&m_GroupRects[i]);
  // Without both outer groups the panel has no spacing to move by.
  CxSkinCtrl* rear = Find(*this, u"RearChannels");
  CxSkinCtrl* side = Find(*this, u"SideChannels");
  m_GroupSpacing = rear != nullptr && side != nullptr ? (m_GroupRects[3].left - m_GroupRects[1].left) / 2 : 0;
}

void CSpeakerVolHandler::ApplyChannelLayout() {
  std::uint16_t count = 0;
  if (ReadUInt16(u"DevChannelNumControl", &count)) m_ChannelCount = count;
  const Layout layout = LayoutOf(m_ChannelCount);
  for (std::size_t i = 0; i < kGroups.size(); ++i) {
    CxSkinCtrl* group = Find(*this, kGroups[i]);
    if (group == nullptr || layout[i].how == GroupPlace::Unchanged) continue;
    if (layout[i].how == GroupPlace::Hidden) {
      group->SetVisible(FALSE, FALSE);
      continue;
    }
    RECT rect = m_GroupRects[i];
    const int shift = Shift(m_GroupSpacing, layout[i].halfSpacings);
    rect.left += shift;
    rect.right += shift;
    group->SetVisible(TRUE, FALSE);
    group->SetRect(&rect, FALSE);
  }
}

BOOL CSpeakerVolHandler::RefreshChannels() {
  const float master = GetSpeakerVolume(kMasterChannel, false);
  const bool nearLimit = IsNearlyEqual(master, GetSpeakerDbLimit(true), kLimitCloseness) ||
                         IsNearlyEqual(master, GetSpeakerDbLimit(false), kLimitCloseness);
  SetTextBoxText(u"MasterdB", nearLimit ? FormatDb(master) : FormatClampedDb(u"MasterVol", master));
  std::int32_t channel = 0;
  for (std::int32_t k = 1; k <= VisitedRows(); ++k) {
    const std::int32_t row = k + kFirstSpeakerRow - 1;
    const std::u16string slider = RowSlider(row);
    if (Find(*this, slider) != nullptr) channel = TagValue(*this, slider);  // else the previous row's
    SetTextBoxText(RowBox(row), FormatClampedDb(slider, GetSpeakerVolume(channel, false)));
    SetSliderPos(slider, GetSpeakerVolume(channel, true) * 100);
  }
  return TRUE;
}

void CSpeakerVolHandler::RefreshControls() {
  if (m_FirstRefresh != 0) {
    CaptureLayout();
    m_FirstRefresh = 0;
  }
  ApplyChannelLayout();
  bool valuesRead = false;
  if (Find(*this, u"BtnMute") != nullptr) {
    std::int32_t muted = 0;
    if (ReadInt(u"MuteControl", &muted, kMuteType)) {
      SetCheck(*this, u"BtnMute", muted, FALSE);
      valuesRead = true;
    }
  }
  if (auto* master = FindAs<CxSkinSlider>(*this, u"MasterVol")) {
    float level = 0;
    const std::int32_t channel = kMasterChannel;
    if (ReadFloat(u"VolumeScalarControl", &level, &channel)) {
      master->SetPos(level * 100, FALSE);
      RefreshChannels();
      valuesRead = true;
    }
  }
  const std::int32_t pairs = std::min<std::int32_t>(VisitedRows() / 2, kBalanceButtons.size());
  for (std::int32_t k = 0; k < pairs && valuesRead; ++k)
    if (Find(*this, kBalanceButtons[k]) != nullptr)
      SetCheck(*this, kBalanceButtons[k], GetBalance(kBalanceButtons[k]), FALSE);
  std::int32_t output = 0;
  const std::int32_t argument = kOutputArgument;
  if (!ReadInt(u"DeviceSpecificControl", &output, kOutputType, &argument)) output = 0;
  for (std::int32_t value = 0; value < static_cast<std::int32_t>(kOutputRadios.size()); ++value) {
    if (Find(*this, kOutputRadios[value]) == nullptr) continue;
    UpdateControlEnabled(kOutputRadios[value], FALSE);
    if (output == value) SelectRadio(*this, kOutputRadios[value], TRUE);
  }
  RedrawPanel(*this);
}

BOOL CSpeakerVolHandler::OnClick(const std::u16string& name) {
  if (name == u"BtnMute") {
    std::int32_t muted = 0;
    if (!ReadInt(u"MuteControl", &muted, kMuteType)) muted = 0;
    WriteInt(u"MuteControl", muted == 0 ? 1 : 0, kMuteType);
    if (IMainHandler* main = GetMainHandler()) main->RefreshMuteButton();
  } else if (name == kOutputRadios[0]) {
    SetDeviceSpecificControl(0);
  } else if (name == kOutputRadios[1]) {
    SetDeviceSpecificControl(1);
  }
  CVolHandler::OnClick(name);
  return TRUE;
}

void CSpeakerVolHandler::SetDeviceSpecificControl(std::int32_t value) {
  const std::int32_t argument = kOutputArgument;
  if (WriteInt(u"DeviceSpecificControl", value, kOutputType, &argument) == 0) {
    if (IMainHandler* main = GetMainHandler()) main->OnPropertyChanged(u"DeviceSpecificControl", 0);
    return;
  }
  // Refused: the radio of the output the device reports is selected again.
  std::int32_t actual = 0;
  if (ReadInt(u"DeviceSpecificControl", &actual, kOutputType, &argument) && actual >= 0 &&
      actual < static_cast<std::int32_t>(kOutputRadios.size()))
    SelectRadio(*this, kOutputRadios[actual], TRUE);
}

void CSpeakerVolHandler::ShowMasterRow() {
  SetSliderPos(u"MasterVol", GetSpeakerVolume(kMasterChannel, true) * 100);
  SetTextBoxText(u"MasterdB", FormatDb(GetSpeakerVolume(kMasterChannel, false)));
  RedrawParentOf(*this, u"MasterdB");
  RefreshMasterSlider();
}

BOOL CSpeakerVolHandler::OnSliderChanged(const std::u16string& slider, float position) {
  if (slider == u"MasterVol") {
    SetVolumeScalar(u"MasterVol", kMasterChannel, position / 100);
    RefreshMasterSlider();
    RefreshChannels();
    RedrawPanel(*this);
    return TRUE;
  }
  CVolHandler::OnSliderChanged(slider, position);
  const float master = GetSpeakerVolume(kMasterChannel, true);
  SetVolumeScalar(u"MasterVol", kMasterChannel, master);
  SetSliderPos(u"MasterVol", master * 100);
  SetTextBoxText(u"MasterdB", FormatClampedDb(u"MasterVol", GetSpeakerVolume(kMasterChannel, false)));
  RedrawParentOf(*this, u"MasterVol");
  RefreshMasterSlider();
  return TRUE;
}

BOOL CSpeakerVolHandler::OnDbEnter(const std::u16string& box, const std::u16string& text) {
  if (box == u"MasterdB") {
    float value = 0;
    const bool accepted = ParseDbEntry(text, &value);
    if (!accepted || value > GetSpeakerDbLimit(true) || value < GetSpeakerDbLimit(false)) {
      ShowDbRangeError(u"MasterdB");
      SetTextBoxText(u"MasterdB", FormatClampedDb(u"MasterdB", GetSpeakerVolume(kMasterChannel, false)));
      return FALSE;
    }
    SetVolumeDb(u"MasterVol", kMasterChannel, value);
    SetSliderPos(u"MasterVol", GetSpeakerVolume(kMasterChannel, true) * 100);
    RefreshChannels();
    RedrawPanel(*this);
  } else if (!CVolHandler::OnDbEnter(box, text)) {
    return FALSE;
  }
  ShowMasterRow();
  return TRUE;
}

BOOL CSpeakerVolHandler::OnDbKillFocus(const std::u16string& box, const std::u16string& text) {
  if (box != u"MasterdB") return CVolHandler::OnDbKillFocus(box, text);
  const std::u16string expected = FormatClampedDb(u"MasterdB", GetSpeakerVolume(kMasterChannel, false));
  if (text != expected) SetTextBoxText(u"MasterdB", expected);
  return TRUE;
}
