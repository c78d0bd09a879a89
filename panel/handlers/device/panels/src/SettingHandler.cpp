// CSettingHandler: the output terminal list, the three switches, the click dispatch and the start-up
// defaults of the channel settings panels.

#include "panels/SettingHandler.h"

#include <algorithm>

#include "PanelSupport.h"
#include "app/PanorelApp.h"
#include "effects/SpeakerImages.h"
#include "framework/MainHandler.h"
#include "framework/NoValue.h"
#include "framework/SoundPlay.h"
#include "panel/Texts.h"
#include "skin/SkinComboBox.h"

using namespace devpanels;

namespace {

// Names both the driver property and the combo box, so reads, writes and control lookups share it.
constexpr const char16_t* kTerminalControl = u"OutputTerminalTypeControl";
constexpr std::int32_t kTerminalType = kPropertyInt0;
// Arguments of the terminal property: 0 selects the terminal in use, 2 the mask of terminals to
// list.
constexpr std::int32_t kCurrentTerminal = 0;
constexpr std::int32_t kTerminalMask = 2;
constexpr std::int32_t kSpeakerTerminal = 1;
constexpr std::int32_t kDefaultChannels = 2;

// The result points into the constant table, so it stays valid and is not freed; null means that
// no row has the name.
const OutputTerminalType* TerminalByName(std::u16string_view name) {
  const auto it = std::find_if(OutputTerminalTypes.begin(), OutputTerminalTypes.end(),
                               [&](const OutputTerminalType& row) { return row.name == name; });
  return it == OutputTerminalTypes.end() ? nullptr : &*it;
}

// The name of the terminal of that value; none for a value no terminal has.
std::u16string_view TerminalNameOf(std::int32_t value) {
  const auto it = std::find_if(OutputTerminalTypes.begin(), OutputTerminalTypes.end(),
                               [&](const OutputTerminalType& row) { return row.value == value; });
  return it == OutputTerminalTypes.end() ? std::u16string_view() : it->name;
}

// Writes to the device of the given kind, where WriteInt would reach the current one. The driver
// must not be null; the caller checks it once for the whole series.
std::int32_t SetOfKind(IDriverInstance* driver, std::int32_t kind, const std::u16string& key, std::int32_t value,
                       std::int32_t type, const std::int32_t* arg = nullptr) {
  return driver->SetPropertyOfKind(kind, key, &value, type, 0, arg, 0, 0);
}

}  // namespace

// A readable channel count, whatever its value, is the sign that the device has settings, and then
// nothing is written. Only a failed read leads to the five writes; their results are not looked
// at, so one refusal does not hold up the rest.
void CSettingHandler::InitDeviceDefaults(std::int32_t kind) {
  IDriverInstance* driver = GetDriver();
  if (driver == nullptr) return;
  std::int32_t channels = 0;
  void* value = &channels;
  if (driver->GetPropertyOfKind(kind, u"DevChannelNumControl", &value, kPropertyInt, 0, nullptr, 0, 0, 1, 0) == 0)
    return;  // the device keeps its settings
  SetOfKind(driver, kind, u"DevChannelNumControl", kDefaultChannels, kPropertyInt);
  SetOfKind(driver, kind, u"Enable_SwapSrBk_LFX", 0, kPropertyInt);
  SetOfKind(driver, kind, u"Enable_SwapLfeCn_LFX", 0, kPropertyInt);
  SetOfKind(driver, kind, u"Enable_Channel_COPY_LFX", 0, kPropertyInt);
  SetOfKind(driver, kind, kTerminalControl, kSpeakerTerminal, kTerminalType, &kCurrentTerminal);
}

void CSettingHandler::Report(const std::u16string& key, int fromDevice) {
  if (IMainHandler* main = GetMainHandler()) main->OnPropertyChanged(key, fromDevice);
}

void CSettingHandler::ShowCaption(std::u16string_view control, BOOL visible, BOOL redraw) {
  const std::u16string_view caption = CaptionOf(control);
  if (!caption.empty()) SetVisible(*this, std::u16string(caption), visible, redraw);
}

void CSettingHandler::ShowWithCaption(std::u16string_view control, BOOL visible, BOOL redraw) {
  ShowCaption(control, visible, redraw);
  SetVisible(*this, std::u16string(control), visible, redraw);
}

// The fill comes first because the caption copies the visibility it leaves on the list. Without a
// list the caption is hidden.
void CSettingHandler::RefreshTerminalList(bool refill) {
  FillTerminalList(refill);
  const CxSkinCtrl* list = Find(*this, kTerminalControl);
  ShowCaption(kTerminalControl, list != nullptr && list->IsVisible(), TRUE);
}

void CSettingHandler::FillTerminalList(bool refill) {
  auto* list = FindAs<CxSkinComboBox>(*this, kTerminalControl);
  const std::optional<std::int32_t> current = ReadInt(kTerminalControl, kTerminalType, &kCurrentTerminal);
  // The items and m_TerminalMask stay as they were, so a later read that succeeds with the same
  // mask can show the list without rebuilding it.
  if (!current) {
    if (list != nullptr) list->SetVisible(FALSE, TRUE);
    return;
  }
  if (list == nullptr) return;
  // A mask that cannot be read counts as 0, which empties a filled list and hides it below.
  const std::int32_t mask = ReadInt(kTerminalControl, kTerminalType, &kTerminalMask).value_or(0);
  // The items are rebuilt only when asked for or when the mask differs from the one they were
  // built from. A row stays when its bit is in the mask: with mask 6, rows of bit 2 or 4 are added
  // and a row of bit 1 is left out.
  if (refill || mask != m_TerminalMask) {
    list->ResetContent();
    for (const OutputTerminalType& row : OutputTerminalTypes) {
      if ((mask & row.maskBit) == 0) continue;
      const int index = list->AddString(LocalizeText(std::u16string(row.textKey)));
      // The table's name is kept beside the translated text, since the selection code finds a
      // terminal by that name and must not depend on the language.
      if (index != -1) list->SetItemName(index, std::u16string(row.name));
    }
    m_TerminalMask = mask;
  }
  if (mask == 0) {
    list->SetVisible(FALSE, TRUE);
    return;
  }
  // The item of the terminal the device keeps; none for one the list has no item for.
  const std::u16string_view chosen = TerminalNameOf(*current);
  std::optional<int> item;
  // Compared by name, as left-out rows shift the positions. The check for an empty name keeps an
  // unknown terminal from matching an item that has none.
  for (int i = 0; i < list->GetCount() && !item; ++i)
    if (!chosen.empty() && list->GetItemName(i) == chosen) item = i;
  list->SetVisible(TRUE, TRUE);
  ShowItem(*this, kTerminalControl, item, TRUE);
}

void CSettingHandler::RefreshControls() {
  RefreshTerminalList(false);
  // Each refresh makes this handler the sound player's listener.
  if (IMainHandler* main = GetMainHandler()) main->GetSoundPlay()->SetListener(this);
}

void CSettingHandler::StopWork() {
  // The test sound is ended before the base class stops its own work.
  StopTestSoundAndWait(0);
  CBaseHandler::StopWork();
}

// Subclasses with further lists call this first, so a name other than the terminal's returns
// without effect.
void CSettingHandler::OnSelChange(const std::u16string& name, int index) {
  if (name != kTerminalControl) return;
  auto* list = FindAs<CxSkinComboBox>(*this, kTerminalControl);
  if (list == nullptr) return;
  // The index counts list items, not table rows: if the mask leaves out the first row, index 0 is
  // the second row. The item's name leads back to the right one.
  const OutputTerminalType* row = TerminalByName(list->GetItemName(index));
  if (row == nullptr) return;
  if (WriteInt(kTerminalControl, row->value, kTerminalType, &kCurrentTerminal) != 0) {
    // The list goes back to the terminal the device kept; the main dialog has nothing to rewrite.
    RefreshTerminalList(true);
    return;
  }
  // Reached only once the driver has taken the new terminal.
  if (CPanorelApp* app = GetPanorelApp()) app->m_TerminalTypeChanged = 1;
}

// The count is stored and reported only after the driver accepts it. After a refusal
// m_ChannelCount keeps its old value, so the same choice is written again next time instead of
// being dropped as unchanged.
void CSettingHandler::SetTwoChannelCount(int count) {
  if (count == m_ChannelCount) return;
  if (WriteUInt16(u"DevChannelNumControl", static_cast<std::uint16_t>(count)) != 0) return;
  m_ChannelCount = count;
  Report(u"DevChannelNumControl", 1);
}

void CSettingHandler::ToggleSwitch(const std::u16string& key, const std::u16string& checkBox) {
  // A failed read counts as off, so the switch is written on.
  const std::int32_t value = ReadInt(key).value_or(0) == 1 ? 0 : 1;
  if (WriteInt(key, value) != 0) {
    // The box gets the opposite of the refused value: if 0 was refused, the switch is still on and
    // the box is checked again.
    SetCheck(*this, checkBox, value == 1 ? FALSE : TRUE, FALSE);
    return;
  }
  // Runs only when channel copy has just been turned on and the write succeeded, and before the
  // change is reported.
  if (key == u"Enable_Channel_COPY_LFX" && value == 1) DisablePLIIxAndNeoPC();
  Report(key, 1);
}

void CSettingHandler::ToggleChannelCopy() { ToggleSwitch(u"Enable_Channel_COPY_LFX", u"ChannelCopy"); }
void CSettingHandler::ToggleWooferCenterSwap() { ToggleSwitch(u"Enable_SwapLfeCn_LFX", u"WooferCenterSwap"); }
void CSettingHandler::ToggleSideBackSwap() { ToggleSwitch(u"Enable_SwapSrBk_LFX", u"SideBackSwap"); }

// Maps a control's name to its action. The speaker images are tested last, by a predicate instead
// of a fixed name.
BOOL CSettingHandler::OnClick(const std::u16string& name) {
  if (name == u"HeadPhone" || name == u"Channels2") {
    SetChannelCount(2);
  } else if (name == u"Channels4") {
    SetChannelCount(4);
  } else if (name == u"Channels6") {
    SetChannelCount(6);
  } else if (name == u"Channels8") {
    SetChannelCount(8);
  } else if (name == u"ChannelCopy") {
    ToggleChannelCopy();
  } else if (name == u"WooferCenterSwap") {
    ToggleWooferCenterSwap();
  } else if (name == u"SideBackSwap") {
    ToggleSideBackSwap();
  } else if (name == u"BtnSpeakerTest") {
    OnTestButton();
  } else if (effects::IsSpeakerImage(name)) {
    OnSpeakerImage(name);
  }
  // Also returned for a name that matched nothing, so the result does not tell whether a click had
  // an effect.
  return TRUE;
}
