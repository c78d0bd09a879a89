// The language verb: every text of the main window and of a shown menu in the log, so that a session
// can compare the window after a change of language with the window of a fresh start in that language,
// and see that a menu gives each item's text the room it takes.

#include <array>
#include <string>

#include "Verbs.h"
#include "mfc/afxwnd.h"
#include "skin/SkinCtrl.h"
#include "skin/SkinDialog.h"
#include "skin/SkinMenu.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace lumet {

namespace {

// A control's place in the tree: the names from the window down, an unnamed layer as "#<index>"
// among its siblings.
std::string Step(CLayerWnd* layer, int index) {
  auto* control = dynamic_cast<CxSkinCtrl*>(layer);
  const std::u16string name = control != nullptr ? control->GetName() : u"";
  return name.empty() ? "#" + std::to_string(index) : wtext::ToUtf8(name);
}

// "label <path> <width>x<height> drawn <text width> \"<text>\" tip \"<tooltip>\"" for every control
// below `layer` that shows a text or a tooltip, shown or not.
void LogTexts(Session& session, CLayerWnd* layer, const std::string& path) {
  int index = 0;
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling(), ++index) {
    const std::string place = path + "/" + Step(child, index);
    if (auto* control = dynamic_cast<CxSkinCtrl*>(child); control != nullptr) {
      const std::u16string& text = control->Text();
      const std::u16string tip = control->GetToolTipText();
      if (!text.empty() || !tip.empty()) {
        RECT r;
        control->GetClientRect(&r);
        session.log.Line("label " + place + " " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " drawn " +
                         std::to_string(control->m_sizeText.cx) + " \"" + wtext::ToUtf8(text) + "\" tip \"" +
                         wtext::ToUtf8(tip) + "\"");
      }
    }
    LogTexts(session, child, place);
  }
}

// "label <menu>/<item> <room>x<height> drawn <text width> \"<text>\" tip \"<tooltip>\"" for every item with
// a text of every shown menu: the room the item gives its text, and the tip a cut text shows.
void LogMenuTexts(Session& session) {
  for (const wwin::WindowPicture& window : wwin::VisibleWindows()) {
    auto* menu = dynamic_cast<CxSkinMenu*>(CWnd::FromHandlePermanent(window.window));
    if (menu == nullptr) continue;
    for (int i = 0; i < menu->ItemCount(); ++i) {
      auto* item = static_cast<CxSkinMenuItem*>(menu->GetItem(i));
      const std::u16string text = item->GetText();
      if (text.empty()) continue;
      RECT place;
      item->GetItemRect(&place);
      const RECT room = item->TextRect(FALSE);
      session.log.Line("label " + wtext::ToUtf8(menu->MenuName()) + "/" + wtext::ToUtf8(item->GetName()) + " " +
                       std::to_string(room.right - room.left) + "x" + std::to_string(place.bottom - place.top) +
                       " drawn " + std::to_string(item->TextWidth(FALSE)) + " \"" + wtext::ToUtf8(text) + "\" tip \"" +
                       (item->IsTextCut() ? wtext::ToUtf8(text) : "") + "\"");
    }
  }
}

// "labels NAME": a line "labels NAME", then the main window's texts and the shown menus'.
std::string Labels(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 1) return "labels takes a NAME for the lines that follow";
  CWinApp* app = AfxGetApp();
  auto* window = app != nullptr ? dynamic_cast<CxSkinDialog*>(app->m_pMainWnd) : nullptr;
  if (window == nullptr) return "no main window";
  session.log.Line("labels " + line.words[0]);
  LogTexts(session, static_cast<CLayerDialog*>(window), "");
  LogMenuTexts(session);
  return "";
}

constexpr std::array<VerbRow, 1> kLanguageRows = {{
    {"labels", "labels NAME", &Labels},
}};

}  // namespace

VerbTable LanguageVerbs() { return kLanguageRows; }

}  // namespace lumet
