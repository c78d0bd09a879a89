#pragma once
// CUIDialog: the markup-backed dialog. One markup file and one handler: at its initialisation it
// loads its markup into itself (which builds its controls and, through a named root window, its
// handler), refreshes the handler and centres itself; without markup, or when the markup gives no
// handler, it ends at once with IDCANCEL. While it exists it is listed by the main window's
// open-dialog host (app/OpenDialogHost.h). It handles three private redraw messages and carries a
// parameter map and a string list through which its creator and its handler exchange values.

#include <map>
#include <string>
#include <vector>

#include "skin/SkinDialog.h"

// Private messages every markup dialog handles (posted by handlers, also from other threads).
constexpr UINT WM_REFRESH_HANDLER = 1125;       // wParam: the IHandler to refresh
constexpr UINT WM_REDRAW_CHILD_CONTROL = 1126;  // wParam: the control to redraw (its layer)
constexpr UINT WM_REDRAW_CONTROL = 1133;        // wParam: the control to redraw (its layer)
constexpr UINT WM_HANDLER_WORK = 1132;          // wParam: the IHandler that queued work (IHandlerWork)

// A handler that queues work for the user-interface thread from another thread (the caret ticks of
// its text boxes): it posts WM_HANDLER_WORK naming itself, and the dialog whose tree holds it as an
// event sink runs the work on its own thread.
class IHandlerWork {
 public:
  virtual void RunQueuedWork() = 0;

 protected:
  ~IHandlerWork() = default;
};

// A handler whose controls depend on whether the desktop shows windows with their transparency: the
// dialog whose handler it is tells it when that changes (WM_DWMCOMPOSITIONCHANGED).
class ICompositionListener {
 public:
  virtual void OnCompositionChanged() = 0;

 protected:
  ~ICompositionListener() = default;
};

class CUIDialog : public CxSkinDialog {
 public:
  static const CRuntimeClass classCUIDialog;
  const CRuntimeClass* GetRuntimeClass() const override;

  CUIDialog(UINT templateId, CWnd* parent);
  ~CUIDialog() override;

  BOOL OnInitDialog() override;
  // 1125 refreshes its handler and 1132 runs its queued work only when that handler is the event sink
  // of a layer of this dialog's tree (the pointer compared before anything is called on it); 1126 and
  // 1133 redraw a control only when it is a live layer of this dialog's tree. Every message then goes to the skinned base.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Hides and shows the window again without activating, moving or restacking it, then repaints the
  // whole layer tree: a layered window's contents rebuilt. Nothing while the window is hidden.
  virtual void RefreshLayeredWindow();

  void ClearParams() { m_Params.clear(); }
  void SetParam(const std::u16string& key, const std::u16string& value) { m_Params[key] = value; }
  // "" for a key never set.
  std::u16string GetParam(const std::u16string& key) const;
  // The name the markup's root window gave the dialog.
  std::u16string GetDialogName() const { return GetName(); }
  IHandler* GetHandler() const { return m_pEventSink; }
  // The handler's StopWork, once per run: whoever cancels the dialog (the main window closing its open
  // dialogs, or Escape through the dialog manager) undoes what the handler left unapplied, such as a
  // previewed transparency.
  void StopHandlerWork();
  // A cancel that did not come through the handler (Escape) stops its work first, as a cancel by the
  // main window does.
  void OnCancel() override;

  // Set by the creator before the run: the markup file, and a list the handler reads.
  std::u16string m_strMarkupPath;
  std::vector<std::u16string> m_StringList;

 protected:
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool IsSinkInTree(const IHandler* handler);
  bool IsControlInTree(WPARAM control);
  // Centred over a skinned window whose title row it would cut (its top inside that row, as the
  // owner's tree lays it out), the dialog moves below the row, so that the owner's title shows whole
  // above it; where that leaves only a thin strip of the owner below it, down onto the owner's bottom.
  void KeepOwnerTitleWhole();

  std::map<std::u16string, std::u16string> m_Params;
  bool m_bWorkStopped = false;
};
