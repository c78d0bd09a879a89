// Bytes as a markup file loaded by the markup controller into a skinned dialog (as the window's own
// file and as a file embedded at a rectangle, which may embed itself), with a handler for every name;
// the window is shown and painted once after each load. Whatever the bytes, the loads return, the
// paints end, and once the dialog is gone no element and no layer is left.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdiplus/gdiplus.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "panel/Texts.h"
#include "win32/file.h"
#include "skin/SkinDialog.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zml_load: %s\n", what);
  std::abort();
}

class Skin : public ITextSource {
 public:
  std::u16string LanguageText(const std::u16string& key) const override { return key == u"ml_A" ? u"A" : u""; }
  std::u16string SkinFolder() const override { return u"C:\\"; }
};

void Write(const char16_t* path, const void* bytes, std::size_t size) {
  if (!wfile::WriteFileAtomically(path, bytes, size)) std::abort();
}

// Once per process: the desktop's drawing, the skin folder with its dictionaries, the handlers, a log
// that stays quiet.
void SetUp() {
  static ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  static Skin skin;
  SetTextSource(&skin);
  const std::string dictionary =
      "<ResourceDictionary.MergedDictionaries><D Source=\"d.zml\" /></ResourceDictionary.MergedDictionaries>";
  Write(u"C:\\DesignDictResource.zml", dictionary.data(), dictionary.size());
  // One dictionary serving most kinds: its root name holds their tags.
  const std::string styles = "<RepeatButtonTextBlockCanvasSliderComboBoxStyles><Setter Property=\"Width\" Value=\"20\" />"
                             "<Style Key=\"S\"><Setter Property=\"Name\" Value=\"f\" /></Style>"
                             "</RepeatButtonTextBlockCanvasSliderComboBoxStyles>";
  Write(u"C:\\d.zml", styles.data(), styles.size());
  SetZmlHandlerFactory([](const std::u16string& name) -> IHandler* { return new RecordingHandler(name); });
  SetZmlLogSink([](const std::u16string&) {});
}

// Builds the window's frame when the file gave it none, shows it and paints the whole tree once.
void Paint(CxSkinDialog* dialog) {
  if (dialog->WindowSize().cx == 0) dialog->Create();
  dialog->CWnd::ShowWindow(SW_SHOW);
  dialog->CLayerWnd::Invalidate(TRUE);
  uitest::Pump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("zml_load");
  static const bool ready = (SetUp(), true);
  (void)ready;
  Write(u"C:\\f.zml", data, size);
  IZmlController* controller = CreateZmlController();
  if (controller == nullptr) Fail("no controller");
  auto* dialog = new CxSkinDialog(IDD_SKIN_DIALOG);
  dialog->CDialog::Create(IDD_SKIN_DIALOG);
  controller->LoadWindow(u"C:\\f.zml", dialog, nullptr);
  Paint(dialog);
  IZmlObject* host = CreateZmlWindow(dialog);
  controller->LoadInto(u"C:\\f.zml", host, RECT{3, 4, 200, 100});
  host->Destroy();
  Paint(dialog);
  if (CZmlObject::LiveCount() != 0) Fail("an element outlived its load");
  dialog->CDialog::DestroyWindow();
  delete dialog;
  uitest::Pump();
  controller->Release();
  if (CLayerWnd::LiveCount() != 0) Fail("a layer outlived its dialog");
  return 0;
}
