// The device list: layout of the icon panels, scrolling, default-device clicks, the marks and the
// tooltips. The jack menus are in JackMenu.cpp.

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/MainHandler.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "windows/DeviceListHandler.h"

namespace {

constexpr const char16_t* kIconList = u"PanelDeviceIconList";
constexpr const char16_t* kScrollUp = u"ScrollUp";
constexpr const char16_t* kScrollDown = u"ScrollDown";

int g_panelPitch = 0;

// States that list an endpoint: active (shown enabled), disabled, not present or unplugged (shown
// disabled), and 3 as the device list has always taken it; 0 (no such device) and any other state
// hide it.
bool IsListedState(std::int32_t state) { return state == 1 || state == 2 || state == 3 || state == 4 || state == 8; }
constexpr std::int32_t kActiveState = quenlink::kStateActive;

int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

int DeviceListPanelPitch() { return g_panelPitch; }
void ResetDeviceListPanelPitch() { g_panelPitch = 0; }

IxSkinPanel* CPanelDeviceListHandler::IconList() const { return FindControlAs<IxSkinPanel>(kIconList); }

void CPanelDeviceListHandler::InvalidatePanel() {
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

void CPanelDeviceListHandler::RefreshControls() {
  RECT place{};
  if (CxSkinCtrl* first = FindControl(DeviceListPanelNames[0])) first->GetRect(&place);
  if (place.top > 0) ::OffsetRect(&place, 0, -place.top);
  const int top0 = place.top;
  if (g_panelPitch == 0) {
    RECT second{};
    if (CxSkinCtrl* next = FindControl(DeviceListPanelNames[1])) next->GetRect(&second);
    g_panelPitch = second.top - top0;
  }
  RECT mark{};
  if (CxSkinCtrl* defaultMark = FindControl(DeviceListDefaultNames[0])) defaultMark->GetRect(&mark);
  const int margin = Height(place) - mark.bottom;  // below the default mark inside an icon panel

  LayoutDevicePanels(&place, g_panelPitch);
  UpdateCaptions();
  ShowDefaultMarks(FALSE);

  bool scrolls = false;
  if (IxSkinPanel* list = IconList()) {
    RECT listRect{};
    dynamic_cast<CLayerWnd*>(list)->GetRect(&listRect);
    const std::int64_t size = std::int64_t{place.top} - top0 - Height(listRect) - margin;
    const int scrollSize = static_cast<int>(std::clamp<std::int64_t>(size, INT32_MIN, INT32_MAX));
    list->SetScrollSize(scrollSize, TRUE);
    if (scrollSize <= 0) list->ScrollTo(0, TRUE, TRUE);
    scrolls = scrollSize > 0;
  }
  for (const char16_t* arrow : {kScrollUp, kScrollDown}) {
    CxSkinCtrl* control = FindControl(arrow);
    if (control == nullptr) continue;
    control->SetVisible(scrolls ? TRUE : FALSE, FALSE);
    if (scrolls) UpdateControlEnabled(arrow, FALSE);
  }
  InvalidatePanel();
}

void CPanelDeviceListHandler::LayoutDevicePanels(RECT* place, int pitch) {
  IDriverInstance* driver = GetDriver();
  const std::int32_t listed = driver->GetDeviceListSize();
  if (CxSkinCtrl* list = FindControl(kIconList)) {
    int count = 0;
    for (int i = 0; listed >= 1 && i < kDeviceListSize; ++i)
      if (FindControl(DeviceListPanelNames[i]) != nullptr && IsListedState(driver->GetEndpointState(DeviceListEndpointNames[i])))
        ++count;
    RECT listRect{};
    list->GetRect(&listRect);
    const std::int64_t column = std::int64_t{pitch} * count;
    if (column < Height(listRect)) {  // the column fits: centred in the list
      const int height = Height(*place);
      place->top = static_cast<int>((Height(listRect) - column) / 2);
      place->bottom = place->top + height;
    }
  }
  if (listed < 1) return;  // nothing known about the endpoints: the panels stay as they are
  for (int i = 0; i < kDeviceListSize; ++i) {
    CxSkinCtrl* panel = FindControl(DeviceListPanelNames[i]);
    if (panel == nullptr) continue;
    const std::int32_t state = driver->GetEndpointState(DeviceListEndpointNames[i]);
    if (!IsListedState(state)) {
      panel->SetVisible(FALSE, FALSE);
      continue;
    }
    panel->Enable(state == kActiveState ? TRUE : FALSE, FALSE);
    panel->SetVisible(TRUE, FALSE);
    panel->SetRect(place, FALSE);
    ::OffsetRect(place, 0, pitch);
  }
}

BOOL CPanelDeviceListHandler::IsControlEnabled(const std::u16string& name) {
  IxSkinPanel* list = IconList();
  if (list == nullptr) return TRUE;
  if (name == kScrollUp) return list->GetScrollPos(TRUE) != 0 ? TRUE : FALSE;
  if (name == kScrollDown) return list->GetScrollPos(TRUE) < list->GetScrollSize(TRUE) ? TRUE : FALSE;
  return TRUE;
}

void CPanelDeviceListHandler::UpdateScrollArrows(int redraw) {
  UpdateControlEnabled(kScrollUp, redraw);
  UpdateControlEnabled(kScrollDown, redraw);
}

void CPanelDeviceListHandler::OnScroll(int, int) { UpdateScrollArrows(TRUE); }

BOOL CPanelDeviceListHandler::OnClick(const std::u16string& name) {
  if (name == kScrollUp || name == kScrollDown) {
    if (IxSkinPanel* list = IconList()) {
      if (name == kScrollUp) list->PageBack(TRUE);
      else list->PageForward(TRUE);
      UpdateScrollArrows(TRUE);
    }
  } else {
    int index = 0;
    while (index < kDeviceListSize && name != DeviceListMenuNames[index] && name != DeviceListDefaultNames[index]) ++index;
    if (index == kDeviceListSize) return FALSE;
    MakeDefaultDevice(index, index < kDeviceListFirstCapture);
  }
  if (IMainHandler* main = GetMainHandler()) main->RefreshAll();
  return TRUE;
}

// Either radio of the endpoint makes it the default device and shows its panel: its tile is selected,
// and the default marks show the defaults the device-access object keeps, which follow what the
// device answered, so a refused write leaves the mark where it was (also the one the click ticked).
void CPanelDeviceListHandler::MakeDefaultDevice(int index, bool render) {
  IDriverInstance* driver = GetDriver();
  const std::u16string endpoint = DeviceListEndpointNames[index];
  if (render) {
    driver->SetDefaultRender(endpoint);
    driver->RestoreListenStates();
  } else {
    driver->SetDefaultCapture(endpoint);
  }
  if (auto* radio = FindControlAs<CxSkinRadioButton>(DeviceListMenuNames[index])) radio->CheckInGroup(FALSE);
  ShowDefaultMarks(FALSE);
  if (IMainHandler* main = GetMainHandler()) main->ShowDevicePanel(driver->GetVolumePanelName(endpoint), FALSE);
  InvalidatePanel();
}

void CPanelDeviceListHandler::MarkDefault(int first, int last, const std::u16string& endpoint, BOOL redraw) {
  for (int i = first; i < last; ++i) {
    auto* mark = FindControlAs<CxSkinButton>(DeviceListDefaultNames[i]);
    if (mark == nullptr) continue;
    if (endpoint == DeviceListEndpointNames[i]) {
      if (auto* radio = dynamic_cast<CxSkinRadioButton*>(mark)) radio->CheckInGroup(redraw);
      else mark->SetCheck(TRUE, redraw);
      return;
    }
    if (mark->GetCheck()) mark->SetCheck(FALSE, redraw);
  }
}

void CPanelDeviceListHandler::ShowDefaultMarks(BOOL redraw) {
  IDriverInstance* driver = GetDriver();
  MarkDefault(0, kDeviceListFirstCapture, driver->GetDefaultRenderName(), redraw);
  MarkDefault(kDeviceListFirstCapture, kDeviceListSize, driver->GetDefaultCaptureName(), redraw);
}

void CPanelDeviceListHandler::SelectCurrentDevice() {
  const std::u16string current = GetDriver()->GetCurrentDeviceName();
  for (int i = 0; i < kDeviceListSize; ++i) {
    if (current != DeviceListEndpointNames[i]) continue;
    if (auto* radio = FindControlAs<CxSkinRadioButton>(DeviceListMenuNames[i])) radio->CheckInGroup(TRUE);
    return;
  }
}

void CPanelDeviceListHandler::UpdateCaptions() {
  const CPanorelApp* app = GetPanorelApp();
  const CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  const std::u16string device = settings != nullptr ? settings->GetAudioDevice() : std::u16string();
  for (const char16_t* panelName : DeviceListPanelNames) {
    CxSkinCtrl* panel = FindControl(panelName);
    if (panel == nullptr || !panel->IsVisible()) continue;
    auto* caption = dynamic_cast<CxSkinCtrl*>(panel->GetFirstChild());
    if (caption == nullptr) continue;
    // The stored text stays the markup's: only the window's tooltip gains the suffix, so it is
    // never doubled.
    const std::u16string text = caption->GetToolTipText();
    if (text.find(u'(') == std::u16string::npos) caption->UpdateToolTipText(text + u"(" + device + u")");
  }
}
