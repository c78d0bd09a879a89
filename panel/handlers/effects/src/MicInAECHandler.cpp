// The microphone echo-cancellation handler.

#include "effects/MicInAECHandler.h"

#include "effects/EffectSupport.h"

// Keeps one device switch, an atomic flag and the panel's controls in step. A refresh reads the
// device into the flag and the controls; a click flips the flag, writes it, reports the key and
// refreshes, so the flag ends up as the device reads even after a refused write.
std::atomic<int> g_bAECEnabled{0};

namespace {

using namespace effects;

constexpr const char16_t* kEnable = u"Enable_AEC_LFX";
constexpr const char16_t* kButton = u"BtnEnableAEC";

}  // namespace

CMicInAECHandler::CMicInAECHandler() { m_Name = u"MicInAECHandler"; }

void CMicInAECHandler::RefreshControls() {
  std::int32_t value = 0;
  ReadInt(kEnable, value);
  const int on = value != 0 ? 1 : 0;
  g_bAECEnabled = on;
  SetCheck(*this, kButton, on, FALSE);
  SetVisible(*this, u"Diagram_AECOn", on, FALSE);
  SetVisible(*this, u"Diagram_AECOff", !on, FALSE);
  InvalidatePanel(*this);
}

BOOL CMicInAECHandler::OnClick(const std::u16string&) {
  const int on = g_bAECEnabled.load() == 0 ? 1 : 0;
  g_bAECEnabled = on;
  SetEnable(kButton, on);
  Report(*this, kEnable, 1);
  Refresh();
  return TRUE;
}

int CMicInAECHandler::SetEnable(const std::u16string&, int on) {
  const std::int32_t value = on != 0 ? 1 : 0;
  if (!Done(WriteInt(kEnable, value))) return 0;
  // Reached only once the device has taken the on value, since a refused write returns above.
  if (value == 1) DisableENC();
  return 1;
}

void CMicInAECHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {{kEnable, 0}};
  WriteDefaultsByKey(kind, kDefaults);
}
