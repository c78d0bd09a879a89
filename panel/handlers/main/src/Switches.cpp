// The main window's switches (smart volume, GX, noise cancellation), their change test, and the rules
// that keep the brand spatialiser, channel copy and "GFSControl" consistent.

#include "MainInternal.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerSeams.h"
#include "main/MainHandler.h"
#include "panel/Format.h"
#include "skin/SkinButton.h"

using namespace main_detail;

// One switch: its button, the feature (after the default render device's name) that offers it ("" for
// the capture switch, which is always offered), its key and where it is read and written.
struct CMainHandler::SwitchRow {
  const char16_t* button;
  const char16_t* feature;
  const char16_t* key;
  bool capture;         // the default capture device's kind, else the default render device's
  bool toggleFromCache; // the toggle reads the value cache of the kind, else the default render device
};

namespace {

using SwitchRow = CMainHandler::SwitchRow;

constexpr SwitchRow kSmartVolume{u"EnableSmartVol", u"SVN", u"Enable_SMART_VOLUME_GFX", false, false};
constexpr SwitchRow kGX{u"EnableGX", u"EX", u"EXControl", false, true};
constexpr SwitchRow kNoiseCancellation{u"EnableENC", u"", u"Enable_ENC_LFX", true, true};

constexpr const char16_t* kSpatialiser = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kGFS = u"GFSControl";
constexpr const char16_t* kSpeakerSurround = u"Enable_SS_LFX";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr std::int32_t kStereo = 2;

std::u16string EndpointOf(const SwitchRow& row) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  return row.capture ? driver->GetDefaultCaptureName() : driver->GetDefaultRenderName();
}

// "Enable_..." of the default render device, from the device (the value cache updated).
bool ReadDefaultRender(const char16_t* key, std::int32_t* value) {
  void* pointer = value;
  return CBaseHandler::GetDriver()->GetPropertyOfDefaultRender(key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0) ==
         0;
}

// A key of the current device read fresh (the value cache untouched); false when the read fails.
bool ReadCurrent(const char16_t* key, std::int32_t* value) {
  void* pointer = value;
  return CBaseHandler::GetDriver()->GetProperty(key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 0, 0) == 0;
}

// A key of the current device written; whether the device took it.
bool WriteCurrent(const char16_t* key, std::int32_t value) {
  return CBaseHandler::GetDriver()->SetProperty(key, &value, kPropertyInt, 0, nullptr, 0, 0) == 0;
}

// Channel copy on: a GFS that reads non-zero is switched off; off: a GFS that reads 0 is switched on.
void RuleA() {
  std::int32_t copy = 0, gfs = 0;
  ReadCurrent(kChannelCopy, &copy);  // a failed read counts as off
  if (!ReadCurrent(kGFS, &gfs)) return;
  if (copy != 0 && gfs != 0) WriteCurrent(kGFS, 0);
  else if (copy == 0 && gfs == 0) WriteCurrent(kGFS, 1);
}

// A GFS that reads exactly 1 is switched off.
void RuleB() {
  std::int32_t gfs = 0;
  if (ReadCurrent(kGFS, &gfs) && gfs == 1) WriteCurrent(kGFS, 0);
}

}  // namespace

// ---- the switches ---------------------------------------------------------------------------------

void CMainHandler::RefreshSwitch(const SwitchRow& row, int redraw) {
  CxSkinButton* button = Button(row.button);
  if (button == nullptr) return;
  IDriverInstance* driver = GetDriver();
  const std::u16string render = driver->GetDefaultRenderName();
  if (render.empty() || driver->IsFeatureSupported(render + row.feature) == 0) {
    if (button->IsVisible()) button->SetVisible(FALSE, redraw);
    return;
  }
  button->SetVisible(TRUE, redraw);
  // Offered but unreadable: no value, the switch unchecked, and nothing written over what the device
  // may keep.
  std::int32_t on = 0;
  if (!ReadDefaultRender(row.key, &on)) on = 0;
  if ((button->IsSelected() != 0) != (on != 0)) button->SetCheck(on != 0, redraw);
}

void CMainHandler::RefreshSmartVolAndGX(int redraw) {
  RefreshSwitch(kSmartVolume, redraw);
  RefreshSwitch(kGX, redraw);
}

// Always offered: nothing is written for a switch that cannot be read.
void CMainHandler::RefreshNoiseCancellation(int redraw) {
  CxSkinButton* button = Button(kNoiseCancellation.button);
  if (button == nullptr) return;
  IDriverInstance* driver = GetDriver();
  std::int32_t on = 0;  // a failed read counts as off
  void* pointer = &on;
  driver->GetPropertyOfKind(driver->EndpointKindFromPrefix(EndpointOf(kNoiseCancellation)), kNoiseCancellation.key,
                            &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0);
  if ((button->IsSelected() != 0) != (on != 0)) button->SetCheck(on != 0, redraw);
}

void CMainHandler::ToggleSwitch(const SwitchRow& row) {
  IDriverInstance* driver = GetDriver();
  const std::u16string endpoint = EndpointOf(row);
  const std::int32_t kind = driver->EndpointKindFromPrefix(endpoint);
  std::int32_t on = 0;  // a failed read counts as off
  void* pointer = &on;
  if (row.toggleFromCache) driver->GetPropertyOfKind(kind, row.key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 0, 1);
  else ReadDefaultRender(row.key, &on);
  const std::int32_t next = on == 0 ? 1 : 0;
  const bool written = driver->SetPropertyOfKind(kind, row.key, &next, kPropertyInt, 0, nullptr, 0, 0) == 0;
  if (written) {
    CxSkinButton* button = Button(row.button);
    if (button != nullptr && (button->GetCheck() != 0) != (next != 0)) button->SetCheck(next, TRUE);
    std::u16string key;
    OnPropertyChanged(FormatString(key, u"%s.%s", endpoint, row.key), 0);
  }
  if (!row.capture) return;
  // The noise cancellation also refreshes the device and status panels, written or not; its prompt
  // follows only a switch-on the device took.
  if (IHandler* handler = DevicePanelHandler()) handler->Refresh();
  if (IStatusPanelHandler* status = StatusPanel()) status->OnPropertyChanged(row.key);
  const CSettingFile* settings = Settings();
  if (written && next == 1 && settings != nullptr && settings->ENCPrompt != 0) {
    RunModal([](CPanorelApp& app) {
      app.ShowENCPromptDialog();
      return 0;
    });
  }
}

void CMainHandler::ToggleSmartVolume() { ToggleSwitch(kSmartVolume); }
void CMainHandler::ToggleGX() { ToggleSwitch(kGX); }
void CMainHandler::ToggleENC() { ToggleSwitch(kNoiseCancellation); }

// ---- spatialiser, channel copy and GFS --------------------------------------------------------------

// In both rules what follows a switch written off (GFS, the report) follows only a write the device
// took; a refused switch stays as the device keeps it, and the rule of that state applies.
void CMainHandler::AlignChannelCopyAndGFS() {
  std::int32_t spatialiser = 0;
  ReadCurrent(kSpatialiser, &spatialiser);
  if (spatialiser != 0) {
    std::int32_t copy = 0, gfs = 0;
    if (!ReadCurrent(kChannelCopy, &copy) || !ReadCurrent(kGFS, &gfs)) return;
    if (copy != 0 && gfs != 0) WriteCurrent(kGFS, 0);
    else if (copy == 0 && gfs == 0) WriteCurrent(kGFS, 1);
    return;
  }
  std::int32_t channels = 0, surround = 0, copy = 0;
  ReadCurrent(kChannels, &channels);
  ReadCurrent(kSpeakerSurround, &surround);
  if (channels != kStereo || surround != 0) return;
  if (ReadCurrent(kChannelCopy, &copy) && copy != 0 && WriteCurrent(kChannelCopy, 0))
    OnPropertyChanged(kChannelCopy, 1);
}

void CMainHandler::ApplySurroundRules() {
  std::int32_t value = 0;
  const bool spatialiser = ReadCurrent(kSpatialiser, &value) && value != 0;
  value = 0;
  const bool surround = ReadCurrent(kSpeakerSurround, &value) && value != 0;
  std::int32_t channels = 0;
  ReadCurrent(kChannels, &channels);  // its result is not looked at
  if (channels == kStereo) {
    if (spatialiser) {
      RuleA();
      return;
    }
    std::int32_t copy = 0;
    if (!surround && ReadCurrent(kChannelCopy, &copy) && copy != 0 && WriteCurrent(kChannelCopy, 0)) {
      WriteCurrent(kGFS, 0);
      OnPropertyChanged(kChannelCopy, 1);
    }
    RuleB();
    return;
  }
  if (spatialiser) {
    if (WriteCurrent(kSpatialiser, 0)) {
      WriteCurrent(kGFS, 0);
      OnPropertyChanged(kSpatialiser, 1);
    }
    RuleA();
    return;
  }
  RuleB();
}
