#pragma once
// The two matrix up-mixers of the speakers, Dolby Pro Logic IIx ("DolbyPLIIx") and DTS Neo:PC
// ("DTSNeoPC"): the switch, music or movie, and in music mode the centre and dimension sliders with
// their fan and shape drawings and a reset; Pro Logic IIx adds the panorama. Switching either on
// switches the other and channel copy off. They work only on an output of more than two channels.
// One implementation (CUpmixHandler) over a row of traits; each handler keeps its own operations.

#include <cstdint>
#include <span>
#include <string>

#include "effects/EffectSupport.h"
#include "framework/BaseHandler.h"

class ISpeakerDolbyPLIIxHandler {
 public:
  // The toggles and mode setters answer 1 when the device took the write; the slider setters 1 when
  // written (a refused write is not reported); Reset always 1.
  virtual int ToggleEnable() = 0;
  virtual int TogglePanorama() = 0;
  virtual int SetMusicMode() = 0;
  virtual int SetMovieMode() = 0;
  virtual int SetCenterWidth(std::int32_t value, std::int32_t report) = 0;
  virtual int SetDimension(std::int32_t value, std::int32_t report) = 0;
  virtual int Reset() = 0;

 protected:
  ~ISpeakerDolbyPLIIxHandler() = default;
};

class ISpeakerDTSNeoPCHandler {
 public:
  virtual int ToggleEnable() = 0;
  virtual int SetCenterGain(std::int32_t value, std::int32_t report) = 0;
  virtual int SetDimension(std::int32_t value, std::int32_t report) = 0;
  virtual int Reset() = 0;

 protected:
  ~ISpeakerDTSNeoPCHandler() = default;
};

namespace effects {

// What tells the two up-mixers apart.
struct UpmixTraits {
  const char16_t* enableKey;
  const char16_t* modeKey;
  const char16_t* centerKey;
  const char16_t* dimensionKey;
  const char16_t* panoramaKey;  // null: no panorama
  // The panel's control table: 0 the switch, 1 the logo, 2 and 3 the mode buttons.
  std::span<const char16_t* const> controls;
  // Switches the rival up-mixer and channel copy off.
  void (CBaseHandler::*exclusion)();
  // The fan opens as the centre slider rises (Pro Logic IIx) or closes (Neo:PC).
  bool fanOpensWithCenter;
  std::int32_t resetCenter;
  std::int32_t resetDimension;
  // The enable button's check is always redrawn (Neo:PC).
  bool enableButtonAlwaysRedrawn;
  std::span<const DefaultValue> defaults;
};

// The fan's clip angle for a centre slider position: 10 (closed) to 90 (open) degrees, held there.
int FanAngle(float position, int maximum, bool opensWithCenter);
// The shape's gradient centre for a dimension slider position, held to 0..1.
double ShapeCentre(float position, int maximum);

}  // namespace effects

class CUpmixHandler : public CBaseHandler {
 public:
  void RefreshControls() override;
  BOOL IsControlEnabled(const std::u16string& name) override;
  // A slider's value truncated toward zero, reported only at the end of a drag; the drawings follow.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

 protected:
  explicit CUpmixHandler(const effects::UpmixTraits& traits) : m_Traits(traits) {}

  void UpdateControls(int setEnableButton, int redraw);
  void UpdateFanAndShape(int redraw);
  int ToggleEffect();
  int SetModeValue(std::int32_t mode);
  int WriteSlider(const char16_t* key, std::int32_t value, std::int32_t report);
  // Answers whether the click was one of the shared buttons.
  bool ClickShared(const std::u16string& name);
  void ResetSliders();
  static void WriteDefaults(const effects::UpmixTraits& traits, std::int32_t kind);

  const effects::UpmixTraits& m_Traits;
};

class CSpeakerDolbyPLIIxHandler : public CUpmixHandler, public ISpeakerDolbyPLIIxHandler {
 public:
  CSpeakerDolbyPLIIxHandler();

  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  int TogglePanorama() override;
  int SetMusicMode() override;
  int SetMovieMode() override;
  int SetCenterWidth(std::int32_t value, std::int32_t report) override;
  int SetDimension(std::int32_t value, std::int32_t report) override;
  int Reset() override;
  // The panorama written, reported and shown on its button; answers whether the write was taken.
  int SetPanorama(std::int32_t on, BOOL redraw);

  static void InitDeviceDefaults(std::int32_t kind);
};

class CSpeakerDTSNeoPCHandler : public CUpmixHandler, public ISpeakerDTSNeoPCHandler {
 public:
  CSpeakerDTSNeoPCHandler();

  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  int SetCenterGain(std::int32_t value, std::int32_t report) override;
  int SetDimension(std::int32_t value, std::int32_t report) override;
  int Reset() override;
  int SetMusicMode();
  int SetMovieMode();

  static void InitDeviceDefaults(std::int32_t kind);
};
