// The noise-cancellation and noise-reduction handlers: the same steps over their own key, flag and
// controls.

#include "effects/MicInToggleHandlers.h"

#include "effects/EffectSupport.h"

// Serves two switch panels with one set of functions, each panel described by a TogglePanel table
// to which the handlers' methods pass their work on. A refresh copies the device's switch into the
// flag and draws the controls in the table's order. A click flips the flag, writes it through the
// handler's own SetEnable, reports the key and refreshes. The flags are static, so instances of
// one handler class share their state.
std::atomic<int> CMicInENCHandler::s_Enabled{0};
std::atomic<int> CMicInNoiseReductionHandler::s_Enabled{0};

namespace {

using namespace effects;

// One panel: its key, its flag and its controls, set in the panel's own order.
struct TogglePanel {
  const char16_t* key;
  const char16_t* button;
  // A pointer, since the atomic lives in the handler class and cannot be copied into the table.
  std::atomic<int>* flag;
  enum Step { Button, Logo, OnDiagram, OffDiagram };
  const char16_t* logo;
  const char16_t* onDiagram;
  const char16_t* offDiagram;
  // RefreshPanel sets just the controls listed here, so both tables name each of the four steps
  // once; a step left out would leave its control as it was.
  Step order[4];
};

const TogglePanel kNoiseCancellation = {u"Enable_ENC_LFX",       u"BtnEnableENC",
                                        &CMicInENCHandler::s_Enabled,
                                        u"MicInENC_Logo_Image",  u"Diagram_ENCOn",
                                        u"Diagram_ENCOff",
                                        {TogglePanel::Button, TogglePanel::Logo, TogglePanel::OnDiagram,
                                         TogglePanel::OffDiagram}};
const TogglePanel kNoiseReduction = {u"Enable_NOISEREDUCTION_LFX", u"BtnEnableNR",
                                     &CMicInNoiseReductionHandler::s_Enabled,
                                     u"NR_Logo",                   u"Diagram_NROn",
                                     u"Diagram_NROff",
                                     {TogglePanel::Button, TogglePanel::OnDiagram, TogglePanel::OffDiagram,
                                      TogglePanel::Logo}};

void RefreshPanel(const CBaseHandler& handler, const TogglePanel& panel) {
  std::int32_t value = 0;
  ReadInt(panel.key, value);
  // Any nonzero value counts as on: a stored 5 is kept and shown as 1.
  const int on = value != 0 ? 1 : 0;
  *panel.flag = on;
  for (TogglePanel::Step step : panel.order) {
    switch (step) {
      case TogglePanel::Button: SetCheck(handler, panel.button, on, FALSE); break;
      case TogglePanel::Logo: SetEnabled(handler, panel.logo, on, FALSE); break;
      case TogglePanel::OnDiagram: SetVisible(handler, panel.onDiagram, on, FALSE); break;
      case TogglePanel::OffDiagram: SetVisible(handler, panel.offDiagram, !on, FALSE); break;
    }
  }
  InvalidatePanel(handler);
}

BOOL WriteSwitch(const TogglePanel& panel, int on) { return Done(WriteInt(panel.key, on != 0 ? 1 : 0)); }

// The flag of the last refresh flipped and written; the key reported and the panel refreshed, so
// that it shows what the device holds also after a refused write.
template <typename Feature>
BOOL Toggle(CBaseHandler& handler, Feature& feature, const TogglePanel& panel) {
  const int on = panel.flag->load() == 0 ? 1 : 0;
  *panel.flag = on;
  feature.SetEnable(panel.button, on);
  Report(handler, panel.key, 1);
  handler.Refresh();
  return TRUE;
}

void Defaults(std::int32_t kind, const TogglePanel& panel) {
  // Built on each call because the key comes from the panel passed in; the default is off for both
  // switches.
  const DefaultValue defaults[] = {{panel.key, 0}};
  WriteDefaultsByKey(kind, defaults);
}

}  // namespace

CMicInENCHandler::CMicInENCHandler() { m_Name = u"MicInENCHandler"; }
void CMicInENCHandler::RefreshControls() { RefreshPanel(*this, kNoiseCancellation); }
BOOL CMicInENCHandler::OnClick(const std::u16string&) {
  // The cast picks the interface through which Toggle calls SetEnable, while the first argument
  // serves as the base handler for reporting and refreshing.
  return Toggle(*this, static_cast<IMicInENCHandler&>(*this), kNoiseCancellation);
}
// Ignores the name and writes only the key. The flag is left to the caller, so after a direct call
// it keeps its old value until the next refresh.
BOOL CMicInENCHandler::SetEnable(const std::u16string&, int on) { return WriteSwitch(kNoiseCancellation, on); }
void CMicInENCHandler::InitDeviceDefaults(std::int32_t kind) { Defaults(kind, kNoiseCancellation); }

CMicInNoiseReductionHandler::CMicInNoiseReductionHandler() { m_Name = u"MicInNoiseReductionHandler"; }
void CMicInNoiseReductionHandler::RefreshControls() { RefreshPanel(*this, kNoiseReduction); }
BOOL CMicInNoiseReductionHandler::OnClick(const std::u16string&) {
  return Toggle(*this, static_cast<IMicInNoiseReductionHandler&>(*this), kNoiseReduction);
}
BOOL CMicInNoiseReductionHandler::SetEnable(const std::u16string&, int on) { return WriteSwitch(kNoiseReduction, on); }
void CMicInNoiseReductionHandler::InitDeviceDefaults(std::int32_t kind) { Defaults(kind, kNoiseReduction); }
