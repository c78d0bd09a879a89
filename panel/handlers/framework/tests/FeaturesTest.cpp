/*
 * Asks the driver by name whether features are supported and compares the answers with what
 * simulated machines offer, then checks the parser for GUID text by itself. A feature name
 * normally starts with an endpoint kind, which picks the device; a bare name such as "AGC" is
 * asked of the current device, so selecting another device changes its answer. The machine must be
 * enumerated before the questions, and a reported system version or a faulty library answer must
 * be in place before the question it should affect.
 */
#include <cstring>

#include "DeviceAccessFixture.h"
#include "win32/system.h"

namespace {

using Features = DeviceAccess;

TEST_F(Features, TheTableOnEveryKindOfTheFullMachine) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);  // the speakers are current
  const struct {
    const char16_t* name;
    bool supported;
  } cases[] = {
      {u"SpeakerVol", true},
      {u"StereoMixVol", true},  // disabled, but present
      {u"HDMIVol", false},      // unplugged
      {u"SPDIFInRCAVol", false}, // listed as SPDIFIn
      {u"SPDIFInVol", true},
      {u"SpeakerSetting", true},         // output terminals
      {u"HeadPhoneSetting", true},       // a headphone
      {u"SpeakerQuarterSetting", true},  // four channels
      {u"SPDIFOutSetting", false},
      {u"SpeakerGravelo", true},
      {u"SpeakerQuarterGravelo", true},
      {u"SPDIFOutEQ", true},
      {u"HeadPhoneGravelo", false},
      {u"SpeakerKaraoke", true},  // pitch shifter or vocal fading
      {u"HeadPhoneKaraoke", false},
      {u"MicInKaraoke", true},     // singing echo and voice changer together
      {u"DesktopMicKaraoke", false},
      {u"DesktopMicQuavMorphel", true},
      {u"MicInQuavMorphel", false},
      {u"MicInENC", true},
      {u"LineInENC", false},
      {u"SpeakerDTSNeoPC", true},
      {u"SpeakerDolbyPLIIx", true},
      {u"SpeakerDolbyHPVS", true},
      {u"HeadPhoneDolbyHPV2", true},
      {u"HeadPhoneEX", true},
      {u"SPDIFOutSVN", true},
      {u"SpeakerSVN", false},
      {u"HeadPhoneQuavSurroundHeadPhone", true},
      {u"SpeakerQuavSurroundSpeakers", true},
      {u"HeadPhoneAmbiora", true},
      {u"HeadPhoneHWEQ", true},
      {u"SpeakerQuarterHWEQ", false},
      {u"SPDIFOutIsSupportDolbyDigitalLive", true},
      {u"SPDIFOutIsSupportDTSInteractive", true},
      {u"HeadPhoneIsSupportQuavSurround71", true},
      {u"MicInBoost", true},
      {u"MicInAGC", true},
      {u"DesktopMicAGC", false},
      {u"SpeakerVirtualDolbyHPVS", true},
      {u"SpeakerVirtualQuavSurroundHeadPhone", false},
      {u"HeadPhoneVirtualQuavSurroundHeadPhone", true},
      {u"HeadPhoneVirtualDolbyHPV2", false},
      {u"SpeakerPitchShifter", true},
      {u"MicInSingingEcho", true},
      {u"SpeakerBogus", false},
      {u"Speaker", false},
      {u"", false},
      {u"AGC", false},                // the current device: the speakers
      {u"AAVolumeControl", false},
      {u"EQ", true},
  };
  // The answer can be a masked word rather than 0 or 1, so the table compares only whether it is
  // zero. A failure names its row and the loop goes on.
  for (const auto& c : cases) EXPECT_EQ(driver->IsFeatureSupported(c.name) != 0, c.supported) << Narrow(c.name);
  EXPECT_EQ(driver->IsFeatureSupported(u"SpeakerVirtual"), 0x1);  // the masked word itself
  // The bit comes back where it stands in the word: 0x4 here, not 1. Callers have to test for
  // non-zero instead of comparing with 1.
  EXPECT_EQ(driver->IsFeatureSupported(u"SpeakerDolbyHPVS"), 0x4);
  // The same two bare names were unsupported in the table while the speakers were current, so only
  // the selected device has changed.
  ASSERT_EQ(driver->SelectCurrentDevice(u"MicInVol"), 1);
  EXPECT_EQ(driver->IsFeatureSupported(u"AGC"), 1);
  EXPECT_EQ(driver->IsFeatureSupported(u"AAVolumeControl"), 1);
}

TEST_F(Features, ExtensionsOnlyAfterXpAndGuidsOnlyWhenTheyParse) {
  // Version 5.1 is Windows XP. It is set before the driver enumerates, so the whole run sees the
  // older system.
  wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5, 1, 2600, u"Service Pack 3"});
  app_->InitFolders();
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  EXPECT_EQ(driver->IsFeatureSupported(u"HeadPhoneEX"), 0);
  // Before Vista a USB microphone has no boost, and the gain control is read as an integer.
  EXPECT_EQ(driver->IsFeatureSupported(u"MicInBoost"), 0);
  EXPECT_EQ(driver->IsFeatureSupported(u"MicInAGC"), 1);
  // The intact answer is checked first, so the zeros that follow can be put down to the faults.
  EXPECT_EQ(driver->IsFeatureSupported(u"HeadPhoneVirtualQuavSurroundHeadPhone"), 1);
  simql::SetAnswerFault(u"VirtualSurroundEffectControl", simql::Answer::Garbage);
  EXPECT_EQ(driver->IsFeatureSupported(u"HeadPhoneVirtualQuavSurroundHeadPhone"), 0);
  // Text without its terminator must count as unsupported too, just like text that is no GUID.
  simql::SetAnswerFault(u"VirtualSurroundEffectControl", simql::Answer::Unterminated);
  EXPECT_EQ(driver->IsFeatureSupported(u"HeadPhoneVirtualQuavSurroundHeadPhone"), 0);
}

TEST(GuidText, RegistryAndPlainForms) {
  const struct {
    const char16_t* text;
    // The flag makes braces required when true and forbidden when false, so each form is refused
    // under the other setting. Letter case does not matter, but a missing digit, a non-hex letter
    // or a wrong separator fails the parse.
    bool braces, parses;
  } cases[] = {
      {u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}", true, true},
      {u"{c7600b33-1aa6-4383-918d-30d848bbad3e}", true, true},
      {u"C7600B33-1AA6-4383-918D-30D848BBAD3E", false, true},
      {u"C7600B33-1AA6-4383-918D-30D848BBAD3E", true, false},
      {u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}", false, false},
      {u"{C7600B33-1AA6-4383-918D-30D848BBAD3}", true, false},
      {u"{C7600B33-1AA6-4383-918D-30D848BBAD3G}", true, false},
      {u"{C7600B33+1AA6-4383-918D-30D848BBAD3E}", true, false},
      {u"", true, false},
  };
  for (const auto& c : cases) {
    quenlink::Guid guid{};
    EXPECT_EQ(ParseGuidText(c.text, c.braces, &guid), c.parses) << Narrow(c.text);
  }
  quenlink::Guid guid{};
  ASSERT_TRUE(ParseGuidText(u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}", true, &guid));
  EXPECT_EQ(guid.data1, 0xC7600B33u);
  EXPECT_EQ(guid.data2, 0x1AA6);
  EXPECT_EQ(guid.data3, 0x4383);
  // The first three groups are stored as numbers, while the last eight bytes keep the order of the
  // text: "918D" becomes 0x91, 0x8D.
  const std::uint8_t tail[8] = {0x91, 0x8D, 0x30, 0xD8, 0x48, 0xBB, 0xAD, 0x3E};
  EXPECT_EQ(std::memcmp(guid.data4, tail, 8), 0);
}

}  // namespace
