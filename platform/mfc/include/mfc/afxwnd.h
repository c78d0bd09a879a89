#pragma once
// The MFC window classes over the window layer: message maps (`CCmdTarget`), `CWnd` with its handle
// map, `CDialog` (modeless and modal, from the dialog templates of the panel), and the application
// object `CWinApp` with the library main that hands it the command line as UTF-16.
//
// A `CWnd` is attached to its window from the window's first message; every message then goes
// through `WindowProc`: the message map of the most derived class first, then `DefWindowProc` (the
// window's original procedure). After WM_NCDESTROY the window is detached and `PostNcDestroy` runs.

#include <string>
#include <vector>

#include "mfc/afxwin.h"
#include "win32/icon.h"
#include "win32/window.h"

class CCmdTarget;
class CWnd;

struct AFX_MSGMAP_ENTRY {
  UINT message;          // 0 ends the map
  UINT firstId;          // WM_COMMAND: the command ids handled
  UINT lastId;
  const UINT* registered;  // ON_REGISTERED_MESSAGE: the variable holding the message id
  LRESULT (*call)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*base)();
  const AFX_MSGMAP_ENTRY* entries;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry of this class's maps (most derived first) for the message; TRUE when one ran.
  BOOL DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                  \
    using ThisClass = theClass;                                                      \
    using TheBaseClass = baseClass;                                                  \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                        \
  {0, 0, 0, nullptr, nullptr}                                                    \
  }                                                                              \
  ;                                                                              \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &map;                                                                   \
  }

#define AFX_ENTRY(msg, body) \
  {msg, 0, 0, nullptr, [](CCmdTarget* t, WPARAM wParam, LPARAM lParam) -> LRESULT { auto* self = static_cast<ThisClass*>(t); (void)wParam; (void)lParam; body }},
#define AFX_POINT CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
#define AFX_MOUSE(msg, fn) AFX_ENTRY(msg, self->fn(static_cast<UINT>(wParam), AFX_POINT); return 0;)
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, self->OnDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, self->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, self->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY(WM_ERASEBKGND, return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEWHEEL()                                                                              \
  AFX_ENTRY(WM_MOUSEWHEEL, return self->OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), \
                                                     AFX_POINT);)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave(); return 0;)
#define AFX_KEY(msg, fn)                                                                              \
  AFX_ENTRY(msg, self->fn(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),          \
                          HIWORD(static_cast<DWORD_PTR>(lParam)));                                  \
            return 0;)
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SIZE() \
  AFX_ENTRY(WM_SIZE, self->OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_SHOWWINDOW() \
  AFX_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, return self->OnGetDlgCode();)
#define ON_WM_ACTIVATE()                                                                                  \
  AFX_ENTRY(WM_ACTIVATE, self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), \
                                          HIWORD(wParam));                                               \
            return 0;)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_KILLFOCUS() \
  AFX_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_MOUSEACTIVATE()                                                                          \
  AFX_ENTRY(WM_MOUSEACTIVATE, return self->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                           LOWORD(lParam), HIWORD(lParam));)
#define ON_WM_SETTINGCHANGE() \
  AFX_ENTRY(WM_SETTINGCHANGE, self->OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam)); return 0;)
#define ON_MESSAGE(msg, fn) AFX_ENTRY(msg, return self->fn(wParam, lParam);)
#define ON_REGISTERED_MESSAGE(variable, fn)                                          \
  {0xC000, 0, 0, &variable, [](CCmdTarget* t, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     return static_cast<ThisClass*>(t)->fn(wParam, lParam);                          \
   }},
#define ON_COMMAND(id, fn)                                                                              \
  {WM_COMMAND, id, id, nullptr, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->fn();                                                                  \
     return 0;                                                                                          \
   }},
#define ON_COMMAND_RANGE(first, last, fn)                                                                 \
  {WM_COMMAND, first, last, nullptr, [](CCmdTarget* t, WPARAM wParam, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->fn(LOWORD(wParam));                                                      \
     return 0;                                                                                            \
   }},

struct CPoint : POINT {
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  // Destroys a window still attached.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The permanent wrapper of the window, else a temporary one of the calling thread (until
  // DeleteTempMap); null for no window.
  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window);
  static void DeleteTempMap();
  BOOL Attach(HWND window);
  HWND Detach();

  // A window of the framework's own class (double clicks on), owned by `parent`.
  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent,
                        LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called by the message loops before a message of this window is translated; TRUE consumes it.
  virtual BOOL PreTranslateMessage(MSG* message);
  // After the window's last message; the default does nothing.
  virtual void PostNcDestroy();
  // The message being handled, to the default procedure.
  LRESULT Default();

  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  // Centres the window over its owner when that is visible and not iconic, else over the work area;
  // kept inside the work area.
  void CenterWindow(CWnd* alternateOwner = nullptr);
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
  void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetParent() const { return GetOwner(); }
  // The owner at the top of the owner chain (this window when it has no owner).
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOTOWNER)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add);
  BOOL ModifyStyleEx(DWORD remove, DWORD add);
  void SetWindowText(const std::u16string& text) { ::SetWindowTextW(m_hWnd, text.c_str()); }
  std::u16string GetWindowText() const;
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  // A measuring DC of the window, released with ReleaseDC.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

 protected:
  WNDPROC m_pfnSuper = nullptr;  // the window's own procedure, for DefWindowProc

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend LONG_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  bool permanent_ = false;
};

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR AfxDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT IDD_MAIN_DIALOG = 102;  // the main window's template
constexpr UINT IDD_MESSAGE_BOX = 200;  // the message box's template
constexpr UINT IDD_SKIN_DIALOG = 201;  // every other markup dialog
constexpr INT_PTR kDialogFailed = -1;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

  // A modeless dialog of the template (102: shown once initialised; 200 and 201: hidden; all without
  // a frame, sized by their content); FALSE for another template.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Disables the owner, creates and shows the dialog and runs its message loop until EndDialog (which
  // posts the loop a WM_NULL, so that a waiting loop comes round to see it has ended); the result of
  // EndDialog, or -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  // The code the last EndDialog gave (since the last DoModal began); 0 when it was not called.
  int GetEndResult() const { return endResult_; }
  BOOL PreTranslateMessage(MSG* message) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  friend bool AfxModalLoopEnded();

  bool modal_ = false;
  bool continueModal_ = false;
  int modalResult_ = 0;
  int endResult_ = 0;
};

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWnd* m_pMainWnd = nullptr;
  virtual BOOL InitInstance() { return FALSE; }
  // The message loop: until WM_QUIT; then ExitInstance's answer.
  virtual int Run();
  virtual int ExitInstance() { return exitCode_; }
  virtual BOOL PreTranslateMessage(MSG* message);

 protected:
  int exitCode_ = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // The one application object of the program.
  explicit CWinApp(const char16_t* appName = nullptr);
  ~CWinApp() override;
  std::u16string m_pszAppName;
  // The command line after the program's name, as Windows hands it over.
  std::u16string m_lpCmdLine;
  // The same as separate arguments (without the program's name).
  std::vector<std::u16string> m_arguments;
  // The program's icon resource (shared; see win32/icon.h).
  HICON LoadIcon(UINT id) const;
};

// Offers the message to its window's PreTranslateMessage and, unless that consumed it, translates and
// dispatches it.
void AfxTranslateAndDispatch(MSG* message);
// Dispatches every message already waiting in the calling thread's queue that way (a WM_QUIT met is
// posted again and ends the pump), as a message loop would: it stops once a modal loop it runs inside
// has ended (AfxModalLoopEnded).
void AfxPumpPendingMessages();
// Whether a modal loop of the calling thread that has not yet returned (a DoModal below the caller)
// has been ended. A pump that runs inside such a loop (from its idle moment) stops then, so that the
// loop takes its wake-up (EndDialog's WM_NULL) and returns before what was posted after its end runs.
bool AfxModalLoopEnded();

CWinApp* AfxGetApp();
// The program's instance: the one whose resources hold its own icons and cursors.
HINSTANCE AfxGetInstanceHandle();
// The standard message box, owned by the main window, with the application's name as caption.
int AfxMessageBox(const std::u16string& text, UINT type = 0);
// Control containers need no set-up here.
inline void AfxEnableControlContainer() {}
// What the library main (library `mfcmain`) runs: the arguments go to the application object as
// UTF-16 (quoted where they hold blanks), then InitInstance and Run, or ExitInstance when
// InitInstance fails.
int AfxWinMain(int argc, char** argv);
