// The stereo volume leaves: the headphone's, which keeps the main window's master slider and mute
// button in step, and the digital ones, which grey their channels while no level can be read.

#include "PanelSupport.h"
#include "app/PanorelApp.h"
#include "framework/EndpointKinds.h"
#include "framework/MainHandler.h"
#include "panels/VolHandler.h"

using namespace devpanels;

namespace {

constexpr const char16_t* kChannelControls[] = {u"LeftChannel", u"RightChannel", u"Balance", u"LdB", u"RdB"};

void EnableChannels(const CBaseHandler& handler, BOOL enabled) {
  for (const char16_t* name : kChannelControls) Enable(handler, name, enabled, FALSE);
}

void RefreshMuteButton(const CBaseHandler& handler) {
  if (IMainHandler* main = handler.GetMainHandler()) main->RefreshMuteButton();
}

}  // namespace

BOOL CHeadPhoneVolHandler::OnSliderChanged(const std::u16string& slider, float position) {
  CVolHandler::OnSliderChanged(slider, position);
  RefreshMasterSlider();
  return TRUE;
}

BOOL CHeadPhoneVolHandler::OnDbEnter(const std::u16string& box, const std::u16string& text) {
  CVolHandler::OnDbEnter(box, text);
  RefreshMasterSlider();
  return TRUE;
}

BOOL CHeadPhoneVolHandler::OnClick(const std::u16string& name) {
  CVolHandler::OnClick(name);
  RefreshMuteButton(*this);
  return TRUE;
}

void CSPDIFOutVolHandler::RefreshControls() {
  float master = 0;
  void* value = &master;
  std::int32_t channel = -1;
  void* arg = &channel;
  // Greyed while the output has no level to read, and no longer once it has one.
  EnableChannels(*this, GetDriver()->GetPropertyOfKind(kEndpointSPDIFOut, u"VolumeScalarControl", &value, kPropertyFloat,
                                                       0, &arg, 0, 0, 1, 0) == 0);
  CVolHandler::RefreshControls();
}

BOOL CSPDIFOutVolHandler::OnClick(const std::u16string& name) {
  CVolHandler::OnClick(name);
  RefreshMuteButton(*this);
  return TRUE;
}

void CSPDIFInVolHandler::RefreshControls() {
  CPanorelApp* app = GetPanorelApp();
  if (app != nullptr && !app->IsVistaOrLater()) EnableChannels(*this, FALSE);
  CVolHandler::RefreshControls();
}
