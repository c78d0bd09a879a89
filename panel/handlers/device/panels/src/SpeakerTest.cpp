// The speaker test of the channel settings panels: the test button plays the layout's channels in
// turn, a speaker image plays its channel alone; at most one test click is taken per 500 ms; the
// images show the playing channel and swallow clicks while a sound plays.

#include "PanelSupport.h"
#include "effects/SpeakerImages.h"
#include "framework/MainHandler.h"
#include "framework/SoundPlay.h"
#include "panel/Messages.h"
#include "panels/SettingHandler.h"
#include "skin/SkinButton.h"
#include "win32/sync.h"

using namespace devpanels;

BOOL CSettingHandler::AcceptTestClick() {
  const DWORD now = GetTickCount();
  if (now - m_LastTestClick <= kTestClickInterval) return FALSE;
  m_LastTestClick = now;
  return TRUE;
}

void CSettingHandler::SetSpeakerImagesClickable(BOOL clickable) {
  for (int channel = 0; channel < effects::kSpeakerChannels; ++channel)
    if (auto* button = FindAs<CxSkinButton>(*this, effects::GetSpeakerImageName(this, channel)))
      button->m_bClickArmed = clickable;
}

void CSettingHandler::OnTestButton() {
  IMainHandler* main = GetMainHandler();
  if (main == nullptr || !AcceptTestClick()) return;
  CSoundPlay* player = main->GetSoundPlay();
  if (player->IsPlaying()) {
    SetSpeakerImagesClickable(TRUE);
    player->Stop(1);
  } else {
    SetSpeakerImagesClickable(FALSE);
    player->SetListener(this);
    StartSpeakerTest();
  }
  SetCheck(*this, u"BtnSpeakerTest", player->IsPlaying() ? TRUE : FALSE, FALSE);
  FlushMouseMessages();
}

void CSettingHandler::OnSpeakerImage(const std::u16string& name) {
  IMainHandler* main = GetMainHandler();
  if (main != nullptr && AcceptTestClick() && !main->GetSoundPlay()->IsPlaying()) {
    SetSpeakerImagesClickable(FALSE);
    main->GetSoundPlay()->SetListener(this);
    main->GetSoundPlay()->Play(effects::GetSpeakerIndexFromImage(this, name));
  } else {
    SetCheck(*this, name, FALSE, TRUE);  // a click during a test, or too soon after the last, plays nothing
  }
  FlushMouseMessages();
}

void CSettingHandler::OnPlayStart(int channel) { effects::ShowPlayStart(*this, channel); }

void CSettingHandler::OnPlayEnd(int channel) {
  IMainHandler* main = GetMainHandler();
  CSoundPlay* player = main != nullptr ? main->GetSoundPlay() : nullptr;
  SetCheck(*this, u"BtnSpeakerTest", player != nullptr && player->IsPlaying() ? TRUE : FALSE, TRUE);
  SetCheck(*this, effects::GetSpeakerImageName(this, channel), FALSE, TRUE);
  if (player == nullptr || !player->IsSequence()) SetSpeakerImagesClickable(TRUE);
}
