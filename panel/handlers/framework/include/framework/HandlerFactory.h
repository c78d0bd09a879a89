#pragma once
// The handler factory: CreateHandler turns the name of a window, panel or popup into a new handler
// by a fixed list of rows tested in order (exact names, case-sensitive, then five rows that accept a
// name containing their text, then exact rows again); the first row that accepts the name decides the
// class. The classes live in the handler libraries above this one: each library registers the classes
// it offers by an explicit call at the program's start (one Register...() per library); nothing
// registers itself. A row whose class is not registered gives no handler, and the class is named
// once in the markup log. The program installs CreateHandler as the markup's handler factory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IHandler;

// The classes the rows make, one id each.
enum class HandlerClass : int {
  MainHandler,
  SpeakerEMHandler,
  SpeakerSettingHandler,
  SpeakerDTSSSHandler,
  HeadPhoneDTSSSHandler,
  HDMISamplingRateHandler,
  HeadPhoneSamplingRateHandler,
  LineInSamplingRateHandler,
  MicInSamplingRateHandler,
  SPDIFInSamplingRateHandler,
  SPDIFOutSamplingRateHandler,
  SpeakerSamplingRateHandler,
  StereoMixSamplingRateHandler,
  SpeakerDolbyHPVSHandler,
  HeadPhoneDolbyHPVSHandler,
  SpeakerDolbyHPV2Handler,
  HeadPhoneDolbyHPV2Handler,
  SpeakerVirtualHandler,
  SpeakerQuarterVirtualHandler,
  HeadPhoneVirtualHandler,
  SPDIFOutVirtualHandler,
  HeadPhoneEMHandler,
  SPDIFOutEMHandler,
  MicInAECHandler,
  MicInENCHandler,
  MicInNoiseReductionHandler,
  HeadPhoneSettingHandler,
  SPDIFOutSettingHandler,
  PanelDeviceListHandler,
  PanelJackMenuHandler,
  SystemTrayHandler,
  MessageBoxHandler,
  AppSettingHandler,
  WelcomeMsgHandler,
  ENCPromptMsgHandler,
  PanelStatusHandler,
  PanelProfileHandler,
  ProfileAddingDlgHandler,
  ProfileDeletingDlgHandler,
  HDMIVolHandler,
  HeadPhoneVolHandler,
  LineInVolHandler,
  MicrophoneVolHandler,
  SPDIFInVolHandler,
  SPDIFOutVolHandler,
  SpeakerVolHandler,
  StereoMixVolHandler,
  SpeakerHWEQHandler,
  GraveloHandler,
  SpeakerEQHandler,
  SpeakerQuarterEQHandler,
  HeadPhoneEQHandler,
  SPDIFOutEQHandler,
  SpeakerKaraokeHandler,
  HeadPhoneKaraokeHandler,
  SPDIFOutKaraokeHandler,
  MicInKaraokeHandler,
  MicInBoostHandler,
  SpeakerQuavSurroundSpeakersHandler,
  SpeakerQuavSurroundHeadPhoneHandler,
  HeadPhoneQuavSurroundHeadPhoneHandler,
  HeadPhoneQuavSurroundSpeakersHandler,
  InfoHandler,  // its constructor takes a flag: 1 the information dialog, 0 its detail window
  MicInBeamFormingHandler,
  SpeakerDolbyPLIIxHandler,
  SpeakerDTSNeoPCHandler,
  QuavSmartVolHandler,
  QuavDynamicBassHandler,
  QuavAudioSheenorHandler,
  QuavVoiceClarityHandler,
  AGCHandler,
  SpeakerAmbioraHandler,
  HeadPhoneAmbioraHandler,
  SpeakerVirtualQuavSurroundHeadPhoneHandler,
  SpeakerVirtualDolbyHPVSHandler,
  SpeakerVirtualDolbyHPV2Handler,
};
inline constexpr int kHandlerClassCount = static_cast<int>(HandlerClass::SpeakerVirtualDolbyHPV2Handler) + 1;

// The C++ class name of the id ("CSpeakerEMHandler").
std::u16string HandlerClassName(HandlerClass id);

// Makes a new handler of the class; `flag` is the row's constructor argument (the information
// dialog's flag, 0 for every other row). Null when it cannot be made.
using HandlerCreator = std::function<IHandler*(std::int32_t flag)>;

// Registers the class's creator, replacing an earlier one (an empty creator unregisters it).
void RegisterHandlerClass(HandlerClass id, HandlerCreator creator);
// Forgets every registration (and which missing classes were named in the log).
void ClearHandlerClasses();

// Whether a row accepts the name (whether or not its class is registered).
bool HasHandlerRow(const std::u16string& name);

// A new handler for the name, owned by the caller; null when no row accepts the name, when the
// row's class is not registered or when the creator gives none.
IHandler* CreateHandler(const std::u16string& name);

