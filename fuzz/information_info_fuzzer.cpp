// Bytes as the program folder's "Information.info", read and shown by the information dialog's detail
// window (its row templates in a scrolling list), twice in a row. The module list always holds three
// strings per module, none longer than a line's 255 bytes, and each Refresh leaves exactly one row of
// controls per module.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/PanorelApp.h"
#include "gdiplus/gdiplus.h"
#include "skin/SkinPanel.h"
#include "skin/SkinStatic.h"
#include "uitest/Builder.h"
#include "win32/file.h"
#include "win32/text.h"
#include "windows/InfoHandler.h"

namespace {

constexpr std::size_t kLineBytes = 255;
constexpr const char16_t* kRows[] = {u"item", u"itemVer", u"itemDate"};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "information_info: %s\n", what);
  std::abort();
}

// The detail window's list with its three row templates, and its handler.
struct DetailWindow {
  DetailWindow() : window(460, 264) {
    const int id = 100;
    list = window.Add<CxSkinPanel>(nullptr, id, {[](CxSkinPanel& p) { p.SetName(u"PanelDetailList"); },
                                                 [](CxSkinPanel& p) {
                                                   RECT r{20, 80, 410, 160};
                                                   p.SetRect(&r, FALSE);
                                                 }});
    int left = 12;
    for (const char16_t* name : kRows) {
      window.Add<CxSkinStatic>(list, id + 1 + left, {[name](CxSkinStatic& s) { s.SetName(name); },
                                                     [left](CxSkinStatic& s) {
                                                       RECT r{left, 0, left + 96, 15};
                                                       s.SetRect(&r, FALSE);
                                                     }});
      left += 100;
    }
    if (list == nullptr) Fail("the list was not built");
    handler.SetPanel(static_cast<CLayerDialog*>(window.dialog));
  }
  // The rows of the name column: the template and its clones "item#1", "item#2", ...
  std::size_t Rows() const {
    std::size_t rows = 0;
    for (CLayerWnd* child = list->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
      if (auto* control = dynamic_cast<CxSkinCtrl*>(child); control != nullptr && control->GetName().starts_with(u"item#"))
        ++rows;
    return rows + 1;
  }

  uitest::SkinWindow window;
  CxSkinPanel* list = nullptr;
  CInfoHandler handler{CInfoHandler::kDetailWindow};
};

CPanorelApp& App() {
  static CPanorelApp* app = [] {
    static wfile::ScratchRoot root("information_info");
    static ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    auto* made = new CPanorelApp();
    made->InitFolders();
    if (!root.Ok() || !MakeSureDirectoryPathExists(wtext::ToUtf8(made->GetProgramFolder()).c_str()))
      Fail("no program folder");
    return made;
  }();
  return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPanorelApp& app = App();
  const std::u16string path = app.GetProgramFolder() + u"\\Information.info";
  if (!wfile::WriteFileAtomically(path.c_str(), data, size)) Fail("the file could not be written");
  DetailWindow detail;
  for (int refresh = 0; refresh < 2; ++refresh) {
    detail.handler.Refresh();
    const std::vector<std::u16string>& modules = detail.handler.Modules();
    if (modules.size() % 3 != 0) Fail("the module list is not whole modules");
    for (const std::u16string& text : modules)
      if (text.size() > kLineBytes) Fail("a module string is longer than a line");
    const std::size_t modulesRead = modules.size() / 3;
    if (detail.Rows() != std::max<std::size_t>(modulesRead, 1)) Fail("the rows are not one per module");
  }
  return 0;
}
