// The channel-to-image table of the speaker panels and the speaker test they share.

#include "effects/SpeakerImages.h"

#include <array>
#include <vector>

#include "effects/EffectSupport.h"
#include "framework/MainHandler.h"
#include "framework/SoundPlay.h"

namespace effects {
namespace {

// Connects the speaker pictures of a panel to the sound player. A position in the table is the
// channel number, so ImgLF is channel 0 and ImgCenter channel 4. ClickSpeakerTest starts or stops
// playback and names a listener, whose start and end callbacks come back through ShowPlayStart and
// ShowPlayEnd to light and clear the picture.
constexpr std::array<const char16_t*, kSpeakerChannels> kSpeakerImages = {
    u"ImgLF", u"ImgRF", u"ImgLB", u"ImgRB", u"ImgCenter", u"ImgWoofer", u"ImgLS", u"ImgRS"};
constexpr const char16_t* kTestButton = u"BtnSpeakerTest";

bool IsSpeakerImage(const std::u16string& name) {
  for (const char16_t* image : kSpeakerImages)
    if (name == image) return true;
  return false;
}

CSoundPlay* Player(const CBaseHandler& handler) {
  IMainHandler* main = handler.GetMainHandler();
  return main != nullptr ? main->GetSoundPlay() : nullptr;
}

BOOL IsPlaying(const CBaseHandler& handler) {
  const CSoundPlay* player = Player(handler);
  return player != nullptr && player->IsPlaying() ? TRUE : FALSE;
}

// The test button follows the player, not the channel: in a sequence one channel can end while the
// test goes on. A channel outside the table changes the button alone.
void ShowPlayState(CBaseHandler& handler, int channel, BOOL imageChecked) {
  SetCheck(handler, kTestButton, IsPlaying(handler), TRUE);
  const std::u16string image = GetSpeakerImageName(&handler, channel);
  if (!image.empty()) SetCheck(handler, image, imageChecked, TRUE);
}

}  // namespace

std::u16string GetSpeakerImageName(const IHandler*, int channel) {
  if (channel < 0 || channel >= kSpeakerChannels) return u"";
  return kSpeakerImages[static_cast<std::size_t>(channel)];
}

int GetSpeakerIndexFromImage(const IHandler*, const std::u16string& imageName) {
  for (std::size_t channel = 0; channel < kSpeakerImages.size(); ++channel)
    if (imageName == kSpeakerImages[channel]) return static_cast<int>(channel);
  // An unknown name gives 0, the same as ImgLF, so callers must check the name first, as
  // ClickSpeakerTest does.
  return 0;
}

bool ClickSpeakerTest(CBaseHandler& handler, ISoundPlayListener* listener, const std::u16string& name) {
  const bool test = name == kTestButton;
  if (!test && !IsSpeakerImage(name)) return false;
  CSoundPlay* player = Player(handler);
  // The click is claimed even without a player, so the caller does not look further for its name.
  if (player == nullptr) return true;
  if (!test) {
    player->SetListener(listener);
    player->Play(GetSpeakerIndexFromImage(&handler, name));
    return true;
  }
  if (player->IsPlaying()) {
    player->Stop(1);
  } else {
    player->SetListener(listener);
    player->PlaySequence(std::vector<std::int32_t>(std::begin(kSpeakerTestOrder), std::end(kSpeakerTestOrder)));
  }
  // The player is asked again, so a sequence that did not start leaves the button unchecked.
  SetCheck(handler, kTestButton, player->IsPlaying() ? TRUE : FALSE, FALSE);
  return true;
}

void ShowPlayStart(CBaseHandler& handler, int channel) { ShowPlayState(handler, channel, TRUE); }
void ShowPlayEnd(CBaseHandler& handler, int channel) { ShowPlayState(handler, channel, FALSE); }

void ClearSpeakerTest(CBaseHandler& handler) {
  SetCheck(handler, kTestButton, FALSE, FALSE);
  for (const char16_t* image : kSpeakerImages) SetCheck(handler, image, FALSE, FALSE);
}

}  // namespace effects
