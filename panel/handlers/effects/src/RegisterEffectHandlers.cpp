// The handler classes and start-up defaults of the effect library, as rows of data.

#include "effects/RegisterEffectHandlers.h"

#include "effects/AmbioraHandler.h"
#include "effects/DTSSSHandler.h"
#include "effects/DolbyHPV2Handler.h"
#include "effects/DolbyHPVSHandler.h"
#include "effects/EMHandler.h"
#include "effects/EQHandler.h"
#include "effects/GraveloHandler.h"
#include "effects/KaraokeHandler.h"
#include "effects/LevelEffectHandlers.h"
#include "effects/MicInAECHandler.h"
#include "effects/MicInBeamFormingHandler.h"
#include "effects/MicInBoostHandler.h"
#include "effects/MicInKaraokeHandler.h"
#include "effects/MicInToggleHandlers.h"
#include "effects/QuavSurroundHeadPhoneHandler.h"
#include "effects/QuavSurroundSpeakersHandler.h"
#include "effects/SpeakerHWEQHandler.h"
#include "effects/UpmixHandlers.h"
#include "effects/VirtualHandler.h"
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"

namespace {

template <typename Handler>
IHandler* Make(std::int32_t) {
  return new Handler();
}

struct HandlerRow {
  HandlerClass id;
  IHandler* (*make)(std::int32_t);
};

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
    {HandlerClass::SpeakerEQHandler, &Make<CSpeakerEQHandler>},
    {HandlerClass::SpeakerQuarterEQHandler, &Make<CSpeakerQuarterEQHandler>},
    {HandlerClass::HeadPhoneEQHandler, &Make<CHeadPhoneEQHandler>},
    {HandlerClass::SPDIFOutEQHandler, &Make<CSPDIFOutEQHandler>},
    {HandlerClass::SpeakerKaraokeHandler, &Make<CSpeakerKaraokeHandler>},
    {HandlerClass::HeadPhoneKaraokeHandler, &Make<CHeadPhoneKaraokeHandler>},
    {HandlerClass::SPDIFOutKaraokeHandler, &Make<CSPDIFOutKaraokeHandler>},
    {HandlerClass::MicInKaraokeHandler, &Make<CMicInKaraokeHandler>},
    {HandlerClass::GraveloHandler, &Make<CGraveloHandler>},
    {HandlerClass::QuavSmartVolHandler, &Make<CQuavSmartVolHandler>},
    {HandlerClass::QuavDynamicBassHandler, &Make<CQuavDynamicBassHandler>},
    {HandlerClass::QuavAudioSheenorHandler, &Make<CQuavAudioSheenorHandler>},
    {HandlerClass::QuavVoiceClarityHandler, &Make<CQuavVoiceClarityHandler>},
};

struct RestoreRow {
  RestoreFamily family;
  RestoreFunction defaults;
};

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
    {RestoreFamily::RenderKaraoke, &CKaraokeHandler::InitDeviceDefaults},
    {RestoreFamily::EQ, &CEQHandler::InitDeviceDefaults},
    {RestoreFamily::Gravelo, &CGraveloHandler::InitDeviceDefaults},
    {RestoreFamily::QuavSmartVolume, &CQuavSmartVolHandler::InitDeviceDefaults},
    {RestoreFamily::QuavDynamicBass, &CQuavDynamicBassHandler::InitDeviceDefaults},
    {RestoreFamily::QuavAudioSheenor, &CQuavAudioSheenorHandler::InitDeviceDefaults},
    {RestoreFamily::QuavVoiceClarity, &CQuavVoiceClarityHandler::InitDeviceDefaults},
};

}  // namespace

void RegisterEffectHandlers() {
  for (const HandlerRow& row : kHandlers) RegisterHandlerClass(row.id, row.make);
  for (const RestoreRow& row : kRestores) RegisterRestoreFamily(row.family, row.defaults);
  RegisterRestoreFamily(RestoreFamily::CaptureKaraoke, &CMicInKaraokeHandler::InitDeviceDefaults);
}
