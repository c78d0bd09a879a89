#pragma once
// The level effects of the headset: treble brilliance ("sheenor"), dynamic bass, smart volume and
// voice clarity. Each is a switch and one or two integer parameters, each parameter with a slider, a
// number box and (all but the smart-volume level) a reset; smart volume adds a mode list. One
// table-driven base does the work over a descriptor per effect (keys, mapping, second parameter,
// ranges, reset values, control names); the four classes keep their own feature interfaces. They
// carry no handler name. Every write goes to the current device.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

namespace effects {
struct LevelEffect;
}

// The parameters of one effect, by position: the level, then the second one (cut-off, suppression).
class CLevelEffectHandler : public CBaseHandler {
 public:
  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  BOOL OnEnter(const std::u16string& name, const std::u16string& text) override;
  BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) override;
  void OnSelChange(const std::u16string& name, int index) override;

  // The effect's start-up defaults on the first device of the kind: each key that cannot be read gets
  // its default; the dynamic-bass mode is written 1 every time.
  static void WriteStartUpDefaults(const effects::LevelEffect& effect, std::int32_t kind);

 protected:
  explicit CLevelEffectHandler(const effects::LevelEffect& effect);

  // The feature operations' bodies: 1 written, 0 refused.
  int WriteEnable(std::int32_t on);
  int WriteParameter(int parameter, std::int32_t value);
  int WriteMode(std::int32_t index);

 private:
  std::optional<std::int32_t>& Member(int parameter) { return parameter == 0 ? m_nLevel : m_nSecond; }
  // The number a parameter's box shows; no text for a value that could not be read.
  std::u16string ParameterText(int parameter);
  void ShowParameter(int parameter, BOOL redraw);

  const effects::LevelEffect& m_Effect;
  std::int32_t m_nEnable = 0;
  // Panel scale; none when the device's value could not be read.
  std::optional<std::int32_t> m_nLevel = 0;
  std::optional<std::int32_t> m_nSecond = 0;  // cut-off, suppression or the smart-volume mode flag
};

class IQuavAudioSheenorHandler {
 public:
  virtual int SetEnable(std::int32_t on) = 0;
  virtual int SetLevel(std::int32_t level) = 0;

 protected:
  ~IQuavAudioSheenorHandler() = default;
};

class IQuavDynamicBassHandler {
 public:
  virtual int SetEnable(std::int32_t on) = 0;
  // Does nothing; answers 0.
  virtual int Reserved(std::int32_t value) = 0;
  virtual int SetLevel(std::int32_t level) = 0;
  virtual int SetCutOffFrequency(std::int32_t frequency) = 0;

 protected:
  ~IQuavDynamicBassHandler() = default;
};

class IQuavSmartVolHandler {
 public:
  virtual int SetEnable(std::int32_t on) = 0;
  virtual int SetMode(std::int32_t mode) = 0;
  virtual int SetLevel(std::int32_t level) = 0;

 protected:
  ~IQuavSmartVolHandler() = default;
};

class IQuavVoiceClarityHandler {
 public:
  virtual int SetEnable(std::int32_t on) = 0;
  virtual int SetLevel(std::int32_t level) = 0;
  virtual int SetNoiseSuppressionLevel(std::int32_t level) = 0;

 protected:
  ~IQuavVoiceClarityHandler() = default;
};

class CQuavAudioSheenorHandler : public CLevelEffectHandler, public IQuavAudioSheenorHandler {
 public:
  CQuavAudioSheenorHandler();
  static void InitDeviceDefaults(std::int32_t kind);
  int SetEnable(std::int32_t on) override { return WriteEnable(on); }
  int SetLevel(std::int32_t level) override { return WriteParameter(0, level); }
};

class CQuavDynamicBassHandler : public CLevelEffectHandler, public IQuavDynamicBassHandler {
 public:
  CQuavDynamicBassHandler();
  static void InitDeviceDefaults(std::int32_t kind);
  int SetEnable(std::int32_t on) override { return WriteEnable(on); }
  int Reserved(std::int32_t) override { return 0; }
  int SetLevel(std::int32_t level) override { return WriteParameter(0, level); }
  int SetCutOffFrequency(std::int32_t frequency) override { return WriteParameter(1, frequency); }
};

class CQuavSmartVolHandler : public CLevelEffectHandler, public IQuavSmartVolHandler {
 public:
  CQuavSmartVolHandler();
  static void InitDeviceDefaults(std::int32_t kind);
  int SetEnable(std::int32_t on) override { return WriteEnable(on); }
  int SetMode(std::int32_t mode) override { return WriteMode(mode); }
  int SetLevel(std::int32_t level) override { return WriteParameter(0, level); }
};

class CQuavVoiceClarityHandler : public CLevelEffectHandler, public IQuavVoiceClarityHandler {
 public:
  CQuavVoiceClarityHandler();
  static void InitDeviceDefaults(std::int32_t kind);
  int SetEnable(std::int32_t on) override { return WriteEnable(on); }
  int SetLevel(std::int32_t level) override { return WriteParameter(0, level); }
  int SetNoiseSuppressionLevel(std::int32_t level) override { return WriteParameter(1, level); }
};

namespace effects {
// Typed text as a 32-bit number: leading white space skipped, an optional sign, the digits up to the
// first other character (none gives 0), saturated to the 32-bit range.
std::int32_t ParseTypedNumber(const std::u16string& text);
}  // namespace effects
