// CSamplingRateHandler: the rates the device accepts packed into the panel's places, the bit depth
// choices, the pass-through modes and the pictures of the current format.

#include "panels/SamplingRateHandler.h"

#include <algorithm>

#include "PanelSupport.h"
#include "contract/QuenlinkApi.h"
#include "framework/MainHandler.h"
#include "framework/NoValue.h"

using namespace devpanels;

namespace {

constexpr std::int32_t kFormatQueryType = 4;
// When the device cannot tell its channel count, its formats are asked for stereo.
constexpr std::uint16_t kFallbackChannels = 2;
// The pass-through modes' radios, in the rates' group.
constexpr const char16_t* kPassThroughRadios[] = {u"DTSInteractive", u"DolbyDigitalLive"};

struct BitDepthRow {
  std::uint16_t bits;
  const char16_t* radio;
  const char16_t* canvas;
  const char16_t* diagram;
};
constexpr BitDepthRow kBitDepths[] = {{16, u"BitDepth16", u"Canvas16", u"Diagram16Bits"},
                                      {24, u"BitDepth24", u"Canvas24", u"Diagram24Bits"},
                                      {32, u"BitDepth32", u"Canvas32", u"Diagram32Bits"}};
constexpr const char16_t* kBitDepthRadios[] = {kBitDepths[0].radio, kBitDepths[1].radio, kBitDepths[2].radio};

const SamplingRateRow* RowOfRate(std::int32_t rate) {
  const auto it = std::find_if(SamplingRateTable.begin(), SamplingRateTable.end(),
                               [&](const SamplingRateRow& row) { return row.rate == rate; });
  return it == SamplingRateTable.end() ? nullptr : &*it;
}

int Flag(BOOL on) { return on ? 1 : 0; }

}  // namespace

// ---- ISamplingRateHandler ------------------------------------------------------------------------

int CSamplingRateHandler::SetSampleRate(int rate) { return WriteInt(u"DevSampleRateControl", rate); }

int CSamplingRateHandler::GetSampleRate() { return ReadInt(u"DevSampleRateControl").value_or(0); }

int CSamplingRateHandler::SetBitDepth(int bits) {
  const int result = WriteUInt16(u"DevBitDepthControl", static_cast<std::uint16_t>(bits));
  if (IMainHandler* main = GetMainHandler()) main->OnPropertyChanged(u"DevBitDepthControl", 0);
  return result;
}

std::uint16_t CSamplingRateHandler::GetBitDepth() { return ReadUInt16(u"DevBitDepthControl").value_or(0); }

BOOL CSamplingRateHandler::IsSupportDolbyDigitalLive() { return IsSupported(u"IsSupportDolbyDigitalLive"); }

int CSamplingRateHandler::SetDolbyDigitalLive(BOOL on) { return WriteInt(u"DolbyDigitalLiveControl", Flag(on)); }

BOOL CSamplingRateHandler::GetDolbyDigitalLive() {
  return IsSupportDolbyDigitalLive() && ReadInt(u"DolbyDigitalLiveControl") == 1;
}

BOOL CSamplingRateHandler::IsSupportDTSInteractive() { return IsSupported(u"IsSupportDTSInteractive"); }

int CSamplingRateHandler::SetDTSInteractive(BOOL on) { return WriteInt(u"DTSInteractiveControl", Flag(on)); }

BOOL CSamplingRateHandler::GetDTSInteractive() {
  return IsSupportDTSInteractive() && ReadInt(u"DTSInteractiveControl") == 1;
}

// ---- formats ---------------------------------------------------------------------------------------

std::uint16_t CSamplingRateHandler::FormatChannels() {
  return ReadUInt16(u"DevChannelNumControl").value_or(kFallbackChannels);
}

bool CSamplingRateHandler::SupportsFormat(std::uint16_t channels, std::uint16_t bits, std::int32_t rate) {
  quenlink::FormatQueryArgs query{channels, bits, static_cast<std::uint32_t>(rate)};
  std::int32_t supported = 0;
  void* value = &supported;
  void* args = &query;
  GetDriver()->GetProperty(u"IsSupportFormat", &value, kPropertyInt, 0, &args, kFormatQueryType, sizeof query, 1, 0);
  return supported == 1;
}

// ---- layout ----------------------------------------------------------------------------------------

void CSamplingRateHandler::CapturePlaces() {
  if (m_Captured != 0) return;
  m_Captured = 1;
  for (std::size_t place = 0; place < kPlaceOrder.size(); ++place) {
    CxSkinCtrl* canvas = Find(*this, std::u16string(kPlaceOrder[place]));
    m_PlaceSet[place] = canvas != nullptr;
    if (canvas != nullptr) m_Places[place] = canvas->GetPos();
  }
}

void CSamplingRateHandler::UpdateRateCanvases() {
  const std::uint16_t channels = FormatChannels();
  const std::uint16_t bits = GetBitDepth();
  std::size_t next = 0;
  for (const SamplingRateRow& row : SamplingRateTable) {
    const bool supported = SupportsFormat(channels, bits, row.rate);
    CxSkinCtrl* canvas = Find(*this, std::u16string(row.canvas));
    if (canvas == nullptr) continue;
    canvas->Enable(TRUE, FALSE);
    if (!supported) {
      canvas->SetVisible(FALSE, FALSE);
      continue;
    }
    // The next place that has a position: there are as many as canvases, so one is always left.
    while (next < m_Places.size() && !m_PlaceSet[next]) ++next;
    if (next < m_Places.size()) canvas->MoveTo(m_Places[next].x, m_Places[next].y);
    ++next;
    // A rate the device has come to accept is shown where it is placed.
    canvas->SetVisible(TRUE, FALSE);
  }
}

// The radio of the depth the device keeps; none for one that could not be read or has no radio.
void CSamplingRateHandler::SelectBitDepthRadio() {
  const std::uint16_t bits = GetBitDepth();
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < std::size(kBitDepths); ++i)
    if (kBitDepths[i].bits == bits) chosen = i;
  ShowChoice(*this, kBitDepthRadios, chosen, FALSE);
}

// The depths shown are those the device offers at its format, also while a pass-through mode greys
// the choice: the panel shows the same right after a choice as when it is loaded anew.
void CSamplingRateHandler::UpdateBitDepthCanvases(BOOL enable) {
  Enable(*this, u"CanvasBitDepth", enable, FALSE);
  const std::uint16_t channels = FormatChannels();
  const std::int32_t rate = GetSampleRate();
  bool supported[std::size(kBitDepths)] = {};
  int count = 0;
  for (std::size_t i = 0; i < std::size(kBitDepths); ++i) {
    supported[i] = SupportsFormat(channels, kBitDepths[i].bits, rate);
    if (CxSkinCtrl* canvas = Find(*this, kBitDepths[i].canvas)) {
      canvas->Enable(TRUE, FALSE);
      if (supported[i]) ++count;
    }
  }
  // A single supported depth leaves nothing to choose: the whole choice is hidden.
  for (std::size_t i = 0; i < std::size(kBitDepths); ++i)
    SetVisible(*this, kBitDepths[i].canvas, supported[i] && count > 1, TRUE);
  SetVisible(*this, u"DiagramBits", count > 1, TRUE);
  Enable(*this, u"DiagramBits", TRUE, FALSE);
}

void CSamplingRateHandler::UpdateDiagrams(Diagram which) {
  std::u16string chosen;
  if (which == Diagram::Rate) {
    const SamplingRateRow* row = RowOfRate(GetSampleRate());
    for (const SamplingRateRow& each : SamplingRateTable) SetVisible(*this, std::u16string(each.diagram), FALSE, FALSE);
    if (row != nullptr) chosen = row->diagram;
  } else {
    const std::uint16_t bits = GetBitDepth();
    for (const BitDepthRow& row : kBitDepths) {
      if (bits == row.bits) chosen = row.diagram;
      else SetVisible(*this, row.diagram, FALSE, FALSE);
    }
  }
  if (CxSkinCtrl* picture = Find(*this, chosen)) {
    picture->SetVisible(TRUE, TRUE);
    picture->Enable(TRUE, FALSE);
  }
}

// ---- IHandler ------------------------------------------------------------------------------------

void CSamplingRateHandler::RefreshControls() {
  CapturePlaces();
  UpdateRateCanvases();
  BOOL depthEnabled = TRUE;
  std::u16string radio;
  bool dtsOn = false;
  if (Find(*this, u"CanvasDTSInteractive") != nullptr) {
    const BOOL supported = IsSupportDTSInteractive();
    SetVisible(*this, u"CanvasDTSInteractive", supported, FALSE);
    dtsOn = supported && GetDTSInteractive();
    if (dtsOn) {
      radio = u"DTSInteractive";
      depthEnabled = FALSE;
    }
  }
  if (!dtsOn && Find(*this, u"CanvasDolbyDigitalLive") != nullptr) {
    const BOOL supported = IsSupportDolbyDigitalLive();
    SetVisible(*this, u"CanvasDolbyDigitalLive", supported, FALSE);
    if (supported && GetDolbyDigitalLive()) {
      radio = u"DolbyDigitalLive";
      depthEnabled = FALSE;
    }
  }
  // The pass-through mode that is on, else the rate the device keeps; none for a rate that could not be
  // read or has no radio.
  if (radio.empty()) {
    const SamplingRateRow* row = RowOfRate(GetSampleRate());
    if (row != nullptr) radio = row->radio;
  }
  // Without one the group is cleared through the pass-through radios, which the panel always holds.
  const char16_t* const choice[] = {radio.c_str(), kPassThroughRadios[0], kPassThroughRadios[1]};
  ShowChoice(*this, choice, Find(*this, radio) != nullptr ? std::optional<std::size_t>(0) : std::nullopt, FALSE);
  SelectBitDepthRadio();
  UpdateBitDepthCanvases(depthEnabled);
  UpdateDiagrams(Diagram::Rate);
  UpdateDiagrams(Diagram::BitDepth);
  RedrawPanel(*this);
}

BOOL CSamplingRateHandler::OnClick(const std::u16string& name) {
  IMainHandler* main = GetMainHandler();
  if (name == u"DTSInteractive") {
    SetDTSInteractive(TRUE);
    Refresh();
  } else if (name == u"DolbyDigitalLive") {
    SetDolbyDigitalLive(TRUE);
    Refresh();
  } else if (const auto depth = std::find_if(std::begin(kBitDepths), std::end(kBitDepths),
                                             [&](const BitDepthRow& row) { return name == row.radio; });
             depth != std::end(kBitDepths)) {
    SetBitDepth(depth->bits);
    UpdateDiagrams(Diagram::BitDepth);
    UpdateBitDepthCanvases(TRUE);
    RedrawPanel(*this);
  } else if (const auto rate = std::find_if(SamplingRateTable.begin(), SamplingRateTable.end(),
                                            [&](const SamplingRateRow& row) { return name == row.radio; });
             rate != SamplingRateTable.end()) {
    SetSampleRate(rate->rate);
    if (main != nullptr) main->OnPropertyChanged(u"DevSampleRateControl", 1);
    Refresh();
  } else {
    return FALSE;
  }
  // The device decides what a new format does to the other choices; every key is reported.
  if (main != nullptr) {
    main->OnPropertyChanged(u"DevSampleRateControl", 1);
    main->OnPropertyChanged(u"DolbyDigitalLiveControl", 1);
    main->OnPropertyChanged(u"DTSInteractiveControl", 1);
  }
  return TRUE;
}
