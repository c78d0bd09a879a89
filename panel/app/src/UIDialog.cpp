// The markup-backed dialog.

#include "app/UIDialog.h"

#include <algorithm>

#include "app/OpenDialogHost.h"
#include "app/PanorelApp.h"
#include "markup/ZmlController.h"
#include "skin/SkinCtrl.h"
#include "win32/system.h"

namespace {

// A strip of a window thinner than this, left beside a dialog over it, reads as a second border line.
constexpr int kThinStrip = 12;

// The host that lists this dialog: the main window when it hosts dialogs and is not this one.
IOpenDialogHost* ListingHost(const CUIDialog* dialog) {
  const CWinApp* app = AfxGetApp();
  if (app == nullptr || app->m_pMainWnd == dialog) return nullptr;
  return GetOpenDialogHost();
}

IZmlController* Controller() {
  const CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetZmlController() : nullptr;
}

// Whether a layer of the tree below `layer` (itself included) has `handler` as its event sink.
bool HoldsSink(CLayerWnd* layer, const IHandler* handler) {
  const CxSkinObject* object = layer->GetSkinObject();
  if (object != nullptr && object->m_pEventSink == handler) return true;
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    if (HoldsSink(child, handler)) return true;
  return false;
}

}  // namespace

const CRuntimeClass CUIDialog::classCUIDialog = {"CUIDialog", static_cast<int>(sizeof(CUIDialog)),
                                                 &CxSkinDialog::classCxSkinDialog, nullptr};
const CRuntimeClass* CUIDialog::GetRuntimeClass() const { return &classCUIDialog; }

BEGIN_MESSAGE_MAP(CUIDialog, CxSkinDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CUIDialog::CUIDialog(UINT templateId, CWnd* parent) : CxSkinDialog(templateId, parent) {}

CUIDialog::~CUIDialog() {
  // The window goes while this object is still a CUIDialog, so that its destruction leaves the list.
  if (m_hWnd != nullptr) CDialog::DestroyWindow();
}

std::u16string CUIDialog::GetParam(const std::u16string& key) const {
  const auto it = m_Params.find(key);
  return it == m_Params.end() ? u"" : it->second;
}

BOOL CUIDialog::OnInitDialog() {
  m_bWorkStopped = false;
  CxSkinDialog::OnInitDialog();
  if (IOpenDialogHost* host = ListingHost(this)) host->AddOpenDialog(this);
  if (!m_strMarkupPath.empty()) {
    IZmlController* controller = Controller();
    const bool loaded = controller != nullptr &&
                        controller->LoadWindow(m_strMarkupPath, static_cast<CxSkinObject*>(this), nullptr) != 0;
    if (loaded && m_pEventSink != nullptr) m_pEventSink->Refresh();
    else PostMessage(WM_COMMAND, IDCANCEL, 0);  // the modal run ends as soon as it starts
  }
  if (m_hWnd != nullptr) {
    CenterWindow();
    KeepOwnerTitleWhole();
  }
  if (!m_bAutoHide) CLayerWnd::Invalidate(TRUE);
  return TRUE;
}

void CUIDialog::KeepOwnerTitleWhole() {
  const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (owner == nullptr || !::IsWindowVisible(owner) || ::IsIconic(owner)) return;
  RECT mine{}, around{}, work{};
  GetWindowRect(&mine);
  ::GetWindowRect(owner, &around);
  auto* skinned = dynamic_cast<CLayerDialog*>(CWnd::FromHandlePermanent(owner));
  const int row = skinned != nullptr ? skinned->TitleRowBottom() : 0;
  const int strip = mine.top - around.top;
  if (strip <= 0 || strip >= row) return;
  const int height = mine.bottom - mine.top;
  int top = around.top + row;
  // The owner's bottom edge left just below the dialog's would show as a second border line under it:
  // the dialog's bottom goes onto the owner's instead.
  const int below = around.bottom - (top + height);
  if (below > 0 && below < kThinStrip) top = around.bottom - height;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  top = std::min<int>(top, work.bottom - height);
  SetWindowPos(nullptr, mine.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CUIDialog::IsSinkInTree(const IHandler* handler) { return HoldsSink(static_cast<CLayerDialog*>(this), handler); }

bool CUIDialog::IsControlInTree(WPARAM control) {
  // A control's layer is its first base: the pointer is the layer's, tested before it is used.
  const auto* layer = reinterpret_cast<const CLayerWnd*>(control);
  return layer != nullptr && CLayerWnd::IsLive(layer) && CLayerWnd::IsDescendant(layer);
}

LRESULT CUIDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_REFRESH_HANDLER: {
      auto* handler = reinterpret_cast<IHandler*>(wParam);
      if (handler != nullptr && IsSinkInTree(handler)) handler->Refresh();
      break;
    }
    case WM_HANDLER_WORK: {
      auto* handler = reinterpret_cast<IHandler*>(wParam);
      if (handler == nullptr || !IsSinkInTree(handler)) break;
      if (auto* work = dynamic_cast<IHandlerWork*>(handler)) work->RunQueuedWork();
      break;
    }
    case WM_DWMCOMPOSITIONCHANGED:
      if (auto* listener = dynamic_cast<ICompositionListener*>(m_pEventSink)) listener->OnCompositionChanged();
      break;
    case WM_REDRAW_CHILD_CONTROL:
    case WM_REDRAW_CONTROL:
      if (IsControlInTree(wParam)) {
        if (auto* control = dynamic_cast<CxSkinCtrl*>(reinterpret_cast<CLayerWnd*>(wParam))) control->Redraw(0);
      }
      break;
    default: break;
  }
  return CxSkinDialog::WindowProc(message, wParam, lParam);
}

void CUIDialog::StopHandlerWork() {
  if (m_bWorkStopped || m_pEventSink == nullptr) return;
  m_bWorkStopped = true;
  m_pEventSink->StopWork();
}

void CUIDialog::OnCancel() {
  StopHandlerWork();
  CxSkinDialog::OnCancel();
}

void CUIDialog::OnDestroy() {
  if (IOpenDialogHost* host = ListingHost(this)) host->RemoveOpenDialog(this);
  OnDestroyMessage(0, 0);
}

void CUIDialog::RefreshLayeredWindow() {
  if (!IsWindowVisible()) return;
  constexpr UINT kInPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(nullptr, 0, 0, 0, 0, kInPlace | SWP_HIDEWINDOW);
  SetWindowPos(nullptr, 0, 0, 0, 0, kInPlace | SWP_SHOWWINDOW);
  CLayerWnd::Invalidate(TRUE);
}
