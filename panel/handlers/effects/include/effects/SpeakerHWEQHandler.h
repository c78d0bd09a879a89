#pragma once
// The hardware tone panel: the device's own bass and treble, one slider each, float values. The
// same handler, with the same name, serves the speaker, rear-speaker and headphone panels. There are
// no start-up defaults.

#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class ISpeakerHWEQHandler {
 public:
  // Three operations this panel does not use; each answers 1.
  virtual int Operation1() = 0;
  virtual int Operation2() = 0;
  virtual int Operation3() = 0;

 protected:
  ~ISpeakerHWEQHandler() = default;
};

class CSpeakerHWEQHandler : public CBaseHandler, public ISpeakerHWEQHandler {
 public:
  CSpeakerHWEQHandler();

  void RefreshControls() override;
  // Every change is written, final or not; a taken one is reported.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  int Operation1() override { return 1; }
  int Operation2() override { return 1; }
  int Operation3() override { return 1; }

  void SetBass(float value);
  void SetTreble(float value);

 private:
  void ReadState();
  void SetLevel(const std::u16string& key, float value);

  std::optional<float> m_fBass = 0.0f;    // last value read from the bass control, none when unread
  std::optional<float> m_fTreble = 0.0f;  // last value read from the treble control, none when unread
};
