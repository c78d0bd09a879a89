#pragma once
// The brand spatialiser in its speaker mode ("QuavSurroundSpeakers") for a two-channel output: the
// switch, channel copy, the sound-field expansion, the virtual speaker angle, music or movie, and the
// speaker test. The spatialiser's keys are shared with the headphone surround panels; this panel
// writes "VELDAN_HPSPK_USEHP" 0 when it switches the effect on.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IQuavSurroundSpeakersHandler {
 public:
  // Each answers 1 when the device took the write, else 0.
  virtual int ToggleEnable() = 0;
  virtual int ToggleChannelCopy() = 0;
  virtual int SetSoundFieldExpansion(float value) = 0;
  virtual int SetSpeakerAngle(float degrees) = 0;

 protected:
  ~IQuavSurroundSpeakersHandler() = default;
};

namespace effects {
// The spatialiser's music (0) or movie (1) mode, the one mode operation of the headphone and speaker
// surround panels: written and reported with 0; a refused write selects the mode the device reads
// back. Always 0.
int SetSpatialiserMode(CBaseHandler& handler, std::int32_t mode);
}  // namespace effects

class CQuavSurroundSpeakersHandler : public CBaseHandler, public IQuavSurroundSpeakersHandler {
 public:
  CQuavSurroundSpeakersHandler();

  void RefreshControls() override;
  // Stops a playing test sound and waits for it, nobody getting its end.
  void StopWork() override;
  // The mode operation (effects::SetSpatialiserMode).
  virtual int SetMode(std::int32_t mode);

  BOOL OnClick(const std::u16string& name) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  void OnPlayStart(int channel) override;
  void OnPlayEnd(int channel) override;

  int ToggleEnable() override;
  int ToggleChannelCopy() override;
  int SetSoundFieldExpansion(float value) override;
  int SetSpeakerAngle(float degrees) override;

  // Start-up defaults, by the switch: only a device that cannot read it gets them.
  static void InitDeviceDefaults(std::int32_t kind);
  // The stored angle index of a whole number of degrees: 5, 10, 15, 20 give 0..3, 25 and 30 give 4,
  // and anything else is held to 0..4.
  static std::int32_t AngleIndexOf(std::int32_t degrees);
  // The degrees an index shows: 5, 10, 15, 20, 30; 5 for an index outside 0..4.
  static float AngleOfIndex(std::int32_t index);

 private:
  void ReadState();

  // Valid after the first refresh; before it, what a device without values shows.
  std::int32_t m_bEnabled = 0;
  std::int32_t m_bChannelCopy = 0;
  std::optional<float> m_fSoundFieldExpansion = 0.0f;  // none when it could not be read
  std::optional<float> m_fSpeakerAngle = 5.0f;
};

class CSpeakerQuavSurroundSpeakersHandler : public CQuavSurroundSpeakersHandler {
 public:
  CSpeakerQuavSurroundSpeakersHandler();
};

class CHeadPhoneQuavSurroundSpeakersHandler : public CQuavSurroundSpeakersHandler {
 public:
  CHeadPhoneQuavSurroundSpeakersHandler();
};
