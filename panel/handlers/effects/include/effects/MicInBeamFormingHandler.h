#pragma once
// The microphone's beam-forming panel: one switch, kept in a member set by each refresh. Turning it
// on switches noise cancellation off.

#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

class IMicInBeamFormingHandler {
 public:
  // Not used: the panel's button writes the switch itself. Answers 0.
  virtual int Operation() = 0;

 protected:
  ~IMicInBeamFormingHandler() = default;
};

class CMicInBeamFormingHandler : public CBaseHandler, public IMicInBeamFormingHandler {
 public:
  CMicInBeamFormingHandler();

  void RefreshControls() override;
  // Any button of the panel toggles. A refused write puts the member back, reporting nothing.
  BOOL OnClick(const std::u16string& name) override;

  int Operation() override { return 0; }

  // Start-up default: 0 where the device cannot read the switch.
  static void InitDeviceDefaults(std::int32_t kind);

 private:
  // The panel shows `m_On` (no redraw) and is invalidated.
  void ShowState();

  std::int32_t m_On = 0;
};
