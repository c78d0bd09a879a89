// The DTS Surround Sensation handler.

#include "effects/DTSSSHandler.h"

#include <functional>

#include "effects/ControlTables.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// Runs the DTS Surround Sensation panel, whose controls are filled only for a two-channel output.
// RefreshControls reads each parameter from its device key and sets the matching control. Clicks
// and slider moves are looked up by control name in the tables below, which lead to a setter that
// writes one key and reports it. The code here keeps no copy of the parameters: the getters read
// the device on each call, so what is shown comes from the stored values.
constexpr const char16_t* kEnable = u"Enable_SURRSENS_LFX";
constexpr const char16_t* kUseHeadphone = u"Enable_SURRSENS_USEHP";
constexpr const char16_t* kContentType = u"SURRSENS_CONTENTTYPE";
constexpr const char16_t* kExpansion = u"SURRSENS_EXPFACTOR";
constexpr const char16_t* kSpeakerAngle = u"SURRSENS_SPEAKERANGLE";
constexpr const char16_t* kMixLFE = u"SURRSENS_MIXLFE";
constexpr const char16_t* kClarity = u"ENABLE_SURRSENS_DIALOGCLARITY";
constexpr const char16_t* kClarityGain = u"SURRSENS_DIALOGCLARITY_GAIN";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr std::int32_t kStereo = 2;

constexpr const char16_t* kClarityBox = u"DTSVoiceClarity";
constexpr const char16_t* kMixLFEBox = u"MixLFEChanneltoOutput";
constexpr const char16_t* kClarityGainSection = u"CanvasDTSVoiceClarityGain";
constexpr NameList<2> kSpeakerOnlySections = {u"CanvasExpanFactor", u"CanvasSpeakerAngle"};

using Setter = QlResult (IDTSSSHandler::*)(std::int32_t);

// The buttons with a fixed argument.
struct Click {
  const char16_t* name;
  Setter setter;
  std::int32_t argument;
};
constexpr Click kClicks[] = {
    {u"ModeSpeaker", &IDTSSSHandler::SetUseHeadphone, 0},
    {u"ModeHeadphone", &IDTSSSHandler::SetUseHeadphone, 1},
    {u"ContentTypeMovie", &IDTSSSHandler::SetContentType, 0},
    {u"ContentTypeMusic", &IDTSSSHandler::SetContentType, 1},
};
// The check boxes, which pass their own state.
struct Box {
  const char16_t* name;
  Setter setter;
};
constexpr Box kBoxes[] = {{kClarityBox, &IDTSSSHandler::SetDialogClarity}, {kMixLFEBox, &IDTSSSHandler::SetMixLFE}};
// The sliders: the key each shows and the setter it moves.
struct Slider {
  const char16_t* name;
  const char16_t* key;
  Setter setter;
};
constexpr Slider kSliders[] = {{u"SoundStageExpansionFactor", kExpansion, &IDTSSSHandler::SetExpansionFactor},
                               {u"PhysicalSpeakerAngle", kSpeakerAngle, &IDTSSSHandler::SetSpeakerAngle},
                               {u"DTSVoiceClarityGain", kClarityGain, &IDTSSSHandler::SetDialogClarityGain}};

// The two radio buttons of a key that is off (0) or on (anything else), off first.
constexpr const char16_t* kModeRadios[] = {u"ModeSpeaker", u"ModeHeadphone"};
constexpr const char16_t* kContentRadios[] = {u"ContentTypeMovie", u"ContentTypeMusic"};
// An unread value gives no choice, so neither radio button is picked, while a stored 2 counts as
// on and gives index 1.
std::optional<std::size_t> OnOffChoice(const std::optional<std::int32_t>& value) {
  if (!value) return std::nullopt;
  return *value != 0 ? 1 : 0;
}

// Keeps an unread value apart from a real 0, so that a slider is not given position 0 for a key
// that could not be read.
std::optional<float> Position(const std::optional<std::int32_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

// The value of a key, 0 when it cannot be read.
std::int32_t Get(const char16_t* key) {
  std::int32_t value = 0;
  ReadInt(key, value);
  return value;
}

}  // namespace

CDTSSSHandler::CDTSSSHandler() { m_Name = u"DTSSSHandler"; }
CHeadPhoneDTSSSHandler::CHeadPhoneDTSSSHandler() { m_Name = u"HeadPhoneDTSSSHandler"; }
CSpeakerDTSSSHandler::CSpeakerDTSSSHandler() { m_Name = u"SpeakerDTSSSHandler"; }

std::int32_t CDTSSSHandler::GetEnable() { return Get(kEnable); }
std::int32_t CDTSSSHandler::GetUseHeadphone() { return Get(kUseHeadphone); }
std::int32_t CDTSSSHandler::GetContentType() { return Get(kContentType); }
std::int32_t CDTSSSHandler::GetExpansionFactor() { return Get(kExpansion); }
std::int32_t CDTSSSHandler::GetSpeakerAngle() { return Get(kSpeakerAngle); }
std::int32_t CDTSSSHandler::GetMixLFE() { return Get(kMixLFE); }
std::int32_t CDTSSSHandler::GetDialogClarity() { return Get(kClarity); }
std::int32_t CDTSSSHandler::GetDialogClarityGain() { return Get(kClarityGain); }

void CDTSSSHandler::RefreshControls() {
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  // The count starts at 0, so one that cannot be read is treated like any other output that is not
  // stereo: the main content is not asked for and none of the parameters is read.
  ShowMainContent(channels == kStereo ? 1 : 0);
  if (channels == kStereo) {
    const std::int32_t enable = GetEnable();
    SetCheck(*this, u"EnableDTSSS", enable, FALSE);
    SetEnabled(*this, u"CanvasEnableDTSSS", enable, FALSE);
    ShowChoice(*this, kModeRadios, OnOffChoice(IntValue(kUseHeadphone)), FALSE);
    // Passing 0 leaves the drawing to the InvalidatePanel at the end, which covers all the changes
    // made here without redraw.
    UpdateSpeakerMode(0);
    ShowChoice(*this, kContentRadios, OnOffChoice(IntValue(kContentType)), FALSE);
    const std::int32_t clarity = GetDialogClarity();
    SetCheck(*this, kClarityBox, clarity, FALSE);
    // The gain only matters with voice clarity on, so its section follows the same value as the
    // check box above; SetDialogClarity keeps the two in step after a click.
    SetEnabled(*this, kClarityGainSection, clarity, FALSE);
    SetCheck(*this, kMixLFEBox, GetMixLFE(), FALSE);
    for (const Slider& slider : kSliders) ShowPosition(*this, slider.name, Position(IntValue(slider.key)), FALSE);
  }
  InvalidatePanel(*this);
}

// The diagram of the output the effect works for; none while that cannot be read.
void CDTSSSHandler::UpdateSpeakerMode(int redraw) {
  const std::optional<std::int32_t> headphone = IntValue(kUseHeadphone);
  // An empty optional equals no number, so an unread key hides this diagram, and value_or(0) hides
  // the other. A stored 0 shows the speaker diagram, and 1 or any other value the headphone one.
  SetVisible(*this, u"DiagramSpeaker", headphone == 0, FALSE);
  SetVisible(*this, u"DiagramHeadphone", headphone.value_or(0) != 0, FALSE);
  for (const char16_t* section : kSpeakerOnlySections) UpdateControlEnabled(section, 0);
  if (redraw != 0) RedrawPanel(*this);
}

BOOL CDTSSSHandler::IsControlEnabled(const std::u16string& name) {
  // The expansion and angle sections apply to speaker output only. GetUseHeadphone gives 0 for an
  // unread key, so they stay enabled then, although UpdateSpeakerMode shows no diagram.
  return Contains(kSpeakerOnlySections, name) ? GetUseHeadphone() == 0 : TRUE;
}

BOOL CDTSSSHandler::OnClick(const std::u16string& name) {
  // The tables hold pointers to members of IDTSSSHandler, so the handler is passed to std::invoke
  // as that interface.
  IDTSSSHandler& feature = *this;
  if (name == u"EnableDTSSS") {
    SetEnable();
    return TRUE;
  }
  if (name == u"ChannelsSetting") {
    RequestSettingPanel();
    return TRUE;
  }
  for (const Click& click : kClicks) {
    if (name != click.name) continue;
    std::invoke(click.setter, feature, click.argument);
    return TRUE;
  }
  for (const Box& box : kBoxes) {
    if (name != box.name) continue;
    // Without a check state to read there is nothing to write, but the click still counts as
    // handled.
    if (const std::optional<BOOL> checked = GetCheck(*this, name)) std::invoke(box.setter, feature, *checked);
    return TRUE;
  }
  return FALSE;
}

BOOL CDTSSSHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  // The final flag is not looked at, so each step of a drag is written and reported. The fraction
  // is dropped: 7.9 is written as 7.
  for (const Slider& slider : kSliders)
    if (name == slider.name) return std::invoke(slider.setter, static_cast<IDTSSSHandler&>(*this), TruncToInt32(value));
  return FALSE;
}

// Turning the effect on switches the Dolby effect and the brand spatialiser off first, once the device
// took the switch.
QlResult CDTSSSHandler::SetEnable() {
  // Any stored value other than 0 counts as on: 0 turns into 1, while 1 or 2 turns into 0.
  const std::int32_t next = GetEnable() == 0 ? 1 : 0;
  const QlResult written = WriteInt(kEnable, next);
  // After a refused write the rival effects, the controls and the report are all left alone, so
  // the panel does not show a state the device did not take.
  if (!Done(written)) return written;
  // Only turning on touches the rivals; turning this effect off does not bring them back.
  if (next == 1) DisableDHDVSAndHPSPK();
  SetCheck(*this, u"EnableDTSSS", next == 1, FALSE);
  SetEnabled(*this, u"CanvasEnableDTSSS", next == 1, FALSE);
  Report(*this, kEnable, 1);
  RedrawPanel(*this);
  return kQlDone;
}

namespace {

// A parameter written and reported with 0 whatever the device answered.
QlResult WriteAndReport(const CBaseHandler& handler, const char16_t* key, std::int32_t value) {
  // The report does not depend on this result, so a caller that needs to know about a refusal has
  // to look at the returned value.
  const QlResult written = WriteInt(key, value);
  Report(handler, key, 0);
  return written;
}

}  // namespace

QlResult CDTSSSHandler::SetUseHeadphone(std::int32_t useHeadphone) {
  const QlResult written = WriteAndReport(*this, kUseHeadphone, useHeadphone);
  // Runs after the write because it reads the key back: if the device refused the change, the
  // diagram and the speaker sections follow the value still stored, not the argument.
  UpdateSpeakerMode(1);
  return written;
}

QlResult CDTSSSHandler::SetContentType(std::int32_t type) { return WriteAndReport(*this, kContentType, type); }
QlResult CDTSSSHandler::SetExpansionFactor(std::int32_t factor) { return WriteAndReport(*this, kExpansion, factor); }
QlResult CDTSSSHandler::SetSpeakerAngle(std::int32_t angle) { return WriteAndReport(*this, kSpeakerAngle, angle); }
// Any non-zero argument is stored as 1, whereas the content type, factor, angle and gain setters
// pass their argument on unchanged and unchecked.
QlResult CDTSSSHandler::SetMixLFE(std::int32_t mix) { return WriteAndReport(*this, kMixLFE, mix != 0 ? 1 : 0); }
QlResult CDTSSSHandler::SetDialogClarityGain(std::int32_t gain) { return WriteAndReport(*this, kClarityGain, gain); }

QlResult CDTSSSHandler::SetDialogClarity(std::int32_t on) {
  const QlResult written = WriteInt(kClarity, on != 0 ? 1 : 0);
  // Unlike the setters built on WriteAndReport, a refusal here returns before the report, and the
  // gain section keeps its present state.
  if (!Done(written)) return written;
  SetEnabled(*this, kClarityGainSection, on, TRUE);
  Report(*this, kClarity, 0);
  return kQlDone;
}

void CDTSSSHandler::InitDeviceDefaults(std::int32_t kind) {
  // The speaker angle is the one default that is not 0; it starts at 5.
  static constexpr DefaultValue kDefaults[] = {{kEnable, 0},    {kUseHeadphone, 0}, {kContentType, 0},
                                               {kExpansion, 0}, {kClarity, 0},      {kClarityGain, 0},
                                               {kMixLFE, 0},    {kSpeakerAngle, 5}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}
