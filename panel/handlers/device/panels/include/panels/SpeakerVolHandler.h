#pragma once
// The speaker's volume panel ("SpeakerVol", "SpeakerQuarterVol"): a master level ("MasterVol",
// "MasterdB"), up to eight channels in four channel-pair groups laid out by the device's channel count,
// the mute box "BtnMute", a balance button per pair and the two radio buttons of the device's output.

#include <array>

#include "panels/VolHandler.h"
#include "win32/geometry.h"

class CSpeakerVolHandler : public CVolHandler {
 public:
  // The channel pair groups, left to right.
  static constexpr std::array<const char16_t*, 4> kGroups = {u"FrontChannels", u"RearChannels", u"CWChannels",
                                                            u"SideChannels"};

  CSpeakerVolHandler() { m_Name = u"SpeakerVolHandler"; }

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnSliderChanged(const std::u16string& slider, float position) override;
  BOOL OnDbEnter(const std::u16string& box, const std::u16string& text) override;
  BOOL OnDbKillFocus(const std::u16string& box, const std::u16string& text) override;
  // The device's output: 0 beside "BtnDeviceSpecificControlHP", 1 beside "...RCA".
  virtual void SetDeviceSpecificControl(std::int32_t value);

  std::int32_t GetChannelCount() const { return m_ChannelCount; }
  std::int32_t GetGroupSpacing() const { return m_GroupSpacing; }

 private:
  void CaptureLayout();
  void ApplyChannelLayout();
  BOOL RefreshChannels();
  // What "MasterdB" shows: the master level as read within 0.05 dB of a limit, else as
  // FormatClampedDb gives it; no text when it cannot be read.
  std::u16string ShownMasterDb();
  // The channel rows the count visits: 0 or less none, above eight eight.
  std::int32_t VisitedRows() const;
  // The master row follows the device: slider, dB box, the main window's slider.
  void ShowMasterRow();
  // The output radios from the device's output choice.
  void ShowOutput(BOOL redraw);

  std::int32_t m_ChannelCount = 8;
  std::int32_t m_FirstRefresh = 1;
  std::int32_t m_GroupSpacing = 0;
  std::array<RECT, 4> m_GroupRects{};
};
