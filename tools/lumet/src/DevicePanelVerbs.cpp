// The device panels' verb: the main window shows a device panel by its name, as the device list
// does when the user picks an endpoint's panel.

#include <array>

#include "Verbs.h"
#include "framework/MainHandler.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"
#include "uitest/Find.h"
#include "win32/text.h"

namespace lumet {

namespace {

// The main window's handler: the sink of its root.
IMainHandler* MainHandler() {
  CxSkinCtrl* frame = uitest::FindControl(u"MainWindow/BtnClose");
  CLayerWnd* root = frame != nullptr ? frame->GetRoot() : nullptr;
  CxSkinObject* object = root != nullptr ? root->GetSkinObject() : nullptr;
  return object != nullptr ? dynamic_cast<IMainHandler*>(object->m_pEventSink) : nullptr;
}

std::string Panel(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 1) return "panel takes one NAME";
  IMainHandler* main = MainHandler();
  if (main == nullptr) return "no main window";
  main->ShowDevicePanel(wtext::FromUtf8(line.words[0]), 0);
  return "";
}

constexpr std::array<VerbRow, 1> kRows = {{
    {"panel", "panel NAME", &Panel},
}};

}  // namespace

VerbTable DevicePanelVerbs() { return kRows; }

}  // namespace lumet
