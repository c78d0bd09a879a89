#pragma once
// The karaoke panel of a render endpoint: key shift (the device's pitch shifter) and vocal cancel
// (its vocal fading), each with a switch, a level slider written at every step of a drag, a level
// read-out, tick marks and a reset. The two are independent of each other and of every other effect.
// The three leaves only name the endpoint.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"

class IKaraokeHandler {
 public:
  // Each answers 1 when the write was done, 0 when it was refused.
  virtual int ToggleKeyShift() = 0;
  virtual int SetKeyShiftLevel(float level) = 0;
  virtual int ToggleVocalCancel() = 0;
  virtual int SetVocalCancelLevel(float level) = 0;

 protected:
  ~IKaraokeHandler() = default;
};

class CKaraokeHandler : public CBaseHandler, public IKaraokeHandler {
 public:
  CKaraokeHandler();
  // Start-up: only when "Enable_KEYSHIFT_GFX" of the kind cannot be read, both switches off, the
  // vocal cancel at 50 and the key shift at 0.
  static void InitDeviceDefaults(std::int32_t kind);

  void RefreshControls() override;
  // Answers 1 for every name.
  BOOL OnClick(const std::u16string& name) override;
  // Writes every change, final or not.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  int ToggleKeyShift() override;
  int SetKeyShiftLevel(float level) override;
  int ToggleVocalCancel() override;
  int SetVocalCancelLevel(float level) override;

 private:
  struct Section;
  static const Section kKeyShift;
  static const Section kVocalCancel;
  void ReadState();
  void UpdateControls(int keyShiftPart, int vocalCancelPart);
  void UpdateSection(const Section& section);
  int Toggle(const Section& section);
  int SetLevel(const Section& section, float level);
  int Reset(const Section& section);
  void ShowLevelText(const std::u16string& name, const std::optional<std::int32_t>& level);

  std::int32_t m_bKeyShift = 0;
  std::int32_t m_bVocalCancel = 0;
  // Levels; none when they could not be read.
  std::optional<std::int32_t> m_nKeyShiftLevel = 0;
  std::optional<std::int32_t> m_nVocalCancelLevel = 50;
};

class CHeadPhoneKaraokeHandler : public CKaraokeHandler {
 public:
  CHeadPhoneKaraokeHandler();
};
class CSPDIFOutKaraokeHandler : public CKaraokeHandler {
 public:
  CSPDIFOutKaraokeHandler();
};
class CSpeakerKaraokeHandler : public CKaraokeHandler {
 public:
  CSpeakerKaraokeHandler();
};
