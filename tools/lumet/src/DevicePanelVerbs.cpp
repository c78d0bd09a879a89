// The device panels' verbs: the main window shows a device panel by its name, as the device list
// does when the user picks an endpoint's panel; and the log gains what a switch changed beyond the
// library's properties (a key of the saved settings file, whether an input is being listened to), or
// how many property reads the program asked of the library so far.

#include <array>

#include "Endpoints.h"
#include "Verbs.h"
#include "app/PanorelApp.h"
#include "app/SettingFile.h"
#include "framework/EndpointKinds.h"
#include "framework/MainHandler.h"
#include "quenlink/SimQuenlink.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"
#include "uitest/Find.h"
#include "win32/ini.h"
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

// "setting KEY VALUE": the key as the settings file on disk holds it ("-" when absent).
std::string LogSetting(Session& session, const std::string& key) {
  CPanorelApp* app = GetPanorelApp();
  const CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  if (settings == nullptr) return "no settings";
  wini::Document file;
  std::u16string value = u"-";
  if (wini::Document::Load(settings->GetPath().c_str(), &file)) file.Get(u"Setting", wtext::FromUtf8(key), &value);
  session.log.Line("setting " + key + " " + wtext::ToUtf8(value));
  return "";
}

// "listening KIND#N 0|1": whether the library's first endpoint of the kind is being listened to.
std::string LogListening(Session& session, const std::string& kindName) {
  const std::int32_t kind = EndpointKindFromName(wtext::FromUtf8(kindName));
  if (kind < 0) return "no endpoint kind \"" + kindName + "\"";
  const std::optional<simql::EndpointInfo> endpoint = FirstOfKind(kind);
  if (!endpoint) return "no " + kindName + " endpoint";
  session.log.Line("listening " + kindName + "#" + std::to_string(endpoint->number) + " " + (endpoint->listening ? "1" : "0"));
  return "";
}

// log setting KEY | log listening KIND | log reads
std::string Log(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() == 1 && line.words[0] == "reads") {
    session.log.Line("reads " + std::to_string(simql::PropertyReads()));
    return "";
  }
  if (line.words.size() != 2) return "log takes setting KEY, listening KIND or reads";
  if (line.words[0] == "setting") return LogSetting(session, line.words[1]);
  if (line.words[0] == "listening") return LogListening(session, line.words[1]);
  return "log takes setting or listening, not \"" + line.words[0] + "\"";
}

constexpr std::array<VerbRow, 2> kRows = {{
    {"panel", "panel NAME", &Panel},
    {"log", "log setting KEY|listening KIND|reads", &Log},
}};

}  // namespace

VerbTable DevicePanelVerbs() { return kRows; }

}  // namespace lumet
