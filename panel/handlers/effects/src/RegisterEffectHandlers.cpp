// The handler classes and start-up defaults of the effect library, as rows of data.

#include "effects/RegisterEffectHandlers.h"

#include "effects/AmbioraHandler.h"
#include "effects/DTSSSHandler.h"
#include "effects/DolbyHPV2Handler.h"
#include "effects/DolbyHPVSHandler.h"
#include "effects/EMHandler.h"
#include "effects/MicInAECHandler.h"
#include "effects/MicInBeamFormingHandler.h"
#include "effects/MicInBoostHandler.h"
#include "effects/MicInToggleHandlers.h"
#include "effects/QuavSurroundHeadPhoneHandler.h"
#include "effects/QuavSurroundSpeakersHandler.h"
#include "effects/SpeakerHWEQHandler.h"
#include "effects/UpmixHandlers.h"
#include "effects/VirtualHandler.h"
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"

namespace {

// Ties the effect handlers to the framework through two tables: one maps a class id to a function
// that creates the handler, the other maps a restore family to the function that writes its
// start-up defaults. RegisterEffectHandlers walks both and hands over each row. Make supplies the
// creating functions, one instantiation per handler class, so adding a handler takes a row and no
// new function. The tables are constant data; nothing is created or written to a device until the
// framework calls one of the registered functions.
template <typename Handler>
IHandler* Make(std::int32_t) {
  // The number passed in is ignored. The new object goes out as a raw pointer, so whoever asked
  // for it takes over its lifetime.
  return new Handler();
}

// Every instantiation of Make has the same function type, whatever the class. The compiler
// therefore cannot notice a row whose id and class do not belong together; they have to be matched
// by eye.
struct HandlerRow {
  HandlerClass id;
  IHandler* (*make)(std::int32_t);
};

// The rows name the classes for a particular endpoint, not the shared bases such as
// CVirtualHandler. Each id appears once, and a new row should keep it so.
constexpr HandlerRow kHandlers[] = {
    {HandlerClass::SpeakerDolbyHPVSHandler, &Make<CSpeakerDolbyHPVSHandler>},
    {HandlerClass::HeadPhoneDolbyHPVSHandler, &Make<CHeadPhoneDolbyHPVSHandler>},
    {HandlerClass::SpeakerVirtualDolbyHPVSHandler, &Make<CSpeakerVirtualDolbyHPVSHandler>},
    {HandlerClass::SpeakerDTSSSHandler, &Make<CSpeakerDTSSSHandler>},
    {HandlerClass::HeadPhoneDTSSSHandler, &Make<CHeadPhoneDTSSSHandler>},
    {HandlerClass::SpeakerHWEQHandler, &Make<CSpeakerHWEQHandler>},
    {HandlerClass::MicInAECHandler, &Make<CMicInAECHandler>},
    {HandlerClass::MicInBeamFormingHandler, &Make<CMicInBeamFormingHandler>},
    {HandlerClass::MicInBoostHandler, &Make<CMicInBoostHandler>},
    {HandlerClass::SpeakerEMHandler, &Make<CSpeakerEMHandler>},
    {HandlerClass::HeadPhoneEMHandler, &Make<CHeadPhoneEMHandler>},
    {HandlerClass::SPDIFOutEMHandler, &Make<CSPDIFOutEMHandler>},
    {HandlerClass::MicInENCHandler, &Make<CMicInENCHandler>},
    {HandlerClass::MicInNoiseReductionHandler, &Make<CMicInNoiseReductionHandler>},
    {HandlerClass::SpeakerAmbioraHandler, &Make<CSpeakerAmbioraHandler>},
    {HandlerClass::HeadPhoneAmbioraHandler, &Make<CHeadPhoneAmbioraHandler>},
    {HandlerClass::SpeakerDolbyHPV2Handler, &Make<CSpeakerDolbyHPV2Handler>},
    {HandlerClass::HeadPhoneDolbyHPV2Handler, &Make<CHeadPhoneDolbyHPV2Handler>},
    {HandlerClass::SpeakerVirtualDolbyHPV2Handler, &Make<CSpeakerVirtualDolbyHPV2Handler>},
    {HandlerClass::HeadPhoneQuavSurroundHeadPhoneHandler, &Make<CHeadPhoneQuavSurroundHeadPhoneHandler>},
    {HandlerClass::SpeakerQuavSurroundHeadPhoneHandler, &Make<CSpeakerQuavSurroundHeadPhoneHandler>},
    {HandlerClass::SpeakerVirtualQuavSurroundHeadPhoneHandler, &Make<CSpeakerVirtualQuavSurroundHeadPhoneHandler>},
    {HandlerClass::SpeakerQuavSurroundSpeakersHandler, &Make<CSpeakerQuavSurroundSpeakersHandler>},
    {HandlerClass::HeadPhoneQuavSurroundSpeakersHandler, &Make<CHeadPhoneQuavSurroundSpeakersHandler>},
    {HandlerClass::SpeakerDolbyPLIIxHandler, &Make<CSpeakerDolbyPLIIxHandler>},
    {HandlerClass::SpeakerDTSNeoPCHandler, &Make<CSpeakerDTSNeoPCHandler>},
    {HandlerClass::SpeakerVirtualHandler, &Make<CSpeakerVirtualHandler>},
    {HandlerClass::SpeakerQuarterVirtualHandler, &Make<CSpeakerQuarterVirtualHandler>},
    {HandlerClass::HeadPhoneVirtualHandler, &Make<CHeadPhoneVirtualHandler>},
    {HandlerClass::SPDIFOutVirtualHandler, &Make<CSPDIFOutVirtualHandler>},
};

// The functions are static members, so defaults can be written without a handler object or an open
// panel. The endpoint kind comes in as the argument.
struct RestoreRow {
  RestoreFamily family;
  RestoreFunction defaults;
};

// One row serves a whole family: Virtual has four handler classes above but a single defaults
// function here. The hardware equaliser, Ambiora and DolbyHPV2 handlers have no row.
constexpr RestoreRow kRestores[] = {
    {RestoreFamily::EM, &CEMHandler::InitDeviceDefaults},
    {RestoreFamily::DTSSS, &CDTSSSHandler::InitDeviceDefaults},
    {RestoreFamily::DolbyHPVS, &CDolbyHPVSHandler::InitDeviceDefaults},
    {RestoreFamily::BeamForming, &CMicInBeamFormingHandler::InitDeviceDefaults},
    {RestoreFamily::AEC, &CMicInAECHandler::InitDeviceDefaults},
    {RestoreFamily::ENC, &CMicInENCHandler::InitDeviceDefaults},
    {RestoreFamily::NoiseReduction, &CMicInNoiseReductionHandler::InitDeviceDefaults},
    {RestoreFamily::Boost, &CMicInBoostHandler::InitDeviceDefaults},
    {RestoreFamily::QuavSurroundHeadPhone, &CQuavSurroundHeadPhoneHandler::InitDeviceDefaults},
    {RestoreFamily::QuavSurroundSpeakers, &CQuavSurroundSpeakersHandler::InitDeviceDefaults},
    {RestoreFamily::DolbyPLIIx, &CSpeakerDolbyPLIIxHandler::InitDeviceDefaults},
    {RestoreFamily::DTSNeoPC, &CSpeakerDTSNeoPCHandler::InitDeviceDefaults},
    {RestoreFamily::Virtual, &CVirtualHandler::InitDeviceDefaults},
};

}  // namespace

// Nothing registers itself at load time. This has to run before the framework is asked for one of
// these classes or for a family's defaults.
void RegisterEffectHandlers() {
  for (const HandlerRow& row : kHandlers) RegisterHandlerClass(row.id, row.make);
  for (const RestoreRow& row : kRestores) RegisterRestoreFamily(row.family, row.defaults);
}
