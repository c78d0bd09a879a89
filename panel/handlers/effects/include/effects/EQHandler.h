#pragma once
// The ten-band equaliser of a render endpoint: the on/off switch, ten band sliders, twelve built-in
// presets and a user-define button (one radio group), and named user presets the user saves,
// applies and deletes. The bands and the switch are device properties; the user presets live in one
// hidden file of records per endpoint family under the data folder's "EffectPlugins" (EQPresetFile).
// The four leaves only name the family: its file, its message texts and its selection setting.

#include <array>
#include <cstdint>
#include <string>

#include "effects/EQPresetFile.h"
#include "framework/BaseHandler.h"

class IEQHandler {
 public:
  // Flips the switch: 1 written, 0 refused.
  virtual int ToggleEnable() = 0;
  // Band 0..9 (30 Hz first) to `gain` dB; the device gets whole dB: 1 written, 0 refused.
  virtual int SetBandGain(int band, float gain) = 0;
  // Built-in preset 0..11; answers 0.
  virtual int ApplyPreset(int preset) = 0;
  // The user preset of the list's entry: 1 when the device holds it (taken whole, or held already), 0
  // otherwise (no such entry, or a band refused).
  virtual int ApplyUserPreset(int index) = 0;
  // 1 removed, 0 refused.
  virtual int DeleteUserPreset(int index) = 0;
  // The bands stored under the name box's text: 1 saved or nothing to do, 0 refused.
  virtual int SaveUserPreset() = 0;

 protected:
  ~IEQHandler() = default;
};

namespace effects {
// The preset whose state "BtnUserDefine" stands for: the bands match no built-in preset.
inline constexpr int kUserDefinePreset = 12;
// The first built-in preset (in table order) none of whose gains differs from the band by more than
// 0.05 dB; kUserDefinePreset when none does.
int MatchEQPreset(const EQGains& bands);
// The built-in presets' gains, preset 0 ("BtnDance") to 11 ("BtnDefault").
const EQGains& BuiltInEQPreset(int preset);
}  // namespace effects

class CEQHandler : public CBaseHandler, public IEQHandler {
 public:
  // Start-up: only when "Enable_EQ_GFX" of the kind cannot be read, the switch and the ten bands are
  // written 0.
  static void InitDeviceDefaults(std::int32_t kind);

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  int ToggleEnable() override;
  int SetBandGain(int band, float gain) override;
  int ApplyPreset(int preset) override;
  int ApplyUserPreset(int index) override;
  int DeleteUserPreset(int index) override;
  int SaveUserPreset() override;

  const std::u16string& PresetFilePath() const { return m_PresetFilePath; }

 protected:
  CEQHandler() = default;
  // Reads the family's preset file (a missing or unreadable one gives no presets) and the selection
  // setting. The leaves call it once their name is set.
  void LoadPresetFile();

 private:
  enum Part { kBands = 1, kPresets = 2, kUserPresets = 4, kAll = 7 };
  // The family's message of one case, with its title and icon.
  enum class Message { LoadError, DeleteError, ContentSameAsPreset, Invalid, NameSameAsPreset, SameName, SaveError };

  void ReadState();
  // The entry's bands written (none when the device holds them already), each reported: 1 when the
  // device holds the preset, 0 without the entry or when it refused a band.
  int WriteUserPreset(int index);
  void UpdateControls(int parts);
  // Replaces the preset file with the map (the folder made when missing) and keeps the selection in
  // the settings; false, and the old file intact, when it could not be replaced.
  bool SavePresetFile();
  int ShowFamilyMessage(Message message);
  // The list emptied and filled again from the map.
  void RefillList();
  bool IsQuarter() const;
  // The in-memory setting that keeps the family's selection, or null without settings.
  int* SelectionSetting() const;
  bool IsInvalidName(const std::u16string& name) const;
  bool IsBuiltInButtonText(const std::u16string& name) const;

  // The current preset while a band could not be read: no button lit, nothing to save.
  static constexpr int kNoPreset = -1;
  // The preset the bands make: the first built-in one they match, the user-define state, or none while
  // a band could not be read.
  int PresetOfBands() const;

  std::int32_t m_bEnabled = 0;
  effects::EQGains m_Bands{};
  std::array<bool, effects::kEQBandCount> m_BandRead{};  // whether each band's gain was read (or taken)
  int m_nCurrentPreset = 11;  // the bands start at 0: "BtnDefault"
  int m_nSelectedUserPreset = 0;
  std::u16string m_PresetFilePath;
  effects::EQPresetMap m_UserPresets;
};

class CSpeakerEQHandler : public CEQHandler {
 public:
  CSpeakerEQHandler();
};
class CSpeakerQuarterEQHandler : public CEQHandler {
 public:
  CSpeakerQuarterEQHandler();
};
class CHeadPhoneEQHandler : public CEQHandler {
 public:
  CHeadPhoneEQHandler();
};
class CSPDIFOutEQHandler : public CEQHandler {
 public:
  CSPDIFOutEQHandler();
};
