// The main window's open-dialog list and coalesced messages.

#include "app/OpenDialogHost.h"

#include <algorithm>

#include "win32/system.h"

// The cast gives null both for a missing main window and for one that does not implement the
// interface.
IOpenDialogHost* GetOpenDialogHost() {
  const CWinApp* app = AfxGetApp();
  return app != nullptr ? dynamic_cast<IOpenDialogHost*>(app->m_pMainWnd) : nullptr;
}

void COpenDialogHost::AddOpenDialog(CUIDialog* dialog) { m_OpenDialogs.push_back(dialog); }

void COpenDialogHost::RemoveOpenDialog(CUIDialog* dialog) {
  const auto it = std::find(m_OpenDialogs.begin(), m_OpenDialogs.end(), dialog);
  if (it != m_OpenDialogs.end()) m_OpenDialogs.erase(it);
}

BOOL COpenDialogHost::IsDialogOpen(const std::u16string& name) {
  if (name.empty()) return FALSE;
  return std::any_of(m_OpenDialogs.begin(), m_OpenDialogs.end(),
                     [&](const CUIDialog* d) { return d->GetDialogName() == name; });
}

bool COpenDialogHost::IsOpen(const CUIDialog* dialog) const {
  return std::find(m_OpenDialogs.begin(), m_OpenDialogs.end(), dialog) != m_OpenDialogs.end();
}

void COpenDialogHost::CloseOpenDialogs() {
  // front() needs a non-empty list. The clear afterwards also drops a dialog that did not leave
  // the list when cancelled.
  if (!m_OpenDialogs.empty()) CloseDialogsFrom(m_OpenDialogs.front());
  m_OpenDialogs.clear();
}

void COpenDialogHost::CloseDialogsFrom(CUIDialog* first) {
  const auto from = std::find(m_OpenDialogs.begin(), m_OpenDialogs.end(), first);
  // For a dialog that is not listed, `from` is the end and the copy is empty. With A, B, C open
  // and B given, C is closed first, then B, and A stays.
  const std::vector<CUIDialog*> closing(from, m_OpenDialogs.end());
  for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
    CUIDialog* dialog = *it;
    if (!IsOpen(dialog)) continue;  // gone with one closed before it
    dialog->StopHandlerWork();
    // Asked again because stopping the handler's work may itself have ended the dialog.
    if (IsOpen(dialog)) dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
  }
}

void COpenDialogHost::PostUniqueMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // PeekMessage sees only the calling thread's queue, so another thread could not remove the
  // queued copies.
  if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
    PostMessage(WM_POST_COALESCED, message, 0);
    return;
  }
  MSG queued;
  while (::PeekMessageW(&queued, m_hWnd, message, message, PM_REMOVE)) {
    if (queued.message == WM_QUIT) {  // a quit passes every filter: it stays for the loop
      ::PostQuitMessage(static_cast<int>(queued.wParam));
      // Without leaving here, the next peek would fetch the quit just posted again and the loop
      // would not end.
      break;
    }
  }
  PostMessage(message, wParam, lParam);
}

void COpenDialogHost::RefreshLayeredWindow() {
  // Iterates over a copy, since a refresh that changes the list would invalidate its iterators.
  const std::vector<CUIDialog*> open = m_OpenDialogs;
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (IsOpen(*it)) (*it)->RefreshLayeredWindow();
  CUIDialog::RefreshLayeredWindow();
}

// Precondition: the list is not empty, which WindowProc tests before the call.
void COpenDialogHost::CloseLastDialog() {
  CUIDialog* last = m_OpenDialogs.back();
  last->StopHandlerWork();
  if (IsOpen(last)) last->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

LRESULT COpenDialogHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 becomes
  // 0xF060, SC_CLOSE.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE && !m_OpenDialogs.empty()) {
    CloseLastDialog();  // the main window stays
    return 0;
  }
  // Zero is left out because PeekMessage with both limits 0 applies no filter, and the removal
  // loop would then empty the whole queue.
  if (message == WM_POST_COALESCED && wParam != 0) PostUniqueMessage(static_cast<UINT>(wParam), 0, 0);
  return CUIDialog::WindowProc(message, wParam, lParam);
}
