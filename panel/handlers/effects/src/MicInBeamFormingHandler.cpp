// The microphone beam-forming handler.

#include "effects/MicInBeamFormingHandler.h"

#include "effects/EffectSupport.h"

namespace {

using namespace effects;

// Mirrors one device switch in m_On: a refresh reads it and draws the button and two opposite
// diagrams, and a click flips and writes it before refreshing.
constexpr const char16_t* kEnable = u"Enable_MICARRAY_LFX";

}  // namespace

CMicInBeamFormingHandler::CMicInBeamFormingHandler() { m_Name = u"MicInBeamForming"; }

void CMicInBeamFormingHandler::RefreshControls() {
  m_On = 0;
  ReadInt(kEnable, m_On);
  ShowState();
}

void CMicInBeamFormingHandler::ShowState() {
  SetCheck(*this, u"BtnEnableBeamForming", m_On, FALSE);
  SetVisible(*this, u"Diagram_BEAMOn", m_On, FALSE);
  SetVisible(*this, u"Diagram_BEAMOff", !m_On, FALSE);
  InvalidatePanel(*this);
}

BOOL CMicInBeamFormingHandler::OnClick(const std::u16string&) {
  // Kept for a refused write: m_On goes back to it and the click ends without report or refresh,
  // so the next click tries the same value again.
  const std::int32_t previous = m_On;
  m_On = m_On == 0 ? 1 : 0;
  if (!Done(WriteInt(kEnable, m_On))) {
    m_On = previous;
    return TRUE;
  }
  Report(*this, kEnable, 1);
  if (m_On == 1) DisableENC();
  Refresh();
  return TRUE;
}

void CMicInBeamFormingHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {{kEnable, 0}};
  WriteDefaultsByKey(kind, kDefaults);
}
