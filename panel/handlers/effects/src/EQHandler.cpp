// The equaliser handlers.

#include "effects/EQHandler.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "app/PanorelApp.h"
#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "framework/NoValue.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinTextBox.h"
#include "win32/file.h"
#include "win32/system.h"

namespace {

using namespace effects;

constexpr const char16_t* kEnableKey = u"Enable_EQ_GFX";
constexpr const char16_t* kEnableButton = u"BtnEnableEQ";
constexpr const char16_t* kLogo = u"EQ_Logo";
constexpr const char16_t* kSaveButton = u"BtnSave";
constexpr const char16_t* kDeleteButton = u"BtnDelete";
constexpr const char16_t* kNameBox = u"EQProfileName";
constexpr const char16_t* kList = u"EQProfileList";
constexpr const char16_t* kUserDefineButton = u"BtnUserDefine";
constexpr const char16_t* kPromptKey = u"ml_SpeakerEQ_ProfileName_Prompt";
constexpr const char16_t* kSameSettingKey = u"ml_PanelProfile_HasTheSameSettingInProfileList";
constexpr const char16_t* kErrorTitle = u"ml_DialogMsgBox_Error";
constexpr const char16_t* kNameForbidden = u"/\\:*?\"<>|";
// Bounds the rows of kBuiltIn and the loops that walk EQPresetButtons for built-in presets, so
// both tables need at least this many entries.
constexpr int kBuiltInPresets = 12;
// The two tolerances are compared differently: a difference equal to this one still matches, while
// a difference equal to kSameTolerance already counts as another setting.
constexpr double kMatchTolerance = 0.05;  // a built-in preset
constexpr float kSameTolerance = 0.03f;   // a user preset
constexpr UINT kErrorBox = MB_ICONERROR;
// The question whether to replace a user preset: its safe answer, No, is the default button.
constexpr UINT kReplaceQuestion = MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2;
constexpr const char16_t* kFolder = u"EffectPlugins";

// The row number is the preset number: OnClick passes the index of the clicked EQPresetButtons
// entry to ApplyPreset, which writes the row with that index. Reordering one table without the
// other would give buttons the wrong gains.
constexpr EQGains kBuiltIn[kBuiltInPresets] = {
    {5, 2, 0, -10, -5, 0, 6, 12, 11, 10},         // BtnDance
    {-13, -9, -4, 2, 8, 12, 2, -11, -2, 8},       // BtnRap
    {12, 7, -3, 4, 13, 8, 3, -3, 8, 12},          // BtnMetal
    {-8, 6, 0, 8, -8, 10, -2, 13, 8, 1},          // BtnJazz
    {5, 5, 2, -2, -8, -12, -4, 0, 7, 9},          // BtnSoftRock
    {6, 3, -8, -12, -4, 3, 8, 10, 10, 7},         // BtnRock
    {-6, 0, 4, 8, 9, 9, 5, 3, 2, 1},              // BtnLive
    {-10, -11, -12, -6, 2, 8, 13, 13, 11, 14},    // BtnTreble
    {11, 7, 3, 0, 0, -6, -10, -10, -2, -2},       // BtnBass
    {0, 7, -1, -7, -12, -8, 0, 10, 4, -5},        // BtnClassic
    {-13, -8, 0, 6, 14, 4, -4, -7, -8, -10},      // BtnVocal
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},               // BtnDefault
};

// The families, chosen by the handler's name: the preset file and the prefix of the message keys.
struct Family {
  const char16_t* handlerName;
  const char16_t* file;
  int column;  // of the message table
};
constexpr Family kFamilies[] = {
    {u"SpeakerEQHandler", u"SpeakerEQProfile.dat", 0},
    {u"SpeakerQuarterEQHandler", u"SpeakerQuarterEQProfile.dat", 0},
    {u"HeadPhoneEQHandler", u"HeadphoneEQProfile.dat", 1},
    {u"SPDIFOutEQHandler", u"SPDIFOutEQProfile.dat", 2},
};
// The column ShowFamilyMessage falls back to when FamilyOf finds no row for the handler's name.
constexpr int kSPDIFColumn = 2;  // every other name

// The message of each case: its title and its text per family (speaker, headphone, S/PDIF).
struct MessageRow {
  const char16_t* title;
  const char16_t* text[3];
  UINT type;
};
// ShowFamilyMessage indexes this table with the value of the Message enumerator, so the rows must
// keep the order of that enumeration.
constexpr MessageRow kMessages[] = {
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_LoadError", u"ml_HeadPhoneEQ_ProfileName_LoadError",
      u"ml_SPDIFOutEQ_ProfileName_LoadError"},
     kErrorBox},
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_DeleteError", u"ml_HeadPhoneEQ_ProfileName_DeleteError",
      u"ml_SPDIFOutEQ_ProfileName_DeleteError"},
     kErrorBox},
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_ContentSameAsPreset", u"ml_HeadPhoneEQ_ProfileName_ContentSameAsPreset",
      u"ml_SPDIFOutEQ_ProfileName_ContentSameAsPreset"},
     kErrorBox},
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_Invalid", u"ml_HeadPhoneEQ_ProfileName_Invalid", u"ml_SPDIFOutEQ_ProfileName_Invalid"},
     kErrorBox},
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_NameSameAsPreset", u"ml_HeadPhoneEQ_ProfileName_NameSameAsPreset",
      u"ml_SPDIFOutEQ_ProfileName_NameSameAsPreset"},
     kErrorBox},
    {u"ml_DialogMsgBox_Warning",
     {u"ml_SpeakerEQ_HasTheSameUserDefineName", u"ml_HeadPhoneEQ_HasTheSameUserDefineName",
      u"ml_SPDIFOutEQ_HasTheSameUserDefineName"},
     kReplaceQuestion},
    {kErrorTitle,
     {u"ml_SpeakerEQ_ProfileName_SaveError", u"ml_HeadPhoneEQ_ProfileName_SaveError",
      u"ml_SPDIFOutEQ_ProfileName_SaveError"},
     kErrorBox},
};

// Null for a name outside the table. LoadPresetFile then sets no path and reads no presets, and
// ShowFamilyMessage uses the fallback column.
const Family* FamilyOf(const std::u16string& name) {
  for (const Family& family : kFamilies)
    if (name == family.handlerName) return &family;
  return nullptr;
}

const char16_t* BandKey(int band) { return EQBandControls[band][0]; }
const char16_t* BandSlider(int band) { return EQBandControls[band][1]; }

// One band that is too far off is enough to make the settings differ: gains of 3.00 and 3.02 are
// the same, 3.00 and 3.05 are not.
bool SameBands(const EQGains& a, const EQGains& b) {
  for (std::size_t band = 0; band < kEQBandCount; ++band)
    if (std::fabs(a[band] - b[band]) >= kSameTolerance) return false;
  return true;
}

// Strips blanks at both ends and keeps those inside: for "  My EQ " first is 2 and the last
// nonblank is 6, so five characters from position 2 remain. Text of blanks alone gives an empty
// string, which IsInvalidName refuses.
std::u16string TrimBlanks(const std::u16string& text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace

namespace effects {

// The bands must match a row in full. A first gain of 5.04 still matches the 5 of BtnDance, while
// 5.06 does not and ends the comparison with that row.
int MatchEQPreset(const EQGains& bands) {
  for (int preset = 0; preset < kBuiltInPresets; ++preset) {
    bool match = true;
    for (std::size_t band = 0; band < kEQBandCount && match; ++band) {
      const float difference = bands[band] - kBuiltIn[preset][band];  // in single precision
      match = std::fabs(static_cast<double>(difference)) <= kMatchTolerance;
    }
    if (match) return preset;
  }
  return kUserDefinePreset;
}

// The index is not checked; the caller must keep it from 0 to kBuiltInPresets - 1.
const EQGains& BuiltInEQPreset(int preset) { return kBuiltIn[preset]; }

}  // namespace effects

// ---- construction and the preset file -----------------------------------------------------------

CSpeakerEQHandler::CSpeakerEQHandler() {
  // The name must be set before LoadPresetFile runs, because it picks both the file (FamilyOf) and
  // the saved selection (IsQuarter). The other constructors keep the same order.
  m_Name = u"SpeakerEQHandler";
  LoadPresetFile();
}
CSpeakerQuarterEQHandler::CSpeakerQuarterEQHandler() {
  m_Name = u"SpeakerQuarterEQHandler";
  LoadPresetFile();
}
CHeadPhoneEQHandler::CHeadPhoneEQHandler() {
  m_Name = u"HeadPhoneEQHandler";
  LoadPresetFile();
}
CSPDIFOutEQHandler::CSPDIFOutEQHandler() {
  m_Name = u"SPDIFOutEQHandler";
  LoadPresetFile();
}

bool CEQHandler::IsQuarter() const { return m_Name == u"SpeakerQuarterEQHandler"; }

// Gives a pointer into the settings object, so callers read and write the saved index in place. It
// is null without an application or settings, and callers test for that. The quarter handler has
// an index of its own; the others use EQIndex.
int* CEQHandler::SelectionSetting() const {
  const CPanorelApp* app = GetPanorelApp();
  CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  if (settings == nullptr) return nullptr;
  return IsQuarter() ? &settings->QuarterEQIndex : &settings->EQIndex;
}

void CEQHandler::LoadPresetFile() {
  const CPanorelApp* app = GetPanorelApp();
  const Family* family = FamilyOf(m_Name);
  if (app != nullptr && family != nullptr) {
    std::u16string folder = app->GetDataFolder();
    // The separator is added just where it is lacking: both "D:\Data" and "D:\Data\" lead to
    // "D:\Data\EffectPlugins\SpeakerEQProfile.dat" for the speaker handler.
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    m_PresetFilePath = folder + kFolder + u"\\" + family->file;
    std::string bytes;
    // When the read fails, m_UserPresets stays as it was, which at construction means no user
    // presets. The path is kept all the same, so a later save can create the file.
    if (wfile::ReadWholeFile(m_PresetFilePath.c_str(), kMaxEQPresetFileBytes, &bytes)) m_UserPresets = ReadEQPresets(bytes);
  }
  // The saved index may lie past the end of the presets just loaded; UpdateControls pulls it back
  // once the list is filled and its count is known.
  if (const int* setting = SelectionSetting()) m_nSelectedUserPreset = *setting;
}

// Returns false when the presets did not reach the file. SaveUserPreset and DeleteUserPreset rely
// on that to undo their change to m_UserPresets, so the map and the file stay in step.
bool CEQHandler::SavePresetFile() {
  // The path is empty when LoadPresetFile had no application or no family for the name.
  if (m_PresetFilePath.empty()) return false;
  const std::u16string folder = m_PresetFilePath.substr(0, m_PresetFilePath.find_last_of(u'\\'));
  // The outcome of creating the folder is not tested here; if the folder is still absent, the
  // write below fails and reports it.
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder.c_str(), nullptr);
  const std::string bytes = WriteEQPresets(m_UserPresets);
  if (!wfile::WriteFileAtomically(m_PresetFilePath.c_str(), bytes.data(), bytes.size())) return false;
  // The hidden attribute is added after the write, to the file now at the path, and its other
  // attributes are kept. Failing to hide the file does not fail the save.
  const DWORD attributes = GetFileAttributesW(m_PresetFilePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0)
    SetFileAttributesW(m_PresetFilePath.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
  // Reached after a successful write, so a failed save leaves the saved selection alone.
  if (int* setting = SelectionSetting()) *setting = m_nSelectedUserPreset;
  return true;
}

// Returns what ShowMessage returns, so that a question can be answered: SaveUserPreset compares it
// with IDYES.
int CEQHandler::ShowFamilyMessage(Message message) {
  const Family* family = FamilyOf(m_Name);
  const MessageRow& row = kMessages[static_cast<int>(message)];
  const std::u16string text = LanguageText(row.text[family != nullptr ? family->column : kSPDIFColumn]);
  return ShowMessage(*this, text, LanguageText(row.title), row.type);
}

// ---- device state and controls ------------------------------------------------------------------

void CEQHandler::InitDeviceDefaults(std::int32_t kind) {
  // Row 0 holds the switch and band b goes to row b + 1, hence the extra row. The defaults are the
  // effect off and a gain of 0 in each band, the same gains as BtnDefault.
  DefaultValue rows[1 + kEQBandCount] = {{kEnableKey, 0}};
  for (std::size_t band = 0; band < kEQBandCount; ++band) rows[band + 1] = {BandKey(static_cast<int>(band)), 0};
  WriteDefaultsByEnableKey(kind, rows);
}

// A switch that cannot be read is off; a band that cannot be read is no gain (its slider shows none)
// and leaves the bands no preset.
void CEQHandler::ReadState() {
  m_bEnabled = IntValue(kEnableKey).value_or(0);
  for (std::size_t band = 0; band < kEQBandCount; ++band) {
    const std::optional<std::int32_t> gain = IntValue(BandKey(static_cast<int>(band)));
    // An unread band gets 0 as a placeholder; m_BandRead is what tells it from a real gain of 0.
    m_Bands[band] = static_cast<float>(gain.value_or(0));
    m_BandRead[band] = gain.has_value();
  }
  // Must follow the loop, since PresetOfBands works from both arrays filled there.
  m_nCurrentPreset = PresetOfBands();
}

// One unread band is enough for kNoPreset. Without this test the placeholder zeros would take part
// in the match, and a device with no readable band would appear to be on BtnDefault.
int CEQHandler::PresetOfBands() const {
  for (const bool read : m_BandRead)
    if (!read) return kNoPreset;
  return MatchEQPreset(m_Bands);
}

// Nothing is redrawn here: every caller repaints the panel once afterwards.
void CEQHandler::UpdateControls(int parts) {
  const BOOL on = m_bEnabled != 0;
  if (parts & kBands) {
    for (std::size_t band = 0; band < kEQBandCount; ++band) {
      ShowPosition(*this, BandSlider(static_cast<int>(band)),
                   m_BandRead[band] ? std::optional<float>(m_Bands[band]) : std::nullopt, FALSE);
      SetEnabled(*this, BandSlider(static_cast<int>(band)), on, FALSE);
    }
    for (Names label : EQScaleLabels) SetEnabled(*this, label, on, FALSE);
  }
  SetEnabled(*this, kLogo, on, FALSE);
  if (parts & kPresets) {
    for (std::size_t preset = 0; preset < EQPresetButtons.size(); ++preset) {
      SetCheck(*this, EQPresetButtons[preset], m_nCurrentPreset == static_cast<int>(preset), FALSE);
      SetEnabled(*this, EQPresetButtons[preset], on, FALSE);
    }
  }
  if (parts & kUserPresets) {
    for (Names name : {kSaveButton, kDeleteButton, kNameBox, kList}) SetEnabled(*this, name, on, FALSE);
    if (auto* list = FindControlAs<IxSkinComboBox>(kList)) {
      // The list is filled only while it is empty. Code that changes m_UserPresets must therefore
      // call ResetContent first, or the old items stay.
      if (list->GetCount() == 0) {
        for (const auto& [name, gains] : m_UserPresets) {
          const int index = list->AddString(name);
          // The item name is the preset's key in m_UserPresets; WriteUserPreset and
          // DeleteUserPreset read it back to find the entry.
          if (index >= 0) list->SetItemName(index, name);
        }
      }
      const int count = list->GetCount();
      // Keeps the selection inside the list: with three presets, a selection of 3 becomes 2, and
      // an empty list resets it to 0.
      if (count == 0) m_nSelectedUserPreset = 0;
      else if (m_nSelectedUserPreset >= count) m_nSelectedUserPreset = count - 1;
      list->SetCurSel(m_nSelectedUserPreset, FALSE);
    }
  }
}

// Emptying the list first is what makes UpdateControls fill it again from m_UserPresets. The paths
// that undo a change use this after restoring the map.
void CEQHandler::RefillList() {
  if (auto* list = FindControlAs<IxSkinComboBox>(kList)) list->ResetContent();
  UpdateControls(kUserPresets);
  InvalidatePanel(*this);
}

void CEQHandler::RefreshControls() {
  // Comes first because the calls below draw from the members it fills.
  ReadState();
  SetCheck(*this, kEnableButton, m_bEnabled != 0, TRUE);
  UpdateControls(kAll);
  InvalidatePanel(*this);
}

// ---- the user's actions -------------------------------------------------------------------------

// A refused switch puts the member back, so that the next click tries the same write.
int CEQHandler::ToggleEnable() {
  const std::int32_t before = m_bEnabled;
  // Any nonzero state counts as on, so it toggles to 0.
  m_bEnabled = before == 0 ? 1 : 0;
  if (!Done(WriteInt(kEnableKey, m_bEnabled))) {
    m_bEnabled = before;
    return 0;
  }
  Refresh();
  Report(*this, kEnableKey, 1);
  return 1;
}

// Writes one band and returns 1 if the device took it. On a refusal or a band out of range it
// returns 0 and leaves m_Bands and m_BandRead untouched, so they keep describing the device.
int CEQHandler::SetBandGain(int band, float gain) {
  if (band < 0 || band >= static_cast<int>(kEQBandCount)) return 0;
  if (!Done(WriteInt(BandKey(band), TruncToInt32(gain)))) return 0;
  // The device receives an integer while the member keeps the float, so a fraction lasts here
  // until ReadState next reads the band. An accepted write also makes a band known that could not
  // be read before.
  m_Bands[band] = gain;
  m_BandRead[band] = true;
  return 1;
}

// Every band is written and reported, taken or not. A preset the device took only in part is not the
// current one: the current preset is the one the device's bands make.
int CEQHandler::ApplyPreset(int preset) {
  if (preset < 0 || preset >= kBuiltInPresets) return 0;
  bool taken = true;
  for (int band = 0; band < static_cast<int>(kEQBandCount); ++band) {
    if (SetBandGain(band, kBuiltIn[preset][band]) == 0) taken = false;
    Report(*this, BandKey(band), 0);
  }
  m_nCurrentPreset = taken ? preset : PresetOfBands();
  UpdateControls(kBands);
  InvalidatePanel(*this);
  return 0;
}

// A refused gain keeps the band's value, so the current preset is the one the device's bands make.
BOOL CEQHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  BOOL result = FALSE;
  for (int band = 0; band < static_cast<int>(kEQBandCount); ++band) {
    // A name that belongs to no slider writes nothing and returns FALSE, though the current preset
    // is still worked out again below.
    if (name != BandSlider(band)) continue;
    result = SetBandGain(band, value);
    Report(*this, BandKey(band), 0);
    break;
  }
  // Moving one slider can leave or reach a preset. With the gains of BtnRap, moving the first band
  // from -13 to -10 matches no row, so the state becomes kUserDefinePreset.
  m_nCurrentPreset = PresetOfBands();
  UpdateControls(kPresets);
  InvalidatePanel(*this);
  return result;
}

BOOL CEQHandler::OnClick(const std::u16string& name) {
  if (name == kEnableButton) return ToggleEnable();
  if (name == kSaveButton) return SaveUserPreset();
  if (name == kDeleteButton) return DeleteUserPreset(m_nSelectedUserPreset);
  for (int preset = 0; preset < kBuiltInPresets; ++preset)
    if (name == EQPresetButtons[preset]) return ApplyPreset(preset);
  // Applies the preset selected in the list again; the result is dropped because the refresh
  // inside ApplyUserPreset shows the outcome.
  if (name == kUserDefineButton) {
    ApplyUserPreset(m_nSelectedUserPreset);
    return 0;
  }
  return 0;
}

void CEQHandler::OnSelChange(const std::u16string&, int index) {
  // The selection is stored before the preset is applied, because updating the controls puts the
  // list on m_nSelectedUserPreset; with the old index the list would jump back.
  m_nSelectedUserPreset = index;
  ApplyUserPreset(index);
  if (int* setting = SelectionSetting()) *setting = index;
}

// The current preset is the one the device's bands make, as the refresh reads them: the user-define
// state for a preset the device took, never one it took only in part. The refresh also shows it on the
// buttons at once, "BtnUserDefine" pressed for a preset that is not there included.
int CEQHandler::ApplyUserPreset(int index) {
  const int applied = WriteUserPreset(index);
  Refresh();
  return applied;
}

// Writes the gains of a list item to the device. Returns 1 when the device holds them afterwards,
// and 0 when the list or entry is absent or a band was refused.
int CEQHandler::WriteUserPreset(int index) {
  auto* list = FindControlAs<IxSkinComboBox>(kList);
  if (list == nullptr) return 0;
  if (list->GetCount() == 0) {
    ShowFamilyMessage(Message::LoadError);
    return 0;
  }
  // The entry is found by the item's name, not by its position in the map.
  const auto found = m_UserPresets.find(list->GetItemName(index));
  if (found == m_UserPresets.end()) return 0;
  // Nothing is written when the bands already hold these gains. The kNoPreset test keeps unread
  // bands out of this shortcut, since their placeholder 0 could equal a gain of 0 in the preset.
  if (PresetOfBands() != kNoPreset && SameBands(found->second, m_Bands)) return 1;
  const EQGains gains = found->second;
  int taken = 1;
  for (int band = 0; band < static_cast<int>(kEQBandCount); ++band) {
    // A refusal does not stop the loop; the remaining bands are still written and reported, as in
    // ApplyPreset.
    if (SetBandGain(band, gains[band]) == 0) taken = 0;
    Report(*this, BandKey(band), 0);
  }
  return taken;
}

// A name that is not in the map leaves the list filled; a file that cannot be replaced puts the entry
// back.
int CEQHandler::DeleteUserPreset(int index) {
  auto* list = FindControlAs<IxSkinComboBox>(kList);
  if (list == nullptr) {
    UpdateControls(kUserPresets);
    InvalidatePanel(*this);
    return 1;
  }
  // Read before the list is changed, because the name is the key for the map and the item is gone
  // after the next steps.
  const std::u16string name = list->GetItemName(index);
  if (name.empty()) {
    ShowFamilyMessage(Message::DeleteError);
    return 0;
  }
  list->DeleteString(index);
  // Leaves the list empty so that UpdateControls or RefillList fills it from the map; each path
  // below goes through one of them.
  list->ResetContent();
  const auto found = m_UserPresets.find(name);
  if (found == m_UserPresets.end()) {
    RefillList();
    ShowFamilyMessage(Message::DeleteError);
    return 0;
  }
  // Copied because erase destroys the entry, and the gains are needed to put it back if the file
  // cannot be written.
  const EQGains gains = found->second;
  m_UserPresets.erase(found);
  if (!SavePresetFile()) {
    m_UserPresets.emplace(name, gains);
    RefillList();
    ShowFamilyMessage(Message::DeleteError);
    return 0;
  }
  // Refills the list and corrects the selection: deleting the last of three presets while it is
  // selected moves the selection from 2 to 1.
  UpdateControls(kUserPresets);
  InvalidatePanel(*this);
  const int count = list->GetCount();
  if (count > 0) {
    m_nSelectedUserPreset = std::min(m_nSelectedUserPreset, count - 1);
    // The preset now selected goes to the device only if a user setting is in effect. Deleting a
    // user preset while a built-in one is current leaves the device's bands alone.
    if (m_nCurrentPreset == kUserDefinePreset) {
      ApplyUserPreset(m_nSelectedUserPreset);
      static_cast<IxSkinCtrl*>(list)->Redraw(FALSE);
    }
  }
  return 1;
}

bool CEQHandler::IsInvalidName(const std::u16string& name) const {
  // The prompt text counts as no name at all. A name of exactly kMaxEQPresetName characters is
  // still accepted.
  return name.empty() || name.size() > kMaxEQPresetName || name == LanguageText(kPromptKey) ||
         name.find_first_of(kNameForbidden) != std::u16string::npos;
}

bool CEQHandler::IsBuiltInButtonText(const std::u16string& name) const {
  // Compares with the text shown on the buttons, not with their control names. A button absent
  // from the panel is skipped.
  for (int preset = 0; preset < kBuiltInPresets; ++preset)
    if (const CxSkinCtrl* button = FindControl(EQPresetButtons[preset]); button != nullptr && button->Text() == name)
      return true;
  return false;
}

// Stores the current bands under the name in the box. The checks run first, then the map and the
// list change, and the file is written last; if that fails, the earlier changes are undone. A
// return of 1 does not prove a save: it is also the result without a name box or when replacing is
// declined.
int CEQHandler::SaveUserPreset() {
  if (m_nCurrentPreset == kNoPreset) return 0;  // bands that could not be read are nothing to keep
  if (m_nCurrentPreset != kUserDefinePreset) {
    ShowFamilyMessage(Message::ContentSameAsPreset);
    return 0;
  }
  auto* box = FindControlAs<CxSkinTextBox>(kNameBox);
  if (box == nullptr) return 1;
  const std::u16string name = TrimBlanks(box->GetText());
  if (IsInvalidName(name)) {
    ShowFamilyMessage(Message::Invalid);
    return 0;
  }
  if (IsBuiltInButtonText(name)) {
    ShowFamilyMessage(Message::NameSameAsPreset);
    return 0;
  }
  // The name has already been copied, so the box can be emptied. The refusals above leave the
  // typed text in place for correction; those below do not.
  box->SetText(u"", TRUE);
  box->KillFocus();
  // The same gains under whatever name are refused, the name being saved included, so the question
  // about replacing appears only when the gains differ.
  for (const auto& [other, gains] : m_UserPresets) {
    if (!SameBands(gains, m_Bands)) continue;
    ShowMessage(*this, LanguageText(kSameSettingKey), LanguageText(kErrorTitle), kErrorBox);
    return 0;
  }
  std::optional<EQGains> replaced;
  if (const auto found = m_UserPresets.find(name); found != m_UserPresets.end()) {
    if (ShowFamilyMessage(Message::SameName) != IDYES) return 1;
    // The old gains are kept for the undo below, and the entry is erased because emplace does not
    // overwrite an existing key.
    replaced = found->second;
    m_UserPresets.erase(found);
  }
  const auto [entry, inserted] = m_UserPresets.emplace(name, m_Bands);
  if (!inserted) {
    ShowFamilyMessage(Message::SaveError);
    return 0;
  }
  const int previousSelection = m_nSelectedUserPreset;
  auto* list = FindControlAs<IxSkinComboBox>(kList);
  if (list != nullptr) {
    // UpdateControls adds the items in the map's iteration order, so the distance from the start
    // is the new item's list position: an entry with two before it gets index 2. This must be set
    // before SavePresetFile, which also stores the selection.
    m_nSelectedUserPreset = static_cast<int>(std::distance(m_UserPresets.begin(), entry));
    // Without this the list would keep its old items, since UpdateControls fills only an empty
    // one.
    list->ResetContent();
  }
  UpdateControls(kUserPresets);
  InvalidatePanel(*this);
  if (!SavePresetFile()) {
    // Undoes the change in full: the new entry goes, a replaced one returns with its old gains,
    // and the selection is restored before RefillList puts the list on it.
    m_UserPresets.erase(name);
    if (replaced) m_UserPresets.emplace(name, *replaced);
    m_nSelectedUserPreset = previousSelection;
    RefillList();
    ShowFamilyMessage(Message::SaveError);
    return 0;
  }
  return 1;
}
