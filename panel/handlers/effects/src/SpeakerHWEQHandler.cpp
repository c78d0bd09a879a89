// The hardware bass and treble handler.

#include "effects/SpeakerHWEQHandler.h"

#include "effects/EffectSupport.h"

namespace {

using namespace effects;

constexpr const char16_t* kBass = u"HWEQBassControl";
constexpr const char16_t* kTreble = u"HWEQTrebleControl";
constexpr const char16_t* kBassSlider = u"BassLevel";
constexpr const char16_t* kTrebleSlider = u"TrebleLevel";

}  // namespace

CSpeakerHWEQHandler::CSpeakerHWEQHandler() { m_Name = u"SpeakerHWEQ"; }

// Each member keeps its value when its read fails.
void CSpeakerHWEQHandler::ReadState() {
  ReadFloat(kBass, m_fBass);
  ReadFloat(kTreble, m_fTreble);
}

void CSpeakerHWEQHandler::RefreshControls() {
  ReadState();
  SetSliderPos(*this, kBassSlider, m_fBass, TRUE);
  SetSliderPos(*this, kTrebleSlider, m_fTreble, TRUE);
  InvalidatePanel(*this);
}

BOOL CSpeakerHWEQHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  if (name == kBassSlider) {
    SetBass(value);
    return TRUE;
  }
  if (name == kTrebleSlider) {
    SetTreble(value);
    return TRUE;
  }
  return FALSE;
}

void CSpeakerHWEQHandler::SetBass(float value) { SetLevel(kBass, value); }
void CSpeakerHWEQHandler::SetTreble(float value) { SetLevel(kTreble, value); }

// The member is not changed: the next refresh reads the level back.
void CSpeakerHWEQHandler::SetLevel(const std::u16string& key, float value) {
  if (Done(WriteFloat(key, value))) Report(*this, key, 0);
}
