// The Pro Logic IIx and Neo:PC handlers: one implementation over each up-mixer's traits.

#include "effects/UpmixHandlers.h"

#include <algorithm>
#include <utility>

#include "effects/ControlTables.h"
#include "framework/NoValue.h"
#include "skin/SkinShape.h"
#include "skin/SkinSlider.h"

namespace effects {
namespace {

// Runs two up-mixer panels with one base class, whose behaviour is steered by a traits record of
// keys, control names, reset values and flags. A refresh shows the content for more than two
// channels and sets the controls from the device; clicks and slider moves write a property and
// then bring the panel up to date. The fan and shape drawings follow the slider positions, so they
// are updated after the sliders. Switching one up-mixer on turns the other off through the member
// function named in its traits.
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr std::int32_t kStereo = 2;
// The numbers are the stored mode values. Music is 1 here, unlike the speaker spatialiser, where
// it is 0.
constexpr std::int32_t kMusic = 1, kMovie = 0;
// Positions in each up-mixer's control table. Both tables must begin with the enable button, logo,
// music and movie in this order; the rows after them are usable in music mode alone.
constexpr std::size_t kEnableRow = 0, kLogoRow = 1, kMusicRow = 2, kMovieRow = 3;
constexpr const char16_t* kCenterSlider = u"CenterGain";
constexpr const char16_t* kDimensionSlider = u"Dimension";
constexpr const char16_t* kPanoramaButton = u"BtnPanorama";
constexpr int kFanClosed = 10, kFanOpen = 90;

// The slider defaults equal the reset values in the traits below, 4 and 7 here, 5 and 7 for the
// other up-mixer. Change them together.
constexpr DefaultValue kPLIIxDefaults[] = {{u"Enable_PLIIX_LFX", 0},
                                           {u"PLIIX_MODE", 0},
                                           {u"PLIIX_PANORAMA", 0},
                                           {u"PLIIX_SLIDER_CENTERWIDTH", 4},
                                           {u"PLIIX_SLIDER_DIMENSION", 7}};
constexpr DefaultValue kNeoPCDefaults[] = {{u"Enable_NEOPC_LFX", 0},
                                           {u"NEOPC_MODE", 0},
                                           {u"NEOPC_SLIDER_CENTERGAIN", 5},
                                           {u"NEOPC_SLIDER_DIMENSION", 7}};

// The entries are matched to fields by position. The flags share a type and so do the reset
// values, so a swap within either pair would still compile.
const UpmixTraits kPLIIx{u"Enable_PLIIX_LFX",
                         u"PLIIX_MODE",
                         u"PLIIX_SLIDER_CENTERWIDTH",
                         u"PLIIX_SLIDER_DIMENSION",
                         u"PLIIX_PANORAMA",
                         PLIIxControls,
                         &CBaseHandler::DisableNeoPCAndChannelCopy,
                         true,
                         4,
                         7,
                         false,
                         kPLIIxDefaults};
// The null panorama key makes UpdateControls leave out the panorama button, and the defaults above
// have no such row either.
const UpmixTraits kNeoPC{u"Enable_NEOPC_LFX",
                         u"NEOPC_MODE",
                         u"NEOPC_SLIDER_CENTERGAIN",
                         u"NEOPC_SLIDER_DIMENSION",
                         nullptr,
                         NeoPCControls,
                         &CBaseHandler::DisablePLIIxAndChannelCopy,
                         false,
                         5,
                         7,
                         true,
                         kNeoPCDefaults};

// For switches, where a plain number will do. Where an unreadable value must look different from
// 0, as with the sliders and mode buttons, IntValue is used instead.
std::int32_t Get(const char16_t* key) {
  std::int32_t value = 0;
  ReadInt(key, value);
  return value;
}

}  // namespace

// Spreads the slider's range over 10 to 90 degrees. With a maximum of 7 and position 4, a fan that
// closes as the slider rises gets 3 * 80 / 7 + 10 = 44.3, so 44; one that opens gets 55. The
// maximum must not be 0, which UpdateFanAndShape checks beforehand.
int FanAngle(float position, int maximum, bool opensWithCenter) {
  const double open = opensWithCenter ? position : maximum - position;
  const double angle = open * (kFanOpen - kFanClosed) / maximum + kFanClosed;
  return std::clamp(TruncToInt32(angle), kFanClosed, kFanOpen);
}

// Runs against the slider: position 0 gives 1.0, the maximum gives 0.0 and the middle 0.5. The
// clamp holds a position outside the range to those ends. The maximum must be above 0 here too.
double ShapeCentre(float position, int maximum) {
  return std::clamp((maximum - static_cast<double>(position)) / maximum, 0.0, 1.0);
}

}  // namespace effects

using namespace effects;

// ---- the shared implementation -----------------------------------------------------------------------

void CUpmixHandler::RefreshControls() {
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  ShowMainContent(channels > kStereo ? 1 : 0);
  // With two channels or fewer the controls are left untouched, as the main content is not shown.
  if (channels > kStereo) UpdateControls(1, 0);
  InvalidatePanel(*this);
}

// Brings the controls in line with the device. With setEnableButton 0 the enable button keeps the
// check it has, and with redraw 0 the caller has to repaint the panel.
void CUpmixHandler::UpdateControls(int setEnableButton, int redraw) {
  const auto& controls = m_Traits.controls;
  if (setEnableButton != 0)
    SetCheck(*this, controls[kEnableRow], Get(m_Traits.enableKey),
             m_Traits.enableButtonAlwaysRedrawn ? TRUE : static_cast<BOOL>(redraw));
  // Starts after the enable row, whose button stays usable even while the effect is off.
  for (std::size_t i = kEnableRow + 1; i < controls.size(); ++i) UpdateControlEnabled(controls[i], redraw);
  // A mode that cannot be read, or one neither button stands for, lights neither.
  const char16_t* const modes[] = {controls[kMovieRow], controls[kMusicRow]};
  // Pairs with the list above by position: movie first, then music.
  constexpr std::int32_t kModeValues[] = {kMovie, kMusic};
  ShowChoice(*this, modes, ChoiceOf<std::int32_t>(kModeValues, IntValue(m_Traits.modeKey)), FALSE);
  for (const auto& [slider, key] :
       {std::pair{kCenterSlider, m_Traits.centerKey}, std::pair{kDimensionSlider, m_Traits.dimensionKey}}) {
    const std::optional<std::int32_t> value = IntValue(key);
    ShowPosition(*this, slider, value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt, FALSE);
  }
  // Reads the positions just given to the sliders, so it has to come after the loop.
  UpdateFanAndShape(0);
  if (m_Traits.panoramaKey != nullptr) SetCheck(*this, kPanoramaButton, Get(m_Traits.panoramaKey), FALSE);
  if (redraw != 0) RedrawPanel(*this);
}

// A slider without a range of its own (a maximum of 0 or less), or without a value, leaves its drawing
// as it is.
void CUpmixHandler::UpdateFanAndShape(int redraw) {
  // The drawings are worked out from the sliders, not the device, so they follow a drag even if a
  // write is refused. Each drawing is skipped when its control or slider is missing from the
  // panel.
  auto* center = FindControlAs<CxSkinSlider>(kCenterSlider);
  CxSkinCtrl* fan = FindControl(u"Fan");
  if (center != nullptr && fan != nullptr && center->GetMax() > 0 && center->HasValue())
    static_cast<IxSkinCtrl*>(fan)->SetClipAngle(FanAngle(center->GetPos(), center->GetMax(), m_Traits.fanOpensWithCenter),
                                                FALSE);
  auto* dimension = FindControlAs<CxSkinSlider>(kDimensionSlider);
  auto* shape = FindControlAs<CxSkinShape>(u"Shape");
  if (dimension != nullptr && shape != nullptr && dimension->GetMax() > 0 && dimension->HasValue())
    shape->SetGradientCenter(ShapeCentre(dimension->GetPos(), dimension->GetMax()));
  if (redraw != 0)
    if (CxSkinCtrl* drawn = FindControl(u"Shape")) drawn->Redraw(FALSE);
}

// Three steps: the enable button is usable at all times, the logo and mode buttons while the
// effect is on, and the remaining controls while it is on in music mode.
BOOL CUpmixHandler::IsControlEnabled(const std::u16string& name) {
  const auto& controls = m_Traits.controls;
  if (name == controls[kEnableRow]) return TRUE;
  if (Get(m_Traits.enableKey) == 0) return FALSE;
  if (name == controls[kLogoRow] || name == controls[kMusicRow] || name == controls[kMovieRow]) return TRUE;
  return Get(m_Traits.modeKey) == kMusic ? TRUE : FALSE;
}

// The rival up-mixer and channel copy go off only when the device took the switch. The controls show
// the device's state either way, and the report is made either way.
int CUpmixHandler::ToggleEffect() {
  const std::int32_t next = Get(m_Traits.enableKey) == 0 ? 1 : 0;
  const bool taken = Done(WriteInt(m_Traits.enableKey, next));
  // Done on switching on alone; switching off leaves the rival and channel copy as they are.
  if (taken && next == 1) (this->*m_Traits.exclusion)();
  UpdateControls(0, 0);
  InvalidatePanel(*this);
  Report(*this, m_Traits.enableKey, 1);
  return taken ? 1 : 0;
}

int CUpmixHandler::SetModeValue(std::int32_t mode) {
  const bool taken = Done(WriteInt(m_Traits.modeKey, mode));
  // The mode is read back, so a refused one leaves the old button lit. It also decides which of
  // the later rows are usable.
  UpdateControls(0, 0);
  InvalidatePanel(*this);
  Report(*this, m_Traits.modeKey, 0);
  return taken ? 1 : 0;
}

// Unlike the switch and the mode, a refused slider value is not reported.
int CUpmixHandler::WriteSlider(const char16_t* key, std::int32_t value, std::int32_t report) {
  if (!Done(WriteInt(key, value))) return 0;
  if (report != 0) Report(*this, key, 0);
  return 1;
}

// During a drag the values are written as they come, but the report waits for the final one. The
// result is TRUE even for a name that matches neither slider.
BOOL CUpmixHandler::OnValueChanged(const std::u16string& name, float value, BOOL final) {
  const std::int32_t report = final == 1 ? 1 : 0;
  if (name == kCenterSlider) WriteSlider(m_Traits.centerKey, TruncToInt32(value), report);
  if (name == kDimensionSlider) WriteSlider(m_Traits.dimensionKey, TruncToInt32(value), report);
  UpdateFanAndShape(1);
  return TRUE;
}

bool CUpmixHandler::ClickShared(const std::u16string& name) {
  if (name == u"ChannelsSetting") {
    RequestSettingPanel();
    return true;
  }
  return false;
}

void CUpmixHandler::ResetSliders() {
  SetSliderPos(*this, kCenterSlider, static_cast<float>(m_Traits.resetCenter), TRUE);
  SetSliderPos(*this, kDimensionSlider, static_cast<float>(m_Traits.resetDimension), TRUE);
  WriteSlider(m_Traits.centerKey, m_Traits.resetCenter, 1);
  WriteSlider(m_Traits.dimensionKey, m_Traits.resetDimension, 1);
  // The drawings take their values from the slider positions, so the sliders are moved first.
  UpdateFanAndShape(1);
}

void CUpmixHandler::WriteDefaults(const UpmixTraits& traits, std::int32_t kind) {
  WriteDefaultsByEnableKey(kind, traits.defaults);
}

// ---- Pro Logic IIx -----------------------------------------------------------------------------------

CSpeakerDolbyPLIIxHandler::CSpeakerDolbyPLIIxHandler() : CUpmixHandler(kPLIIx) { m_Name = u"SpeakerDolbyPLIIx"; }

int CSpeakerDolbyPLIIxHandler::ToggleEnable() { return ToggleEffect(); }
int CSpeakerDolbyPLIIxHandler::SetMusicMode() { return SetModeValue(kMusic); }
int CSpeakerDolbyPLIIxHandler::SetMovieMode() { return SetModeValue(kMovie); }
int CSpeakerDolbyPLIIxHandler::SetCenterWidth(std::int32_t value, std::int32_t report) {
  return WriteSlider(m_Traits.centerKey, value, report);
}
int CSpeakerDolbyPLIIxHandler::SetDimension(std::int32_t value, std::int32_t report) {
  return WriteSlider(m_Traits.dimensionKey, value, report);
}

// The report goes out even when the device refuses; the button changes only after a write that was
// taken.
int CSpeakerDolbyPLIIxHandler::SetPanorama(std::int32_t on, BOOL redraw) {
  const bool taken = Done(WriteInt(m_Traits.panoramaKey, on));
  Report(*this, m_Traits.panoramaKey, 0);
  if (taken) SetCheck(*this, kPanoramaButton, on, redraw);
  return taken ? 1 : 0;
}

int CSpeakerDolbyPLIIxHandler::TogglePanorama() { return SetPanorama(Get(m_Traits.panoramaKey) == 0 ? 1 : 0, FALSE); }

// Sliders and panorama go back, while the switch and the mode stay as they are. The result is 1
// even if the device refused a value.
int CSpeakerDolbyPLIIxHandler::Reset() {
  ResetSliders();
  SetPanorama(0, TRUE);
  return 1;
}

// The names are compared in turn and the shared ones come last. TRUE is returned whether or not a
// name matched.
BOOL CSpeakerDolbyPLIIxHandler::OnClick(const std::u16string& name) {
  if (name == m_Traits.controls[kEnableRow]) ToggleEnable();
  else if (name == m_Traits.controls[kMusicRow]) SetMusicMode();
  else if (name == m_Traits.controls[kMovieRow]) SetMovieMode();
  else if (name == kPanoramaButton) TogglePanorama();
  else if (name == u"BtnReset") Reset();
  else ClickShared(name);
  return TRUE;
}

void CSpeakerDolbyPLIIxHandler::InitDeviceDefaults(std::int32_t kind) { WriteDefaults(kPLIIx, kind); }

// ---- Neo:PC ----------------------------------------------------------------------------------------

CSpeakerDTSNeoPCHandler::CSpeakerDTSNeoPCHandler() : CUpmixHandler(kNeoPC) { m_Name = u"SpeakerDTSNeoPC"; }

int CSpeakerDTSNeoPCHandler::ToggleEnable() { return ToggleEffect(); }
int CSpeakerDTSNeoPCHandler::SetMusicMode() { return SetModeValue(kMusic); }
int CSpeakerDTSNeoPCHandler::SetMovieMode() { return SetModeValue(kMovie); }
int CSpeakerDTSNeoPCHandler::SetCenterGain(std::int32_t value, std::int32_t report) {
  return WriteSlider(m_Traits.centerKey, value, report);
}
int CSpeakerDTSNeoPCHandler::SetDimension(std::int32_t value, std::int32_t report) {
  return WriteSlider(m_Traits.dimensionKey, value, report);
}

// There is no panorama to put back, so the shared slider reset is all that is needed.
int CSpeakerDTSNeoPCHandler::Reset() {
  ResetSliders();
  return 1;
}

BOOL CSpeakerDTSNeoPCHandler::OnClick(const std::u16string& name) {
  if (name == m_Traits.controls[kEnableRow]) ToggleEnable();
  else if (name == m_Traits.controls[kMusicRow]) SetMusicMode();
  else if (name == m_Traits.controls[kMovieRow]) SetMovieMode();
  else if (name == u"BtnReset") Reset();
  else ClickShared(name);
  return TRUE;
}

void CSpeakerDTSNeoPCHandler::InitDeviceDefaults(std::int32_t kind) { WriteDefaults(kNeoPC, kind); }
