#pragma once
// The Dolby Headphone V2 panels: one switch. The plain family drives the device's own key
// "Enable_DHV2_LFX"; the virtual family the generic virtual-surround switch of a device whose
// virtual-surround slot holds this effect. Only 1 counts as on. Neither keeps state; the virtual
// family never reports a modification.

#include <string>

#include "framework/BaseHandler.h"

class IDolbyHPV2Handler {
 public:
  // 1 when the write was done, else 0.
  virtual int ToggleEnable() = 0;

 protected:
  ~IDolbyHPV2Handler() = default;
};

class CDolbyHPV2Handler : public CBaseHandler, public IDolbyHPV2Handler {
 public:
  CDolbyHPV2Handler();

  void RefreshControls() override;
  // "BtnEnableDolbySurroundEffect" toggles (TRUE); any other name FALSE.
  BOOL OnClick(const std::u16string& name) override;
  int ToggleEnable() override;
};

class CHeadPhoneDolbyHPV2Handler : public CDolbyHPV2Handler {
 public:
  CHeadPhoneDolbyHPV2Handler();
};

class CSpeakerDolbyHPV2Handler : public CDolbyHPV2Handler {
 public:
  CSpeakerDolbyHPV2Handler();
};

class CVirtualDolbyHPV2Handler : public CBaseHandler, public IDolbyHPV2Handler {
 public:
  CVirtualDolbyHPV2Handler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  int ToggleEnable() override;
};

class CSpeakerVirtualDolbyHPV2Handler : public CVirtualDolbyHPV2Handler {
 public:
  CSpeakerVirtualDolbyHPV2Handler();
};
