// Bytes as the item file of a user profile (with a settings file beside it), loaded by the profile
// panel's AddProfileItems into the profile list of a shown skinned window, then loaded a second time
// (its key is taken by then). Whatever the bytes, the list holds no item or one radio button without
// children, named by its key and the one the panel's item map holds; the window paints; and once the
// window is gone no markup element and no layer is left.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "gdiplus/gdiplus.h"
#include "markup/ZmlController.h"
#include "markup/ZmlObject.h"
#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "profiles/PanelProfileHandler.h"
#include "quenlink/SimQuenlink.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "uitest/Builder.h"
#include "uitest/Pump.h"
#include "win32/file.h"

namespace {

constexpr const char16_t* kEndpoint = u"Speaker";
constexpr const char16_t* kItemName = u"Fuzz";
constexpr int kListId = 10;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "profile_item: %s\n", what);
  std::abort();
}

void Write(const std::u16string& path, const std::string& text) {
  MakeSureDirectoryPathExists(WideToAnsi(path.c_str()).get());
  if (!wfile::WriteFileAtomically(path.c_str(), text.data(), text.size())) Fail("a file cannot be written");
}

// Once per process: the drawing layer, the application's folders and markup controller, a skin of one
// dictionary with the items' style, the simulated headset, and a log that stays quiet (refusals are
// expected here).
CPanorelApp& SetUp() {
  static ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) Fail("no drawing layer");
  SetZmlLogSink([](const std::u16string&) {});
  auto* app = new CPanorelApp();
  app->InitFolders();
  Write(app->GetSkinFolder() + u"DesignDictResource.zml",
        "<ResourceDictionary.MergedDictionaries><D Source=\"Dict\\RadioButtonStyles.zml\" />"
        "</ResourceDictionary.MergedDictionaries>");
  Write(app->GetSkinFolder() + u"Dict\\RadioButtonStyles.zml",
        "<RadioButtonStyles><Style Key=\"ProfileItem\"><Setter Property=\"Width\" Value=\"72\" />"
        "<Setter Property=\"Height\" Value=\"72\" /></Style></RadioButtonStyles>");
  Write(app->GetDataFolder() + u"Profile\\" + kEndpoint + u"\\" + kItemName + u".profile",
        "<Profile><Endpoint Name=\"Speakers\" DataFlow=\"Out\" /></Profile>");
  app->SetZmlController(CreateZmlController());  // it reads the dictionaries when it is made
  simql::Install(simql::Fixture::Full);
  CDriverInstance* driver = GetDriverInstance();
  if (driver == nullptr) Fail("no device-access object");
  driver->EnumerateDevices();
  return *app;
}

// The list holds nothing, or one radio button without children that the item map holds under its key.
void CheckList(CxSkinPanel* list, const CPanelProfileHandler& panel, const std::u16string& key) {
  if (list->GetChildCount() == 0) {
    if (panel.ItemCount() != 0) Fail("the item map holds an item the list does not");
    return;
  }
  if (list->GetChildCount() != 1) Fail("the list holds more than one item");
  auto* item = dynamic_cast<CxSkinRadioButton*>(list->GetChild(0));
  if (item == nullptr) Fail("the list holds something other than a radio button");
  if (item->GetChildCount() != 0) Fail("the item holds controls");
  if (item->GetName() != key) Fail("the item is not named by its key");
  if (panel.ItemCount() != 1 || panel.FindItem(key) != item) Fail("the item map does not hold the item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("lumet_profile_item_fuzz");
  static CPanorelApp& app = SetUp();
  const std::u16string folder = app.GetDataFolder() + u"Profile\\" + kEndpoint + u"\\";
  Write(folder + kItemName + u".zml", std::string(reinterpret_cast<const char*>(data), size));
  const std::u16string key = std::u16string(kEndpoint) + u"_" + kItemName;
  {
    uitest::SkinWindow window(400, 120);
    CxSkinPanel* list = window.Add<CxSkinPanel>(
        nullptr, kListId,
        {[](CxSkinPanel& x) { x.SetName(u"PanelProfileList"); }, [](CxSkinPanel& x) { x.SetWidth(380); },
         [](CxSkinPanel& x) { x.SetHeight(100); }});
    if (list == nullptr) Fail("no list");
    window.Show();
    CPanelProfileHandler panel;
    for (int pass = 0; pass < 2; ++pass) {
      panel.AddProfileItems(folder + u"*.zml", list, RECT{0, 0, 380, 100}, 1, 0);
      CheckList(list, panel, key);
    }
    window.dialog->CLayerWnd::Invalidate(TRUE);
    uitest::Pump();
    if (CZmlObject::LiveCount() != 0) Fail("an element outlived its load");
  }
  uitest::Pump();
  simql::ClearLog();  // the rig stays for the process; its log must not grow from input to input
  if (CLayerWnd::LiveCount() != 0) Fail("a layer outlived its window");
  if (wfile::LiveFileHandles() != 0) Fail("a file handle left open");
  return 0;
}
