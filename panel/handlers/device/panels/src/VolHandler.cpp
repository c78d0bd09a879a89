// CVolHandler: the stereo behaviour of every volume panel.

#include "panels/VolHandler.h"

#include <cmath>

#include "PanelSupport.h"
#include "app/PanorelApp.h"
#include "framework/EndpointKinds.h"
#include "framework/MainHandler.h"
#include "framework/NoValue.h"
#include "panel/Format.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"

using namespace devpanels;

namespace {

// Reads and writes level, mute, balance lock and listen state, choosing the device property from
// the control's name, and keeps a locked pair of channels moving together. Reads return optionals,
// so a failure travels up to the display and shows as no value instead of zero. The slider and dB
// entry handlers read the old levels before they write, because the partner moves by the
// difference, and then show what the device reports. CSpeakerVolHandler passes its channel edits
// through these same handlers.
constexpr std::int32_t kMuteType = kPropertyInt0;
constexpr std::int32_t kBalanceType = kPropertyInt0;
constexpr UINT kErrorBox = 16;  // an error with one button
// Searched for as literal text in the translated message; the number itself is formatted by
// FormatDb, so the F2 is not interpreted here.
constexpr const char16_t* kMinPlaceholder = u"{0:F2}";
constexpr const char16_t* kMaxPlaceholder = u"{1:F2}";

// Covers sliders and dB boxes alike, so the level and limit reads accept either name of a channel.
bool IsAAControl(std::u16string_view name) {
  return name == u"AALeft" || name == u"AARight" || name == u"AALdB" || name == u"AARdB";
}
bool IsAASlider(std::u16string_view name) { return name == u"AALeft" || name == u"AARight"; }

// Gatekeeper for SetBalance and GetBalance, which build a property key from the name: a name
// outside this list is never sent to the device and counts as unlocked.
bool IsBalanceButton(std::u16string_view name) {
  return name == u"Balance" || name == u"AABalance" || name == u"FrontBalance" || name == u"RearBalance" ||
         name == u"CWBalance" || name == u"SideBalance";
}

// The mute key of "Mute" and "AAMute"; null for any other name.
const char16_t* MuteKey(std::u16string_view name) {
  if (name == u"Mute") return u"MuteControl";
  if (name == u"AAMute") return u"AAMuteControl";
  return nullptr;
}

// The name picks the AA or the plain set and the flag picks scalar or dB: "AALdB" in dB gives
// AAVolumeControl, "LeftChannel" as scalar gives VolumeScalarControl. The channel is not part of
// the key; it travels as the property's argument.
std::u16string LevelKey(std::u16string_view control, bool scalar) {
  const bool aa = IsAAControl(control);
  if (scalar) return aa ? u"AAVolumeScalarControl" : u"VolumeScalarControl";
  return aa ? u"AAVolumeControl" : u"VolumeControl";
}

// Without an application object the newer behaviour is assumed.
bool IsVistaOrLater() {
  CPanorelApp* app = GetPanorelApp();
  return app == nullptr || app->IsVistaOrLater() != 0;
}

// Null when there is no application object, so callers test the result before using it.
CSettingFile* Settings() {
  CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetSettings() : nullptr;
}

// The listen flag and setting of a capture endpoint kind; false for the other kinds.
bool ListenTarget(std::int32_t kind, std::int32_t* mic, std::int32_t* line, std::int32_t* aux, std::int32_t** flag,
                  int CSettingFile::**setting) {
  // The outputs are written only when the result is true; a caller must not follow either pointer
  // after false.
  switch (kind) {
    // Both microphone kinds share one flag and one setting, so switching one also changes the
    // state shown for the other.
    case kEndpointMicIn:
    case kEndpointDesktopMic:
      *flag = mic;
      *setting = &CSettingFile::MicInListenToDevice;
      return true;
    case kEndpointLineIn:
      *flag = line;
      *setting = &CSettingFile::LineInListenToDevice;
      return true;
    case kEndpointAuxIn:
      *flag = aux;
      *setting = &CSettingFile::AuxInListenToDevice;
      return true;
    default: return false;
  }
}

// Leaves the text alone when the placeholder is absent and reports that through found, which the
// range message uses to decide whether to go on.
void ReplaceFirst(std::u16string& text, std::u16string_view what, const std::u16string& with, bool* found) {
  const std::size_t at = text.find(what);
  *found = at != std::u16string::npos;
  if (*found) text.replace(at, what.size(), with);
}

}  // namespace

// ---- IVolHandler ---------------------------------------------------------------------------------

BOOL CVolHandler::SetMute(const std::u16string& control, BOOL mute) {
  const char16_t* key = MuteKey(control);
  // An unknown name fails without a write. WriteInt returns 0 on success, hence the comparison.
  return key != nullptr && WriteInt(key, mute ? 1 : 0, kMuteType) == 0 ? TRUE : FALSE;
}

BOOL CVolHandler::SetBalance(const std::u16string& control, BOOL lock) {
  if (!IsBalanceButton(control)) return FALSE;
  // The lock of "FrontBalance" is kept under the key "__FrontBalance"; GetBalance must build the
  // same key.
  return WriteInt(u"__" + control, lock ? 1 : 0, kBalanceType) == 0 ? TRUE : FALSE;
}

// Takes a level where 1 is full, not a slider position, so callers divide by 100. Channel -1
// addresses the master.
BOOL CVolHandler::SetVolumeScalar(const std::u16string& control, std::int32_t channel, float level) {
  const std::u16string key = IsAASlider(control) ? u"AAVolumeScalarControl" : u"VolumeScalarControl";
  return WriteFloat(key, level, &channel) == 0 ? TRUE : FALSE;
}

// Does no range check: the dB entry handlers test the value against the limits, and the locked
// partner's goes through ClampDb.
BOOL CVolHandler::SetVolumeDb(const std::u16string& control, std::int32_t channel, float db) {
  return WriteFloat(LevelKey(control, false), db, &channel) == 0 ? TRUE : FALSE;
}

// ---- reads and helpers ---------------------------------------------------------------------------

BOOL CVolHandler::GetMute(const std::u16string& control) {
  const char16_t* key = MuteKey(control);
  // A mute that cannot be read counts as off.
  return key != nullptr && ReadInt(key, kMuteType).value_or(0) != 0 ? TRUE : FALSE;
}

BOOL CVolHandler::GetButtonState(const std::u16string&) { return FALSE; }

BOOL CVolHandler::GetBalance(const std::u16string& control) {
  // A lock that cannot be read counts as open, so the partner channel is then left where it is.
  return IsBalanceButton(control) && ReadInt(u"__" + control, kBalanceType).value_or(0) != 0 ? TRUE : FALSE;
}

// An empty result means the read failed. It must not be replaced by 0, which is a real level:
// silence as a scalar, and an ordinary value in dB.
std::optional<float> CVolHandler::GetChannelVolume(const std::u16string& control, std::int32_t channel, bool scalar) {
  return ReadFloat(LevelKey(control, scalar), &channel);
}

// Limits belong to the AA or the plain set as a whole; no channel is passed.
std::optional<float> CVolHandler::GetDbLimit(const std::u16string& control, bool max) {
  const bool aa = IsAAControl(control);
  return ReadFloat(max ? (aa ? u"GetAAMaxVol" : u"GetMaxVol") : (aa ? u"GetAAMinVol" : u"GetMinVol"));
}

// With limits of -96 and 0, 3 becomes 0 and -100 becomes -96. A limit that cannot be read does not
// bind, so with both unreadable the value passes through unchanged.
float CVolHandler::ClampDb(const std::u16string& control, float db) {
  const std::optional<float> max = GetDbLimit(control, true);
  const std::optional<float> min = GetDbLimit(control, false);
  if (max && db >= *max) return *max;
  if (min && db < *min) return *min;
  return db;
}

// Affects the text alone: a level beyond a limit is displayed as that limit, while the device
// keeps what it has.
std::u16string CVolHandler::FormatClampedDb(const std::u16string& control, float db) {
  const std::optional<float> max = GetDbLimit(control, true);
  const std::optional<float> min = GetDbLimit(control, false);
  if (max && db >= *max) return FormatDb(*max);
  if (min && db <= *min) return FormatDb(*min);
  return FormatDb(db);
}

// Gives both the text put into the boxes and the text OnDbKillFocus compares with; an unreadable
// level is empty text.
std::u16string CVolHandler::ShownDb(const std::u16string& control, std::int32_t channel) {
  const std::optional<float> db = GetChannelVolume(control, channel, false);
  return db ? FormatClampedDb(control, *db) : u"";
}

// A scalar of 0.25 becomes position 25. The empty result is passed on, so the slider shows no
// value instead of standing at zero.
std::optional<float> CVolHandler::ShownPosition(const std::u16string& slider, std::int32_t channel) {
  const std::optional<float> level = GetChannelVolume(slider, channel, true);
  if (!level) return std::nullopt;
  return *level * 100;
}

void CVolHandler::ShowDbRangeError(const std::u16string& control) {
  CPanorelApp* app = GetPanorelApp();
  IDriverInstance* driver = GetDriver();
  // The application supplies the translated text and the driver the device name that selects it;
  // without either no message can be built.
  if (app == nullptr || driver == nullptr) return;
  std::u16string name = driver->GetCurrentDeviceName();
  // These two devices share the message of another one: "DesktopMic" ends up with the key
  // ml_MicInVol_VoldB_Range_Error.
  if (name == u"DesktopMic") name = u"MicIn";
  if (name == u"SpeakerQuarter") name = u"Speaker";
  std::u16string key;
  std::u16string text = app->GetLanguageText(FormatString(key, u"ml_%sVol_VoldB_Range_Error", name));
  const std::u16string caption = app->GetLanguageText(u"ml_Message_Caption");
  // The second spelling is tried only if the first key has no text.
  if (name == u"HeadPhone" && text.empty())
    text = app->GetLanguageText(FormatString(key, u"ml_%sVol_VoldB_Range_Error", u"Headphone"));
  bool found = false;
  // A limit that cannot be read is named by no number.
  const auto limit = [&](bool max) {
    const std::optional<float> db = GetDbLimit(control, max);
    return db ? FormatDb(*db) : u"";
  };
  ReplaceFirst(text, kMinPlaceholder, limit(false), &found);
  // The maximum is filled in only if the placeholder of the minimum was there.
  if (found) ReplaceFirst(text, kMaxPlaceholder, limit(true), &found);
  // With no text under the key no box appears; the caller still restores the old value.
  if (!text.empty()) ShowMessageBox(text, caption, kErrorBox);
}

float CVolHandler::RefreshPosition(float level) {
  // Before Vista the position is a whole number. The added 0.1 lifts a level that lies just under
  // one: 0.3695 gives 36.95, then 37.05, and is shown as 37, while 0.365 gives 36.6 and is shown
  // as 36.
  return IsVistaOrLater() ? level * 100 : std::floor(level * 100 + 0.1f);
}

void CVolHandler::RefreshMasterSlider() {
  if (IMainHandler* main = GetMainHandler()) main->RefreshMasterVolumeSlider();
}

// ---- added operations ----------------------------------------------------------------------------

BOOL CVolHandler::SetSliderPos(const std::u16string& control, float position) {
  // Panels differ in the controls they have, so a missing one is an ordinary case: nothing is set,
  // FALSE is returned, and the callers here carry on.
  auto* slider = FindAs<CxSkinSlider>(*this, control);
  if (slider == nullptr) return FALSE;
  slider->SetPos(position, FALSE);
  return TRUE;
}

BOOL CVolHandler::SetTextBoxText(const std::u16string& control, const std::u16string& text) {
  auto* box = FindAs<IxSkinTextBox>(*this, control);
  if (box == nullptr) return FALSE;
  box->SetText(text, FALSE);
  return TRUE;
}

void CVolHandler::SetButtonCheck(const std::u16string& control, BOOL state) { SetCheck(*this, control, state, TRUE); }

// TRUE means the row is in its intended state, which includes a row left blank on purpose; FALSE
// means that the channel's own level could not be read.
BOOL CVolHandler::RefreshChannel(const std::u16string& slider) {
  const std::int32_t channel = TagValue(*this, slider);
  const std::u16string box(LookupChannelControls(slider).dbBox);
  bool readable = true;
  // Before Vista the digital input is not asked for a level at all.
  if (!IsVistaOrLater() && m_Name == u"SPDIFInVolHandler") {
    readable = false;
  } else {
    // Read also for the other panels: it primes the cache with the digital output's master level.
    float master = 0;
    void* value = &master;
    // Channel -1 is the master.
    std::int32_t masterChannel = -1;
    void* arg = &masterChannel;
    const bool read = GetDriver()->GetPropertyOfKind(kEndpointSPDIFOut, u"VolumeScalarControl", &value,
                                                     kPropertyFloat, 0, &arg, 0, 0, 1, 0) == 0;
    // Only the digital output panel depends on this read; any other panel goes on to read its own
    // channel even if it failed.
    readable = read || m_Name != u"SPDIFOutVolHandler";
  }
  // Without a readable level the channel shows no value (the digital leaves grey it).
  if (!readable) {
    ShowText(*this, box, std::nullopt, FALSE);
    ShowPosition(*this, slider, std::nullopt, FALSE);
    return TRUE;
  }
  SetTextBoxText(box, ShownDb(slider, channel));
  const std::optional<float> level = GetChannelVolume(slider, channel, true);
  // Uses RefreshPosition rather than ShownPosition, so the whole-number rule for older systems
  // applies on a refresh.
  ShowPosition(*this, slider, level ? std::optional<float>(RefreshPosition(*level)) : std::nullopt, FALSE);
  return level ? TRUE : FALSE;
}

// ---- IHandler ------------------------------------------------------------------------------------

void CVolHandler::RefreshControls() {
  // Controls are looked up first, so a panel without a mute or balance button causes no device
  // read for it.
  if (Find(*this, u"Mute") != nullptr) SetCheck(*this, u"Mute", GetMute(u"Mute"), FALSE);
  if (Find(*this, u"Balance") != nullptr) SetCheck(*this, u"Balance", GetBalance(u"Balance"), FALSE);
  if (CxSkinCtrl* listen = Find(*this, u"ListenToDevice")) {
    std::int32_t* flag = nullptr;
    int CSettingFile::*setting = nullptr;
    std::int32_t state = 0;
    CSettingFile* settings = Settings();
    // The button's tag names the endpoint kind. For a capture kind the flag is reloaded from the
    // saved setting, or cleared without settings; for other kinds the box is shown unchecked.
    if (ListenTarget(EndpointKindFromName(listen->GetTag()), &m_MicListen, &m_LineInListen, &m_AuxListen, &flag,
                     &setting)) {
      *flag = settings != nullptr ? settings->*setting : 0;
      state = *flag;
    }
    SetCheck(*this, u"ListenToDevice", state, FALSE);
  }
  RefreshMasterSlider();
  RefreshChannel(u"LeftChannel");
  RefreshChannel(u"RightChannel");
  RedrawPanel(*this);
}

// ---- listeners -----------------------------------------------------------------------------------

BOOL CVolHandler::OnClick(const std::u16string& name) {
  if (IsBalanceButton(name)) {
    // The new state is the opposite of what the device reports, not of how the button looks.
    const BOOL lock = GetBalance(name) ? FALSE : TRUE;
    SetBalance(name, lock);
    SetButtonCheck(name, lock);
  } else if (MuteKey(name) != nullptr) {
    SetMute(name, GetMute(name) ? FALSE : TRUE);
  } else if (name == u"ListenToDevice") {
    ToggleListen();
  }
  return TRUE;
}

// The flag, the setting and the box follow what the library did: a start or stop of listening it
// refused leaves them as they were (a button of another kind only stops listening).
void CVolHandler::ToggleListen() {
  CxSkinCtrl* button = Find(*this, u"ListenToDevice");
  const std::int32_t kind = EndpointKindFromName(button != nullptr ? button->GetTag() : u"");
  std::int32_t* flag = nullptr;
  int CSettingFile::*setting = nullptr;
  CSettingFile* settings = Settings();
  if (!ListenTarget(kind, &m_MicListen, &m_LineInListen, &m_AuxListen, &flag, &setting)) {
    // No flag or setting belongs to such a kind, so there is no state to toggle.
    GetDriver()->SetListen(kind, 0);
  } else {
    const std::int32_t next = *flag != 0 ? 0 : 1;
    // Nonzero means success here, the reverse of the property writes, where 0 does.
    if (GetDriver()->SetListen(kind, next) != 0) {
      *flag = next;
      if (settings != nullptr) settings->*setting = next;
    }
    // Shows the flag rather than the requested state, which puts the box back after a refusal.
    SetCheck(*this, u"ListenToDevice", *flag, TRUE);
  }
  if (settings != nullptr) settings->Save();
}

// The locked partner moves by the step the device took: only after a level the device took, and only
// from levels that were read (a failed read is no level to step from). Its slider moves only once the
// device took the partner's level too.
BOOL CVolHandler::OnSliderChanged(const std::u16string& slider, float position) {
  const VolChannelControls row = LookupChannelControls(slider);
  const std::u16string partner(row.partnerSlider), partnerBox(row.partnerDbBox);
  const std::int32_t channel = TagValue(*this, slider);
  // Both old levels and the lock must be read before the write below; afterwards the step could no
  // longer be computed.
  const std::optional<float> old = GetChannelVolume(slider, channel, true);
  const std::int32_t partnerChannel = TagValue(*this, partner);
  const std::optional<float> partnerOld = GetChannelVolume(partner, partnerChannel, true);
  const BOOL locked = GetBalance(std::u16string(row.balance));

  const BOOL taken = SetVolumeScalar(slider, channel, position / 100);
  // Reads the level again, so the box shows the old value if the write was refused.
  SetTextBoxText(std::u16string(row.dbBox), ShownDb(slider, channel));
  RefreshMasterSlider();
  if (locked && taken && old && partnerOld) {
    // Moving the slider from 0.40 to 0.50 takes a partner at 0.70 to 0.80. A partner at 0.95 would
    // reach 1.05 and is held at 1, so the distance between the two shrinks at the ends of the
    // range.
    const float partnerNew = Clamp01(static_cast<double>(position) / 100 - *old + *partnerOld);
    if (SetVolumeScalar(partner, partnerChannel, partnerNew)) SetSliderPos(partner, partnerNew * 100);
    SetTextBoxText(partnerBox, ShownDb(partner, partnerChannel));
  }
  RedrawParentOf(*this, slider);
  return TRUE;
}

BOOL CVolHandler::OnDbEnter(const std::u16string& box, const std::u16string& text) {
  float value = 0;
  const bool accepted = ParseDbEntry(text, &value);
  // The channel number sits in the slider's tag, so the box is first mapped to its slider.
  const std::u16string slider(LookupDbBoxControls(box).slider);
  const std::int32_t channel = TagValue(*this, slider);
  const std::optional<float> max = GetDbLimit(box, true), min = GetDbLimit(box, false);
  // Checked before any write: text that does not parse or lies outside a known limit changes
  // nothing on the device. The limits themselves are accepted.
  if (!accepted || (max && value > *max) || (min && value < *min)) {
    ShowDbRangeError(box);
    SetTextBoxText(box, ShownDb(slider, channel));
    return FALSE;
  }
  // Has to come before SetVolumeDb, since the partner's step is the new value less this one.
  const std::optional<float> old = GetChannelVolume(slider, channel, false);
  SetTextBoxText(box, FormatDb(value));
  const BOOL taken = SetVolumeDb(box, channel, value);
  // The position is read back from the device, which relates dB to scalar; it is not computed from
  // the entry.
  ShowPosition(*this, slider, ShownPosition(slider, channel), FALSE);
  const VolChannelControls row = LookupChannelControls(slider);
  // As for the slider: the partner follows a level the device took, by a step from levels read.
  if (taken && old && GetBalance(std::u16string(row.balance))) {
    const std::u16string partner(row.partnerSlider), partnerBox(row.partnerDbBox);
    const std::int32_t partnerChannel = TagValue(*this, partner);
    if (const std::optional<float> partnerDb = GetChannelVolume(partnerBox, partnerChannel, false)) {
      // An entry that goes from -20 to -14 takes a partner at -10 to -4. With a maximum of 0, a
      // partner at -3 would reach 3 and is written as 0.
      const float newDb = ClampDb(partnerBox, *partnerDb + (value - *old));
      SetTextBoxText(partnerBox, FormatDb(newDb));
      SetVolumeDb(partnerBox, partnerChannel, newDb);
      ShowPosition(*this, partner, ShownPosition(partner, partnerChannel), FALSE);
    }
  }
  RedrawParentOf(*this, box);
  return TRUE;
}

BOOL CVolHandler::OnDbKillFocus(const std::u16string& box, const std::u16string& text) {
  const std::u16string slider(LookupDbBoxControls(box).slider);
  const std::int32_t channel = TagValue(*this, slider);
  // The device's level decides: text left in the box without being entered is replaced and never
  // written.
  const std::u16string expected = ShownDb(slider, channel);
  if (text != expected) SetTextBoxText(box, expected);
  return TRUE;
}
