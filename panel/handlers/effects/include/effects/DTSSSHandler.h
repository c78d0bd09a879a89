#pragma once
// The DTS Surround Sensation panel ("DTSSS") of a render endpoint: the switch, headphone or speaker
// output, movie or music content, the sound-stage expansion, the physical speaker angle, mixing the
// LFE channel in, and dialog clarity with its gain. It works only while the output runs two channels.
// Every value lives on the device and is read when needed.
//
// The setters answer the device-access result (0 = written), unlike the other families; most of
// them report their key even when the write was refused, so that the main handler re-reads it.

#include <cstdint>
#include <string>

#include "effects/EffectSupport.h"
#include "framework/BaseHandler.h"

class IDTSSSHandler {
 public:
  using QlResult = effects::QlResult;

  virtual QlResult SetEnable() = 0;  // a toggle
  virtual std::int32_t GetEnable() = 0;
  virtual QlResult SetUseHeadphone(std::int32_t useHeadphone) = 0;
  virtual std::int32_t GetUseHeadphone() = 0;
  virtual QlResult SetContentType(std::int32_t type) = 0;
  virtual std::int32_t GetContentType() = 0;
  virtual QlResult SetExpansionFactor(std::int32_t factor) = 0;
  virtual std::int32_t GetExpansionFactor() = 0;
  virtual QlResult SetSpeakerAngle(std::int32_t angle) = 0;
  virtual std::int32_t GetSpeakerAngle() = 0;
  virtual QlResult SetMixLFE(std::int32_t mix) = 0;
  virtual std::int32_t GetMixLFE() = 0;
  virtual QlResult SetDialogClarity(std::int32_t on) = 0;
  virtual std::int32_t GetDialogClarity() = 0;
  virtual QlResult SetDialogClarityGain(std::int32_t gain) = 0;
  virtual std::int32_t GetDialogClarityGain() = 0;

 protected:
  ~IDTSSSHandler() = default;
};

class CDTSSSHandler : public CBaseHandler, public IDTSSSHandler {
 public:
  CDTSSSHandler();

  void RefreshControls() override;
  BOOL IsControlEnabled(const std::u16string& name) override;
  BOOL OnClick(const std::u16string& name) override;
  // A slider's position truncated toward zero, on every change; answers the setter's result.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  QlResult SetEnable() override;
  std::int32_t GetEnable() override;
  QlResult SetUseHeadphone(std::int32_t useHeadphone) override;
  std::int32_t GetUseHeadphone() override;
  QlResult SetContentType(std::int32_t type) override;
  std::int32_t GetContentType() override;
  QlResult SetExpansionFactor(std::int32_t factor) override;
  std::int32_t GetExpansionFactor() override;
  QlResult SetSpeakerAngle(std::int32_t angle) override;
  std::int32_t GetSpeakerAngle() override;
  QlResult SetMixLFE(std::int32_t mix) override;
  std::int32_t GetMixLFE() override;
  QlResult SetDialogClarity(std::int32_t on) override;
  std::int32_t GetDialogClarity() override;
  QlResult SetDialogClarityGain(std::int32_t gain) override;
  std::int32_t GetDialogClarityGain() override;

  // Start-up defaults, by the switch: only a device that cannot read it gets all eight keys.
  static void InitDeviceDefaults(std::int32_t kind);

 protected:
  // The diagrams and the two speaker-only sections follow the output mode.
  void UpdateSpeakerMode(int redraw);
};

class CHeadPhoneDTSSSHandler : public CDTSSSHandler {
 public:
  CHeadPhoneDTSSSHandler();
};

class CSpeakerDTSSSHandler : public CDTSSSHandler {
 public:
  CSpeakerDTSSSHandler();
};
