#pragma once
// CPanelStatusHandler: the handler of the main window's side panel "PanelStatus", display only. For the
// default render and capture endpoints it shows which endpoint is the default ("Render_Method",
// "Capture_Method"), the channel configuration with the ones the device can take ("2", "2/", "4", ...),
// the sample rate ("KHzVaule" with its unit label), and one tag per effect, hidden when the endpoint
// lacks the effect, disabled while it is off, enabled while it is active; the tags are flowed into
// their group's wrap panel three to a column. Every value is read again at each call; nothing is
// written. Every change is one step: the whole panel is read, set without drawing and drawn once, so
// no picture shows parts of different moments (a name beside another endpoint's tags).
//
// User-interface thread only; OnPropertyChanged asserts it in debug builds (the shell posts what the
// button library reports).

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "framework/BaseHandler.h"
#include "framework/HandlerSeams.h"

// One row of the status tables: three texts whose meaning each table gives.
struct PanelStatusItem {
  const char16_t* first;
  const char16_t* second;
  const char16_t* third;
};

// Rows 0-10 {endpoint name, method text control, ""}; rows 11-39 {enable key, tag control, feature}:
// 11-16 of the default capture endpoint, 17-39 of the default render endpoint.
extern const std::array<PanelStatusItem, 40> StatusItems;
inline constexpr int kFirstEffectRow = 11;
inline constexpr int kFirstRenderEffectRow = 17;
// The key of each endpoint row's text: the device list's name of that endpoint.
extern const std::array<const char16_t*, 11> StatusEndpointTextKeys;
// {channel count text, label control, separator control ("" for none)}.
extern const std::array<PanelStatusItem, 4> StatusChannelModes;
// {rate in hundreds of Hz as text, unit label control}.
extern const std::array<std::array<const char16_t*, 2>, 6> StatusSampleRateUnits;
// {group label control, tag controls separated by "|", wrap panel control}.
extern const std::array<PanelStatusItem, 4> StatusEffectGroups;

// The pieces between "|" in order, empty pieces included; none for an empty list.
std::vector<std::u16string> SplitCodeList(const std::u16string& list);

class CPanelStatusHandler : public CBaseHandler, public IStatusPanelHandler {
 public:
  CPanelStatusHandler();

  // Method texts, channel indicator, sample rate, effect tags, group layout; the panel invalidated.
  void RefreshControls() override;

  // IStatusPanelHandler: a key without an endpoint prefix; one the panel shows ("" included) refreshes
  // the whole panel, any other changes nothing.
  void OnPropertyChanged(const std::u16string& key) override;
  void UpdateLanguage() override;

  void UpdateMethodTexts();
  void UpdateChannelIndicator();
  void UpdateSampleRateIndicator();
  void UpdateEffectTags();
  void ArrangeEffectGroups();
  int IsEffectSupported(int row);
  std::int32_t IsEffectActive(int row);
  // Whether a change of the key can change what the panel shows.
  static bool ShowsKey(const std::u16string& key);

 private:
  std::thread::id m_UiThread;
};
