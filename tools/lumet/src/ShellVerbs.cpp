// The shell's verbs: pictures of the desktop, the simulated headset's endpoints coming and going,
// and the mouse on the program's icon in the notification area.

#include <array>
#include <filesystem>

#include "Endpoints.h"
#include "Verbs.h"
#include "framework/EndpointKinds.h"
#include "gdiplus/layered.h"
#include "gdiplus/png.h"
#include "quenlink/SimQuenlink.h"
#include "win32/shell.h"
#include "win32/text.h"
#include "win32/window.h"

namespace lumet {

namespace {

constexpr std::uint32_t kDesktopBackdrop = 0xFF2B3A4A;

std::string Png(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 1) return "png takes one NAME";
  const std::string path = (std::filesystem::path(session.options.png) / (line.words[0] + ".png")).string();
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!wgdi::WritePng(path, wgdi::CaptureScreen(screen, kDesktopBackdrop))) return "cannot write " + path;
  return "";
}

std::string Device(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 2) return "device takes unplug|plug|default and a KIND";
  const std::string& action = line.words[0];
  const std::int32_t kind = EndpointKindFromName(wtext::FromUtf8(line.words[1]));
  if (kind < 0) return "no endpoint kind \"" + line.words[1] + "\"";
  const std::optional<simql::EndpointInfo> endpoint = FirstOfKind(kind);
  if (action == "plug") {
    Plug(kind);
  } else if (!endpoint) {
    return "no " + line.words[1] + " endpoint";
  } else if (action == "unplug") {
    simql::SetState(endpoint->number, quenlink::kStateUnplugged);
  } else if (action == "default") {
    for (std::int32_t role : {quenlink::kRoleConsole, quenlink::kRoleMultimedia, quenlink::kRoleCommunications})
      simql::SetDefault(endpoint->number, role);
  } else {
    return "device takes unplug, plug or default, not \"" + action + "\"";
  }
  simql::WaitForEvents();
  return "";
}

std::string Tray(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 1) return "tray takes click, rclick or dblclick";
  const std::vector<wshell::Icon> icons = wshell::Icons();
  if (icons.empty()) return "no icon in the notification area";
  const RECT& rect = icons.front().rect;
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  const std::string& action = line.words[0];
  if (action == "click") session.input.Click(centre);
  else if (action == "rclick") session.input.Click(centre, wwin::Button::Right);
  else if (action == "dblclick") session.input.DoubleClick(centre);
  else return "tray takes click, rclick or dblclick, not \"" + action + "\"";
  return "";
}

constexpr std::array<VerbRow, 3> kRows = {{
    {"png", "png NAME", &Png},
    {"device", "device unplug|plug|default KIND", &Device},
    {"tray", "tray click|rclick|dblclick", &Tray},
}};

}  // namespace

VerbTable ShellVerbs() { return kRows; }

}  // namespace lumet
