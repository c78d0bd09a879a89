#pragma once
// The application settings dialog "Dialog_AppSetting": the user-interface language, the main window's
// transparency, the notification-area icon and the welcome message; the audio device and the skin in
// use are shown. A transparency change shows on the main window at once and is undone when the dialog
// is left without applying it; the other choices take effect on "Apply" or "OK", which save the
// settings (a failed save shows nothing; it goes to the markup log). While the desktop cannot show a
// window's transparency (no compositing manager runs), the slider is disabled, its tip saying why; it
// follows the desktop while the dialog is open.
//
// User-interface thread, inside the dialog's modal loop.

#include <string>

#include "app/UIDialog.h"
#include "framework/BaseHandler.h"

// The main window's transparency (percent) for a position of the transparency slider (0..10, 10 the
// opaque end), and the position that shows a transparency.
int TransparencyOfSliderPosition(float position);
int SliderPositionOfTransparency(int transparency);

class CAppSettingHandler : public CBaseHandler, public ICompositionListener {
 public:
  CAppSettingHandler();

  // Fills and sets the controls from the settings.
  void RefreshControls() override;
  // The main dialog closes its open dialogs: an unapplied transparency is undone.
  void StopWork() override;
  // "Apply" is enabled exactly while some choice is unapplied, the transparency slider and its texts
  // while the desktop shows it.
  BOOL IsControlEnabled(const std::u16string& name) override;
  void OnCompositionChanged() override;
  BOOL OnClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

 private:
  void UpdateApplyButton();
  void UpdateTransparencyParts(int redraw);
  void MarkModified();
  void FillLanguageList();
  // A disabled combo box showing one setting's value.
  void ShowSetting(const char16_t* comboName, const std::u16string& value);
  void ApplyLanguage();
  void ApplyAll();
  // The main window and the setting back at the transparency the dialog keeps.
  void RestoreTransparency();
  void SetMainTransparency(int transparency);
  void EndDialog(int result);

  int m_nModified = 0;
  int m_nSavedTransparency = 10;
  std::u16string m_LanguageCode = u"zh-CN";
  int m_nTrayIcon = 1;
  int m_nDisableWelcome = 1;
};
