// The shell's verbs: pictures of the desktop, the simulated headset's endpoints coming and going,
// the mouse on the program's icon in the notification area, and what reaches the program's windows from
// outside: a second start's hand-over, the window manager's close, the user turning to another program
// and back.

#include <array>
#include <filesystem>

#include "Endpoints.h"
#include "Verbs.h"
#include "app/PanorelApp.h"
#include "framework/EndpointKinds.h"
#include "gdiplus/layered.h"
#include "gdiplus/png.h"
#include "mfc/afxwnd.h"
#include "panel/Strings.h"
#include "quenlink/SimQuenlink.h"
#include "skin/SkinDialog.h"
#include "uitest/Find.h"
#include "win32/desktop.h"
#include "win32/shell.h"
#include "win32/text.h"
#include "win32/window.h"

namespace lumet {

namespace {

constexpr std::uint32_t kDesktopBackdrop = 0xFF2B3A4A;

std::string Png(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 1) return "png takes one NAME";
  if (session.options.png.empty()) return "png needs --png DIR, the folder it writes into";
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

// The main window, for what reaches it from outside the program.
HWND MainWindow() {
  const CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

// A second start's hand-over: the single-instance message with the flags of its switches, posted as it
// reaches the program's window from the second process.
std::string Instance(Session&, const uitest::ScriptLine& line) {
  std::int32_t flags = 0;
  std::size_t read = 0;
  if (line.words.size() != 1 || !ParseInt32(wtext::FromUtf8(line.words[0]), &flags, &read) ||
      read != line.words[0].size() || flags < 0)
    return "instance takes the FLAGS of a second start's switches (8: \"/q\")";
  const CPanorelApp* app = GetPanorelApp();
  HWND window = MainWindow();
  if (app == nullptr || window == nullptr) return "no main window";
  ::PostMessageW(window, app->GetInstanceMessage(), static_cast<WPARAM>(flags), 0);
  return "";
}

constexpr int kDragMoves = 4;
constexpr std::int32_t kFarthestDrag = 4000;  // pixels either way: beyond any screen

// Whether the word is a whole number of pixels within a drag's reach.
bool ParseDragPixels(const std::string& word, int* pixels) {
  std::int32_t value = 0;
  std::size_t read = 0;
  if (!ParseInt32(wtext::FromUtf8(word), &value, &read) || read != word.size() || value < -kFarthestDrag ||
      value > kFarthestDrag)
    return false;
  *pixels = static_cast<int>(value);
  return true;
}

// The user drags a window by one of its controls (a title's text, a label: what counts as the window's
// background) DX, DY pixels from the control's centre, in four moves. The gesture is queued whole, as a
// hand makes it, so that a move loop the drag starts takes all of it before the next line runs.
std::string DragWindow(const std::vector<std::string>& words) {
  int dx = 0, dy = 0;
  if (words.size() != 4 || !ParseDragPixels(words[2], &dx) || !ParseDragPixels(words[3], &dy))
    return "window drag takes a PATH and DX DY in pixels (-" + std::to_string(kFarthestDrag) + " .. " +
           std::to_string(kFarthestDrag) + ")";
  const uitest::Target target = uitest::FindShownControl(wtext::FromUtf8(words[1]));
  if (target.control == nullptr) return target.problem;
  const POINT from = uitest::ScreenCentreOf(target.control);
  wwin::InjectDrag(from, POINT{from.x + dx, from.y + dy}, kDragMoves);
  return "";
}

// What the window manager does to the program's windows: the main window's close button (what an X
// server's close asks for); the user turning to another program ("away"), and coming back to a window
// (the main window, else the one named), as a task button or Alt+Tab activates it. And the user
// dragging a window by a control ("drag").
std::string Window(Session&, const uitest::ScriptLine& line) {
  const std::string what = line.words.empty() ? "" : line.words[0];
  if (what == "away" && line.words.size() == 1) {
    wwin::InjectForeignActivation();
    return "";
  }
  if (what == "drag") return DragWindow(line.words);
  if ((what != "close" || line.words.size() != 1) && (what != "activate" || line.words.size() > 2))
    return "window takes close, away, activate [WINDOW] or drag PATH DX DY";
  CxSkinDialog* named = line.words.size() == 2 ? uitest::FindShownWindow(wtext::FromUtf8(line.words[1])) : nullptr;
  HWND window = line.words.size() == 2 ? (named != nullptr ? named->m_hWnd : nullptr) : MainWindow();
  if (window == nullptr) return line.words.size() == 2 ? "no window \"" + line.words[1] + "\"" : "no main window";
  if (what == "close") ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  else wwin::InjectWindowActivation(window);
  return "";
}

constexpr std::array<VerbRow, 5> kRows = {{
    {"png", "png NAME", &Png},
    {"device", "device unplug|plug|default KIND", &Device},
    {"tray", "tray click|rclick|dblclick", &Tray},
    {"instance", "instance FLAGS", &Instance},
    {"window", "window close|away|activate [WINDOW]|drag PATH DX DY", &Window},
}};

}  // namespace

VerbTable ShellVerbs() { return kRows; }

}  // namespace lumet
