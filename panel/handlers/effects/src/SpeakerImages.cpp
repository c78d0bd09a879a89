// The channel-to-image table of the speaker panels.

#include "effects/SpeakerImages.h"

#include <algorithm>
#include <array>

#include "framework/BaseHandler.h"
#include "framework/MainHandler.h"
#include "framework/SoundPlay.h"
#include "skin/SkinButton.h"

namespace effects {
namespace {

constexpr std::array<const char16_t*, kSpeakerChannels> kSpeakerImages = {
    u"ImgLF", u"ImgRF", u"ImgLB", u"ImgRB", u"ImgCenter", u"ImgWoofer", u"ImgLS", u"ImgRS"};

}  // namespace

std::u16string GetSpeakerImageName(const IHandler*, int channel) {
  if (channel < 0 || channel >= kSpeakerChannels) return u"";
  return kSpeakerImages[static_cast<std::size_t>(channel)];
}

int GetSpeakerIndexFromImage(const IHandler*, const std::u16string& imageName) {
  for (std::size_t channel = 0; channel < kSpeakerImages.size(); ++channel)
    if (imageName == kSpeakerImages[channel]) return static_cast<int>(channel);
  return 0;
}

bool IsSpeakerImage(const std::u16string& name) {
  return std::find(kSpeakerImages.begin(), kSpeakerImages.end(), name) != kSpeakerImages.end();
}

void ShowSpeakerTestStart(const CBaseHandler& handler, int channel) {
  IMainHandler* main = handler.GetMainHandler();
  const BOOL playing = main != nullptr && main->GetSoundPlay()->IsPlaying() ? TRUE : FALSE;
  if (auto* button = handler.FindControlAs<CxSkinButton>(u"BtnSpeakerTest")) button->SetCheck(playing, TRUE);
  const std::u16string image = GetSpeakerImageName(&handler, channel);
  if (image.empty()) return;
  if (auto* speaker = handler.FindControlAs<CxSkinButton>(image)) speaker->SetCheck(TRUE, TRUE);
}

}  // namespace effects
