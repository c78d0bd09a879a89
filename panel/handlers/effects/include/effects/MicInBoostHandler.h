#pragma once
// The microphone boost panel: a level the panel shows as a slider, or as a check box when the device
// offers at most one step. On Windows Vista or later the level is a float read with an argument (0
// the value, 1 its maximum, 2 its minimum, 3 its step); on older Windows an on/off integer.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IMicInBoostHandler {
 public:
  // Writes the level; 1 when done, else 0. The value text follows in both cases.
  virtual int SetBoost(float value) = 0;

 protected:
  ~IMicInBoostHandler() = default;
};

class CMicInBoostHandler : public CBaseHandler, public IMicInBoostHandler {
 public:
  CMicInBoostHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  int SetBoost(float value) override;

  static void InitDeviceDefaults(std::int32_t kind);

  // Check-box mode for a device range: the range holds at most one step, or is empty. A step of 0 or
  // less counts as 1.
  static bool IsCheckBoxMode(std::int32_t low, std::int32_t high, std::int32_t step);

 private:
  // The click on "BtnEnableBoost": from 0 to the maximum, from anything else to the minimum.
  void ToggleBoost();
  void ShowBoostMode(bool checkBox);
  // The value box's text: the boost in dB, none when it could not be read.
  std::u16string CurrentText() const;

  std::optional<std::int32_t> m_Current = 0;  // dB; none when it could not be read
  std::int32_t m_High = 20;
  std::int32_t m_Low = 0;
  std::int32_t m_Step = 20;
};
