/*
 * Keeps the dialog's choices in members filled by RefreshControls, marks the dialog modified on a
 * change, and writes the choices out through ApplyAll. Transparency takes a shorter path: each
 * slider move goes straight to the main window and the in-memory settings, so undoing it means
 * writing the remembered value back to both. Language, tray icon and welcome choice reach the
 * settings only in ApplyAll, which saves them together with the transparency already there.
 * RefreshControls has to run first, since the members hold only defaults until then.
 */
#include "windows/AppSettingHandler.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/PanorelApp.h"
#include "framework/MainHandler.h"
#include "markup/ZmlServices.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinDialog.h"
#include "skin/SkinSlider.h"
#include "win32/system.h"

namespace {

constexpr const char16_t* kApply = u"Apply";
constexpr const char16_t* kOk = u"OK";
constexpr const char16_t* kCancel = u"Cancel";
constexpr const char16_t* kWindowClose = u"BtnWinClose";
constexpr const char16_t* kAudioDevice = u"AudioDevice";
constexpr const char16_t* kSkin = u"Skin";
constexpr const char16_t* kLanguages = u"MultiLanguage";
constexpr const char16_t* kTransparency = u"UITransparent";
// The slider and the texts that name it and its ends: enabled while the desktop can show transparency.
constexpr const char16_t* kTransparencyParts[] = {kTransparency, u"UITransparentLabel", u"UITransparentClear",
                                                  u"UITransparentSolid"};
constexpr const char16_t* kTrayIcon = u"SystemTray";
constexpr const char16_t* kDisableWelcome = u"DisableWelcomeMsg";
constexpr const char16_t* kNoTransparencyText = u"ml_AppSetting_TransparencyNeedsCompositor";

// Slider positions run from 10 (opaque) to 0; the steps below 9 span 1..77 percent.
constexpr float kOpaquePosition = 10.0f;
constexpr int kTopPosition = 9;
constexpr int kTransparencySpan = 70;
constexpr double kPositionSpan = 9.0;
constexpr double kLinearLimit = 1.1;

// Null when there is no application object or it has no settings; callers test for it.
CSettingFile* Settings() {
  CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetSettings() : nullptr;
}

// Null also when the application's main window is not a skinned dialog, in which case transparency
// and language changes skip it.
CxSkinDialog* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? dynamic_cast<CxSkinDialog*>(app->m_pMainWnd) : nullptr;
}

// A failed query counts as no composition, which disables the transparency controls.
bool Composed() {
  BOOL composed = FALSE;
  return SUCCEEDED(::DwmIsCompositionEnabled(&composed)) && composed != FALSE;
}

// The range test comes before the cast because converting a NaN or an out-of-range double to int
// is undefined in C++. It is written negated so that NaN, which fails both comparisons, also gives
// 0.
int Truncated(double value) {
  if (!(value > INT32_MIN && value < INT32_MAX)) return 0;  // NaN or beyond the slider's reach
  return static_cast<int>(std::trunc(value));
}

}  // namespace

// Positions within two steps of the opaque end map directly: 10 gives 0, 9 gives 1, and 8.5 also
// gives 1. Below that the distance is scaled by 70/9 and truncated: position 8 gives 140 / 9 = 15,
// position 0 gives 700 / 9 = 77.
int TransparencyOfSliderPosition(float position) {
  const int transparency = Truncated(kOpaquePosition - position);
  if (transparency <= kLinearLimit) return transparency;
  const float scaled = (kOpaquePosition - position) * static_cast<float>(kTransparencySpan);
  return Truncated(scaled / kPositionSpan);
}

// Integer division undoes the scaling: 15 gives 9 - 135 / 70 = 8, and 77 gives 9 - 693 / 70 = 0.
// The product is formed in 64 bits so that a large stored value cannot overflow it.
int SliderPositionOfTransparency(int transparency) {
  return kTopPosition - static_cast<int>(std::int64_t{transparency} * kTopPosition / kTransparencySpan);
}

CAppSettingHandler::CAppSettingHandler() { m_Name = u"AppSettingHandler"; }

BOOL CAppSettingHandler::IsControlEnabled(const std::u16string& name) {
  if (name == kApply) return m_nModified != 0 ? TRUE : FALSE;
  for (const char16_t* part : kTransparencyParts)
    if (name == part) return Composed() ? TRUE : FALSE;
  return TRUE;
}

void CAppSettingHandler::OnCompositionChanged() { UpdateTransparencyParts(TRUE); }

void CAppSettingHandler::UpdateTransparencyParts(int redraw) {
  for (const char16_t* part : kTransparencyParts) UpdateControlEnabled(part, redraw);
}

void CAppSettingHandler::UpdateApplyButton() {
  UpdateControlEnabled(kApply, FALSE);
  if (CxSkinCtrl* apply = FindControl(kApply)) apply->Redraw(TRUE);
}

void CAppSettingHandler::MarkModified() {
  m_nModified = 1;
  UpdateApplyButton();
}

void CAppSettingHandler::ShowSetting(const char16_t* comboName, const std::u16string& value) {
  auto* combo = FindControlAs<CxSkinComboBox>(comboName);
  if (combo == nullptr) return;
  // The item is added only to an empty list, so a repeated refresh makes no duplicates.
  if (combo->GetCount() == 0) {
    const int index = combo->AddString(value);
    if (index != -1) combo->SetItemName(index, value);
  }
  combo->SetCurSel(0, TRUE);
  // The qualified call runs the base control's Enable directly, bypassing any override in the
  // combo box class.
  combo->CxSkinCtrl::Enable(FALSE, FALSE);
}

void CAppSettingHandler::RefreshControls() {
  CSettingFile* settings = Settings();
  if (settings == nullptr) return;
  // The members follow the settings whether or not the skin has each control.
  m_nTrayIcon = settings->SystemTray;
  m_nSavedTransparency = settings->UITransparent;
  m_LanguageCode = settings->GetMultiLanguage();
  // The check box means the opposite of the setting: WelcomeMsg 0 shows it checked. ApplyAll
  // inverts it back.
  m_nDisableWelcome = settings->WelcomeMsg == 0 ? 1 : 0;

  UpdateControlEnabled(kApply, FALSE);
  ShowSetting(kAudioDevice, settings->GetAudioDevice());
  if (auto* tray = FindControlAs<CxSkinButton>(kTrayIcon)) tray->SetCheck(m_nTrayIcon != 0 ? TRUE : FALSE, FALSE);
  if (auto* slider = FindControlAs<CxSkinSlider>(kTransparency)) {
    slider->SetPos(static_cast<float>(SliderPositionOfTransparency(m_nSavedTransparency)), FALSE);
    if (const CPanorelApp* app = GetPanorelApp()) slider->SetDisabledTip(app->GetLanguageText(kNoTransparencyText));
  }
  UpdateTransparencyParts(FALSE);
  // Needs m_LanguageCode set above, which decides the entry to select.
  FillLanguageList();
  ShowSetting(kSkin, settings->GetSkin());
  if (auto* welcome = FindControlAs<CxSkinButton>(kDisableWelcome)) welcome->SetCheck(m_nDisableWelcome, FALSE);
}

void CAppSettingHandler::FillLanguageList() {
  auto* combo = FindControlAs<CxSkinComboBox>(kLanguages);
  const CPanorelApp* app = GetPanorelApp();
  // A list that already has entries is left alone, selection included.
  if (combo == nullptr || app == nullptr || combo->GetCount() != 0) return;
  int current = -1;
  for (const char16_t* code : kCultureCodes) {
    const std::u16string name = app->GetLanguageText(code);  // each language file names its language
    if (name.empty()) continue;
    const int index = combo->AddString(name);
    if (index == -1) continue;
    // The entry shows the language's name but carries its culture code as item name; ApplyLanguage
    // reads the code from there.
    combo->SetItemName(index, code);
    if (m_LanguageCode == code) current = index;
  }
  if (current != -1) combo->SetCurSel(current, TRUE);
}

void CAppSettingHandler::OnSelChange(const std::u16string&, int) { MarkModified(); }

// Any value change marks the dialog modified, but only the transparency slider is handled here;
// for other controls the result is FALSE.
BOOL CAppSettingHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  MarkModified();
  if (name != kTransparency) return FALSE;
  SetMainTransparency(TransparencyOfSliderPosition(value));
  return TRUE;
}

void CAppSettingHandler::SetMainTransparency(int transparency) {
  if (CxSkinDialog* main = MainWindow()) main->SetTransparency(transparency, TRUE);
  // The setting follows the preview in memory only. ApplyAll relies on this: it never copies the
  // transparency itself, and Save writes whatever stands here.
  if (CSettingFile* settings = Settings()) settings->UITransparent = transparency;
}

void CAppSettingHandler::RestoreTransparency() {
  // With nothing unapplied, the window and the setting already agree with the kept value, so
  // neither is touched.
  if (m_nModified != 0) SetMainTransparency(m_nSavedTransparency);
}

void CAppSettingHandler::EndDialog(int result) {
  CWnd* window = m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr;
  // Does nothing when there is no panel or its owner window is not a dialog.
  if (auto* dialog = dynamic_cast<CDialog*>(window)) dialog->EndDialog(result);
}

BOOL CAppSettingHandler::OnClick(const std::u16string& name) {
  if (name == kCancel || name == kWindowClose) {
    RestoreTransparency();
    EndDialog(IDCANCEL);
  } else if (name == kOk) {
    if (m_nModified != 0) ApplyAll();
    EndDialog(IDOK);
  } else if (name == kApply) {
    m_nModified = 0;
    UpdateApplyButton();
    ApplyAll();
    // A later "Cancel" keeps what was applied.
    if (auto* slider = FindControlAs<CxSkinSlider>(kTransparency))
      m_nSavedTransparency = TransparencyOfSliderPosition(std::trunc(slider->GetPos()));
  } else if (name == kTrayIcon) {
    MarkModified();
    // Only the member flips here; the setting waits for ApplyAll.
    m_nTrayIcon = m_nTrayIcon == 0 ? 1 : 0;
  } else if (name == kDisableWelcome) {
    MarkModified();
    m_nDisableWelcome = m_nDisableWelcome == 0 ? 1 : 0;
  } else {
    return FALSE;
  }
  return TRUE;
}

void CAppSettingHandler::StopWork() {
  // Runs before the base class stops the handler, while the panel and settings are still in use.
  RestoreTransparency();
  CBaseHandler::StopWork();
}

void CAppSettingHandler::ApplyAll() {
  CSettingFile* settings = Settings();
  if (settings == nullptr) return;
  // Comes before Save because it stores the chosen language code in the settings.
  ApplyLanguage();
  settings->SetSystemTray(m_nTrayIcon);
  settings->WelcomeMsg = m_nDisableWelcome == 0 ? 1 : 0;
  if (!settings->Save()) ZmlLog(u"application settings: \"" + settings->GetPath() + u"\" could not be saved");
}

void CAppSettingHandler::ApplyLanguage() {
  CPanorelApp* app = GetPanorelApp();
  CSettingFile* settings = Settings();
  auto* combo = FindControlAs<CxSkinComboBox>(kLanguages);
  const int selected = combo != nullptr ? combo->GetCurSel() : -1;
  // Without a selection the current code is kept, so the comparison below finds no change and the
  // reload is skipped.
  const std::u16string code = selected >= 0 ? combo->GetItemName(selected) : m_LanguageCode;
  if (app != nullptr && code != m_LanguageCode) {
    CxSkinDialog* mainWindow = MainWindow();
    CLayerWnd* mainPanel = mainWindow != nullptr ? static_cast<CLayerDialog*>(mainWindow) : nullptr;
    auto* main = mainWindow != nullptr ? dynamic_cast<IMainHandler*>(mainWindow->m_pEventSink) : nullptr;
    // Pass 0 here and pass 1 below bracket LoadLanguage, so both dialogs' texts are handled once
    // under the old language and once under the new.
    for (CLayerWnd* panel : {m_pPanel, mainPanel})
      if (panel != nullptr) TranslateControlTexts(panel, 0);
    // The windows' captions (what a task switcher lists) follow the language too.
    std::vector<std::pair<CxSkinDialog*, std::u16string>> captions;
    for (CxSkinDialog* window : {dynamic_cast<CxSkinDialog*>(m_pPanel), mainWindow})
      if (window != nullptr && window->m_hWnd != nullptr)
        captions.emplace_back(window, app->GetLanguageKey(window->GetWindowText()));
    app->LoadLanguage(code);
    for (CLayerWnd* panel : {m_pPanel, mainPanel})
      if (panel != nullptr) TranslateControlTexts(panel, 1);
    for (const auto& [window, key] : captions)
      if (!key.empty()) window->SetWindowText(app->GetLanguageText(key));
    if (main != nullptr) {
      // The main window's device list, status panel and device panel are rebuilt after the load so
      // that they pick up the new language.
      main->RefreshDeviceList();
      main->RefreshStatusPanel();
      main->ReloadDevicePanel();
    }
    for (CLayerWnd* panel : {m_pPanel, mainPanel})
      if (panel != nullptr) panel->Invalidate(TRUE);
    // Remembering the new code makes a second "Apply" with the same selection skip the reload.
    m_LanguageCode = code;
  }
  if (settings != nullptr) settings->MultiLanguage = m_LanguageCode;
}
