// The hardware bass and treble handler.

#include "effects/SpeakerHWEQHandler.h"

#include "effects/EffectSupport.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

constexpr const char16_t* kBass = u"HWEQBassControl";
constexpr const char16_t* kTreble = u"HWEQTrebleControl";
constexpr const char16_t* kBassSlider = u"BassLevel";
constexpr const char16_t* kTrebleSlider = u"TrebleLevel";

}  // namespace

CSpeakerHWEQHandler::CSpeakerHWEQHandler() { m_Name = u"SpeakerHWEQ"; }

// A level that cannot be read is no level.
void CSpeakerHWEQHandler::ReadState() {
  m_fBass = FloatValue(kBass);
  m_fTreble = FloatValue(kTreble);
}

void CSpeakerHWEQHandler::RefreshControls() {
  ReadState();
  ShowPosition(*this, kBassSlider, m_fBass, TRUE);
  ShowPosition(*this, kTrebleSlider, m_fTreble, TRUE);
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
