#pragma once
// CBaseHandler: the base of every handler, the controller behind a window's or panel's markup. The
// panel's controls report to it through the eight listener interfaces of IHandler; it finds its
// controls by name each time it needs them (it keeps no pointer to a control across calls), reads and
// writes device properties through the device-access object and reports what it wrote to the main
// handler. It gives every operation its default and offers what all handlers share: the control
// searches, the private requests to the main window, the warning view, translations of control
// texts, the text-box menu, the stop of a test sound with a bounded wait and the operations that
// switch rival effects off.
//
// A concrete handler assigns m_Name in its constructor (constructors never touch the device). The
// handler owns only its text-box menu. Overrides of StopWork call CBaseHandler::StopWork.
//
// Threads: the user-interface thread, except OnCaretTimer (the text box's caret timer thread: it only
// queues the box's name and posts the handler's work to its window, which finds and redraws the box on
// its own thread) and the virtual-speaker callbacks of overriding handlers.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/UIDialog.h"
#include "framework/ShownValues.h"
#include "skin/Handler.h"
#include "skin/SkinCtrl.h"

class CPanorelApp;
class CDriverInstance;
class CUIDialog;
class CxSkinMenu;
class IDriverInstance;
class IMainHandler;

// The text-box commands, which are also the item names of the text-box menu, in this order.
inline constexpr std::array<const char16_t*, 5> TextBoxCommandNames = {
    u"TextBox_Cut", u"TextBox_Copy", u"TextBox_Paste", u"TextBox_Delete", u"TextBox_SelectAll"};

class CBaseHandler : public IHandler, public IHandlerWork {
 public:
  // How long StopTestSoundAndWait waits for the library's stop (on the shared clock).
  static constexpr DWORD kStopTestSoundWaitMs = 5000;

  CBaseHandler();
  // Releases the text-box menu and leaves the test-sound sequencer when it listens to it.
  ~CBaseHandler() override;
  CBaseHandler(const CBaseHandler&) = delete;
  CBaseHandler& operator=(const CBaseHandler&) = delete;

  // ---- IHandler, with the defaults ----------------------------------------------------------------
  void OnScroll(int vertical, int position) override;
  std::u16string GetName() override { return m_Name; }
  // Re-reads the feature's properties and sets the controls (RefreshControls), recording every read it
  // makes: what the panel shows (framework/ShownValues.h).
  void Refresh() final;
  void OnDriverEvent(int reserved, unsigned mask) override;
  void SetPanel(CLayerWnd* panel) override { m_pPanel = panel; }
  // Releases the text-box menu and leaves the test-sound sequencer when it listens to it.
  void StopWork() override;
  BOOL KeepPanelCached() override { return FALSE; }
  void Release() override { delete this; }
  BOOL IsControlVisible(const std::u16string& name) override;
  BOOL IsControlEnabled(const std::u16string& name) override;

  // ---- listener defaults ---------------------------------------------------------------------------
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnRClick(const std::u16string& name) override;
  BOOL OnDblClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  BOOL OnEnter(const std::u16string& name, const std::u16string& text) override;
  // Shows the text-box menu ("MenuTextBox.zml" of the skin folder) at the box's click point: 1 when it
  // was shown.
  BOOL OnContextMenu(const std::u16string& name) override;
  // Queues the text box's redraw and posts the handler's work to the panel's window (nothing is looked
  // up here): 1 when it was posted.
  BOOL OnCaretTimer(const std::u16string& name) override;
  BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) override;
  void OnShow(const std::u16string& menuName, int shown) override;
  // Runs the chosen text-box command.
  void OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) override;
  BOOL OnSpeakerMoved(int index, float angle, float distance, int flag) override;
  BOOL OnSpeakersRotated(const float values[16], int flag) override;
  void OnRedrawRequest() override {}
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  void OnPlayStart(int channel) override;
  void OnPlayEnd(int channel) override;

  // ---- shared operations --------------------------------------------------------------------------
  // The process-wide device-access object (never released by handlers).
  static IDriverInstance* GetDriver();
  // The main handler: the event sink of the root of the handler's panel, when that sink is a main
  // handler; null without a panel, a root or such a sink.
  IMainHandler* GetMainHandler() const;
  // The first skinned control under the panel (the panel itself excluded) whose name equals `name`,
  // searched depth first in child order; null when none.
  CxSkinCtrl* FindControl(const std::u16string& name) const;
  template <typename T>
  T* FindControlAs(const std::u16string& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // The name of the first plain control under the panel whose layer id is `id`; "" when none.
  std::u16string GetControlNameById(int id) const;
  // The control enabled or disabled by IsControlEnabled, with `redraw` passed on.
  void UpdateControlEnabled(const std::u16string& name, int redraw);
  // The main window shows the setting panel of the handler's endpoint (from m_Name's prefix).
  void RequestSettingPanel();
  // The main window shows the surround panel of the current device's endpoint.
  void RequestSurroundPanel();
  // Stops the test sound on a worker and waits for it at most kStopTestSoundWaitMs; with keepListener
  // 0 nobody gets the end report.
  void StopTestSoundAndWait(int keepListener);
  // "MainContent" shown and "WarningContent" hidden, or the other way round (no redraw).
  void ShowMainContent(int show);
  // "GreyMainContent" disabled and "WarningContent" shown while warning (no redraw).
  void ShowWarning(int warn);
  // Item states of the open text-box menu: "TextBox_Paste" disabled when nothing can be pasted,
  // "TextBox_Cut" and "TextBox_Copy" when nothing is selected.
  void UpdateTextBoxMenu(BOOL canPaste, BOOL hasSelection);
  // With toText 1 the language text of the key `text`, with 0 the key whose text is `text`; "" when
  // there is none.
  static std::u16string TranslateText(const std::u16string& text, int toText);
  // Translates texts, tooltips (to texts only) and button contents of every control under `container`.
  static void TranslateControlTexts(CLayerWnd* container, int toText);

  // Effect exclusion: each writes its keys on the current device, whatever the writes answer, and
  // reports some of them to the main handler (when there is one).
  void DisableDHDVSAndHPSPK();
  void DisableSurrSensAndHPSPK();
  void DisableDHDVSAndSurrSens();
  void DisableGFSAndChannelCopy();
  void DisablePLIIxAndChannelCopy();
  void DisablePLIIxAndNeoPC();
  void DisableNeoPCAndChannelCopy();
  void DisableENC();

  CLayerWnd* GetPanel() const { return m_pPanel; }
  // What the panel shows, as the last refresh read it: whether the panel is shown (it hangs in a window
  // with every layer from it up visible), whether it shows the key (on any device), whether one of the
  // refresh's reads (with `failedOnly`, one of those that failed) answers otherwise now.
  bool IsShown() const;
  bool ShowsKey(const std::u16string& key) const;
  // Whether the last refresh began after the write of that place among all the writes (it read what the
  // write left).
  bool HasSeen(std::uint64_t sequence) const { return sequence <= m_SeenWrites; }
  bool ShowsChangedValue(CDriverInstance& driver, bool failedOnly) const;
  // Whether a control of the panel holds the window's mouse capture (being dragged or held down).
  bool IsInGesture() const;
  // A refresh the settle held back while the panel held the mouse, made by the first settle after it.
  bool IsOwedARefresh() const { return m_OwedRefresh; }
  void OweARefresh() { m_OwedRefresh = true; }
  // Every box and dialog a handler opens runs through RunModal: while it runs, the handler counts as
  // running a modal loop, so that no tree holding it is destroyed under the listener that asked for it,
  // whoever asks (framework/PanelLifetime.h). `run` opens it with the application (one of its boxes,
  // ShowENCPromptDialog, ...); its answer, 0 without an application.
  int RunModal(const std::function<int(CPanorelApp& app)>& run) const;
  // A message box owned by the window that holds the panel.
  int ShowMessageBox(const std::u16string& text, const std::u16string& caption, UINT type) const;
  // A markup dialog of the skin folder run modally over that window; or one the caller made (its
  // string list filled, its handler given, its parameters read afterwards).
  int RunDialog(const std::u16string& markupName) const;
  int RunDialog(CUIDialog& dialog) const;

  // The markup dialog whose layer tree holds the panel, or null.
  CUIDialog* GetOwningDialog() const;
  // Ends that dialog's modal run with the result; nothing without one.
  void EndOwningDialog(int result) const;
  // The open text-box menu (owned), or null.
  CxSkinMenu* GetTextBoxMenu() const { return m_pTextBoxMenu; }
  const std::u16string& GetMenuTextBoxName() const { return m_MenuTextBoxName; }

  // IHandlerWork (the window's thread): the text boxes whose carets ticked are found and redrawn.
  void RunQueuedWork() override;

 protected:
  // The handler's own refresh, which Refresh runs: the family's keys read and its controls set.
  virtual void RefreshControls() {}
  // Posts to the window that owns the panel; nothing without one.
  void PostToOwner(UINT message, WPARAM wParam) const;
  // The text-box menu's end: its window destroyed and the object deleted.
  void ReleaseTextBoxMenu();
  // Stops listening to the test-sound sequencer and drops the text-box menu.
  void ReleaseWork();

  CLayerWnd* m_pPanel = nullptr;  // not owned
  std::u16string m_Name;
  CxSkinMenu* m_pTextBoxMenu = nullptr;  // owned
  std::u16string m_MenuTextBoxName;
  // Exists only while StopTestSoundAndWait waits; the stop worker holds its own share.
  std::shared_ptr<void> m_hStopEvent;
  std::int32_t m_nTag = 0;
  std::int32_t m_nTag2 = 0;

 private:
  // The reads of the last refresh (it may run on the library's event thread).
  mutable std::mutex m_ShownLock;
  shown::Reads m_ShownReads;
  std::atomic<std::uint64_t> m_SeenWrites{0};  // the writes made before the last refresh began
  std::atomic<bool> m_OwedRefresh{false};
  // The names of the text boxes whose carets ticked since the window last ran the handler's work.
  std::mutex m_CaretLock;
  std::vector<std::u16string> m_CaretBoxes;
};
