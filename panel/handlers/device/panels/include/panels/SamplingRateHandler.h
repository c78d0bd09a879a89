#pragma once
// The format panels of the endpoints ("<endpoint>SamplingRate"): the sampling rate (up to seven
// rates, the ones the device accepts at its channel count packed into the first places of the
// layout), the bit depth, and the digital pass-through modes Dolby Digital Live and DTS Interactive.
// CSamplingRateHandler holds all behaviour; the leaves only name it.

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/BaseHandler.h"
#include "win32/geometry.h"

// A rate and its three controls: canvas, radio button, diagram.
struct SamplingRateRow {
  std::int32_t rate;
  std::u16string_view canvas;
  std::u16string_view radio;
  std::u16string_view diagram;
};
inline constexpr std::array<SamplingRateRow, 7> SamplingRateTable = {{
    {44100, u"Canvas44100", u"Hz44100", u"Diagram44100"},
    {48000, u"Canvas48000", u"Hz48000", u"Diagram48000"},
    {88200, u"Canvas88200", u"Hz88200", u"Diagram88200"},
    {96000, u"Canvas96000", u"Hz96000", u"Diagram96000"},
    {176400, u"Canvas176400", u"Hz176400", u"Diagram176400"},
    {192000, u"Canvas192000", u"Hz192000", u"Diagram192000"},
    {384000, u"Canvas384000", u"Hz384000", u"Diagram384000"},
}};

class ISamplingRateHandler {
 public:
  // The property call's result (0 written).
  virtual int SetSampleRate(int rate) = 0;
  // 0 when the read fails.
  virtual int GetSampleRate() = 0;
  virtual int SetBitDepth(int bits) = 0;
  virtual std::uint16_t GetBitDepth() = 0;
  virtual BOOL IsSupportDolbyDigitalLive() = 0;
  virtual int SetDolbyDigitalLive(BOOL on) = 0;
  virtual BOOL GetDolbyDigitalLive() = 0;
  virtual BOOL IsSupportDTSInteractive() = 0;
  virtual int SetDTSInteractive(BOOL on) = 0;
  virtual BOOL GetDTSInteractive() = 0;

 protected:
  ~ISamplingRateHandler() = default;
};

class CSamplingRateHandler : public CBaseHandler, public ISamplingRateHandler {
 public:
  // The order in which the rate canvases' places are captured: place i is this canvas's corner.
  static constexpr std::array<std::u16string_view, 7> kPlaceOrder = {
      u"Canvas44100", u"Canvas96000", u"Canvas48000", u"Canvas176400", u"Canvas88200", u"Canvas192000",
      u"Canvas384000"};

  CSamplingRateHandler() { m_Name = u"SamplingRateHandler"; }

  // IHandler.
  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;

  // ISamplingRateHandler.
  int SetSampleRate(int rate) override;
  int GetSampleRate() override;
  int SetBitDepth(int bits) override;
  std::uint16_t GetBitDepth() override;
  BOOL IsSupportDolbyDigitalLive() override;
  int SetDolbyDigitalLive(BOOL on) override;
  BOOL GetDolbyDigitalLive() override;
  BOOL IsSupportDTSInteractive() override;
  int SetDTSInteractive(BOOL on) override;
  BOOL GetDTSInteractive() override;

 private:
  enum class Diagram { Rate, BitDepth };

  void CapturePlaces();
  void UpdateRateCanvases();
  void SelectBitDepthRadio();
  void UpdateBitDepthCanvases(BOOL enable);
  void UpdateDiagrams(Diagram which);
  // The channel count the format queries ask about: the device's, 2 when it cannot be read.
  std::uint16_t FormatChannels();
  // Whether the device accepts the format (a failed query counts as no).
  bool SupportsFormat(std::uint16_t channels, std::uint16_t bits, std::int32_t rate);

  std::array<POINT, 7> m_Places{};
  // A place whose canvas the markup lacked when the places were captured has no position.
  std::array<bool, 7> m_PlaceSet{};
  std::int32_t m_Captured = 0;
};

class CHDMISamplingRateHandler : public CSamplingRateHandler {
 public:
  CHDMISamplingRateHandler() { m_Name = u"HDMISamplingRateHandler"; }
};
class CHeadPhoneSamplingRateHandler : public CSamplingRateHandler {
 public:
  CHeadPhoneSamplingRateHandler() { m_Name = u"HeadPhoneSamplingRateHandler"; }
};
class CLineInSamplingRateHandler : public CSamplingRateHandler {
 public:
  CLineInSamplingRateHandler() { m_Name = u"LineInSamplingRateHandler"; }
};
class CMicInSamplingRateHandler : public CSamplingRateHandler {
 public:
  CMicInSamplingRateHandler() { m_Name = u"MicInSamplingRateHandler"; }
};
class CSPDIFInSamplingRateHandler : public CSamplingRateHandler {
 public:
  CSPDIFInSamplingRateHandler() { m_Name = u"SPDIFInSamplingRateHandler"; }
};
class CSPDIFOutSamplingRateHandler : public CSamplingRateHandler {
 public:
  CSPDIFOutSamplingRateHandler() { m_Name = u"SPDIFOutSamplingRateHandler"; }
};
class CSpeakerSamplingRateHandler : public CSamplingRateHandler {
 public:
  CSpeakerSamplingRateHandler() { m_Name = u"SpeakerSamplingRateHandler"; }
};
class CStereoMixSamplingRateHandler : public CSamplingRateHandler {
 public:
  CStereoMixSamplingRateHandler() { m_Name = u"StereoMixSamplingRateHandler"; }
};
