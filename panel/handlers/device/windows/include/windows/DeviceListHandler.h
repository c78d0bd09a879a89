#pragma once
// The main window's device list "PanelDeviceList" and the jack menus it opens.
//
// CPanelDeviceListHandler stacks one icon panel per endpoint the device offers (present but inactive
// ones disabled) in a scrolling column, marks the default playback and recording endpoints and the
// endpoint whose device panel is shown, makes an endpoint the default device on a click and opens
// its jack menu (a skinned popup loaded from the skin folder) on a right or double click.
// CPanelJackMenuHandler, the handler of each jack menu, turns the chosen item into a device panel
// (items are named endpoint + feature) or the outside effects program.
//
// The open jack menu lives until CloseJackMenu, the next opening or the handler's destruction. A close
// asked for from inside the menu's own listener (an item whose panel closes the popups) only takes the
// menu out of use; it is deleted once that call is over, by a message posted to a small window of the
// handler, so that no menu or menu handler is deleted under its own call.
//
// User-interface thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/BaseHandler.h"
#include "framework/HandlerSeams.h"

class CxSkinMenu;
class IxSkinPanel;

// The four tables of the device list, index for index: 0-4 playback endpoints, 5-10 recording ones.
inline constexpr int kDeviceListSize = 11;
inline constexpr int kDeviceListFirstCapture = 5;
inline constexpr std::array<const char16_t*, kDeviceListSize> DeviceListEndpointNames = {
    u"Speaker", u"SpeakerQuarter", u"HeadPhone", u"HDMI",       u"SPDIFOut", u"MicIn",
    u"DesktopMic", u"LineIn",      u"SPDIFIn",   u"SPDIFInRCA", u"StereoMix"};
inline constexpr std::array<const char16_t*, kDeviceListSize> DeviceListPanelNames = {
    u"PanelSpeaker",    u"PanelSpeakerQuarter", u"PanelHeadPhone", u"PanelHDMI",       u"PanelSPDIFOut", u"PanelMicIn",
    u"PanelDesktopMic", u"PanelLineIn",         u"PanelSPDIFIn",   u"PanelSPDIFInRCA", u"PanelStereoMixer"};
inline constexpr std::array<const char16_t*, kDeviceListSize> DeviceListMenuNames = {
    u"MenuSpeakers",   u"MenuSpeakersQuarter", u"MenuHeadPhone", u"MenuHDMI",       u"MenuSPDIFOut", u"MenuMicIn",
    u"MenuDesktopMic", u"MenuLineIn",          u"MenuSPDIFIn",   u"MenuSPDIFInRCA", u"MenuStereoMixer"};
inline constexpr std::array<const char16_t*, kDeviceListSize> DeviceListDefaultNames = {
    u"DefaultSpeakers",   u"DefaultSpeakersQuarter", u"DefaultHeadPhone", u"DefaultHDMI",
    u"DefaultSPDIFOut",   u"DefaultMicIn",           u"DefaultDesktopMic", u"DefaultLineIn",
    u"DefaultSPDIFIn",    u"DefaultSPDIFInRCA",      u"DefaultStereoMixer"};

// The two jack-menu items that start the outside effects program; they never depend on a feature.
inline constexpr const char16_t* kJackMenuAudioEffects = u"NahimicAudioEffects";
inline constexpr const char16_t* kJackMenuMicEffects = u"NahimicMicEffects";

// The vertical distance in pixels between two stacked icon panels, process-wide: 0 until the first
// Refresh that measures a non-zero value, then kept.
int DeviceListPanelPitch();
// Forgets the measured pitch (tests).
void ResetDeviceListPanelPitch();

class CJackMenuReaper;

class CPanelDeviceListHandler : public CBaseHandler, public IPanelDeviceListHandler {
 public:
  CPanelDeviceListHandler();
  // Closes an open jack menu first.
  ~CPanelDeviceListHandler() override;

  // ---- IPanelDeviceListHandler, in its order -------------------------------------------------------
  // The menu radio of the endpoint whose device panel is shown, selected with redraw.
  void SelectCurrentDevice() override;
  // One render and one capture default mark selected, the others of each side cleared.
  void ShowDefaultMarks(BOOL redraw) override;
  // Each visible icon panel's tooltip gains "(<audio device>)" once.
  void UpdateCaptions() override;
  // The open jack menu's window destroyed and the menu deleted (later, when asked from inside its
  // own listener).
  void CloseJackMenu() override;

  // ---- IHandler ----------------------------------------------------------------------------------------
  // The scroll arrows follow the list's position.
  void OnScroll(int vertical, int position) override;
  // Lays the icon panels out, refreshes tooltips and marks, sizes the scrolling.
  void RefreshControls() override;
  // "ScrollUp" while the list is not at its top, "ScrollDown" while it is not at its end.
  BOOL IsControlEnabled(const std::u16string& name) override;
  // The arrows page the list; a menu radio or a default mark makes its endpoint the default device.
  BOOL OnClick(const std::u16string& name) override;
  // A menu radio opens its endpoint's jack menu.
  BOOL OnRClick(const std::u16string& name) override;
  BOOL OnDblClick(const std::u16string& name) override { return OnRClick(name); }

  // The jack menu open now, null when none (tools and tests).
  CxSkinMenu* GetJackMenu() const { return m_pJackMenu; }

  // Called by the jack menu's handler around its listener calls.
  void EnterMenuCall() { ++m_nMenuCallDepth; }
  void LeaveMenuCall();
  // Deletes the menus closed during a listener call (the reaper's posted message).
  void ReapClosedMenus();

 private:
  void LayoutDevicePanels(RECT* place, int pitch);
  void MakeDefaultDevice(int index, bool render);
  void OpenJackMenu(const std::u16string& name);
  void RemoveUnsupportedMenuItems();
  // Marks one side's defaults: the entries [first, last) against the default device's endpoint name.
  void MarkDefault(int first, int last, const std::u16string& endpoint, BOOL redraw);
  void UpdateScrollArrows(int redraw);
  IxSkinPanel* IconList() const;
  void InvalidatePanel();

  CxSkinMenu* m_pJackMenu = nullptr;  // owned
  std::vector<CxSkinMenu*> m_ClosedMenus;  // out of use, deleted when the listener call is over
  std::unique_ptr<CJackMenuReaper> m_pReaper;
  int m_nMenuCallDepth = 0;
};

// The handler of a jack menu ("PanelJackMenu"): its panel is the main window's root layer.
class CPanelJackMenuHandler : public CBaseHandler {
 public:
  CPanelJackMenuHandler();

  // The main window's tooltips are off while the menu is shown.
  void OnShow(const std::u16string& menuName, int shown) override;
  // The item's device panel (or the outside effects program) through the main handler.
  void OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) override;

  // The device list that opened the menu (it outlives the menu and so this handler).
  void SetDeviceList(CPanelDeviceListHandler* list) { m_pDeviceList = list; }

 private:
  CPanelDeviceListHandler* m_pDeviceList = nullptr;
};
