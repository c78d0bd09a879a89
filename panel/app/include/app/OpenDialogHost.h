#pragma once
// The main window's list of open markup dialogs and its coalesced messages. `IOpenDialogHost` is what
// the markup dialogs and the handlers call; they find it on the framework's main window
// (`GetOpenDialogHost`). `COpenDialogHost` is the markup dialog that implements it, the main window's
// base: it lists every other markup dialog from its initialisation to its destruction, closes the
// last one on SC_CLOSE (the window itself stays), re-posts message 1074's message uniquely on its own
// thread, and refreshes the open dialogs' layered contents with its own.

#include <vector>

#include "app/UIDialog.h"

// Posted from other threads: re-posted uniquely by the main window's own thread (wParam: the message).
constexpr UINT WM_POST_COALESCED = 1074;

class IOpenDialogHost {
 public:
  virtual void AddOpenDialog(CUIDialog* dialog) = 0;
  // Removes its first occurrence.
  virtual void RemoveOpenDialog(CUIDialog* dialog) = 0;
  // TRUE when the name is not empty and an open dialog has that name exactly.
  virtual BOOL IsDialogOpen(const std::u16string& name) = 0;
  // From the last opened to the first: the handler's StopWork, then IDCANCEL sent; the list emptied.
  virtual void CloseOpenDialogs() = 0;
  // The same for the dialog and every dialog opened after it (the boxes and dialogs over it), which
  // leave the list as their windows go; nothing when the dialog is not open.
  virtual void CloseDialogsFrom(CUIDialog* dialog) = 0;
  // Removes the queued copies of the message from the window's queue and posts it once; from a thread
  // other than the window's, posts WM_POST_COALESCED with the message instead (wParam and lParam are
  // then 0 when it is re-posted).
  virtual void PostUniqueMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IOpenDialogHost() = default;
};

// The framework's main window when it hosts open dialogs, else null.
IOpenDialogHost* GetOpenDialogHost();

class COpenDialogHost : public CUIDialog, public IOpenDialogHost {
 public:
  COpenDialogHost(UINT templateId, CWnd* parent) : CUIDialog(templateId, parent) {}

  void AddOpenDialog(CUIDialog* dialog) override;
  void RemoveOpenDialog(CUIDialog* dialog) override;
  BOOL IsDialogOpen(const std::u16string& name) override;
  // Walks a copy of the list and skips a dialog that left it meanwhile (closing one may destroy
  // another), so that no dialog gone is touched.
  void CloseOpenDialogs() override;
  void CloseDialogsFrom(CUIDialog* dialog) override;
  void PostUniqueMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Every open dialog's, last to first, then its own.
  void RefreshLayeredWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  const std::vector<CUIDialog*>& OpenDialogs() const { return m_OpenDialogs; }

 private:
  bool IsOpen(const CUIDialog* dialog) const;
  // SC_CLOSE while dialogs are open: the last one's handler stops and the dialog gets IDCANCEL.
  void CloseLastDialog();

  std::vector<CUIDialog*> m_OpenDialogs;
};
