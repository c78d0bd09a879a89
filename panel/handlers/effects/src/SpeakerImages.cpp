#include "effects/SpeakerImages.h"

#include <algorithm>

#include "framework/BaseHandler.h"
#include "framework/MainHandler.h"
#include "framework/SoundPlay.h"
#include "skin/SkinButton.h"

std::u16string GetSpeakerImageName(const IHandler*, std::int32_t channel) {
  if (channel < 0 || channel >= static_cast<std::int32_t>(kSpeakerImageNames.size())) return u"";
  return std::u16string(kSpeakerImageNames[static_cast<std::size_t>(channel)]);
}

std::int32_t GetSpeakerIndexFromImage(const IHandler*, std::u16string_view image) {
  const auto it = std::find(kSpeakerImageNames.begin(), kSpeakerImageNames.end(), image);
  return it == kSpeakerImageNames.end() ? 0 : static_cast<std::int32_t>(it - kSpeakerImageNames.begin());
}

void ShowSpeakerTestStart(const CBaseHandler& handler, std::int32_t channel) {
  IMainHandler* main = handler.GetMainHandler();
  const BOOL playing = main != nullptr && main->GetSoundPlay()->IsPlaying() ? TRUE : FALSE;
  if (auto* button = handler.FindControlAs<CxSkinButton>(u"BtnSpeakerTest")) button->SetCheck(playing, TRUE);
  const std::u16string image = GetSpeakerImageName(&handler, channel);
  if (image.empty()) return;
  if (auto* speaker = handler.FindControlAs<CxSkinButton>(image)) speaker->SetCheck(TRUE, TRUE);
}
