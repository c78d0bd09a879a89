#pragma once
// CMainHandler: the handler of the main window ("MainWindow"). It serves the window-wide controls
// (close, minimise, logo, settings, information, ASIO panel, master mute and volume, the smart-volume,
// GX and noise-cancellation switches, the side-panel switch), owns the device panel area (one feature
// panel at a time, loaded from "apo<name>.zml", with a cache of hidden panels whose handlers ask to be
// kept), keeps the status and profile side panels in step with the device, turns device events into
// refreshes and the spatialiser's consistency rules, polls for outside changes and owns the test-sound
// sequencer.
//
// Other handlers reach it through IMainHandler; the main dialog calls IMainWindowHandler when its
// messages, commands and timer arrive; the markup's "FrameContent" embed hands it the device panel's
// frame through IDevicePanelHost.
//
// Ownership: the device panel shown (m_pDevicePanel) is a child layer of the handler's panel and
// belongs to the window's layer tree; the cache owns only hidden panels, which are detached. A panel
// that is destroyed also leaves every cache entry that named it; while a handler of it runs a modal
// loop it is kept, detached and hidden, until that loop has ended (framework/PanelLifetime.h). A new
// panel replaces the shown one only once it has loaded.
//
// Threads: the user-interface thread only (the main dialog posts the device events and headset
// buttons that arrive on library threads to itself). m_Lock is re-entrant.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/BaseHandler.h"
#include "framework/MainHandler.h"
#include "framework/PanelLifetime.h"
#include "framework/SoundPlay.h"
#include "markup/ZmlServices.h"
#include "skin/DrawingHelpers.h"
#include "win32/geometry.h"

class CxSkinButton;
class IPanelDeviceListHandler;
class IProfilePanelHandler;
class IStatusPanelHandler;

// The launcher of the outside effects program and its two parameters.
inline constexpr const char16_t* kEffectsLauncher = u"%ProgramFiles%\\Varko\\Lumet\\Effects\\Launcher.exe";
inline constexpr const char16_t* kEffectsAudioPanel = u"NahimicAudioEffects";
inline constexpr const char16_t* kEffectsMicPanel = u"NahimicMicEffects";

// How long the pre-Vista volume refresh waits before it posts itself again (one change-check tick).
inline constexpr DWORD kVolumeRepostIntervalMs = 500;

class CMainHandler : public CBaseHandler, public IMainHandler, public IMainWindowHandler, public IDevicePanelHost {
 public:
  // One of the window's switches (smart volume, GX, noise cancellation), described where they are built.
  struct SwitchRow;
  // A hidden device panel kept for reuse, under the name it was shown with.
  struct PanelCacheEntry {
    std::u16string name;
    CLayerWnd* panel = nullptr;
  };

  // Sees every property report that reaches a main handler, before it is routed (tools and tests; an
  // empty one: nobody, the default). The key is null for a report without one.
  using ReportObserver = std::function<void(const char16_t* key, int fromDevice)>;
  static void SetReportObserver(ReportObserver observer);

  CMainHandler();
  // The cached panels destroyed (never the one shown), then the sequencer (which waits for a stop
  // worker still running).
  ~CMainHandler() override;

  // ---- IHandler ------------------------------------------------------------------------------------
  void RefreshControls() override;
  void RefreshMainWindow() override { Refresh(); }
  // Also IMainHandler's: masks 128 and 256 apply the spatialiser rules; every mask compares the virtual
  // surround switch; 512, 256, 64, 4, 1 restore monitoring, 32888 stops it, 0 refreshes the panel.
  void OnDriverEvent(int reserved, unsigned mask) override;
  // The shown device panel's handler stops its work.
  void StopWork() override;
  // The base's work, then the device panels kept while their handlers ran a modal loop are destroyed
  // once those loops have ended.
  void RunQueuedWork() override;
  BOOL OnClick(const std::u16string& name) override;
  // "SpeakerVol": the four output levels follow the slider, keeping their differences.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;

  // ---- IMainHandler --------------------------------------------------------------------------------
  void ShowInfoDialog() override;
  void ShowAppSettingDialog() override;
  void RestoreMainWindow() override;
  void MinimizeMainWindow() override;
  void CloseMainWindow() override;
  void OpenAsioPanel() override;
  void OpenDocument(const std::u16string& target) override;
  void SwitchPanel(int mode, int animate) override;
  using IMainHandler::OnPropertyChanged;
  void OnPropertyChanged(const char16_t* key, int fromDevice) override;
  float GetMasterVolume() override;
  CSoundPlay* GetSoundPlay() override { return &m_SoundPlay; }
  void RefreshMuteButton() override;
  void RefreshMasterVolumeSlider() override;
  // Also IMainWindowHandler's. An empty name, or the shown one with force 0, does nothing. The shown
  // panel stays, with its name and its device current, when the new one cannot be loaded.
  void ShowDevicePanel(const std::u16string& name, int force) override;
  void CheckDevicePanel() override;
  void RefreshAll() override;
  void ReloadDevicePanel() override;
  void RefreshDeviceList() override;
  void RefreshStatusPanel() override;
  void EnableTooltips(int on) override;
  void StopVirtualSpeakerPanels() override;

  // ---- IMainWindowHandler ----------------------------------------------------------------------------
  // The endpoint's "<endpoint>Setting" panel; a kind without an endpoint name shows nothing.
  void ShowSettingPanel(int kind) override;
  void ShowSurroundPanel(int kind) override;
  void OnDefaultDeviceChanged(WPARAM wParam, LPARAM lParam) override;
  int OnVolumeChanged() override;
  void OnTestSoundEnded(WPARAM wParam, LPARAM lParam) override;
  void RefreshPanels(int afterDeviceChange) override;
  void CloseDeviceListPopup() override;
  void ReportSidePanelChanges() override;
  int HasMixerStateChanged() override;
  int RefreshDevicePanelIf(const std::u16string& part) override;
  void EnsureDevicePanel() override;
  void ApplyFactoryDefault() override;
  void OnHidButton(const std::u16string& key) override;

  // ---- IDevicePanelHost ------------------------------------------------------------------------------
  // The first device panel in the frame (the host control is not used).
  void ShowInitialDevicePanel(IxSkinObject* host, const RECT& frame) override;

  // ---- the main window's own operations --------------------------------------------------------------
  void ToggleMute();
  // The mute button and the volume slider from the device; with redraw both are repainted afterwards.
  void RefreshMuteAndVolume(int redraw);
  void RefreshSmartVolAndGX(int redraw);
  // The noise cancellation's button from the default capture device (off when it cannot be read).
  void RefreshNoiseCancellation(int redraw);
  void ToggleSmartVolume();
  void ToggleGX();
  void ToggleENC();
  void TogglePanel();
  // The spatialiser, channel copy and "GFSControl" made consistent (on Refresh).
  void AlignChannelCopyAndGFS();
  // The rules of the spatialiser, channel copy and "GFSControl" after a device change (masks 128, 256).
  void ApplySurroundRules();
  // Builds the panel "apo<name>.zml" in the frame: 1 when it was made (it is then the device panel).
  int LoadDevicePanel(const std::u16string& name, RECT frame);
  CLayerWnd* FindCachedPanel(const std::u16string& name) const;
  // Destroys every cached panel except the one shown and empties the cache.
  void ClearPanelCache();
  void SaveCurrentPanelName();

  // What tests and tools look at.
  CLayerWnd* DevicePanel() const { return m_pDevicePanel; }
  const std::u16string& DevicePanelName() const { return m_DevicePanelName; }
  int PanelMode() const { return m_nPanelMode; }
  std::vector<std::u16string> CachedPanelNames() const;
  int IsDevicePanelLoaded() const { return m_bDevicePanelLoaded; }

 private:
  // The handler of a panel's root layer (its skin object's event sink), or null.
  static IHandler* HandlerOf(CLayerWnd* panel);
  IHandler* DevicePanelHandler() const { return HandlerOf(m_pDevicePanel); }
  // The handler of a control of the main window ("PanelStatus", "PanelProfile", "PanelDeviceList").
  IHandler* ControlHandler(const std::u16string& name) const;
  IStatusPanelHandler* StatusPanel() const;
  IProfilePanelHandler* ProfilePanel() const;
  IPanelDeviceListHandler* DeviceList() const;
  // The panel's handler stops its work; the panel leaves every cache entry that named it and goes to the
  // disposer, which destroys it with its children (later, while a handler of it runs a modal loop).
  void DestroyPanel(CLayerWnd* panel);
  // A panel that was shown under `name`, detached and either cached (hidden) or destroyed.
  void PutAwayDevicePanel(CLayerWnd* panel, const std::u16string& name, int force);
  bool LaunchEffectsProgram(const std::u16string& name);
  // Switch sides with the 3-D flip; false when the flip could not be made.
  bool FlipPanels(int mode, CLayerWnd* status, CLayerWnd* profile);
  void RefreshSidePanel(int mode);
  // One of the three switches toggled: read, negated, written and, once the device took it, shown and
  // reported.
  void ToggleSwitch(const SwitchRow& row);
  void RefreshSwitch(const SwitchRow& row, int redraw);
  CxSkinButton* Button(const std::u16string& name) const;
  // The master slider at the loudest output's level, with no value when no output's level could be
  // read; the level (0 then).
  float ShowMasterPosition(BOOL redraw);

  CLayerWnd* m_pDevicePanel = nullptr;
  std::u16string m_DevicePanelName;
  RECT m_DevicePanelRect{};
  std::int32_t m_nPanelMode = 0;
  IHandler* m_pStatusHandler = nullptr;   // not owned
  IHandler* m_pProfileHandler = nullptr;  // not owned
  CSoundPlay m_SoundPlay;
  std::vector<std::unique_ptr<PanelCacheEntry>> m_PanelCache;
  CLock m_Lock;
  std::int32_t m_bDevicePanelLoaded = 0;
  std::int32_t m_nLastVolumePercent = 0;
  float m_fMasterVolume = 0;
  // When the pre-Vista volume refresh last posted itself again (shared clock).
  DWORD m_dwLastVolumeRepost = 0;
  bool m_bVolumeReposted = false;
  // Declared after the sequencer and the cache, so that the panels it still keeps go first.
  CPanelDisposer m_Disposer;
};

// Registers the main window's handler (row "MainWindow") and the gain-control handler (every name
// holding "AGC") with the handler factory.
void RegisterMainHandlers();
