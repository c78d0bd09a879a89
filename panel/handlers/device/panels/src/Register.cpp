/*
 * Ties HandlerClass ids to factories for the device panels' handlers and hands the framework the
 * restore function of the settings family. No handler is built here: one comes into being only
 * when its factory is called.
 */
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"
#include "panels/CaptureVolHandlers.h"
#include "panels/DevicePanels.h"
#include "panels/SamplingRateHandler.h"
#include "panels/SettingHandler.h"
#include "panels/SpeakerVolHandler.h"

namespace {

// T needs a default constructor and must derive from IHandler. The factory ignores its integer
// argument and returns a new object on each call, which then belongs to the caller.
template <typename T>
void Register(HandlerClass id) {
  RegisterHandlerClass(id, [](std::int32_t) -> IHandler* { return new T(); });
}

}  // namespace

// Each id is paired with its class by hand. The compiler only checks that the class is an
// IHandler, so a swapped pair would still build and open the wrong handler.
void RegisterDevicePanelHandlers() {
  Register<CHDMIVolHandler>(HandlerClass::HDMIVolHandler);
  Register<CHeadPhoneVolHandler>(HandlerClass::HeadPhoneVolHandler);
  Register<CLineInVolHandler>(HandlerClass::LineInVolHandler);
  Register<CMicrophoneVolHandler>(HandlerClass::MicrophoneVolHandler);
  Register<CSPDIFInVolHandler>(HandlerClass::SPDIFInVolHandler);
  Register<CSPDIFOutVolHandler>(HandlerClass::SPDIFOutVolHandler);
  Register<CSpeakerVolHandler>(HandlerClass::SpeakerVolHandler);
  Register<CStereoMixVolHandler>(HandlerClass::StereoMixVolHandler);
  Register<CSpeakerSettingHandler>(HandlerClass::SpeakerSettingHandler);
  Register<CHeadPhoneSettingHandler>(HandlerClass::HeadPhoneSettingHandler);
  Register<CSPDIFOutSettingHandler>(HandlerClass::SPDIFOutSettingHandler);
  Register<CHDMISamplingRateHandler>(HandlerClass::HDMISamplingRateHandler);
  Register<CHeadPhoneSamplingRateHandler>(HandlerClass::HeadPhoneSamplingRateHandler);
  Register<CLineInSamplingRateHandler>(HandlerClass::LineInSamplingRateHandler);
  Register<CMicInSamplingRateHandler>(HandlerClass::MicInSamplingRateHandler);
  Register<CSPDIFInSamplingRateHandler>(HandlerClass::SPDIFInSamplingRateHandler);
  Register<CSPDIFOutSamplingRateHandler>(HandlerClass::SPDIFOutSamplingRateHandler);
  Register<CSpeakerSamplingRateHandler>(HandlerClass::SpeakerSamplingRateHandler);
  Register<CStereoMixSamplingRateHandler>(HandlerClass::StereoMixSamplingRateHandler);
  // InitDeviceDefaults works on a device kind and touches no handler fields, so it can run with no
  // settings panel open.
  RegisterRestoreFamily(RestoreFamily::Setting, &CSettingHandler::InitDeviceDefaults);
}
