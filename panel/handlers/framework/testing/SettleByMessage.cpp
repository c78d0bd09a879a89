/*
 * Drives the shown-values code from a hidden window's message queue. A settle request becomes a
 * posted message and a timer runs the periodic change check, so both happen only while the owning
 * thread pumps messages. The static helpers bypass the queue and act at once.
 */
#include "SettleByMessage.h"

#include "framework/BaseHandler.h"
#include "framework/DriverInstance.h"
#include "framework/ShownValues.h"
#include "win32/window.h"

namespace {

constexpr UINT kSettleMessage = WM_APP + 1;
constexpr UINT_PTR kChangeCheckTimer = 1;
constexpr const char16_t* kWindowClass = u"SettleShownPanels";

LRESULT SettleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSettleMessage) {
    shown::Settle();
    return 0;
  }
  if (message == WM_TIMER && wParam == kChangeCheckTimer) {
    shown::ChangeCheck();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &SettleProc;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // registered by an earlier object of the process is fine
  return CreateWindowExW(0, kWindowClass, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

CSettleByMessage::CSettleByMessage() : m_Window(MakeWindow()) {
  // Posting returns at once, so the settle runs after the requesting code has finished. The lambda
  // holds the window handle, not this object.
  shown::SetSettleRequest([window = m_Window] { PostMessageW(window, kSettleMessage, 0, 0); });
  SetTimer(m_Window, kChangeCheckTimer, kChangeCheckMs, nullptr);
}

CSettleByMessage::~CSettleByMessage() {
  // Withdrawn before the window is destroyed, so no later request posts to a dead handle.
  shown::SetSettleRequest(nullptr);
  KillTimer(m_Window, kChangeCheckTimer);
  DestroyWindow(m_Window);
}

void CSettleByMessage::CheckOutsideChange() {
  // Noted first, so that the check run right after it takes the change into account.
  shown::NoteOutsideChange();
  shown::ChangeCheck();
}

bool CSettleByMessage::ShowsOutsideChange(IHandler& handler) {
  auto* base = dynamic_cast<CBaseHandler*>(&handler);
  CDriverInstance* driver = PeekDriverInstance();
  // A handler not derived from CBaseHandler, or a missing driver, counts as showing no change.
  return base != nullptr && driver != nullptr && base->ShowsChangedValue(*driver, false);
}
