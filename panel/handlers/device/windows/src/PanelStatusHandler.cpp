// The status panel: default endpoints, channel configuration, sample rate and effect tags, each read
// from the device at every call.

#include "windows/PanelStatusHandler.h"

#include <cassert>

#include "framework/DriverInstance.h"
#include "panel/Format.h"
#include "panel/Texts.h"

namespace {

constexpr const char16_t* kChannelKey = u"DevChannelNumControl";
constexpr const char16_t* kRateKey = u"DevSampleRateControl";
constexpr const char16_t* kMicEcho = u"Enable_MICECHO";
constexpr const char16_t* kMorphel = u"Enable_MORPHEL";
constexpr const char16_t* kSurround = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kUseHeadphone = u"VELDAN_HPSPK_USEHP";
constexpr const char16_t* kSurroundHeadphone = u"QuavSurroundHeadPhone";
constexpr const char16_t* kRateValue = u"KHzVaule";
constexpr const char16_t* kVoiceTag = u"KV";
constexpr const char16_t* kMorphelTag = u"MP";
constexpr int kLastEndpointRow = kFirstEffectRow - 1;
constexpr int kLastRow = static_cast<int>(StatusItems.size()) - 1;
constexpr int kTagsPerColumn = 3;
// The columns lie one tag's width and a pixel apart (25 for the 24-pixel tags of the first skins), so
// that a skin's tags are as wide as their names need.
constexpr int kColumnGap = 1;
constexpr int kDefaultColumnWidth = 25;
constexpr std::uint16_t kStereo = 2;

enum class Side { Render, Capture };

// A read of the default endpoint of that side as type 1 (`size` bytes, 0 for 4), the answer kept in the
// value cache; true when it worked.
bool Shown(Side side, const std::u16string& key, void* out, std::int32_t size = 0) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  void* value = out;
  const std::int32_t result =
      side == Side::Render ? driver->GetPropertyOfDefaultRender(key, &value, kPropertyInt, size, nullptr, 0, 0, 1, 0)
                           : driver->GetPropertyOfDefaultCapture(key, &value, kPropertyInt, size, nullptr, 0, 0, 1, 0);
  return result == 0;
}

std::uint16_t ChannelCount() {
  std::uint16_t count = kStereo;
  if (!Shown(Side::Render, kChannelKey, &count, sizeof count)) count = kStereo;
  return count;
}

Side SideOf(int row) { return row >= kFirstRenderEffectRow ? Side::Render : Side::Capture; }

}  // namespace

CPanelStatusHandler::CPanelStatusHandler() : m_UiThread(std::this_thread::get_id()) { m_Name = u"PanelStatus"; }

// Every part is set without drawing and the panel drawn once, within the one message: the window shows
// no picture in which the endpoints, the configuration and the tags come from different moments.
void CPanelStatusHandler::RefreshControls() {
  UpdateMethodTexts();
  UpdateChannelIndicator();
  UpdateSampleRateIndicator();
  UpdateEffectTags();
  ArrangeEffectGroups();
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

void CPanelStatusHandler::UpdateMethodTexts() {
  IDriverInstance* driver = GetDriver();
  const std::u16string sides[][2] = {{u"Render_Method", driver->GetDefaultRenderName()},
                                     {u"Capture_Method", driver->GetDefaultCaptureName()}};
  for (const auto& [control, endpoint] : sides) {
    CxSkinCtrl* text = FindControl(control);
    if (text == nullptr) continue;
    if (endpoint.empty()) {
      text->SetText(u"");
      continue;
    }
    for (int row = 0; row <= kLastEndpointRow; ++row) {
      if (endpoint != StatusItems[row].first) continue;
      text->SetText(LocalizeText(StatusEndpointTextKeys[row]));
      break;
    }
  }
}

void CPanelStatusHandler::UpdateChannelIndicator() {
  const std::uint16_t count = ChannelCount();
  const std::int32_t max = GetDriver()->GetMaxChannels(0);
  std::u16string text;
  FormatString(text, u"%d", static_cast<int>(count));
  for (int i = 0; i < static_cast<int>(StatusChannelModes.size()); ++i) {
    const PanelStatusItem& mode = StatusChannelModes[i];
    const BOOL shown = i < max / 2;
    if (CxSkinCtrl* label = FindControl(mode.second)) {
      label->SetVisible(shown, FALSE);
      label->Enable(text == mode.first, FALSE);
    }
    if (*mode.third == u'\0') continue;
    if (CxSkinCtrl* separator = FindControl(mode.third)) separator->SetVisible(shown, FALSE);
  }
}

void CPanelStatusHandler::UpdateSampleRateIndicator() {
  CxSkinCtrl* value = FindControl(kRateValue);
  std::uint32_t rate = 0;
  if (!Shown(Side::Render, kRateKey, &rate)) {
    for (const auto& [hundreds, unit] : StatusSampleRateUnits)
      if (CxSkinCtrl* label = FindControl(unit)) label->SetVisible(FALSE, FALSE);
    if (value != nullptr) value->SetText(u"");
    return;
  }
  if (value == nullptr) return;
  const std::uint32_t hundreds = rate / 100;
  std::u16string h;
  FormatString(h, u"%u", hundreds);
  // A unit label that several rates share stays shown once one of them matched.
  CxSkinCtrl* shown = nullptr;
  for (const auto& [rowHundreds, unit] : StatusSampleRateUnits) {
    CxSkinCtrl* label = FindControl(unit);
    if (label == nullptr) continue;
    if (h == rowHundreds) {
      label->SetVisible(TRUE, FALSE);
      shown = label;
    } else if (label != shown) {
      label->SetVisible(FALSE, FALSE);
    }
  }
  std::u16string text;
  const std::uint32_t thousands = hundreds / 10, tenth = hundreds % 10;
  if (tenth == 0)
    FormatString(text, u"%u", thousands);
  else
    FormatString(text, u"%u.%u", thousands, tenth);
  value->SetText(text);
}

int CPanelStatusHandler::IsEffectSupported(int row) {
  if (row < kFirstEffectRow || row > kLastRow) return 0;
  IDriverInstance* driver = GetDriver();
  const std::u16string endpoint =
      SideOf(row) == Side::Render ? driver->GetDefaultRenderName() : driver->GetDefaultCaptureName();
  if (endpoint.empty()) return 0;
  return driver->IsFeatureSupported(endpoint + StatusItems[row].third);
}

std::int32_t CPanelStatusHandler::IsEffectActive(int row) {
  if (row < kFirstEffectRow || row > kLastRow) return 0;
  const PanelStatusItem& item = StatusItems[row];
  const std::u16string key = item.first;
  std::int32_t value = 0;
  if (SideOf(row) == Side::Capture) {
    if (Shown(Side::Capture, key, &value) && value != 0) return value;
    if (key != kMicEcho) return 0;
    std::int32_t morphel = 0;  // the voice changer lights the same tag
    return Shown(Side::Capture, kMorphel, &morphel) ? morphel : 0;
  }
  if (!Shown(Side::Render, key, &value) || value == 0) return 0;
  const std::uint16_t channels = ChannelCount();
  if (key == kSurround) {
    // One of "QSS" and "QSH" at most, and only for a two-channel output.
    std::int32_t useHeadphone = 0;
    if (channels != kStereo || !Shown(Side::Render, kUseHeadphone, &useHeadphone)) return 0;
    const bool headphoneRow = std::u16string_view(item.third) == kSurroundHeadphone;
    return (useHeadphone == 1) == headphoneRow ? 1 : 0;
  }
  if (key == u"Enable_DHDVS_LFX" || key == u"Enable_SURRSENS_LFX") return channels <= kStereo ? value : 0;
  if (key == u"Enable_PLIIX_LFX" || key == u"Enable_NEOPC_LFX") return channels > kStereo ? value : 0;
  return value;
}

void CPanelStatusHandler::UpdateEffectTags() {
  for (int row = kFirstEffectRow; row <= kLastRow; ++row) {
    CxSkinCtrl* tag = FindControl(StatusItems[row].second);
    if (tag == nullptr) continue;
    const int supported = IsEffectSupported(row);
    tag->SetVisible(supported != 0, FALSE);
    if (supported != 0) tag->Enable(IsEffectActive(row) != 0, FALSE);
  }
}

void CPanelStatusHandler::ArrangeEffectGroups() {
  for (const PanelStatusItem& group : StatusEffectGroups) {
    RECT area{};
    if (CxSkinCtrl* wrap = FindControl(group.third)) wrap->GetRect(&area);
    const int step = (area.bottom - area.top) / kTagsPerColumn;
    int position = 0, x = 0, column = kDefaultColumnWidth;
    bool any = false;
    for (const std::u16string& code : SplitCodeList(group.second)) {
      CxSkinCtrl* tag = code.empty() ? nullptr : FindControl(code);
      // The voice changer's tag shares the microphone echo's slot; only the echo's tag moves.
      CxSkinCtrl* morphel = code == kVoiceTag ? FindControl(kMorphelTag) : nullptr;
      if (!(tag != nullptr && tag->IsVisible()) && !(morphel != nullptr && morphel->IsVisible())) continue;
      if (CxSkinCtrl* placed = tag != nullptr ? tag : morphel) {
        RECT r{};
        placed->GetRect(&r);
        column = r.right - r.left + kColumnGap;
      }
      if (tag != nullptr) tag->MoveTo(x, step * position);
      if (++position == kTagsPerColumn) {
        position = 0;
        x += column;
      }
      any = true;
    }
    if (CxSkinCtrl* label = FindControl(group.first)) label->SetVisible(any, FALSE);
  }
}

bool CPanelStatusHandler::ShowsKey(const std::u16string& key) {
  if (key.empty() || key == kChannelKey || key == kRateKey || key == kUseHeadphone) return true;
  for (int row = kFirstEffectRow; row <= kLastRow; ++row)
    if (key == StatusItems[row].first) return true;
  return false;
}

// A changed value the panel shows refreshes it whole: the channel count alone decides which tags light,
// and the default endpoints may have changed since the last refresh, so a part updated alone could show
// one endpoint's name beside another's tags.
void CPanelStatusHandler::OnPropertyChanged(const std::u16string& key) {
  assert(std::this_thread::get_id() == m_UiThread && "the status panel runs on the user-interface thread only");
  if (ShowsKey(key)) Refresh();
}

// The translated captions and the values the panel sets itself go out in one picture.
void CPanelStatusHandler::UpdateLanguage() {
  TranslateControlTexts(m_pPanel, 1);
  Refresh();
}
