#pragma once
// Bass management on the speakers: the switch, the crossover frequency, the subwoofer level and a
// large/small choice per speaker pair. The panel shows only the speakers the channel count has.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IGraveloHandler {
 public:
  // Each answers 1 when the device took the write, 0 when it refused it.
  virtual int SetEnable(std::int32_t on) = 0;
  virtual int SetCrossoverFrequency(std::int32_t frequency) = 0;
  virtual int SetBassLevel(std::int32_t level) = 0;
  virtual int SetFrontLarge(std::int32_t large) = 0;
  virtual int SetSideLarge(std::int32_t large) = 0;
  virtual int SetBackLarge(std::int32_t large) = 0;
  virtual int SetCenterLarge(std::int32_t large) = 0;

 protected:
  ~IGraveloHandler() = default;
};

class CGraveloHandler : public CBaseHandler, public IGraveloHandler {
 public:
  // Speakers in panel order: front left, centre, front right, side left, side right, back left, back
  // right.
  static constexpr int kSpeakers = 7;

  CGraveloHandler();
  // Start-up: only when "Enable_BM_GFX" of the kind cannot be read, off, 100 Hz, level 0, all small.
  static void InitDeviceDefaults(std::int32_t kind);

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  void OnPlayStart(int) override {}
  void OnPlayEnd(int) override {}

  int SetEnable(std::int32_t on) override;
  int SetCrossoverFrequency(std::int32_t frequency) override;
  int SetBassLevel(std::int32_t level) override;
  int SetFrontLarge(std::int32_t large) override;
  int SetSideLarge(std::int32_t large) override;
  int SetBackLarge(std::int32_t large) override;
  int SetCenterLarge(std::int32_t large) override;

 private:
  void ReadState();
  // One speaker's flag written with the others' as the mask; a refused one is put back.
  int SetLargeSpeaker(int index, std::int32_t large);
  std::int32_t LargeMask() const;

  // Slider positions; none when they could not be read.
  std::optional<float> m_nCrossoverFrequency = 100.0f;
  std::optional<float> m_nBassLevel = 0.0f;
  std::int32_t m_bEnabled = 0;
  std::array<std::int32_t, kSpeakers> m_Large{};
  bool m_bLargeRead = false;  // whether the sizes' mask was read
  std::int32_t m_nChannelCount = 2;
};
