/*
 * Stands in for the main window's handler by turning the calls it receives into text lines that a
 * test reads back with Take. Almost every override does nothing but append its name and arguments
 * to one list, in call order, so no real window, panel or setting changes. Attach hooks a new
 * recorder into a dialog, after which the panels' handlers reach it as their main handler.
 */
#include "RecordingMainHandler.h"

#include <utility>

#include "framework/DriverInstance.h"
#include "skin/SkinDialog.h"
#include "win32/text.h"

namespace {

std::string Text(const std::u16string& text) { return wtext::ToUtf8(text); }

}  // namespace

// The sequencer keeps this driver pointer and uses it again in its destructor to close the channel
// sound, so the driver must outlive the recorder.
CRecordingMainHandler::CRecordingMainHandler() : m_SoundPlay(GetDriver()) { m_Name = u"MainWindow"; }

CRecordingMainHandler* CRecordingMainHandler::Attach(CxSkinDialog* dialog) {
  auto* recorder = new CRecordingMainHandler();
  // The dialog's event sink is the only pointer to the recorder kept here besides the returned
  // one, which the caller must not delete.
  dialog->m_pEventSink = recorder;
  recorder->SetPanel(static_cast<CLayerDialog*>(dialog));
  return recorder;
}

// Leaves the list empty, so the next Take returns only what was recorded in between.
std::vector<std::string> CRecordingMainHandler::Take() { return std::exchange(calls, {}); }

// Recorded as "Refresh", not under the method's own name; RefreshAll has a separate line.
void CRecordingMainHandler::RefreshControls() { Record("Refresh"); }
// The first argument is dropped and the mask is written in decimal: 0x10 reads "OnDriverEvent 16".
void CRecordingMainHandler::OnDriverEvent(int, unsigned mask) { Record("OnDriverEvent " + std::to_string(mask)); }
void CRecordingMainHandler::ShowInfoDialog() { Record("ShowInfoDialog"); }
void CRecordingMainHandler::ShowAppSettingDialog() { Record("ShowAppSettingDialog"); }
void CRecordingMainHandler::RestoreMainWindow() { Record("RestoreMainWindow"); }
void CRecordingMainHandler::MinimizeMainWindow() { Record("MinimizeMainWindow"); }
void CRecordingMainHandler::CloseMainWindow() { Record("CloseMainWindow"); }
void CRecordingMainHandler::OpenAsioPanel() { Record("OpenAsioPanel"); }
void CRecordingMainHandler::OpenDocument(const std::u16string& target) { Record("OpenDocument " + Text(target)); }
void CRecordingMainHandler::SwitchPanel(int mode, int animate) {
  Record("SwitchPanel " + std::to_string(mode) + " " + std::to_string(animate));
}
void CRecordingMainHandler::OnPropertyChanged(const char16_t* key, int fromDevice) {
  // The null check comes before the conversion because a std::u16string cannot be built from a
  // null pointer.
  Record("OnPropertyChanged " + (key != nullptr ? Text(key) : std::string("(null)")) + " " +
         std::to_string(fromDevice));
}
// The query is recorded too, so a handler that reads the volume adds a line to the expected calls.
float CRecordingMainHandler::GetMasterVolume() {
  Record("GetMasterVolume");
  return masterVolume;
}
void CRecordingMainHandler::RefreshMuteButton() { Record("RefreshMuteButton"); }
void CRecordingMainHandler::RefreshMasterVolumeSlider() { Record("RefreshMasterVolumeSlider"); }
void CRecordingMainHandler::ShowDevicePanel(const std::u16string& name, int force) {
  Record("ShowDevicePanel " + Text(name) + " " + std::to_string(force));
}
void CRecordingMainHandler::CheckDevicePanel() { Record("CheckDevicePanel"); }
void CRecordingMainHandler::RefreshAll() { Record("RefreshAll"); }
void CRecordingMainHandler::ReloadDevicePanel() { Record("ReloadDevicePanel"); }
void CRecordingMainHandler::RefreshDeviceList() { Record("RefreshDeviceList"); }
void CRecordingMainHandler::RefreshStatusPanel() { Record("RefreshStatusPanel"); }
void CRecordingMainHandler::EnableTooltips(int on) { Record("EnableTooltips " + std::to_string(on)); }
void CRecordingMainHandler::StopVirtualSpeakerPanels() { Record("StopVirtualSpeakerPanels"); }
