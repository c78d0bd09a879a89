#pragma once
// The standard tooltip control of the common controls: a plain top-most pop-up with a list of tools
// (a window, an identifier, a rectangle in the window's client area and a text). It watches the mouse
// messages of every window that has a tool itself (it subclasses the window; nobody relays to it):
// when the pointer has rested on a tool for 500 ms on the clock, the tool's text shows 20 pixels
// below the pointer in the system's status font, kept on the screen. Leaving the tool, a button press
// or a key hides it; the same tool shows again only after the pointer was elsewhere. Removing the
// tool being shown hides it; removing and adding tools while a tip is pending keeps it pending (the
// tool under the pointer is looked up again when the delay ends).

#include <string>
#include <vector>

#include "mfc/afxwnd.h"

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  CToolTipCtrl() = default;
  // Destroys the window and stops watching the tools' windows.
  ~CToolTipCtrl() override;

  // The pop-up, owned by `parent`'s window; FALSE when it cannot be made.
  BOOL Create(CWnd* parent);
  // An inactive control shows nothing (and hides what it shows).
  void Activate(BOOL activate);
  // A tool of `window` over `rect` (its client coordinates; null: the whole client area). A tool of
  // that window and identifier already there gets the new text and rectangle. FALSE for no window.
  BOOL AddTool(CWnd* window, const std::u16string& text, const RECT* rect, UINT_PTR id);
  void DelTool(CWnd* window, UINT_PTR id);
  int GetToolCount() const { return static_cast<int>(tools_.size()); }

  // What tests look at.
  BOOL IsShown() const { return m_hWnd != nullptr && IsWindowVisible(); }
  const std::u16string& ShownText() const { return shown_; }

  static constexpr UINT kInitialDelayMs = 500;
  static constexpr int kPointerOffsetY = 20;
  static constexpr UINT_PTR kDelayTimer = 1;

 protected:
  void OnPaint();
  void OnTimer(UINT_PTR id);
  int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct Tool {
    HWND window;
    UINT_PTR id;
    RECT rect;
    bool wholeClient;
    std::u16string text;
  };
  friend LRESULT ToolTipWatchProc(HWND, UINT, WPARAM, LPARAM);
  // A message of a watched window, before the window gets it.
  void OnWatchedMessage(HWND window, UINT message, LPARAM lParam);
  const Tool* ToolAt(HWND window, POINT client) const;
  const Tool* FindTool(HWND window, UINT_PTR id) const;
  void Show(const Tool& tool);
  void Hide();
  void StopWatching(HWND window);

  std::vector<Tool> tools_;
  bool active_ = true;
  bool pending_ = false;      // the delay runs for the current tool
  HWND currentWindow_ = nullptr;  // the tool the pointer is on (shown or pending)
  UINT_PTR currentId_ = 0;
  std::u16string shown_;
  CFont font_;
};
