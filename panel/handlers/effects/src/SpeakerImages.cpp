// The channel-to-image table of the speaker panels.

#include "effects/SpeakerImages.h"

#include <array>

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

}  // namespace effects
