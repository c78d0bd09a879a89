// The handler factory: the rows from names to classes, and the registry of the classes' creators.

#include "framework/HandlerFactory.h"

#include <array>
#include <bitset>
#include <mutex>
#include <string_view>

#include "markup/ZmlServices.h"
#include "skin/Handler.h"

namespace {

using C = HandlerClass;

// A row accepts a name equal to one of its names or, for the containment rows, any name holding its
// text. A row has at most four names.
struct Row {
  // True searches for the text anywhere in the name, false compares the whole name. Both are
  // case-sensitive.
  bool contains;
  HandlerClass id;
  // Filled from the front; the first null ends the list, so a name placed after a gap would never
  // be tested.
  std::array<const char16_t*, 4> names;
  // Handed to the creator as it is. It tells apart the two InfoHandler rows: 1 for "DialogInfo", 0
  // for "DialogInfo_DetailWindow".
  std::int32_t flag = 0;
};

// Takes several names so that endpoints can share a class, as "MicInAEC" and "DesktopMicAEC" do.
constexpr Row Exact(HandlerClass id, const char16_t* a, const char16_t* b = nullptr, const char16_t* c = nullptr,
                    const char16_t* d = nullptr) {
  return {false, id, {a, b, c, d}};
}
// One such row serves a feature on every endpoint: "SpeakerQuavSmartVolume" and
// "HeadPhoneQuavSmartVolume" both hold "QuavSmartVolume" and get the same class.
constexpr Row Containing(HandlerClass id, const char16_t* text) { return {true, id, {text}}; }
constexpr Row Flagged(HandlerClass id, const char16_t* name, std::int32_t flag) { return {false, id, {name}, flag}; }

// In test order: the first row that accepts a name decides. There is no quarter-speaker sampling-rate
// row: that endpoint's sampling-rate panel gets no handler.
constexpr Row kRows[] = {
    Exact(C::MainHandler, u"MainWindow"),
    Exact(C::SpeakerEMHandler, u"SpeakerEM", u"SpeakerQuarterEM"),
    Exact(C::SpeakerSettingHandler, u"SpeakerSetting", u"SpeakerQuarterSetting"),
    Exact(C::SpeakerDTSSSHandler, u"SpeakerDTSSS", u"SpeakerQuarterDTSSS"),
    Exact(C::HeadPhoneDTSSSHandler, u"HeadPhoneDTSSS"),
    Exact(C::HDMISamplingRateHandler, u"HDMISamplingRate"),
    Exact(C::HeadPhoneSamplingRateHandler, u"HeadPhoneSamplingRate"),
    Exact(C::LineInSamplingRateHandler, u"LineInSamplingRate"),
    Exact(C::MicInSamplingRateHandler, u"MicInSamplingRate", u"DesktopMicSamplingRate"),
    Exact(C::SPDIFInSamplingRateHandler, u"SPDIFInSamplingRate"),
    Exact(C::SPDIFOutSamplingRateHandler, u"SPDIFOutSamplingRate"),
    Exact(C::SpeakerSamplingRateHandler, u"SpeakerSamplingRate"),
    Exact(C::StereoMixSamplingRateHandler, u"StereoMixSamplingRate"),
    Exact(C::SpeakerDolbyHPVSHandler, u"SpeakerDolbyHPVS", u"SpeakerQuarterDolbyHPVS"),
    Exact(C::HeadPhoneDolbyHPVSHandler, u"HeadPhoneDolbyHPVS"),
    Exact(C::SpeakerDolbyHPV2Handler, u"SpeakerDolbyHPV2", u"SpeakerQuarterDolbyHPV2"),
    Exact(C::HeadPhoneDolbyHPV2Handler, u"HeadPhoneDolbyHPV2"),
    Exact(C::SpeakerVirtualHandler, u"SpeakerVirtual"),
    Exact(C::SpeakerQuarterVirtualHandler, u"SpeakerQuarterVirtual"),
    Exact(C::HeadPhoneVirtualHandler, u"HeadPhoneVirtual"),
    Exact(C::SPDIFOutVirtualHandler, u"SPDIFOutVirtual"),
    Exact(C::HeadPhoneEMHandler, u"HeadPhoneEM"),
    Exact(C::SPDIFOutEMHandler, u"SPDIFOutEM"),
    Exact(C::MicInAECHandler, u"MicInAEC", u"DesktopMicAEC"),
    Exact(C::MicInENCHandler, u"MicInENC", u"DesktopMicENC"),
    Exact(C::MicInNoiseReductionHandler, u"MicInNoiseReduction", u"DesktopMicNoiseReduction"),
    Exact(C::HeadPhoneSettingHandler, u"HeadPhoneSetting"),
    Exact(C::SPDIFOutSettingHandler, u"SPDIFOutSetting"),
    Exact(C::PanelDeviceListHandler, u"PanelDeviceList"),
    Exact(C::PanelJackMenuHandler, u"PanelJackMenu"),
    Exact(C::SystemTrayHandler, u"SystemTray"),
    Exact(C::MessageBoxHandler, u"DialogMessageBox"),
    Exact(C::AppSettingHandler, u"Dialog_AppSetting"),
    Exact(C::WelcomeMsgHandler, u"Dialog_WelcomeMsg"),
    Exact(C::ENCPromptMsgHandler, u"Dialog_ENCPromptMsg"),
    Exact(C::PanelStatusHandler, u"PanelStatus"),
    Exact(C::PanelProfileHandler, u"PanelProfile"),
    Exact(C::ProfileAddingDlgHandler, u"Dialog_AddProFile"),
    Exact(C::ProfileDeletingDlgHandler, u"Dialog_DelProFile"),
    Exact(C::HDMIVolHandler, u"HDMIVol"),
    Exact(C::HeadPhoneVolHandler, u"HeadPhoneVol"),
    Exact(C::LineInVolHandler, u"LineInVol"),
    Exact(C::MicrophoneVolHandler, u"MicInVol", u"DesktopMicVol"),
    Exact(C::SPDIFInVolHandler, u"SPDIFInVol"),
    Exact(C::SPDIFOutVolHandler, u"SPDIFOutVol"),
    Exact(C::SpeakerVolHandler, u"SpeakerVol", u"SpeakerQuarterVol"),
    Exact(C::StereoMixVolHandler, u"StereoMixVol"),
    Exact(C::SpeakerHWEQHandler, u"SpeakerHWEQ", u"SpeakerQuarterHWEQ", u"HeadPhoneHWEQ"),
    Exact(C::GraveloHandler, u"SpeakerGravelo"),
    Exact(C::SpeakerEQHandler, u"SpeakerEQ"),
    Exact(C::SpeakerQuarterEQHandler, u"SpeakerQuarterEQ"),
    Exact(C::HeadPhoneEQHandler, u"HeadPhoneEQ"),
    Exact(C::SPDIFOutEQHandler, u"SPDIFOutEQ"),
    Exact(C::SpeakerKaraokeHandler, u"SpeakerKaraoke", u"SpeakerQuarterKaraoke"),
    Exact(C::HeadPhoneKaraokeHandler, u"HeadPhoneQuavKarivo"),
    Exact(C::SPDIFOutKaraokeHandler, u"SPDIFOutKaraoke"),
    Exact(C::MicInKaraokeHandler, u"MicInKaraoke", u"MicInQuavMorphel", u"DesktopMicKaraoke", u"DesktopMicQuavMorphel"),
    Exact(C::MicInBoostHandler, u"MicInBoost", u"DesktopMicBoost"),
    Exact(C::SpeakerQuavSurroundSpeakersHandler, u"SpeakerQuavSurroundSpeakers", u"SpeakerQuarterQuavSurroundSpeakers"),
    Exact(C::SpeakerQuavSurroundHeadPhoneHandler, u"SpeakerQuavSurroundHeadPhone",
          u"SpeakerQuarterQuavSurroundHeadPhone"),
    Exact(C::HeadPhoneQuavSurroundHeadPhoneHandler, u"HeadPhoneQuavSurroundHeadPhone"),
    Exact(C::HeadPhoneQuavSurroundSpeakersHandler, u"HeadPhoneQuavSurroundSpeakers"),
    Flagged(C::InfoHandler, u"DialogInfo", 1),
    Exact(C::MicInBeamFormingHandler, u"MicInBeamForming"),
    Exact(C::SpeakerDolbyPLIIxHandler, u"SpeakerDolbyPLIIx", u"SpeakerQuarterDolbyPLIIx"),
    Exact(C::SpeakerDTSNeoPCHandler, u"SpeakerDTSNeoPC", u"SpeakerQuarterDTSNeoPC"),
    Flagged(C::InfoHandler, u"DialogInfo_DetailWindow", 0),
    Containing(C::QuavSmartVolHandler, u"QuavSmartVolume"),
    Containing(C::QuavDynamicBassHandler, u"QuavDynamicBass"),
    Containing(C::QuavAudioSheenorHandler, u"QuavAudioSheenor"),
    Containing(C::QuavVoiceClarityHandler, u"QuavVoiceClarity"),
    Containing(C::AGCHandler, u"AGC"),
    Exact(C::SpeakerAmbioraHandler, u"SpeakerAmbiora", u"SpeakerQuarterAmbiora"),
    Exact(C::HeadPhoneAmbioraHandler, u"HeadPhoneAmbiora"),
    Exact(C::SpeakerVirtualQuavSurroundHeadPhoneHandler, u"SpeakerVirtualQuavSurroundHeadPhone",
          u"SpeakerQuarterVirtualQuavSurroundHeadPhone"),
    Exact(C::SpeakerVirtualDolbyHPVSHandler, u"SpeakerVirtualDolbyHPVS", u"SpeakerQuarterVirtualDolbyHPVS"),
    Exact(C::SpeakerVirtualDolbyHPV2Handler, u"SpeakerVirtualDolbyHPV2", u"SpeakerQuarterVirtualDolbyHPV2"),
};
// The array takes its size from its rows, so this stops the build when one is added or dropped
// without updating the count. InfoHandler has two rows, which makes one more row than there are
// class names below.
static_assert(std::size(kRows) == 77);

// In the order of HandlerClass.
constexpr std::array<const char16_t*, kHandlerClassCount> kClassNames = {
    u"CMainHandler",
    u"CSpeakerEMHandler",
    u"CSpeakerSettingHandler",
    u"CSpeakerDTSSSHandler",
    u"CHeadPhoneDTSSSHandler",
    u"CHDMISamplingRateHandler",
    u"CHeadPhoneSamplingRateHandler",
    u"CLineInSamplingRateHandler",
    u"CMicInSamplingRateHandler",
    u"CSPDIFInSamplingRateHandler",
    u"CSPDIFOutSamplingRateHandler",
    u"CSpeakerSamplingRateHandler",
    u"CStereoMixSamplingRateHandler",
    u"CSpeakerDolbyHPVSHandler",
    u"CHeadPhoneDolbyHPVSHandler",
    u"CSpeakerDolbyHPV2Handler",
    u"CHeadPhoneDolbyHPV2Handler",
    u"CSpeakerVirtualHandler",
    u"CSpeakerQuarterVirtualHandler",
    u"CHeadPhoneVirtualHandler",
    u"CSPDIFOutVirtualHandler",
    u"CHeadPhoneEMHandler",
    u"CSPDIFOutEMHandler",
    u"CMicInAECHandler",
    u"CMicInENCHandler",
    u"CMicInNoiseReductionHandler",
    u"CHeadPhoneSettingHandler",
    u"CSPDIFOutSettingHandler",
    u"CPanelDeviceListHandler",
    u"CPanelJackMenuHandler",
    u"CSystemTrayHandler",
    u"CMessageBoxHandler",
    u"CAppSettingHandler",
    u"CWelcomeMsgHandler",
    u"CENCPromptMsgHandler",
    u"CPanelStatusHandler",
    u"CPanelProfileHandler",
    u"CProfileAddingDlgHandler",
    u"CProfileDeletingDlgHandler",
    u"CHDMIVolHandler",
    u"CHeadPhoneVolHandler",
    u"CLineInVolHandler",
    u"CMicrophoneVolHandler",
    u"CSPDIFInVolHandler",
    u"CSPDIFOutVolHandler",
    u"CSpeakerVolHandler",
    u"CStereoMixVolHandler",
    u"CSpeakerHWEQHandler",
    u"CGraveloHandler",
    u"CSpeakerEQHandler",
    u"CSpeakerQuarterEQHandler",
    u"CHeadPhoneEQHandler",
    u"CSPDIFOutEQHandler",
    u"CSpeakerKaraokeHandler",
    u"CHeadPhoneKaraokeHandler",
    u"CSPDIFOutKaraokeHandler",
    u"CMicInKaraokeHandler",
    u"CMicInBoostHandler",
    u"CSpeakerQuavSurroundSpeakersHandler",
    u"CSpeakerQuavSurroundHeadPhoneHandler",
    u"CHeadPhoneQuavSurroundHeadPhoneHandler",
    u"CHeadPhoneQuavSurroundSpeakersHandler",
    u"CInfoHandler",
    u"CMicInBeamFormingHandler",
    u"CSpeakerDolbyPLIIxHandler",
    u"CSpeakerDTSNeoPCHandler",
    u"CQuavSmartVolHandler",
    u"CQuavDynamicBassHandler",
    u"CQuavAudioSheenorHandler",
    u"CQuavVoiceClarityHandler",
    u"CAGCHandler",
    u"CSpeakerAmbioraHandler",
    u"CHeadPhoneAmbioraHandler",
    u"CSpeakerVirtualQuavSurroundHeadPhoneHandler",
    u"CSpeakerVirtualDolbyHPVSHandler",
    u"CSpeakerVirtualDolbyHPV2Handler",
};

// An empty name matches nothing, because no row has an empty text.
bool Accepts(const Row& row, std::u16string_view name) {
  for (const char16_t* text : row.names) {
    // A null must not reach the comparison, which would read it as a string.
    if (text == nullptr) break;
    if (row.contains ? name.find(text) != std::u16string_view::npos : name == text) return true;
  }
  return false;
}

// Returns a pointer into the constant table, so it stays valid without a lock. Containment rows
// stand before some exact rows, so a new exact name that holds one of their texts, for example
// "AGC", has to be placed above them or it will never be reached. "SpeakerVirtualDolbyHPV2" is not
// caught by the earlier "SpeakerVirtual" row, since that one compares the whole name.
const Row* ChooseRow(std::u16string_view name) {
  for (const Row& row : kRows)
    if (Accepts(row, name)) return &row;
  return nullptr;
}

// The lock guards both the creators and the reported bits. The row table and the class names are
// constant and are read without it.
struct Registry {
  std::mutex lock;
  // Indexed by HandlerClass; an empty entry means that the class has not been registered.
  std::array<HandlerCreator, kHandlerClassCount> creators;
  std::bitset<kHandlerClassCount> reported;  // missing classes already named in the log
};

// Built on first use, so a class can be registered from another file's static initializer whatever
// the order of initialization. It is never deleted, so it can still be used while static objects
// are destroyed at exit.
Registry& Classes() {
  static Registry* registry = new Registry();
  return *registry;
}

// The number indexes the creators, the reported bits and the class names alike, so the enumerators
// must run from 0 without gaps and kClassNames must keep their order.
int Index(HandlerClass id) { return static_cast<int>(id); }

}  // namespace

// Takes a real class only: the id goes straight into the array, with no range check.
std::u16string HandlerClassName(HandlerClass id) { return kClassNames[Index(id)]; }

// Registering a class again replaces its creator. A CreateHandler call that has already copied the
// old one still uses it.
void RegisterHandlerClass(HandlerClass id, HandlerCreator creator) {
  Registry& registry = Classes();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.creators[Index(id)] = std::move(creator);
}

// Clears the reported bits too, so a class that is missing afterwards is logged once more.
void ClearHandlerClasses() {
  Registry& registry = Classes();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.creators.fill(nullptr);
  registry.reported.reset();
}

// Looks at the rows alone. True does not promise a handler: CreateHandler still returns null when
// the row's class has no creator.
bool HasHandlerRow(const std::u16string& name) { return ChooseRow(name) != nullptr; }

// Goes from the name to a row, from the row to its class, and from there to the registered
// creator. A name without a row gives null silently; a class without a creator gives null and is
// logged the first time.
IHandler* CreateHandler(const std::u16string& name) {
  const Row* row = ChooseRow(name);
  if (row == nullptr) return nullptr;
  // The creator is copied under the lock and called after it is released. The mutex is not
  // recursive, so a creator that registers a class or creates another handler would otherwise
  // block on its own thread.
  HandlerCreator creator;
  {
    Registry& registry = Classes();
    std::lock_guard<std::mutex> guard(registry.lock);
    creator = registry.creators[Index(row->id)];
    if (!creator) {
      // The bit belongs to the class, not to the name: if "MicInAEC" was logged as missing, a
      // later "DesktopMicAEC" returns null here without a second message.
      if (registry.reported.test(Index(row->id))) return nullptr;
      registry.reported.set(Index(row->id));
    }
  }
  // Reached with an empty creator only on the first miss of the class, as later ones have returned
  // above. The message is written here, outside the lock, so logging does not hold up other
  // threads that use the registry.
  if (!creator) {
    ZmlLog(u"handler factory: no " + HandlerClassName(row->id) + u" is registered; \"" + name +
           u"\" gets no handler");
    return nullptr;
  }
  // The flag is 0 for each row but "DialogInfo", so other creators can ignore it.
  return creator(row->flag);
}
