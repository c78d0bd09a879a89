#pragma once
// The environment (room reverberation) panel of the speaker, rear-speaker, headphone and S/PDIF
// output endpoints: a switch, three room sizes and 26 environments in the list "EffectList" (item i
// is environment i + 1), four of them also on quick buttons. The handler keeps no state.

#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

class IEMHandler {
 public:
  virtual int ToggleEnable() = 0;  // answers 1
  virtual void SetEnvironment(int environment) = 0;
  virtual void SetRoomSize(int roomSize) = 0;

 protected:
  ~IEMHandler() = default;
};

class CEMHandler : public CBaseHandler, public IEMHandler {
 public:
  void RefreshControls() override;
  // 1 for the switch; for every other name whether the effect is on.
  BOOL IsControlEnabled(const std::u16string& name) override;
  BOOL OnClick(const std::u16string& name) override;
  // The list's control name is not looked at.
  void OnSelChange(const std::u16string& name, int index) override;

  int ToggleEnable() override;
  void SetEnvironment(int environment) override;
  // A refused write selects the room button of the size the device still holds.
  void SetRoomSize(int roomSize) override;

  // Start-up defaults, by the switch: off, small room, the first environment.
  static void InitDeviceDefaults(std::int32_t kind);

  // With full 0 the switch and the room selection are left as they are.
  void RefreshControls(int full, int redrawPanel);

 private:
  // The environment written and reported; false when refused.
  bool WriteEnvironment(int environment);
};

class CSpeakerEMHandler : public CEMHandler {
 public:
  CSpeakerEMHandler();
};

class CHeadPhoneEMHandler : public CEMHandler {
 public:
  CHeadPhoneEMHandler();
};

class CSPDIFOutEMHandler : public CEMHandler {
 public:
  CSPDIFOutEMHandler();
};
