#pragma once
// The volume panels of the endpoints ("<endpoint>Vol"): per channel a slider (positions 0 to 100, the
// scalar level times 100) and a box with the level in dB, a mute check box, a balance button per
// channel pair that locks the pair's levels together, and on capture endpoints the "AA" level group
// and the ListenToDevice button. CVolHandler holds the whole stereo behaviour; the leaves add their
// endpoint's rules. Every value shown is read from the device at that moment; the handler keeps no
// level of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/BaseHandler.h"

// The controls of one channel: its slider and dB box, its partner's, and the pair's balance button.
struct VolChannelControls {
  std::u16string_view slider;
  std::u16string_view dbBox;
  std::u16string_view partnerSlider;
  std::u16string_view partnerDbBox;
  std::u16string_view balance;
};

// A dB box and its slider.
struct VolDbBoxControls {
  std::u16string_view dbBox;
  std::u16string_view slider;
};

// The twelve channel rows, by slider name.
extern const std::array<VolChannelControls, 12> kVolChannelControls;
// The twelve dB boxes; rows 4 to 11 are the eight speaker channels in the device's order.
extern const std::array<VolDbBoxControls, 12> kVolDbBoxControls;

// The first row whose slider (dB box) equals the name; a row of empty names when none does.
VolChannelControls LookupChannelControls(std::u16string_view slider);
VolDbBoxControls LookupDbBoxControls(std::u16string_view box);

// A dB value as the panels show it: two decimals, "-0.00" written "0.00".
std::u16string FormatDb(double db);
// 1 at or above 1, 0 below 0, else x.
float Clamp01(double x);
// A typed dB text as the boxes take it: a "-" only first in a text longer than one character, at most
// one ".", not "." alone (other characters are the box's to refuse); the text's decimal value. False
// for a refused text and for a value that is not a finite float.
bool ParseDbEntry(const std::u16string& text, float* value);

class IVolHandler {
 public:
  // Each writes the control's key and answers whether the device took it; a name outside the
  // operation's list writes nothing.
  virtual BOOL SetMute(const std::u16string& control, BOOL mute) = 0;
  virtual BOOL SetBalance(const std::u16string& control, BOOL lock) = 0;
  virtual BOOL SetVolumeScalar(const std::u16string& control, std::int32_t channel, float level) = 0;
  virtual BOOL SetVolumeDb(const std::u16string& control, std::int32_t channel, float db) = 0;

 protected:
  ~IVolHandler() = default;
};

class CVolHandler : public CBaseHandler, public IVolHandler {
 public:
  // IVolHandler.
  BOOL SetMute(const std::u16string& control, BOOL mute) override;
  BOOL SetBalance(const std::u16string& control, BOOL lock) override;
  BOOL SetVolumeScalar(const std::u16string& control, std::int32_t channel, float level) override;
  BOOL SetVolumeDb(const std::u16string& control, std::int32_t channel, float db) override;

  // IHandler.
  void RefreshControls() override;

  // Added operations, in their order.
  virtual BOOL SetSliderPos(const std::u16string& control, float position);
  virtual BOOL SetTextBoxText(const std::u16string& control, const std::u16string& text);
  virtual void SetButtonCheck(const std::u16string& control, BOOL state);
  // The channel's dB box and slider from the device; FALSE when its scalar level could not be read.
  virtual BOOL RefreshChannel(const std::u16string& slider);
  virtual BOOL GetMute(const std::u16string& control);
  virtual BOOL GetButtonState(const std::u16string& control);
  virtual BOOL GetBalance(const std::u16string& control);

  // The listeners: a click, a dB box's Enter and focus loss, a slider's move.
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnEnter(const std::u16string& name, const std::u16string& text) override { return OnDbEnter(name, text); }
  BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) override {
    return OnDbKillFocus(name, text);
  }
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL) override { return OnSliderChanged(name, value); }
  virtual BOOL OnSliderChanged(const std::u16string& slider, float position);
  virtual BOOL OnDbEnter(const std::u16string& box, const std::u16string& text);
  virtual BOOL OnDbKillFocus(const std::u16string& box, const std::u16string& text);

  // The helpers the leaves share.
  // A channel's level of the control's group (the "AA" keys for the AA controls): scalar or dB; none
  // when the read fails.
  std::optional<float> GetChannelVolume(const std::u16string& control, std::int32_t channel, bool scalar);
  // The upper or lower dB limit of the control's group; none when the read fails.
  std::optional<float> GetDbLimit(const std::u16string& control, bool max);
  // dB held to the control's limits that could be read (the maximum from it upward, the minimum below
  // the minimum).
  float ClampDb(const std::u16string& control, float db);
  // dB as shown, held to the control's limits that could be read.
  std::u16string FormatClampedDb(const std::u16string& control, float db);
  // What a channel's dB box shows: its level as FormatClampedDb gives it, no text when it cannot be
  // read.
  std::u16string ShownDb(const std::u16string& control, std::int32_t channel);
  // Where a channel's slider shows its level: the scalar level times 100, none when it cannot be read.
  std::optional<float> ShownPosition(const std::u16string& slider, std::int32_t channel);
  // The message that a typed dB value is outside the endpoint's range (its language text names the
  // range of the control's group).
  void ShowDbRangeError(const std::u16string& control);

 protected:
  CVolHandler() = default;

  // The slider's position of a level as RefreshChannel shows it (older Windows round it down).
  static float RefreshPosition(float level);
  // The main handler's master volume slider follows.
  void RefreshMasterSlider();
  // "ListenToDevice": listening to the capture input its tag names switched, saved and shown once the
  // library did it.
  void ToggleListen();

  std::int32_t m_MicListen = 0;
  std::int32_t m_LineInListen = 0;
  std::int32_t m_AuxListen = 0;
};

class CHDMIVolHandler : public CVolHandler {
 public:
  CHDMIVolHandler() { m_Name = u"HDMIVolHandler"; }
};

class CStereoMixVolHandler : public CVolHandler {
 public:
  CStereoMixVolHandler() { m_Name = u"StereoMixVolHandler"; }
};

class CHeadPhoneVolHandler : public CVolHandler {
 public:
  CHeadPhoneVolHandler() { m_Name = u"HeadPhoneVolHandler"; }
  BOOL OnSliderChanged(const std::u16string& slider, float position) override;
  BOOL OnDbEnter(const std::u16string& box, const std::u16string& text) override;
  BOOL OnClick(const std::u16string& name) override;
};

class CSPDIFOutVolHandler : public CVolHandler {
 public:
  CSPDIFOutVolHandler() { m_Name = u"SPDIFOutVolHandler"; }
  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
};

class CSPDIFInVolHandler : public CVolHandler {
 public:
  CSPDIFInVolHandler() { m_Name = u"SPDIFInVolHandler"; }
  void RefreshControls() override;
};
