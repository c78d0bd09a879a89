#pragma once
// The Dolby Headphone / Dolby Virtual Speaker panel ("DolbyHPVS") of a render endpoint. The effect
// works only while the output runs two channels; otherwise the panel shows its warning with a way to
// the channel settings.
//
// CDolbyHPVSHandler drives the device's own Dolby keys (switch, output mode, headphone room mode,
// virtual-speaker mode); CVirtualDolbyHPVSHandler drives the same kind of panel through the device's
// generic virtual-surround keys (switch and room size only). The leaves differ only in their names.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IDolbyHPVSHandler {
 public:
  // Each answers 1 when its write was done, else 0 (the panel's controls ignore the answer).
  virtual int ToggleEnable() = 0;
  virtual int SetUseHeadphone(int useHeadphone) = 0;
  virtual int SetHeadphoneMode(int mode) = 0;
  virtual int SetSpeakerMode(int mode) = 0;

 protected:
  ~IDolbyHPVSHandler() = default;
};

class CDolbyHPVSHandler : public CBaseHandler, public IDolbyHPVSHandler {
 public:
  CDolbyHPVSHandler();

  void RefreshControls() override;
  BOOL IsControlVisible(const std::u16string& name) override;
  BOOL IsControlEnabled(const std::u16string& name) override;
  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  int SetUseHeadphone(int useHeadphone) override;
  int SetHeadphoneMode(int mode) override;
  int SetSpeakerMode(int mode) override;

  // Start-up defaults, by the switch: only a device that cannot read it gets all four keys.
  static void InitDeviceDefaults(std::int32_t kind);

 protected:
  // Reads one key into `value` (0 when the read fails) or writes it; 1 when done.
  int AccessProperty(const std::u16string& key, std::int32_t& value, int read);
  // One key read; none when the read fails.
  std::optional<std::int32_t> ReadKey(const std::u16string& key);
  void UpdateControls();
  // A mode key written as given, the panel updated, the key reported with 0.
  int WriteMode(const std::u16string& key, int value);

  // 1 when the default render device runs exactly two channels; set by every UpdateControls.
  std::int32_t m_bStereoOutput = 0;
};

class CHeadPhoneDolbyHPVSHandler : public CDolbyHPVSHandler {
 public:
  CHeadPhoneDolbyHPVSHandler();
};

class CSpeakerDolbyHPVSHandler : public CDolbyHPVSHandler {
 public:
  CSpeakerDolbyHPVSHandler();
};

class CVirtualDolbyHPVSHandler : public CBaseHandler, public IDolbyHPVSHandler {
 public:
  CVirtualDolbyHPVSHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  // The output mode and the virtual-speaker mode are not the device's here: nothing, 1.
  int SetUseHeadphone(int useHeadphone) override;
  int SetHeadphoneMode(int mode) override;
  int SetSpeakerMode(int mode) override;
};

class CSpeakerVirtualDolbyHPVSHandler : public CVirtualDolbyHPVSHandler {
 public:
  CSpeakerVirtualDolbyHPVSHandler();
};
