#pragma once
// CAGCHandler: the automatic gain control of a capture endpoint's panel (every panel name holding
// "AGC"): the check button "BtnEnableAGC", optionally the slider "AGC" (any value whose whole part is
// not 0 means on) and the current device's property "AGCControl". It reads the device anew for every
// operation and reports nothing to the main handler. The handler takes no lock and touches only the
// device-access object and, in Refresh, its own controls.

#include <cstdint>

#include "framework/BaseHandler.h"

inline constexpr const char16_t* kAGCControl = u"AGCControl";

class CAGCHandler : public CBaseHandler {
 public:
  CAGCHandler();

  void RefreshControls() override;
  // "BtnEnableAGC" toggles the control; 1 for every name.
  BOOL OnClick(const std::u16string& name) override;
  // "AGC" sets the control from the slider's value (its answer); 0 for other names.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  // Writes "AGCControl" 1 when the value's whole part is not 0, else 0: 1 when written (the whole part
  // is then kept), 0 when the write was refused or the value is not a finite number.
  virtual int SetAGC(float value);
  // Writes the opposite of what the device reports; 1 whatever the write answered.
  virtual int ToggleAGC();
  // 1 when "AGCControl" reads non-zero; a failed read counts as off.
  virtual int IsAGCEnabled();

  std::int32_t LastValue() const { return m_nAGCValue; }

 private:
  std::int32_t m_nAGCValue = 0;
};
