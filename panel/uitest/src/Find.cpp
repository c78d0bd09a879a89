// Controls by name over the visible skinned windows.

#include "uitest/Find.h"

#include <vector>

#include "skin/SkinDialog.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace uitest {

namespace {

// Pre-order over the controls below `layer`, descending into containers: the first that `matches`.
template <typename Matches>
CxSkinCtrl* SearchFor(CLayerWnd* layer, const Matches& matches) {
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    auto* control = dynamic_cast<CxSkinCtrl*>(child);
    // A child that is no skinned control is passed over together with everything below it.
    if (control == nullptr) continue;
    // Testing the control before its children is what makes the order pre-order: a container wins
    // over a match inside it.
    if (matches(*control)) return control;
    if (control->IsContainer())
      if (CxSkinCtrl* found = SearchFor(control, matches)) return found;
  }
  return nullptr;
}

CxSkinCtrl* Search(CLayerWnd* layer, const std::u16string& name) {
  return SearchFor(layer, [&](CxSkinCtrl& control) { return control.GetName() == name; });
}

bool Named(CxSkinDialog* dialog, const std::u16string& window) {
  return dialog->GetName() == window || dialog->GetMarkupName() == window || dialog->CWnd::GetWindowText() == window;
}

// The visible skinned dialogs, the top-most first.
std::vector<CxSkinDialog*> VisibleDialogs() {
  std::vector<CxSkinDialog*> dialogs;
  const std::vector<wwin::WindowPicture> windows = wwin::VisibleWindows();
  // The list runs from back to front, so it is walked in reverse. Windows that are not skinned
  // dialogs drop out at the cast.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (auto* dialog = dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(it->window))) dialogs.push_back(dialog);
  return dialogs;
}

bool Shown(CLayerWnd* layer) {
  // One hidden ancestor is enough to hide the layer, so the walk goes up to the root.
  for (; layer != nullptr; layer = layer->GetParent())
    if (!layer->IsVisible()) return false;
  return true;
}

}  // namespace

CxSkinDialog* FindShownWindow(const std::u16string& name) {
  for (CxSkinDialog* dialog : VisibleDialogs())
    if (Named(dialog, name)) return dialog;
  return nullptr;
}

CxSkinCtrl* FindControl(const std::u16string& path) {
  // Only the first slash splits: "Mixer/Rate" looks for "Rate" in windows named "Mixer", and
  // "A/B/C" for "B/C" in "A". With no slash, or nothing in front of it, all the visible dialogs
  // are searched.
  const size_t slash = path.find(u'/');
  const std::u16string window = slash == std::u16string::npos ? u"" : path.substr(0, slash);
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (CxSkinDialog* dialog : VisibleDialogs()) {
    if (!window.empty() && !Named(dialog, window)) continue;
    // A window without the control does not end the search; a lower window, even one of the same
    // name, is tried next.
    if (CxSkinCtrl* found = Search(static_cast<CLayerDialog*>(dialog), name)) return found;
  }
  return nullptr;
}

Target FindShownControl(const std::u16string& path) {
  Target target;
  const std::string quoted = "\"" + wtext::ToUtf8(path) + "\"";
  // Only the first match counts. If it is hidden, that is the answer, and no later control of the
  // same name is tried.
  CxSkinCtrl* control = FindControl(path);
  if (control == nullptr) target.problem = "no control " + quoted;
  else if (!Shown(control)) target.problem = quoted + " is hidden";
  else target.control = control;
  return target;
}

Target FindShownWords(const std::u16string& path, const std::u16string& words) {
  // The text must match whole, so "Play" does not find "Play all".
  const auto shows = [&](CxSkinCtrl& control) { return control.Text() == words && Shown(&control); };
  Target target;
  // A shown window of that name takes precedence; the path is read as a control's only when there
  // is none.
  if (CxSkinDialog* window = FindShownWindow(path)) {
    target.control = SearchFor(static_cast<CLayerDialog*>(window), shows);
  } else {
    // Several controls may bear the name (a slider and a device panel): the first that shows the words.
    const size_t slash = path.find(u'/');
    const std::u16string windowName = slash == std::u16string::npos ? u"" : path.substr(0, slash);
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // Used as a matcher with a side effect: it stores the control that shows the words in `target`
    // and answers true just to stop the walk. A control of the right name without the words
    // answers false, so the search goes on to the next one.
    const auto holds = [&](CxSkinCtrl& control) {
      if (control.GetName() != name || !Shown(&control)) return false;
      target.control = shows(control) ? &control : SearchFor(&control, shows);
      return target.control != nullptr;
    };
    for (CxSkinDialog* dialog : VisibleDialogs())
      if ((windowName.empty() || Named(dialog, windowName)) && SearchFor(static_cast<CLayerDialog*>(dialog), holds)) break;
    // This reason is kept for a path that finds nothing at all. A control that exists but is
    // hidden or lacks the words gets the "shows no" reason below.
    if (target.control == nullptr && FindControl(path) == nullptr) target.problem = "no control \"" + wtext::ToUtf8(path) + "\"";
  }
  if (target.control == nullptr && target.problem.empty())
    target.problem = "\"" + wtext::ToUtf8(path) + "\" shows no \"" + wtext::ToUtf8(words) + "\"";
  return target;
}

POINT ScreenPointOf(CLayerWnd* layer, POINT inside) {
  // Converts the by-value parameter in place, so the caller's point keeps its layer coordinates.
  layer->ClientToScreen(&inside);
  return inside;
}

POINT ScreenCentreOf(CLayerWnd* layer) {
  RECT r;
  layer->GetClientRect(&r);
  return ScreenPointOf(layer, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

}  // namespace uitest
