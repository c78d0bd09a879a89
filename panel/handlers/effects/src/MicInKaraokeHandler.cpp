// The capture karaoke handler.

#include "effects/MicInKaraokeHandler.h"

#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "framework/DriverInstance.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// Drives two capture sections, microphone echo and voice changer. A refresh reads which of them
// the device supports and their keys into members, then draws both sections from those members.
// Clicks write the device first and change a member only when the write is taken, and switching
// one section on also writes the other off. While echo is unsupported, the voice changer takes
// over its place on the panel.
constexpr const char16_t* kEchoKey = u"Enable_MICECHO";
constexpr const char16_t* kEchoLevelKey = u"MICECHO_Level";
constexpr const char16_t* kVoiceKey = u"Enable_MORPHEL";
constexpr const char16_t* kPresetKey = u"Morphel_Selection";
constexpr const char16_t* kEchoFeature = u"SingingEcho";
constexpr const char16_t* kVoiceFeature = u"Morphel";
constexpr const char16_t* kEchoCanvas = u"CanvasMicEcho";
constexpr const char16_t* kEchoButton = u"BtnEnableMircophoneEffects";
constexpr const char16_t* kEchoSlider = u"EchoLevel";
constexpr const char16_t* kEchoReset = u"BtnMEReset";
constexpr const char16_t* kEchoLogo = u"MicEcho_Logo";
constexpr const char16_t* kVoiceCanvas = u"CanvasMorphel";
constexpr const char16_t* kVoiceButton = u"BtnEnableMorphel";
constexpr const char16_t* kVoiceLogo = u"Morphel_Logo";

}  // namespace

CMicInKaraokeHandler::CMicInKaraokeHandler() { m_Name = u"MicInKaraokeHandler"; }

void CMicInKaraokeHandler::InitDeviceDefaults(std::int32_t kind, std::int32_t echo, std::int32_t voiceChanger) {
  static constexpr DefaultValue kEcho[] = {{kEchoKey, 0}, {kEchoLevelKey, 0}};
  static constexpr DefaultValue kVoice[] = {{kVoiceKey, 0}, {kPresetKey, 0}};
  // A zero echo or voiceChanger argument leaves that section's keys untouched.
  if (echo != 0) WriteDefaultsByEnableKey(kind, kEcho);
  if (voiceChanger != 0) WriteDefaultsByEnableKey(kind, kVoice);
}

// A switch that cannot be read is off; a level or preset that cannot be read is no value.
void CMicInKaraokeHandler::ReadState() {
  m_bEchoSupported = GetDriver()->IsFeatureSupported(kEchoFeature);
  m_bVoiceChangerSupported = GetDriver()->IsFeatureSupported(kVoiceFeature);
  // The keys of an unsupported section are not read; its switch member is cleared when the section
  // is drawn.
  if (m_bEchoSupported) {
    m_bMicEcho = IntValue(kEchoKey).value_or(0);
    const std::optional<std::int32_t> level = IntValue(kEchoLevelKey);
    m_fMicEchoLevel = level ? std::optional<float>(static_cast<float>(*level)) : std::nullopt;
  }
  if (m_bVoiceChangerSupported) {
    m_bVoiceChanger = IntValue(kVoiceKey).value_or(0);
    m_nVoicePreset = IntValue(kPresetKey);
  }
}

// A section the device offers again is shown again.
void CMicInKaraokeHandler::UpdateEcho() {
  if (!m_bEchoSupported) {
    SetVisible(*this, kEchoCanvas, FALSE, TRUE);
    m_bMicEcho = 0;
    return;
  }
  SetVisible(*this, kEchoCanvas, TRUE, TRUE);
  SetCheck(*this, kEchoButton, m_bMicEcho, FALSE);
  ShowPosition(*this, kEchoSlider, m_fMicEchoLevel, FALSE);
  SetEnabled(*this, kEchoSlider, m_bMicEcho, FALSE);
  SetEnabled(*this, kEchoReset, m_bMicEcho, FALSE);
  for (Names mark : MicEchoLevelMarks) SetEnabled(*this, mark, m_bMicEcho, FALSE);
}

// Moves the voice changer into the echo section's place while echo is unsupported, and back once
// it is supported. m_VoiceChangerHome holds the original rectangle only while the canvas is moved,
// so an empty value means there is nothing to put back.
void CMicInKaraokeHandler::PlaceVoiceChanger() {
  CxSkinCtrl* voice = FindControl(kVoiceCanvas);
  CxSkinCtrl* echo = FindControl(kEchoCanvas);
  if (voice == nullptr) return;
  if (m_bEchoSupported) {
    if (m_VoiceChangerHome) voice->SetRect(&*m_VoiceChangerHome, FALSE);
    m_VoiceChangerHome.reset();
    return;
  }
  if (echo == nullptr) return;
  RECT echoRect{}, voiceRect{};
  echo->GetRect(&echoRect);
  voice->GetRect(&voiceRect);
  // The canvas only ever moves up. With echo at top 100 and voice at 300 it goes to 100; at the
  // next refresh both tops are equal and the method stops here, so the borrowed place is never
  // recorded as the home.
  if (echoRect.top >= voiceRect.top) return;
  if (!m_VoiceChangerHome) m_VoiceChangerHome = voiceRect;
  voice->SetRect(&echoRect, FALSE);
}

void CMicInKaraokeHandler::UpdateVoiceChanger() {
  if (FindControl(kVoiceCanvas) == nullptr) return;
  SetVisible(*this, kVoiceCanvas, m_bVoiceChangerSupported, TRUE);
  if (!m_bVoiceChangerSupported) {
    m_bVoiceChanger = 0;
    return;
  }
  PlaceVoiceChanger();
  SetCheck(*this, kVoiceButton, m_bVoiceChanger, FALSE);
  for (Names preset : VoiceChangerPresetButtons) SetEnabled(*this, preset, m_bVoiceChanger, FALSE);
  // A preset the panel has no button for, like one that cannot be read, lights none.
  ShowChoice(*this, VoiceChangerPresetButtons, ChoiceIndex(m_nVoicePreset), TRUE);
}

void CMicInKaraokeHandler::UpdateControls(int echoPart, int voicePart) {
  if (echoPart) UpdateEcho();
  if (voicePart) UpdateVoiceChanger();
  // The logos come after both sections because each section can clear its switch for an
  // unsupported feature, and these lines read the switches.
  SetEnabled(*this, kVoiceLogo, m_bVoiceChanger, FALSE);
  SetVisible(*this, kVoiceLogo, m_bVoiceChanger != 0, TRUE);
  SetEnabled(*this, kEchoLogo, m_bMicEcho, FALSE);
  // The echo logo depends on the voice changer, not on echo: with both switches off it is visible
  // but disabled.
  SetVisible(*this, kEchoLogo, m_bVoiceChanger == 0, TRUE);
}

void CMicInKaraokeHandler::RefreshControls() {
  ReadState();
  UpdateControls(1, 1);
  InvalidatePanel(*this);
}

BOOL CMicInKaraokeHandler::OnClick(const std::u16string& name) {
  if (name == kEchoButton) return ToggleMicEcho();
  if (name == kVoiceButton) return ToggleVoiceChanger();
  if (name == kEchoReset) return ResetMicEcho();
  // A button's position in the table is the preset value written, so the third button writes 2.
  // The click is reported even when the write is refused.
  for (std::size_t preset = 0; preset < VoiceChangerPresetButtons.size(); ++preset) {
    if (name != VoiceChangerPresetButtons[preset]) continue;
    const int result = SetVoiceChangerPreset(static_cast<int>(preset));
    Report(*this, kPresetKey, 0);
    return result;
  }
  return FALSE;
}

BOOL CMicInKaraokeHandler::OnValueChanged(const std::u16string& name, float value, BOOL final) {
  const BOOL result = name == kEchoSlider ? SetMicEchoLevel(value) : FALSE;
  // Values are written as they arrive; the report waits for the final one.
  if (final) Report(*this, kEchoLevelKey, 0);
  return result;
}

// Echo and voice changer exclude each other: switching one on switches the other off, once the device
// has taken the switch; the other's box then shows whether it is off (it stays on when the device
// refused that too). A refused switch leaves the member as the device keeps it. Both keys are reported
// either way.
int CMicInKaraokeHandler::ToggleSection(std::int32_t& member, const char16_t* key, std::int32_t& rival,
                                         const char16_t* rivalKey, std::int32_t rivalSupported) {
  const std::int32_t next = member == 0 ? 1 : 0;
  const bool taken = Done(WriteInt(key, next));
  if (taken) {
    member = next;
    // The rival is written off only when this switch goes on and the device supports the rival;
    // switching off leaves the rival alone.
    if (next == 1 && rivalSupported != 0 && Done(WriteInt(rivalKey, 0))) rival = 0;
    UpdateControls(1, 1);
    InvalidatePanel(*this);
  }
  Report(*this, kVoiceKey, 1);
  Report(*this, kEchoKey, 1);
  return taken ? 1 : 0;
}

int CMicInKaraokeHandler::ToggleMicEcho() {
  return ToggleSection(m_bMicEcho, kEchoKey, m_bVoiceChanger, kVoiceKey, m_bVoiceChangerSupported);
}

int CMicInKaraokeHandler::ToggleVoiceChanger() {
  return ToggleSection(m_bVoiceChanger, kVoiceKey, m_bMicEcho, kEchoKey, m_bEchoSupported);
}

int CMicInKaraokeHandler::SetMicEchoLevel(float level) {
  if (!Done(WriteInt(kEchoLevelKey, TruncToInt32(level)))) return 0;
  // The member keeps the slider's exact value while the device gets it truncated: 3.7 is written
  // as 3 and stays 3.7 here until a refresh reads the key again.
  m_fMicEchoLevel = level;
  return 1;
}

int CMicInKaraokeHandler::ResetMicEcho() {
  if (!Done(WriteInt(kEchoLevelKey, 0))) return 0;
  m_fMicEchoLevel = 0;
  // No refresh follows a reset, so the slider has to be moved here.
  SetSliderPos(*this, kEchoSlider, 0, TRUE);
  SetEnabled(*this, kEchoSlider, m_bMicEcho, FALSE);
  return 1;
}

int CMicInKaraokeHandler::SetVoiceChangerPreset(int preset) {
  if (!Done(WriteInt(kPresetKey, preset))) return 0;
  m_nVoicePreset = preset;
  return 1;
}
