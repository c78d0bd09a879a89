// The device list and dialogs' verbs: a file of the program's data folder kept and compared later, so
// a script can tell that a dialog left it byte for byte as it was; and what the settings dialog
// and the device list change without a device write (the main window's transparency and state, the
// device panel shown, a control's state, a menu's items) shown in the log.

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "Verbs.h"
#include "app/PanorelApp.h"
#include "mfc/afxwnd.h"
#include "skin/SkinButton.h"
#include "skin/SkinDialog.h"
#include "skin/SkinMenu.h"
#include "uitest/Find.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace lumet {

namespace {

// The bytes each `file keep` took, by file name; one session per process.
std::map<std::string, std::string>& Kept() {
  static std::map<std::string, std::string> kept;
  return kept;
}

bool ReadBytes(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return static_cast<bool>(in);
}

std::string File(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 2 || (line.words[0] != "keep" && line.words[0] != "same")) return "file takes keep|same and a NAME";
  const std::string& name = line.words[1];
  if (name.find("..") != std::string::npos) return "the NAME must stay in the data folder";
  const std::filesystem::path path = std::filesystem::path(session.options.data) / "c" / "ProgramData" / "Panorel" / name;
  std::string bytes;
  if (!ReadBytes(path, &bytes)) return "cannot read " + path.string();
  if (line.words[0] == "keep") {
    Kept()[name] = bytes;
    return "";
  }
  const auto kept = Kept().find(name);
  if (kept == Kept().end()) return name + " was not kept";
  return kept->second == bytes ? "" : name + " changed since it was kept";
}

const CSettingFile* SettingsInMemory() {
  const CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetSettings() : nullptr;
}

CxSkinDialog* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? dynamic_cast<CxSkinDialog*>(app->m_pMainWnd) : nullptr;
}

// "transparency <window> <setting>": the main window's and the UITransparent setting's, in percent.
std::string ShowTransparency(Session& session, const std::vector<std::string>&) {
  CxSkinDialog* window = MainWindow();
  const CSettingFile* settings = SettingsInMemory();
  if (window == nullptr || settings == nullptr) return "no main window";
  session.log.Line("transparency " + std::to_string(window->GetTransparency()) + " " + std::to_string(settings->UITransparent));
  return "";
}

// "window <shown|hidden|minimised>": the main window's state.
std::string ShowWindowState(Session& session, const std::vector<std::string>&) {
  CxSkinDialog* window = MainWindow();
  if (window == nullptr) return "no main window";
  const HWND handle = window->m_hWnd;
  const char* state = !IsWindowVisible(handle) ? "hidden" : IsIconic(handle) ? "minimised" : "shown";
  session.log.Line(std::string("window ") + state);
  return "";
}

// "place <window> <left> <top>": where the main window, or the shown window of that name, lies on the
// screen.
std::string ShowPlace(Session& session, const std::vector<std::string>& words) {
  if (words.size() > 2) return "show place takes at most a WINDOW";
  CxSkinDialog* window = words.size() == 2 ? uitest::FindShownWindow(wtext::FromUtf8(words[1])) : MainWindow();
  if (window == nullptr || window->m_hWnd == nullptr)
    return words.size() == 2 ? "no window \"" + words[1] + "\" is shown" : "no main window";
  RECT r;
  window->GetWindowRect(&r);
  session.log.Line("place " + wtext::ToUtf8(window->GetDisplayName()) + " " + std::to_string(r.left) + " " +
                   std::to_string(r.top));
  return "";
}

// "panel <name>": the device panel the main window shows, as the settings remember it.
std::string ShowPanel(Session& session, const std::vector<std::string>&) {
  const CxSkinDialog* window = MainWindow();
  const CSettingFile* settings = SettingsInMemory();
  if (window == nullptr || window->m_hWnd == nullptr) return "no main window";
  if (settings == nullptr) return "no settings";
  session.log.Line("panel " + wtext::ToUtf8(settings->GetLastAPOName()));
  return "";
}

// "control <path> shown <0|1> enabled <0|1> checked <0|1>".
std::string ShowControl(Session& session, const std::vector<std::string>& words) {
  if (words.size() != 2) return "show control takes a PATH";
  CxSkinCtrl* control = uitest::FindControl(wtext::FromUtf8(words[1]));
  if (control == nullptr) return "no control \"" + words[1] + "\"";
  auto* button = dynamic_cast<IxSkinButton*>(control);
  const auto bit = [](bool on) { return on ? std::string("1") : std::string("0"); };
  session.log.Line("control " + words[1] + " shown " + bit(control->IsVisible()) + " enabled " +
                   bit(control->IsEnabled(FALSE)) + " checked " + bit(button != nullptr && button->GetCheck() != 0));
  return "";
}

// "menu <name> <item> ...": the items of the shown menu of that name, in order.
std::string ShowMenu(Session& session, const std::vector<std::string>& words) {
  if (words.size() != 2) return "show menu takes a NAME";
  const std::u16string name = wtext::FromUtf8(words[1]);
  for (const wwin::WindowPicture& window : wwin::VisibleWindows()) {
    auto* menu = dynamic_cast<CxSkinMenu*>(CWnd::FromHandlePermanent(window.window));
    if (menu == nullptr || menu->MenuName() != name) continue;
    std::string line = "menu " + words[1];
    for (int i = 0; IxSkinMenuItem* item = menu->GetItem(i); ++i) line += " " + wtext::ToUtf8(item->GetName());
    session.log.Line(line);
    return "";
  }
  return "no menu \"" + words[1] + "\" is shown";
}

struct ShowForm {
  const char* what;
  std::string (*run)(Session& session, const std::vector<std::string>& words);
};
constexpr std::array<ShowForm, 6> kShowForms = {{
    {"transparency", &ShowTransparency},
    {"window", &ShowWindowState},
    {"place", &ShowPlace},
    {"panel", &ShowPanel},
    {"control", &ShowControl},
    {"menu", &ShowMenu},
}};

std::string Show(Session& session, const uitest::ScriptLine& line) {
  for (const ShowForm& form : kShowForms)
    if (!line.words.empty() && line.words[0] == form.what) return form.run(session, line.words);
  return "show takes transparency, window, place [WINDOW], panel, control PATH or menu NAME";
}

constexpr std::array<VerbRow, 2> kRows = {{
    {"file", "file keep|same NAME", &File},
    {"show", "show transparency|window|place [WINDOW]|panel|control PATH|menu NAME", &Show},
}};

}  // namespace

VerbTable DeviceWindowVerbs() { return kRows; }

}  // namespace lumet
