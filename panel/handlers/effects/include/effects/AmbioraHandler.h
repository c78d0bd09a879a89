#pragma once
// The Ambiora panel: the device's channel-copy effect with its diagrams for 4, 6 or 8 output
// channels. Switching channel copy also sets "GFSControl"; the panel warns when the output has two
// channels and neither the speaker nor the headphone surround is on. The family keeps one on/off
// flag shared by all its handlers: every refresh sets it, a click flips it without reading the device.

#include <atomic>
#include <string>

#include "framework/BaseHandler.h"

class IAmbioraHandler {
 public:
  // TRUE when done; FALSE when the channel-copy write was refused or, switching off, the headphone
  // surround could not be read.
  virtual BOOL ToggleEnable() = 0;

 protected:
  ~IAmbioraHandler() = default;
};

class CAmbioraHandler : public CBaseHandler, public IAmbioraHandler {
 public:
  CAmbioraHandler();

  void RefreshControls() override;
  // "BtnEnableAO" toggles, reports and refreshes; "ChannelsSetting" asks for the surround panel.
  BOOL OnClick(const std::u16string& name) override;
  BOOL ToggleEnable() override;

  void HideChannelDiagrams();

  // Shared by every handler of the family.
  static std::atomic<int> s_Enabled;
};

class CSpeakerAmbioraHandler : public CAmbioraHandler {
 public:
  CSpeakerAmbioraHandler();
};

class CHeadPhoneAmbioraHandler : public CAmbioraHandler {
 public:
  CHeadPhoneAmbioraHandler();
};
