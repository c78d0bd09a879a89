// The speaker test of the channel settings panels on the manual clock: the channels of each layout in
// turn with their images, the 500 ms between accepted clicks, clicks during a test, a layout change
// during a test, a single speaker, and leaving the panel.


#include "DevicePanelFixture.h"
#include "effects/SpeakerImages.h"
#include "framework/SoundPlay.h"
#include "win32/sleepwaker.h"

namespace speaker_test_test {

constexpr std::uint32_t kSoundMs = 600;
const char* const kFiles[] = {"L-Front.wav", "R-Front.wav", "L-BackSurround.wav", "R-BackSurround.wav",
                              "Center.wav",  "Subwoofer.wav", "L-Surround.wav",   "R-Surround.wav"};

class SpeakerTest : public DevicePanel {
 protected:
  void SetUp() override {
    DevicePanel::SetUp();
    for (const char* file : kFiles) WriteTestSound(file, kSoundMs);
  }
  CSoundPlay& Player() { return *main_->GetSoundPlay(); }
  // The channels whose sounds the library played, in order.
  static std::vector<int> Played() {
    std::vector<int> channels;
    for (const simql::TestSound& sound : simql::TestSounds()) {
      const std::string path = Narrow(sound.path);
      for (int channel = 0; channel < 8; ++channel)
        if (path.ends_with(std::string("\\") + kFiles[channel])) channels.push_back(channel);
    }
    return channels;
  }
  // The speaker images checked now.
  std::vector<int> Lit() const {
    std::vector<int> channels;
    for (int channel = 0; channel < 8; ++channel)
      if (Checked(effects::GetSpeakerImageName(nullptr, channel))) channels.push_back(channel);
    return channels;
  }
  bool ImagesClickable() const {
    for (int channel = 0; channel < effects::kSpeakerChannels; ++channel) {
      auto* image = Control<CxSkinButton>(effects::GetSpeakerImageName(nullptr, channel));
      if (image != nullptr && !image->m_bClickArmed) return false;
    }
    return true;
  }
  // The sound playing ends, as the main dialog hands the library's report to the sequencer.
  void SoundEnds() { Player().OnPlayFinished(0, 0); }
};

// Each layout's channels in turn, each image checked while its sound plays.
TEST_F(SpeakerTest, TheTestPlaysTheLayoutsChannelsClockwiseEndingWithTheSubwoofer) {
  const struct {
    const char16_t* panel;
    const char16_t* count;
    std::vector<int> order;
  } rows[] = {
      {u"SpeakerSetting", u"6", {0, 4, 1, 3, 2, 5}},
      {u"SpeakerSetting", u"8", {0, 4, 1, 7, 3, 2, 6, 5}},
      {u"SpeakerSetting", u"4", {0, 1, 3, 2}},
      {u"SpeakerSetting", u"2", {0, 1}},
      {u"HeadPhoneSetting", u"2", {0, 1}},
  };
  Machine(simql::Fixture::Full);
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.panel) + " " + Narrow(row.count));
    ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"DevChannelNumControl", 0, row.count));
    if (handler_ != nullptr && handler_->GetName() == std::u16string(row.panel) + u"Handler") handler_->Refresh();
    else ASSERT_NE(Show(row.panel), nullptr);
    const std::size_t before = Played().size();
    sysclock::AdvanceMs(1000);
    Click(u"BtnSpeakerTest");
    EXPECT_FALSE(ImagesClickable());
    for (std::size_t i = 0; i < row.order.size(); ++i) {
      EXPECT_EQ(Played().size(), before + i + 1);
      EXPECT_EQ(Played().back(), row.order[i]);
      EXPECT_EQ(Lit(), std::vector<int>{row.order[i]});
      EXPECT_TRUE(Checked(u"BtnSpeakerTest"));
      SoundEnds();
    }
    EXPECT_EQ(Lit(), std::vector<int>{});
    EXPECT_FALSE(Checked(u"BtnSpeakerTest"));
    EXPECT_TRUE(ImagesClickable());
    EXPECT_FALSE(Player().IsPlaying());
  }
}

TEST_F(SpeakerTest, OneTestClickIsTakenPer500MillisecondsAndAClickDuringATestStopsIt) {
  Machine(simql::Fixture::Full);
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"DevChannelNumControl", 0, u"6"));
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  sysclock::AdvanceMs(1000);
  Click(u"BtnSpeakerTest");
  ASSERT_TRUE(Player().IsSequence());
  sysclock::AdvanceMs(500);
  Click(u"BtnSpeakerTest");
  EXPECT_TRUE(Player().IsSequence());
  EXPECT_EQ(Played(), std::vector<int>{0});
  // A speaker's image during the test: its click is swallowed and nothing plays.
  Click(u"ImgRB");
  EXPECT_EQ(Played(), std::vector<int>{0});
  EXPECT_TRUE(Player().IsSequence());
  sysclock::AdvanceMs(1);
  {
    wwin::SleepWaker waker;  // the stop pauses 100 ms on the clock
    Click(u"BtnSpeakerTest");
  }
  EXPECT_FALSE(Player().IsPlaying());
  EXPECT_FALSE(Checked(u"BtnSpeakerTest"));
  EXPECT_TRUE(ImagesClickable());
  EXPECT_EQ(Lit(), std::vector<int>{3});  // the image the swallowed click toggled; the test never played it
}

TEST_F(SpeakerTest, ASpeakersImagePlaysItAloneAndANewLayoutStopsTheTestBeforeItIsWritten) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  sysclock::AdvanceMs(1000);
  Click(u"ImgWoofer");
  EXPECT_EQ(Played(), std::vector<int>{5});
  EXPECT_TRUE(Checked(u"BtnSpeakerTest"));
  EXPECT_EQ(Lit(), std::vector<int>{5});
  SoundEnds();
  EXPECT_FALSE(Checked(u"BtnSpeakerTest"));
  EXPECT_EQ(Lit(), std::vector<int>{});
  EXPECT_TRUE(ImagesClickable());

  // Too soon after the last click, an image plays nothing and is unchecked again.
  sysclock::AdvanceMs(200);
  Click(u"ImgLS");
  EXPECT_EQ(Played(), std::vector<int>{5});
  EXPECT_EQ(Lit(), std::vector<int>{});

  sysclock::AdvanceMs(1000);
  Click(u"BtnSpeakerTest");
  ASSERT_TRUE(Player().IsPlaying());
  simql::ClearLog();
  {
    wwin::SleepWaker waker;
    Click(u"Channels2");
  }
  EXPECT_FALSE(Player().IsPlaying());
  std::vector<std::string> calls;
  for (const simql::LogEntry& entry : simql::Log())
    if (entry.exportName == "StopTestSound" || entry.set == 1) calls.push_back(entry.exportName + " " + Narrow(entry.key));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "StopTestSound ");
  EXPECT_EQ(calls[1], "PropertyControl DevChannelNumControl");
}

// Leaving the panel stops the sound; the old handler hears nothing more.
TEST_F(SpeakerTest, LeavingThePanelStopsTheSoundWithoutReportingToIt) {
  Machine(simql::Fixture::Headset);
  ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
  sysclock::AdvanceMs(1000);
  Click(u"BtnSpeakerTest");
  ASSERT_TRUE(Player().IsPlaying());
  handler_->StopWork();
  EXPECT_FALSE(Player().IsPlaying());
  EXPECT_EQ(Player().GetListener(), nullptr);
  EXPECT_EQ(Lit(), std::vector<int>{0});
  EXPECT_TRUE(Checked(u"BtnSpeakerTest"));
}

}  // namespace speaker_test_test
