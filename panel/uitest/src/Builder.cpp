/*
 * Copies the skin pictures below the Windows-path layer's root and takes one dialog through its
 * life for control tests. The constructor makes the window and gives it a size and background,
 * controls are added to it next, and Show then composes the whole once and presents it. The
 * destructor ends the window, then the object, and last empties the queue.
 */
#include "uitest/Builder.h"

#include <filesystem>

#include "uitest/Pump.h"
#include "win32/file.h"
#include "win32/text.h"

#ifndef CORVANE_TEST_SKINS
#error "CORVANE_TEST_SKINS names the folder of the generated test skins"
#endif

namespace uitest {

bool InstallTestSkins() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target = fs::path(wfile::Root()) / "Skin";
  fs::create_directories(target, error);
  for (const auto& entry : fs::directory_iterator(CORVANE_TEST_SKINS, error)) {
    if (entry.path().extension() != ".png") continue;
    fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::overwrite_existing, error);
    if (error) return false;
  }
  // A skin folder that cannot be opened gives an empty loop, and its error makes the answer false
  // here.
  return !error;
}

std::u16string SkinPath(const char* file) { return u"C:\\Skin\\" + wtext::FromUtf8(file); }

SkinWindow::SkinWindow(int width, int height, const std::u16string& background) {
  dialog = new CxSkinDialog(IDD_SKIN_DIALOG);
  // Qualified, because the dialog's own Create() is the composing step that waits for Show.
  dialog->CDialog::Create(IDD_SKIN_DIALOG);
  dialog->m_nWidth = width;
  dialog->m_nHeight = height;
  if (!background.empty()) dialog->SetBackgroundImage(background);
}

SkinWindow::~SkinWindow() {
  // A test may have closed the window already; the object is deleted either way.
  if (dialog->m_hWnd != nullptr) dialog->CDialog::DestroyWindow();
  delete dialog;
  Pump();
}

void SkinWindow::Apply(const std::function<void()>& setter) {
  try {
    setter();
  } catch (CxSkinControlsException* e) {
    errors.push_back(e->Message());
    // The exception is thrown by pointer, so it is freed here, after its message was copied.
    e->Delete();
  }
}

void SkinWindow::Show() {
  if (!shown_) dialog->Create();
  shown_ = true;
  dialog->CWnd::ShowWindow(SW_SHOW);
  dialog->CLayerWnd::Invalidate(TRUE);  // a layered window shows nothing before its first present
  Pump();
}

RECT SkinWindow::ScreenRect() const {
  RECT r;
  dialog->GetWindowRect(&r);
  return r;
}

POINT SkinWindow::ScreenPoint(CLayerWnd* layer, POINT inside) const {
  RECT r;
  layer->GetRectInRoot(&r);
  POINT p{r.left + inside.x, r.top + inside.y};
  dialog->CWnd::ClientToScreen(&p);
  return p;
}

POINT SkinWindow::ScreenPoint(CLayerWnd* layer) const {
  RECT r;
  layer->GetRectInRoot(&r);
  // Half the size, not the middle of the rectangle, since the other overload adds left and top: a
  // layer from 40 to 100 gives 30, then 70.
  return ScreenPoint(layer, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
}

}  // namespace uitest
