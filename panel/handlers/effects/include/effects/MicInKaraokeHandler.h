#pragma once
// The karaoke panel of a capture endpoint: the microphone echo with its level, and the voice changer
// with four presets. Switching one on switches the other off. A section the device lacks is hidden;
// when only the voice changer is offered it takes the echo section's place.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IMicInKaraokeHandler {
 public:
  // Each answers 1 when the write was done, 0 when it was refused.
  virtual int ToggleMicEcho() = 0;
  virtual int SetMicEchoLevel(float level) = 0;
  virtual int ToggleVoiceChanger() = 0;
  virtual int SetVoiceChangerPreset(int preset) = 0;

 protected:
  ~IMicInKaraokeHandler() = default;
};

class CMicInKaraokeHandler : public CBaseHandler, public IMicInKaraokeHandler {
 public:
  CMicInKaraokeHandler();
  // Start-up, for a device that offers the echo or the voice changer: each offered section's keys are
  // written 0 only when its switch cannot be read on the kind.
  static void InitDeviceDefaults(std::int32_t kind, std::int32_t echo, std::int32_t voiceChanger);

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  // Writes every change; reports the level when the drag ends.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  int ToggleMicEcho() override;
  int SetMicEchoLevel(float level) override;
  int ToggleVoiceChanger() override;
  int SetVoiceChangerPreset(int preset) override;

 private:
  void ReadState();
  void UpdateControls(int echoPart, int voicePart);
  void UpdateEcho();
  void UpdateVoiceChanger();
  int ResetMicEcho();
  // One section's switch flipped and written; when switched on, its rival (when supported) switched off.
  int ToggleSection(std::int32_t& member, const char16_t* key, std::int32_t& rival, const char16_t* rivalKey,
                    std::int32_t rivalSupported);
  // The voice-changer section at its markup place or in the hidden echo section's.
  void PlaceVoiceChanger();

  std::int32_t m_bMicEcho = 0;
  std::int32_t m_bVoiceChanger = 0;
  std::optional<float> m_fMicEchoLevel = 0.0f;    // none when it could not be read
  std::optional<std::int32_t> m_nVoicePreset = 0;  // none when it could not be read
  std::int32_t m_bEchoSupported = 0;
  std::int32_t m_bVoiceChangerSupported = 0;
  std::optional<RECT> m_VoiceChangerHome;  // the markup rectangle, once the section has moved
};
