// The handler factory over every row and the names at its edges, with a test class registered for
// every class id; unregistered classes give none and are named once.

#include <gtest/gtest.h>

#include "framework/BaseHandler.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlServices.h"
#include "win32/text.h"

namespace handler_factory_test {

using C = HandlerClass;

// What a registered creator makes: a handler that tells which class and flag it was made as.
class Made : public CBaseHandler {
 public:
  // The class id comes from the creator that was registered and the flag from the factory's row,
  // so together they show which row a name reached.
  Made(HandlerClass id, std::int32_t flag) : id(id), flag(flag) {}
  const HandlerClass id;
  const std::int32_t flag;
};

// Tests start with every class registered and the log captured. Both the class registry and the
// log sink are global and outlive the fixture object, so TearDown has to undo both.
class HandlerFactory : public testing::Test {
 protected:
  void SetUp() override {
    // Walks the ids from 0 to the count, which relies on the enum having no gaps.
    for (int i = 0; i < kHandlerClassCount; ++i) Register(static_cast<HandlerClass>(i));
    // The sink keeps a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    SetZmlLogSink([this](const std::u16string& line) { log_.push_back(wtext::ToUtf8(line)); });
  }
  void TearDown() override {
    // This also forgets which classes were already named as missing, so the next test gets its
    // messages afresh.
    ClearHandlerClasses();
    SetZmlLogSink(nullptr);
  }
  static void Register(HandlerClass id) {
    // The id is captured by value because the creator runs long after Register has returned. The
    // new handler belongs to whoever called the factory, who must release it.
    RegisterHandlerClass(id, [id](std::int32_t flag) -> IHandler* { return new Made(id, flag); });
  }
  // The class and flag the factory made for the name; false when it made none.
  static bool MadeFor(const std::u16string& name, HandlerClass* id, std::int32_t* flag) {
    IHandler* handler = CreateHandler(name);
    // The outputs stay as the caller set them when there is no handler.
    if (handler == nullptr) return false;
    // The cast is not checked for null, so this helper is meant for classes whose creator came
    // from Register and therefore makes a Made.
    auto* made = dynamic_cast<Made*>(handler);
    *id = made->id;
    *flag = made->flag;
    // Id and flag are copied out first, because the handler must not be used after its release.
    handler->Release();
    return true;
  }

  // Lines from the log sink, in the order they were written. The tests check their number as well
  // as their text, since a repeated message would be a failure.
  std::vector<std::string> log_;
};

struct Expected {
  const char16_t* name;
  HandlerClass id;
  // Zero for nearly all names. Only "DialogInfo" expects 1, which separates it from
  // "DialogInfo_DetailWindow", made by the same class with 0.
  std::int32_t flag = 0;
};

// Every name of every row, in the rows' order.
const Expected kRowNames[] = {
    {u"MainWindow", C::MainHandler},
    {u"SpeakerEM", C::SpeakerEMHandler},
    {u"SpeakerQuarterEM", C::SpeakerEMHandler},
    {u"SpeakerSetting", C::SpeakerSettingHandler},
    {u"SpeakerQuarterSetting", C::SpeakerSettingHandler},
    {u"SpeakerDTSSS", C::SpeakerDTSSSHandler},
    {u"SpeakerQuarterDTSSS", C::SpeakerDTSSSHandler},
    {u"HeadPhoneDTSSS", C::HeadPhoneDTSSSHandler},
    {u"HDMISamplingRate", C::HDMISamplingRateHandler},
    {u"HeadPhoneSamplingRate", C::HeadPhoneSamplingRateHandler},
    {u"LineInSamplingRate", C::LineInSamplingRateHandler},
    {u"MicInSamplingRate", C::MicInSamplingRateHandler},
    {u"DesktopMicSamplingRate", C::MicInSamplingRateHandler},
    {u"SPDIFInSamplingRate", C::SPDIFInSamplingRateHandler},
    {u"SPDIFOutSamplingRate", C::SPDIFOutSamplingRateHandler},
    {u"SpeakerSamplingRate", C::SpeakerSamplingRateHandler},
    {u"StereoMixSamplingRate", C::StereoMixSamplingRateHandler},
    {u"SpeakerDolbyHPVS", C::SpeakerDolbyHPVSHandler},
    {u"SpeakerQuarterDolbyHPVS", C::SpeakerDolbyHPVSHandler},
    {u"HeadPhoneDolbyHPVS", C::HeadPhoneDolbyHPVSHandler},
    {u"SpeakerDolbyHPV2", C::SpeakerDolbyHPV2Handler},
    {u"SpeakerQuarterDolbyHPV2", C::SpeakerDolbyHPV2Handler},
    {u"HeadPhoneDolbyHPV2", C::HeadPhoneDolbyHPV2Handler},
    {u"SpeakerVirtual", C::SpeakerVirtualHandler},
    {u"SpeakerQuarterVirtual", C::SpeakerQuarterVirtualHandler},
    {u"HeadPhoneVirtual", C::HeadPhoneVirtualHandler},
    {u"SPDIFOutVirtual", C::SPDIFOutVirtualHandler},
    {u"HeadPhoneEM", C::HeadPhoneEMHandler},
    {u"SPDIFOutEM", C::SPDIFOutEMHandler},
    {u"MicInAEC", C::MicInAECHandler},
    {u"DesktopMicAEC", C::MicInAECHandler},
    {u"MicInENC", C::MicInENCHandler},
    {u"DesktopMicENC", C::MicInENCHandler},
    {u"MicInNoiseReduction", C::MicInNoiseReductionHandler},
    {u"DesktopMicNoiseReduction", C::MicInNoiseReductionHandler},
    {u"HeadPhoneSetting", C::HeadPhoneSettingHandler},
    {u"SPDIFOutSetting", C::SPDIFOutSettingHandler},
    {u"PanelDeviceList", C::PanelDeviceListHandler},
    {u"PanelJackMenu", C::PanelJackMenuHandler},
    {u"SystemTray", C::SystemTrayHandler},
    {u"DialogMessageBox", C::MessageBoxHandler},
    {u"Dialog_AppSetting", C::AppSettingHandler},
    {u"Dialog_WelcomeMsg", C::WelcomeMsgHandler},
    {u"Dialog_ENCPromptMsg", C::ENCPromptMsgHandler},
    {u"PanelStatus", C::PanelStatusHandler},
    {u"PanelProfile", C::PanelProfileHandler},
    {u"Dialog_AddProFile", C::ProfileAddingDlgHandler},
    {u"Dialog_DelProFile", C::ProfileDeletingDlgHandler},
    {u"HDMIVol", C::HDMIVolHandler},
    {u"HeadPhoneVol", C::HeadPhoneVolHandler},
    {u"LineInVol", C::LineInVolHandler},
    {u"MicInVol", C::MicrophoneVolHandler},
    {u"DesktopMicVol", C::MicrophoneVolHandler},
    {u"SPDIFInVol", C::SPDIFInVolHandler},
    {u"SPDIFOutVol", C::SPDIFOutVolHandler},
    {u"SpeakerVol", C::SpeakerVolHandler},
    {u"SpeakerQuarterVol", C::SpeakerVolHandler},
    {u"StereoMixVol", C::StereoMixVolHandler},
    {u"SpeakerHWEQ", C::SpeakerHWEQHandler},
    {u"SpeakerQuarterHWEQ", C::SpeakerHWEQHandler},
    {u"HeadPhoneHWEQ", C::SpeakerHWEQHandler},
    {u"SpeakerGravelo", C::GraveloHandler},
    {u"SpeakerEQ", C::SpeakerEQHandler},
    {u"SpeakerQuarterEQ", C::SpeakerQuarterEQHandler},
    {u"HeadPhoneEQ", C::HeadPhoneEQHandler},
    {u"SPDIFOutEQ", C::SPDIFOutEQHandler},
    {u"SpeakerKaraoke", C::SpeakerKaraokeHandler},
    {u"SpeakerQuarterKaraoke", C::SpeakerKaraokeHandler},
    {u"HeadPhoneQuavKarivo", C::HeadPhoneKaraokeHandler},
    {u"SPDIFOutKaraoke", C::SPDIFOutKaraokeHandler},
    {u"MicInKaraoke", C::MicInKaraokeHandler},
    {u"MicInQuavMorphel", C::MicInKaraokeHandler},
    {u"DesktopMicKaraoke", C::MicInKaraokeHandler},
    {u"DesktopMicQuavMorphel", C::MicInKaraokeHandler},
    {u"MicInBoost", C::MicInBoostHandler},
    {u"DesktopMicBoost", C::MicInBoostHandler},
    {u"SpeakerQuavSurroundSpeakers", C::SpeakerQuavSurroundSpeakersHandler},
    {u"SpeakerQuarterQuavSurroundSpeakers", C::SpeakerQuavSurroundSpeakersHandler},
    {u"SpeakerQuavSurroundHeadPhone", C::SpeakerQuavSurroundHeadPhoneHandler},
    {u"SpeakerQuarterQuavSurroundHeadPhone", C::SpeakerQuavSurroundHeadPhoneHandler},
    {u"HeadPhoneQuavSurroundHeadPhone", C::HeadPhoneQuavSurroundHeadPhoneHandler},
    {u"HeadPhoneQuavSurroundSpeakers", C::HeadPhoneQuavSurroundSpeakersHandler},
    {u"DialogInfo", C::InfoHandler, 1},
    {u"MicInBeamForming", C::MicInBeamFormingHandler},
    {u"SpeakerDolbyPLIIx", C::SpeakerDolbyPLIIxHandler},
    {u"SpeakerQuarterDolbyPLIIx", C::SpeakerDolbyPLIIxHandler},
    {u"SpeakerDTSNeoPC", C::SpeakerDTSNeoPCHandler},
    {u"SpeakerQuarterDTSNeoPC", C::SpeakerDTSNeoPCHandler},
    {u"DialogInfo_DetailWindow", C::InfoHandler, 0},
    {u"QuavSmartVolume", C::QuavSmartVolHandler},
    {u"QuavDynamicBass", C::QuavDynamicBassHandler},
    {u"QuavAudioSheenor", C::QuavAudioSheenorHandler},
    {u"QuavVoiceClarity", C::QuavVoiceClarityHandler},
    {u"AGC", C::AGCHandler},
    {u"SpeakerAmbiora", C::SpeakerAmbioraHandler},
    {u"SpeakerQuarterAmbiora", C::SpeakerAmbioraHandler},
    {u"HeadPhoneAmbiora", C::HeadPhoneAmbioraHandler},
    {u"SpeakerVirtualQuavSurroundHeadPhone", C::SpeakerVirtualQuavSurroundHeadPhoneHandler},
    {u"SpeakerQuarterVirtualQuavSurroundHeadPhone", C::SpeakerVirtualQuavSurroundHeadPhoneHandler},
    {u"SpeakerVirtualDolbyHPVS", C::SpeakerVirtualDolbyHPVSHandler},
    {u"SpeakerQuarterVirtualDolbyHPVS", C::SpeakerVirtualDolbyHPVSHandler},
    {u"SpeakerVirtualDolbyHPV2", C::SpeakerVirtualDolbyHPV2Handler},
    {u"SpeakerQuarterVirtualDolbyHPV2", C::SpeakerVirtualDolbyHPV2Handler},
};

// Names at the edges: decorated containment names, the first containing row winning.
const Expected kDecoratedNames[] = {
    {u"MicInAGC", C::AGCHandler},
    {u"LineInAGCPanel", C::AGCHandler},
    {u"HeadPhoneQuavSmartVolume", C::QuavSmartVolHandler},
    {u"SpeakerQuavDynamicBass", C::QuavDynamicBassHandler},
    {u"AGCQuavSmartVolume", C::QuavSmartVolHandler},
    {u"QuavVoiceClarityQuavAudioSheenor", C::QuavAudioSheenorHandler},
};

// Names no row accepts.
const char16_t* const kNoHandler[] = {
    u"",          u"mainwindow",          u"MAINWINDOW",          u"MainWindow ",          u"DesktopMicBeamForming",
    u"agc",       u"SpeakerQuarterSamplingRate", u"SpeakerQuarterGravelo", u"Speaker", u"HeadPhoneKaraoke",
};

// Runs the three tables through the factory: full names, decorated names and names that must give
// nothing.
TEST_F(HandlerFactory, EveryRowMakesItsClassAndEdgeNamesFollowTheRowOrder) {
  // Adding or dropping a name in the table stops the build until this count is changed too, so a
  // row cannot vanish from the test unnoticed.
  static_assert(std::size(kRowNames) == 103);  // the names of the 77 rows
  auto check = [](const Expected& e) {
    HandlerClass id{};
    // Starts at a value no row uses, so a flag that was never filled in cannot pass for the
    // expected 0.
    std::int32_t flag = -1;
    // A failed assertion leaves only the lambda, so the remaining names are still checked.
    ASSERT_TRUE(MadeFor(e.name, &id, &flag)) << wtext::ToUtf8(e.name);
    EXPECT_EQ(HandlerClassName(id), HandlerClassName(e.id)) << wtext::ToUtf8(e.name);
    EXPECT_EQ(flag, e.flag) << wtext::ToUtf8(e.name);
  };
  for (const Expected& e : kRowNames) check(e);
  // Row order decides here, not the position within the name. "AGCQuavSmartVolume" contains two
  // accepted names and goes to the smart volume class because that row comes before AGC. In the
  // same way "QuavVoiceClarityQuavAudioSheenor" goes to the sheenor class, although its text comes
  // second.
  for (const Expected& e : kDecoratedNames) check(e);
  // Matching is exact about case and spaces: "mainwindow" and "MainWindow " both fail, and "agc"
  // fails even though AGC is accepted anywhere within a name.
  for (const char16_t* name : kNoHandler) {
    HandlerClass id{};
    std::int32_t flag = 0;
    EXPECT_FALSE(MadeFor(name, &id, &flag)) << wtext::ToUtf8(name);
  }
  // An unknown name is answered with null and no message. The log is kept for names whose row
  // exists but whose class has no creator.
  EXPECT_TRUE(log_.empty());
}

TEST_F(HandlerFactory, EachCallMakesANewHandlerAndAnUnregisteredClassIsNamedOnce) {
  IHandler* first = CreateHandler(u"SpeakerEQ");
  IHandler* second = CreateHandler(u"SpeakerEQ");
  // Both handlers are still alive at this point. Had the first been released earlier, the second
  // could have been given the same address.
  EXPECT_NE(first, second);
  first->Release();
  second->Release();

  // An empty creator takes the class out of the registry again.
  RegisterHandlerClass(C::SpeakerEQHandler, {});
  RegisterHandlerClass(C::AGCHandler, {});
  EXPECT_EQ(CreateHandler(u"SpeakerEQ"), nullptr);
  EXPECT_EQ(CreateHandler(u"SpeakerEQ"), nullptr);
  EXPECT_EQ(CreateHandler(u"MicInAGC"), nullptr);
  EXPECT_EQ(CreateHandler(u"LineInAGC"), nullptr);
  // Four failed calls give two lines, because the message is remembered by class and not by name.
  // "LineInAGC" stays silent since "MicInAGC" has already named the AGC class.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "handler factory: no CSpeakerEQHandler is registered; \"SpeakerEQ\" gets no handler",
                      "handler factory: no CAGCHandler is registered; \"MicInAGC\" gets no handler"}));

  // Registered again, the class is made again; a creator that gives none gives none.
  Register(C::SpeakerEQHandler);
  IHandler* again = CreateHandler(u"SpeakerEQ");
  // Stops the test before a null handler would be released.
  ASSERT_NE(again, nullptr);
  again->Release();
  RegisterHandlerClass(C::HeadPhoneEQHandler, [](std::int32_t) -> IHandler* { return nullptr; });
  EXPECT_EQ(CreateHandler(u"HeadPhoneEQ"), nullptr);
  // Still two lines: HeadPhoneEQ has a creator, so its null answer is passed on without being
  // reported as a missing registration.
  EXPECT_EQ(log_.size(), 2u);

  // Forgetting every class forgets what was named too.
  ClearHandlerClasses();
  // SpeakerEQ was named once already, so a third line can appear only because clearing the
  // registry also dropped the record of named classes.
  EXPECT_EQ(CreateHandler(u"SpeakerEQ"), nullptr);
  EXPECT_EQ(log_.size(), 3u);
}

}  // namespace handler_factory_test
