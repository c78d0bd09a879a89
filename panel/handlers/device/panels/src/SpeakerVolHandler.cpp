// CSpeakerVolHandler: the master level, the channel-count layout of the four channel-pair groups and
// the device's output choice.

#include "panels/SpeakerVolHandler.h"

#include <algorithm>
#include <cmath>

#include "PanelSupport.h"
#include "framework/MainHandler.h"
#include "framework/NoValue.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinSlider.h"

using namespace devpanels;

namespace {

// Shows and edits the master level, the channel rows, mute, balance locks and output radios of a
// multichannel output. RefreshControls first records where the groups were designed to stand, then
// lays them out for the channel count, and only then fills the rows, because that count also
// bounds the rows and balance buttons visited. Edits of the master are handled here, while a
// channel's slider or dB box goes through CVolHandler first and the master is read again
// afterwards. Texts are refilled from what the device reports after a write.
constexpr std::int32_t kMasterChannel = -1;
constexpr const char16_t* kMasterSlider = u"MasterVol";
constexpr std::int32_t kFirstSpeakerRow = 4;  // row of channel 1 in the dB box table
// Upper bound of VisitedRows, so the table rows used run from 4 to at most 11.
constexpr std::int32_t kSpeakerRows = 8;
// The constant of the same name in VolHandler.cpp has another value; each is local to its file.
constexpr std::int32_t kMuteType = kPropertyInt;
constexpr std::int32_t kOutputType = kPropertyInt0;
constexpr std::int32_t kOutputArgument = 0;
constexpr float kLimitCloseness = 0.05f;
// Ordered by channel pair: button k is refreshed only when more than k pairs are visited, so the
// order must match the pairs.
constexpr std::array<const char16_t*, 4> kBalanceButtons = {u"FrontBalance", u"RearBalance", u"CWBalance",
                                                            u"SideBalance"};
// The index in this array is the value the device property takes, 0 or 1; OnClick and ShowOutput
// both rely on it.
constexpr std::array<const char16_t*, 2> kOutputRadios = {u"BtnDeviceSpecificControlHP",
                                                          u"BtnDeviceSpecificControlRCA"};

// Where a group goes for a channel count: hidden, unchanged, or shown moved right by a part of the
// spacing (in halves).
struct GroupPlace {
  enum { Hidden, Unchanged, Shown } how;
  // Read only for Shown; the other two places are dealt with before any shift is computed.
  int halfSpacings;
};
using Layout = std::array<GroupPlace, 4>;
constexpr GroupPlace Hide{GroupPlace::Hidden, 0};
constexpr GroupPlace Keep{GroupPlace::Unchanged, 0};
constexpr GroupPlace Show(int halves) { return {GroupPlace::Shown, halves}; }

// Entries are indexed like kGroups and m_GroupRects. Every hidden group moves the remaining ones
// right by half a spacing, which keeps evenly spaced groups centred: 2 channels leave one group,
// moved by three halves, and 8 channels move nothing.
Layout LayoutOf(std::int32_t count) {
  switch (count) {
    case 2: return {Show(3), Hide, Hide, Hide};
    case 4: return {Show(2), Show(2), Hide, Hide};
    case 6: return {Show(1), Show(1), Show(1), Hide};
    case 8: return {Show(0), Show(0), Show(0), Show(0)};
    // Any other count, such as 0 or 5, puts the first group at its captured place and leaves the
    // visibility and position of the rest alone.
    default: return {Show(0), Keep, Keep, Keep};
  }
}

// The spacing's part: d x 3 / 2, d or d / 2, truncated as integers.
int Shift(int spacing, int halves) { return halves == 2 ? spacing : spacing * halves / 2; }

std::u16string RowSlider(std::int32_t row) { return std::u16string(kVolDbBoxControls[row].slider); }
std::u16string RowBox(std::int32_t row) { return std::u16string(kVolDbBoxControls[row].dbBox); }

}  // namespace

// A reading close to a limit is formatted as read, and any other goes through the clamping format.
// With a maximum of 0, a reading of 0.03 counts as near and keeps its own value, while 0.2 is
// shown as the limit. A limit that cannot be read is never near.
std::u16string CSpeakerVolHandler::ShownMasterDb() {
  const std::optional<float> master = GetChannelVolume(kMasterSlider, kMasterChannel, false);
  if (!master) return u"";
  const auto near = [&](bool max) {
    const std::optional<float> limit = GetDbLimit(kMasterSlider, max);
    return limit && IsNearlyEqual(*master, *limit, kLimitCloseness);
  };
  return near(true) || near(false) ? FormatDb(*master) : FormatClampedDb(kMasterSlider, *master);
}

// The count comes from the device, so it is bounded before it is used as a row index: 0 visits no
// row and 12 visits 8.
std::int32_t CSpeakerVolHandler::VisitedRows() const { return std::clamp(m_ChannelCount, 0, kSpeakerRows); }

// Must run before the first ApplyChannelLayout, while the groups still stand where the skin put
// them. Later layouts start from these rectangles, so repeated refreshes do not add up their
// shifts.
void CSpeakerVolHandler::CaptureLayout() {
  for (std::size_t i = 0; i < kGroups.size(); ++i)
    if (CxSkinCtrl* group = Find(*this, kGroups[i])) group->GetRect(&m_GroupRects[i]);
  // Without both outer groups the panel has no spacing to move by.
  CxSkinCtrl* rear = Find(*this, u"RearChannels");
  CxSkinCtrl* side = Find(*this, u"SideChannels");
  // The second and fourth groups are two steps apart, so half their distance is one step: left
  // edges 100 and 500 give 200.
  m_GroupSpacing = rear != nullptr && side != nullptr ? (m_GroupRects[3].left - m_GroupRects[1].left) / 2 : 0;
}

void CSpeakerVolHandler::ApplyChannelLayout() {
  // A failed read keeps the count of the previous refresh.
  if (const std::optional<std::uint16_t> count = ReadUInt16(u"DevChannelNumControl")) m_ChannelCount = *count;
  const Layout layout = LayoutOf(m_ChannelCount);
  for (std::size_t i = 0; i < kGroups.size(); ++i) {
    CxSkinCtrl* group = Find(*this, kGroups[i]);
    if (group == nullptr || layout[i].how == GroupPlace::Unchanged) continue;
    if (layout[i].how == GroupPlace::Hidden) {
      group->SetVisible(FALSE, FALSE);
      continue;
    }
    RECT rect = m_GroupRects[i];
    // With a spacing of 101, three halves give 303 / 2 = 151, two give 101 and one gives 50. Both
    // edges move by the same amount, so the width stays.
    const int shift = Shift(m_GroupSpacing, layout[i].halfSpacings);
    rect.left += shift;
    rect.right += shift;
    group->SetVisible(TRUE, FALSE);
    group->SetRect(&rect, FALSE);
  }
}

BOOL CSpeakerVolHandler::RefreshChannels() {
  SetTextBoxText(u"MasterdB", ShownMasterDb());
  // A first row without a slider therefore reads channel 0.
  std::int32_t channel = 0;
  for (std::int32_t k = 1; k <= VisitedRows(); ++k) {
    const std::int32_t row = k + kFirstSpeakerRow - 1;
    const std::u16string slider = RowSlider(row);
    if (Find(*this, slider) != nullptr) channel = TagValue(*this, slider);  // else the previous row's
    SetTextBoxText(RowBox(row), ShownDb(slider, channel));
    ShowPosition(*this, slider, ShownPosition(slider, channel), FALSE);
  }
  return TRUE;
}

void CSpeakerVolHandler::RefreshControls() {
  if (m_FirstRefresh != 0) {
    CaptureLayout();
    m_FirstRefresh = 0;
  }
  ApplyChannelLayout();
  // A value that cannot be read shows none; the balance locks follow only once a level was read.
  bool valuesRead = false;
  if (Find(*this, u"BtnMute") != nullptr) {
    const std::optional<std::int32_t> muted = ReadInt(u"MuteControl", kMuteType);
    SetCheck(*this, u"BtnMute", muted.value_or(0) != 0, FALSE);
    valuesRead = muted.has_value();
  }
  // The channel rows are refreshed under this condition too, so a panel without the master slider
  // leaves them untouched here.
  if (Find(*this, kMasterSlider) != nullptr) {
    const std::optional<float> position = ShownPosition(kMasterSlider, kMasterChannel);
    ShowPosition(*this, kMasterSlider, position, FALSE);
    RefreshChannels();
    valuesRead = valuesRead || position.has_value();
  }
  // An odd count drops its last channel: 5 rows make 2 pairs. The minimum keeps k inside
  // kBalanceButtons.
  const std::int32_t pairs = std::min<std::int32_t>(VisitedRows() / 2, kBalanceButtons.size());
  for (std::int32_t k = 0; k < pairs && valuesRead; ++k)
    if (Find(*this, kBalanceButtons[k]) != nullptr)
      SetCheck(*this, kBalanceButtons[k], GetBalance(kBalanceButtons[k]), FALSE);
  ShowOutput(TRUE);
  RedrawPanel(*this);
}

BOOL CSpeakerVolHandler::OnClick(const std::u16string& name) {
  if (name == u"BtnMute") {
    // The toggle starts from the device's state, not the button's look; an unreadable mute counts
    // as off, so the click mutes.
    WriteInt(u"MuteControl", ReadInt(u"MuteControl", kMuteType).value_or(0) == 0 ? 1 : 0, kMuteType);
    if (IMainHandler* main = GetMainHandler()) main->RefreshMuteButton();
  } else if (name == kOutputRadios[0]) {
    SetDeviceSpecificControl(0);
  } else if (name == kOutputRadios[1]) {
    SetDeviceSpecificControl(1);
  }
  // Runs for every name. The mute and output names above match no branch of the base class, so
  // nothing is done twice, and the balance buttons are handled there.
  CVolHandler::OnClick(name);
  return TRUE;
}

void CSpeakerVolHandler::SetDeviceSpecificControl(std::int32_t value) {
  const std::int32_t argument = kOutputArgument;
  // Zero means the device took the value; the main handler is then told, and the radios are not
  // read again here.
  if (WriteInt(u"DeviceSpecificControl", value, kOutputType, &argument) == 0) {
    if (IMainHandler* main = GetMainHandler()) main->OnPropertyChanged(u"DeviceSpecificControl", 0);
    return;
  }
  // Refused: the radios show the output the device reports.
  ShowOutput(TRUE);
}

// The radio of the output the device keeps, none for one without a radio. An output that cannot be read
// is no choice the device offers: no radio, both greyed.
void CSpeakerVolHandler::ShowOutput(BOOL redraw) {
  const std::int32_t argument = kOutputArgument;
  const std::optional<std::int32_t> output = ReadInt(u"DeviceSpecificControl", kOutputType, &argument);
  for (const char16_t* radio : kOutputRadios)
    if (Find(*this, radio) != nullptr) Enable(*this, radio, output && IsControlEnabled(radio), FALSE);
  // The device value doubles as the radio index. The sign test keeps a negative value from turning
  // into a huge unsigned index.
  ShowChoice(*this, kOutputRadios, output && *output >= 0 ? std::optional<std::size_t>(*output) : std::nullopt, redraw);
}

// Formats the master without clamping, so after a dB entry its text replaces the one
// RefreshChannels put in the box.
void CSpeakerVolHandler::ShowMasterRow() {
  ShowPosition(*this, kMasterSlider, ShownPosition(kMasterSlider, kMasterChannel), FALSE);
  const std::optional<float> master = GetChannelVolume(kMasterSlider, kMasterChannel, false);
  SetTextBoxText(u"MasterdB", master ? FormatDb(*master) : u"");
  RedrawParentOf(*this, u"MasterdB");
  RefreshMasterSlider();
}

BOOL CSpeakerVolHandler::OnSliderChanged(const std::u16string& slider, float position) {
  if (slider == u"MasterVol") {
    // Slider positions run to 100 and scalar levels to 1, so 37 is written as 0.37. The channel
    // rows are read again afterwards, since their levels can change with the master.
    SetVolumeScalar(u"MasterVol", kMasterChannel, position / 100);
    RefreshMasterSlider();
    RefreshChannels();
    RedrawPanel(*this);
    return TRUE;
  }
  // The base class writes the channel and its locked partner first; the master is read after that,
  // so it reflects the change.
  CVolHandler::OnSliderChanged(slider, position);
  // The master level is written back as read; one that cannot be read is not written.
  const std::optional<float> master = GetChannelVolume(kMasterSlider, kMasterChannel, true);
  if (master) SetVolumeScalar(kMasterSlider, kMasterChannel, *master);
  ShowPosition(*this, kMasterSlider, master ? std::optional<float>(*master * 100) : std::nullopt, FALSE);
  SetTextBoxText(u"MasterdB", ShownDb(kMasterSlider, kMasterChannel));
  RedrawParentOf(*this, u"MasterVol");
  RefreshMasterSlider();
  return TRUE;
}

BOOL CSpeakerVolHandler::OnDbEnter(const std::u16string& box, const std::u16string& text) {
  if (box == u"MasterdB") {
    float value = 0;
    const bool accepted = ParseDbEntry(text, &value);
    const std::optional<float> max = GetDbLimit(kMasterSlider, true), min = GetDbLimit(kMasterSlider, false);
    // The limits themselves are accepted: with a maximum of 0, an entry of 0 passes and 0.5 is
    // refused. A limit that cannot be read refuses nothing.
    if (!accepted || (max && value > *max) || (min && value < *min)) {
      ShowDbRangeError(u"MasterdB");
      // The box name works in place of the slider's, because the name only selects between the AA
      // and the plain property keys.
      SetTextBoxText(u"MasterdB", ShownDb(u"MasterdB", kMasterChannel));
      return FALSE;
    }
    SetVolumeDb(kMasterSlider, kMasterChannel, value);
    ShowPosition(*this, kMasterSlider, ShownPosition(kMasterSlider, kMasterChannel), FALSE);
    RefreshChannels();
    RedrawPanel(*this);
  } else if (!CVolHandler::OnDbEnter(box, text)) {
    // The base class has already reported the refused entry and restored its box, so the master
    // row is left alone.
    return FALSE;
  }
  ShowMasterRow();
  return TRUE;
}

// Text typed but not entered is dropped when the box loses focus: the box returns to the device's
// level, and is set only if it differs.
BOOL CSpeakerVolHandler::OnDbKillFocus(const std::u16string& box, const std::u16string& text) {
  if (box != u"MasterdB") return CVolHandler::OnDbKillFocus(box, text);
  const std::u16string expected = ShownDb(u"MasterdB", kMasterChannel);
  if (text != expected) SetTextBoxText(u"MasterdB", expected);
  return TRUE;
}
