#pragma once
// The channel settings panels of the outputs ("<endpoint>Setting"): the number of output channels,
// channel copy, the woofer/centre and side/back swaps, the output terminal, the headphone amplifier's
// gain, and the speaker test (the whole layout in turn, or one channel by its image). CSettingHandler
// holds the terminal list, the switches, the click dispatch and the speaker test; the leaves add their
// endpoint's channel rules.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/BaseHandler.h"

// The output terminals in list order: name (the list item's name, which a choice is read back by), bit
// of the device's offer, the value of "OutputTerminalTypeControl", and the key of the text the list
// shows (the device list's name of the output that jack serves).
struct OutputTerminalType {
  std::u16string_view name;
  std::int32_t maskBit;
  std::int32_t value;
  std::u16string_view textKey;
};
inline constexpr std::array<OutputTerminalType, 3> OutputTerminalTypes = {{
    {u"Speaker", 1, 1, u"ml_DeviceList_Speaker"},
    {u"HeadPhone", 2, 2, u"ml_DeviceList_HeadPhone"},
    {u"SPDIF Out", 4, 3, u"ml_DeviceList_SPDIFOut"},
}};

// The keys of the texts a settings panel fills the list of that name with, else none (the skin checker
// holds the list's label to them).
inline std::vector<std::u16string_view> ListTextKeysOf(std::u16string_view list) {
  std::vector<std::u16string_view> keys;
  if (list == u"OutputTerminalTypeControl")
    for (const OutputTerminalType& row : OutputTerminalTypes) keys.push_back(row.textKey);
  return keys;
}

// The captions the settings panels show and hide with the list they name: a caption goes where its
// control goes (the skin checker holds the skin to this table).
struct CaptionedControl {
  std::u16string_view control;
  std::u16string_view caption;
};
inline constexpr std::array<CaptionedControl, 2> CaptionedControls = {{
    {u"Amplifier", u"AmplifierTB"},
    {u"OutputTerminalTypeControl", u"OutputTerminalTB"},
}};
// The caption of a control of that table, else empty.
inline std::u16string_view CaptionOf(std::u16string_view control) {
  for (const CaptionedControl& row : CaptionedControls)
    if (row.control == control) return row.caption;
  return {};
}

class ISettingHandler {
 public:
  virtual void SetChannelCount(int count) = 0;
  virtual void ToggleChannelCopy() = 0;
  virtual void ToggleWooferCenterSwap() = 0;
  virtual void ToggleSideBackSwap() = 0;

 protected:
  ~ISettingHandler() = default;
};

class CSettingHandler : public CBaseHandler, public ISettingHandler {
 public:
  // At most one test click is taken per this many milliseconds.
  static constexpr DWORD kTestClickInterval = 500;

  // The start-up defaults of the first active device of the kind: written only when the device cannot
  // report its channel count.
  static void InitDeviceDefaults(std::int32_t kind);

  // IHandler.
  void RefreshControls() override;
  void StopWork() override;

  // Added operation: the panel's channel list handed to the test-sound sequencer.
  virtual void StartSpeakerTest() = 0;

  // ISettingHandler: the base changes no channel count.
  void SetChannelCount(int) override {}
  void ToggleChannelCopy() override;
  void ToggleWooferCenterSwap() override;
  void ToggleSideBackSwap() override;

  // Listeners.
  BOOL OnClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  void OnPlayStart(int channel) override;
  void OnPlayEnd(int channel) override;

  // TRUE, remembering the time, when the last accepted test click lies more than the interval back.
  BOOL AcceptTestClick();
  // The click flag of the eight speaker images.
  void SetSpeakerImagesClickable(BOOL clickable);

  std::int32_t GetChannelCount() const { return m_ChannelCount; }

 protected:
  CSettingHandler() = default;

  // The output terminal list from the device: refilled when its offer differs from the last fill (or
  // always with `refill`), the device's terminal selected; its caption shown while it is.
  void RefreshTerminalList(bool refill);
  // A captioned control and its caption shown or hidden together.
  void ShowWithCaption(std::u16string_view control, BOOL visible, BOOL redraw);
  // The two-channel leaves' channel count: written, remembered and reported.
  void SetTwoChannelCount(int count);
  // The main handler's report of a property the handler wrote.
  void Report(const std::u16string& key, int fromDevice);

  std::int32_t m_ChannelCount = 2;
  std::int32_t m_TerminalMask = 0;
  DWORD m_LastTestClick = 0;

 private:
  // One switch: its key read, flipped and written; the check box restored when the write fails.
  void ToggleSwitch(const std::u16string& key, const std::u16string& checkBox);
  void OnTestButton();
  void OnSpeakerImage(const std::u16string& name);
  void FillTerminalList(bool refill);
  // The caption of a control of CaptionedControls shown or hidden (nothing for another control).
  void ShowCaption(std::u16string_view control, BOOL visible, BOOL redraw);
};

class CHeadPhoneSettingHandler : public CSettingHandler {
 public:
  CHeadPhoneSettingHandler() { m_Name = u"HeadPhoneSettingHandler"; }

  void RefreshControls() override;
  void OnSelChange(const std::u16string& name, int index) override;
  void StartSpeakerTest() override;
  void SetChannelCount(int count) override { SetTwoChannelCount(count); }

 private:
  // The amplifier's range from the device; false when a read failed or it cannot be divided into steps.
  bool ReadAmplifier(std::int32_t* current);

  std::int32_t m_AmplifierMin = 0;
  std::int32_t m_AmplifierMax = 0;
  std::int32_t m_AmplifierStep = 0;
  // The range read by the last Refresh can be divided into steps (the list is shown and written).
  bool m_AmplifierUsable = false;
};

class CSPDIFOutSettingHandler : public CSettingHandler {
 public:
  CSPDIFOutSettingHandler() { m_Name = u"SPDIFOutSettingHandler"; }

  void RefreshControls() override;
  void StartSpeakerTest() override;
  void SetChannelCount(int count) override { SetTwoChannelCount(count); }
};

class CSpeakerSettingHandler : public CSettingHandler {
 public:
  CSpeakerSettingHandler() { m_Name = u"SpeakerSettingHandler"; }

  void RefreshControls() override;
  BOOL IsControlVisible(const std::u16string& name) override;
  void StartSpeakerTest() override;
  void SetChannelCount(int count) override;
  // The optional speaker images and canvases shown by the channel count; with redraw the panel
  // repaints.
  void UpdateSpeakerLayout(BOOL redraw);
};
