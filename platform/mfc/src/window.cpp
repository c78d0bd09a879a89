// Message maps, CWnd and its handle map, dialogs and the application object.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "mfc/afxwnd.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

struct HandleMap {
  std::mutex lock;
  std::map<HWND, CWnd*> windows;
};
HandleMap& Permanent() {
  static auto* map = new HandleMap();
  return *map;
}

// Wrappers of windows no CWnd holds, per thread; they never destroy their window.
struct TempWindows {
  std::map<HWND, std::unique_ptr<CWnd>> windows;
  ~TempWindows() { Clear(); }
  void Clear() {
    // A wrapper without a handle is destroyed without touching the window or the permanent map.
    for (auto& [h, w] : windows) w->m_hWnd = nullptr;
    windows.clear();
  }
};
thread_local TempWindows t_temporary;

// The CWnd whose window is being created on this thread: attached by the window's first message.
thread_local CWnd* t_creating = nullptr;

struct CurrentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
thread_local CurrentMessage t_current{};
// The modal loops running on this thread, the innermost last.
thread_local std::vector<const CDialog*> t_modalLoops;

constexpr const char16_t* kWindowClass = u"AfxWnd";

struct DialogTemplateRow {
  UINT id;
  DLGTEMPLATE layout;
};
// The panel's two dialog templates: hidden frameless pop-ups that size themselves from their content.
constexpr DialogTemplateRow kTemplates[] = {
    {IDD_MAIN_DIALOG, {WS_POPUP | WS_VISIBLE | DS_SETFONT, WS_EX_APPWINDOW, 0, 0, 0, 0, 0}},
    {IDD_MESSAGE_BOX, {WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, 0, 0}},
    {IDD_SKIN_DIALOG, {WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, 0, 0}},
};

const DLGTEMPLATE* TemplateOf(UINT id) {
  for (const auto& row : kTemplates)
    if (row.id == id) return &row.layout;
  return nullptr;
}

void RegisterFrameworkClass() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = &AfxWndProc;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = kWindowClass;
  RegisterClassExW(&cls);  // already registered is fine
}

CWinApp* g_app = nullptr;

// Blanks or quotes make an argument quoted, as the command line Windows hands over would have it.
std::u16string CommandLineOf(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const std::u16string& a : arguments) {
    if (!line.empty()) line += u' ';
    // An empty argument becomes a pair of quotes, or it would vanish from the line. An argument of
    // a, blank, b is written as "a b", and a quote inside an argument gets a backslash before it.
    const bool quote = a.empty() || a.find_first_of(u" \t\"") != std::u16string::npos;
    if (!quote) {
      line += a;
      continue;
    }
    line += u'"';
    for (char16_t c : a) line += c == u'"' ? std::u16string(u"\\\"") : std::u16string(1, c);
    line += u'"';
  }
  return line;
}

}  // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The single entry has no call, which marks the end of a table. This root map handles nothing,
  // and its null base ends the walk in DispatchToMap.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived class's map first and then its bases, so a derived handler hides one
// for the same message further up. The first match ends the search, and FALSE leaves the message
// to the caller.
BOOL CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->call != nullptr; ++e) {
      // A registered message is compared through its pointer, and a value still 0 matches nothing,
      // not even message 0. For WM_COMMAND the notification code must be 0 and the id must lie in
      // the entry's range, both ends included: with 3 to 7, id 7 matches and 8 does not.
      const bool matches = e->registered != nullptr ? (*e->registered != 0 && *e->registered == message)
                           : message == WM_COMMAND
                               ? e->message == WM_COMMAND && HIWORD(wParam) == 0 && LOWORD(wParam) >= e->firstId &&
                                     LOWORD(wParam) <= e->lastId
                               : e->message == message;
      if (!matches) continue;
      *result = e->call(this, wParam, lParam);
      return TRUE;
    }
  }
  return FALSE;
}

CWnd::~CWnd() {
  // A temporary wrapper does not destroy its window. For a permanent one, WM_NCDESTROY normally
  // reaches AfxWndProc during this call and detaches the object, so the next line then has nothing
  // left to do.
  if (m_hWnd != nullptr && permanent_ && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hWnd != nullptr) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  std::lock_guard<std::mutex> guard(Permanent().lock);
  const auto it = Permanent().windows.find(window);
  return it == Permanent().windows.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  if (CWnd* w = FromHandlePermanent(window)) return w;
  auto& slot = t_temporary.windows[window];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = window;
  }
  return slot.get();
}

void CWnd::DeleteTempMap() { t_temporary.Clear(); }

BOOL CWnd::Attach(HWND window) {
  if (window == nullptr || m_hWnd != nullptr) return FALSE;
  m_hWnd = window;
  permanent_ = true;
  std::lock_guard<std::mutex> guard(Permanent().lock);
  Permanent().windows[window] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = std::exchange(m_hWnd, nullptr);
  // permanent_ keeps a temporary wrapper from removing the entry of the object that really holds
  // the window.
  if (window != nullptr && permanent_) {
    std::lock_guard<std::mutex> guard(Permanent().lock);
    Permanent().windows.erase(window);
  }
  permanent_ = false;
  return window;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, LPVOID param) {
  RegisterFrameworkClass();
  // CreateWindowExW sends messages before it returns the handle. AfxWndProc takes t_creating on
  // the first one and attaches this object, so handlers for creation messages already run on it.
  t_creating = this;
  HWND window = ::CreateWindowExW(exStyle, kWindowClass, title, style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr, nullptr,
                                  nullptr, param);
  // Needed when creation fails before any message arrived: the pointer would otherwise be attached
  // to the next window created on this thread.
  t_creating = nullptr;
  return window != nullptr ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr && ::DestroyWindow(m_hWnd); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return DispatchToMap(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // m_pfnSuper is the procedure the window had before AfxWndProc was put in. For a dialog it does
  // the system's dialog handling.
  if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PostNcDestroy() {}

// Passes on the message as it arrived, taken from t_current, so it belongs inside a message
// handler. Changes a handler makes to its own arguments have no effect on it.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : nullptr, x, y, width, height, flags);
}

// FALSE means the style already was as asked, not that something failed. Old style 6 with remove 2
// and add 1 gives 5; a bit named in both ends up set.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD old = GetStyle();
  const DWORD style = (old & ~remove) | add;
  if (style == old) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
  return TRUE;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT work{}, mine{}, around{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(&mine);
  HWND owner = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
  else around = work;
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  int left = (around.left + around.right - width) / 2;
  int top = (around.top + around.bottom - height) / 2;
  // With an owner from 100 to 500 and a width of 200, left is 200. The maximum is applied last, so
  // a window larger than the work area keeps its top left corner inside it.
  left = std::max<int>(std::min<int>(left, work.right - width), work.left);
  top = std::max<int>(std::min<int>(top, work.bottom - height), work.top);
  SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add) {
  const DWORD old = GetExStyle();
  const DWORD style = (old & ~remove) | add;
  if (style == old) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(style));
  return TRUE;
}

std::u16string CWnd::GetWindowText() const {
  // One extra character makes room for the terminator. The reported length can exceed the real
  // text, so the string is cut to the count actually copied.
  std::u16string text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc == nullptr ? 0 : ::ReleaseDC(m_hWnd, dc->Detach()); }

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(window);
  // The exchange clears t_creating at once, so a child window created while this one handles its
  // first messages attaches to its own object.
  if (wnd == nullptr && t_creating != nullptr) {
    wnd = std::exchange(t_creating, nullptr);
    wnd->Attach(window);
  }
  if (wnd == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  // A handler that sends a message comes back here, so the outer message is saved and put back for
  // a later call of Default.
  const CurrentMessage saved = std::exchange(t_current, CurrentMessage{window, message, wParam, lParam});
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_current = saved;
  // No message follows WM_NCDESTROY. PostNcDestroy comes last because an override may delete the
  // object; wnd is not touched after it.
  if (message == WM_NCDESTROY) {
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  return result;
}

// The dialog procedure: only attaches the CDialog being created and makes AfxWndProc the window's
// procedure, so that its messages go through the dialog's message map.
LONG_PTR AfxDlgProc(HWND window, UINT, WPARAM, LPARAM) {
  // The system's dialog procedure still calls this one once the dialog is attached. FALSE lets it
  // carry on with its default handling.
  if (CWnd::FromHandlePermanent(window) != nullptr || t_creating == nullptr) return FALSE;
  CWnd* wnd = std::exchange(t_creating, nullptr);
  wnd->Attach(window);
  wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return FALSE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  const DLGTEMPLATE* layout = TemplateOf(templateId);
  if (layout == nullptr || m_hWnd != nullptr) return FALSE;
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  t_creating = this;
  HWND window = ::CreateDialogIndirectParamW(nullptr, layout, parent != nullptr ? parent->m_hWnd : nullptr,
                                             &AfxDlgProc, 0);
  t_creating = nullptr;
  return window != nullptr ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  // Set before Create, since OnInitDialog may call EndDialog. That clears continueModal_, so the
  // dialog is not shown here and the loop is not entered, but its result is still returned.
  modal_ = continueModal_ = true;
  modalResult_ = -1;
  endResult_ = 0;
  if (!Create(m_nIDTemplate, m_pParentWnd)) {
    modal_ = continueModal_ = false;
    if (owner != nullptr) ::EnableWindow(owner, TRUE);
    return kDialogFailed;
  }
  if (continueModal_ && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  t_modalLoops.push_back(this);
  MSG m;
  while (continueModal_ && m_hWnd != nullptr) {
    if (!::GetMessageW(&m, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop ends too
      break;
    }
    AfxTranslateAndDispatch(&m);
  }
  t_modalLoops.pop_back();
  modal_ = continueModal_ = false;
  // The owner is enabled before the dialog is hidden and destroyed. Windows does not activate a
  // disabled window and might bring another program to the front instead.
  if (owner != nullptr) ::EnableWindow(owner, TRUE);
  if (m_hWnd != nullptr) {
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner != nullptr && ::IsWindow(owner)) ::SetActiveWindow(owner);
    DestroyWindow();
  }
  return modalResult_;
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(1); }
void CDialog::OnCancel() { EndDialog(2); }

void CDialog::EndDialog(int result) {
  modalResult_ = endResult_ = result;
  continueModal_ = false;
  if (m_hWnd == nullptr) return;
  ::EndDialog(m_hWnd, result);
  if (modal_) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop if it waits
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
  // TRUE means IsDialogMessageW has already processed the message, keyboard navigation included,
  // so it must not be dispatched again.
  return m_hWnd != nullptr && message->hwnd == m_hWnd && ::IsDialogMessageW(m_hWnd, message);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  LRESULT result = 0;
  // The message map comes first, so a class can handle commands 1 and 2 itself. Only otherwise do
  // they reach OnOK and OnCancel.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  if (message == WM_COMMAND && HIWORD(wParam) == 0 && (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)) {
    if (LOWORD(wParam) == 1) OnOK();
    else OnCancel();
    return 0;
  }
  return DefWindowProc(message, wParam, lParam);
}

int CWinThread::Run() {
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0)) {
    if (PreTranslateMessage(&m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  // WM_QUIT ends the loop, and its wParam is the code given to PostQuitMessage. It is stored
  // before ExitInstance runs, whose result is what Run returns.
  exitCode_ = static_cast<int>(m.wParam);
  return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* message) {
  CWnd* target = CWnd::FromHandlePermanent(message->hwnd);
  return target != nullptr && target->PreTranslateMessage(message);
}

void AfxTranslateAndDispatch(MSG* message) {
  CWnd* target = CWnd::FromHandlePermanent(message->hwnd);
  if (target != nullptr && target->PreTranslateMessage(message)) return;
  ::TranslateMessage(message);
  ::DispatchMessageW(message);
}

bool AfxModalLoopEnded() {
  // An outer dialog can end while an inner loop runs, so all loops are checked, not just the
  // innermost.
  return std::any_of(t_modalLoops.begin(), t_modalLoops.end(), [](const CDialog* d) { return !d->continueModal_; });
}

void AfxPumpPendingMessages() {
  MSG m;
  // The check comes before PeekMessageW takes a message off the queue, so once a modal loop has
  // ended the rest stays there for the loops outside.
  while (!AfxModalLoopEnded() && ::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is posted again because the loop outside has to see it too.
    if (m.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    AfxTranslateAndDispatch(&m);
  }
}

CWinApp::CWinApp(const char16_t* appName) : m_pszAppName(appName != nullptr ? appName : u"") { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  static int anchor = 0;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id)); }

int AfxMessageBox(const std::u16string& text, UINT type) {
  CWinApp* app = AfxGetApp();
  HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
  return ::MessageBoxW(owner, text.c_str(), app != nullptr ? app->m_pszAppName.c_str() : u"", type);
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  // The application object registers itself in its constructor, so it must exist before this runs.
  if (app == nullptr) return -1;
  app->m_arguments.clear();
  // argv[0], the program's name, is left out here and so in m_lpCmdLine too.
  for (int i = 1; i < argc; ++i) app->m_arguments.push_back(wtext::FromUtf8(argv[i]));
  app->m_lpCmdLine = CommandLineOf(app->m_arguments);
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
