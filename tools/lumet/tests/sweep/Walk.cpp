/*
 * Turns a window's tree of skinned controls into text and pixels that can be compared. Take walks
 * the tree through Controls and keeps, at one index, each control's path, state and value, then
 * the drawn picture. Differences matches two such looks by path and not by pointer, so they may
 * come from controls built at different times, and adds what the pictures show. FindByPath goes
 * the other way, from a path to the control that has it now, and relies on the same naming of
 * steps as the walk. Nothing is kept here between calls.
 */
#include "Walk.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinDialog.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace sweep {

namespace {

constexpr size_t kDifferencesNamed = 3;  // controls named in a row's line; the rest counted

// The format must take exactly one double. A text of more than 31 characters is cut off, not
// written past the buffer.
std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Quoted(const std::u16string& text) { return "\"" + wtext::ToUtf8(text) + "\""; }

// The room's speakers, each angle (radians) and radius (of the room) to two decimals ("-" for one
// without a place), or "turning" while its worker turns them.
std::string RoomState(CPanelVirtualSpeaker* room) {
  // The mode comes before the turning test, so a changed mode is seen even while the places are
  // left out. Places taken during a turn would depend on the moment of the look.
  std::string state = " mode " + std::to_string(room->GetMode());
  if (room->IsTurning()) return state + " turning";
  for (int i = 0; i < speaker::kCount; ++i) {
    const CBaseObj* icon = room->Speaker(i);
    state += icon != nullptr && !icon->IsShown() ? " -"
                                                 : " " + Format("%.2f", room->Angle(i)) + "@" + Format("%.2f", room->Radius(i));
  }
  return state;
}

// Whether any speaker of the room has a place.
bool AnyPlaced(CPanelVirtualSpeaker* room) {
  // Takes a missing icon as placed, as RoomState does; the two have to agree, or a room could have
  // places in its state and still count as showing no value.
  for (int i = 0; i < speaker::kCount; ++i)
    if (const CBaseObj* icon = room->Speaker(i); icon == nullptr || icon->IsShown()) return true;
  return false;
}

// The text by which two looks of a control are compared, so whatever is to count as a difference
// has to be written into it. A text box returns early with its own text; the other kinds are
// tested one after the other, and each that fits adds its part.
std::string StateOf(CxSkinCtrl* control) {
  // A hidden control has this one state whatever it holds, so a change behind a hidden panel is no
  // difference. ValueControls tests for this very word.
  if (!Shown(control)) return "hidden";
  std::string state = control->IsEnabled(TRUE) ? "enabled" : "disabled";
  if (auto* box = dynamic_cast<CxSkinTextBox*>(control)) return state + " text " + Quoted(box->GetText());
  if (auto* button = dynamic_cast<CxSkinButton*>(control)) state += button->GetCheck() ? " checked" : " unchecked";
  // Three decimals set how fine a move is seen: 0.5001 and 0.5004 both read "0.500" and count as
  // the same place.
  if (auto* slider = dynamic_cast<CxSkinSlider*>(control))
    state += slider->HasValue() ? " at " + Format("%.3f", slider->GetPos()) : " at no value";
  if (auto* combo = dynamic_cast<CxSkinComboBox*>(control)) {
    std::u16string item;
    // The item's text is asked for only when one is chosen; otherwise the state carries the
    // negative index and an empty text.
    if (combo->GetCurSel() >= 0) combo->GetItemText(combo->GetCurSel(), item);
    state += " item " + std::to_string(combo->GetCurSel()) + " " + Quoted(item);
  }
  if (auto* room = dynamic_cast<CPanelVirtualSpeaker*>(control)) state += RoomState(room);
  if (!control->Text().empty()) state += " text " + Quoted(control->Text());
  return state;
}

// What a shown control shows of a value: a box's or label's text, a button checked, a slider's place,
// the chosen item, a room's speakers; none when it shows no value (or is not shown).
std::optional<std::string> ValueOf(CxSkinCtrl* control) {
  if (!Shown(control)) return std::nullopt;
  std::string value;
  // The first type that fits decides, unlike in StateOf. An unchecked button gives an empty value
  // and its caption is not looked at, so a radio button that loses its check goes from "checked"
  // to none.
  if (auto* box = dynamic_cast<CxSkinTextBox*>(control)) value = wtext::ToUtf8(box->GetText());
  else if (auto* button = dynamic_cast<CxSkinButton*>(control)) value = button->GetCheck() ? "checked" : "";
  else if (auto* slider = dynamic_cast<CxSkinSlider*>(control))
    value = slider->HasValue() ? Format("%.3f", slider->GetPos()) : "";
  else if (auto* combo = dynamic_cast<CxSkinComboBox*>(control))
    value = combo->GetCurSel() >= 0 ? std::to_string(combo->GetCurSel()) : "";
  else if (auto* room = dynamic_cast<CPanelVirtualSpeaker*>(control)) value = AnyPlaced(room) ? RoomState(room) : "";
  else value = wtext::ToUtf8(control->Text());
  return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// The right and bottom edges are outside: an area from 10 to 20 holds 10 through 19.
bool Inside(const RECT& area, int x, int y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; }

// The areas of both looks count, so a room that turned in only one of them is left out of the
// comparison too.
bool Masked(const Snapshot& a, const Snapshot& b, int x, int y) {
  for (const Snapshot* s : {&a, &b})
    for (const RECT& area : s->moving)
      if (Inside(area, x, y)) return true;
  return false;
}

// The drawn difference: its area, or an empty one.
RECT DrawnDifference(const Snapshot& a, const Snapshot& b, long* count) {
  // Starts inside out, so that the first differing pixel sets all four edges: one at 5,7 gives
  // 5,7-6,8. Without a difference it stays inside out, which is why the caller must look at the
  // count before using it. Both pictures must have the same size, since one index serves both.
  RECT area{a.width, a.height, 0, 0};
  *count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t at = static_cast<size_t>(y) * a.width + x;
      if ((*a.pixels)[at] == (*b.pixels)[at] || Masked(a, b, x, y)) continue;
      ++*count;
      area = RECT{std::min<LONG>(area.left, x), std::min<LONG>(area.top, y), std::max<LONG>(area.right, x + 1),
                  std::max<LONG>(area.bottom, y + 1)};
    }
  return area;
}

// The smallest shown control that holds the area, "the window" when none does.
std::string Holder(CxSkinDialog* window, const RECT& area) {
  std::string holder = "the window";
  long smallest = -1;
  for (const Found& found : Controls(static_cast<CLayerDialog*>(window))) {
    if (!Shown(found.control)) continue;
    RECT r;
    found.control->GetRectInRoot(&r);
    if (r.left > area.left || r.top > area.top || r.right < area.right || r.bottom < area.bottom) continue;
    const long size = static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    // On equal sizes the control met first stays. The walk meets a container before its contents,
    // so a panel filled exactly by one child is named rather than the child.
    if (smallest >= 0 && size >= smallest) continue;
    smallest = size;
    holder = wtext::ToUtf8(found.path);
  }
  return holder;
}

std::string PictureDifference(CxSkinDialog* window, const Snapshot& after, const Snapshot& anew) {
  // The pointers are compared first: copies of one look share their pixels and need no pass over
  // them, and two looks without a picture count as equal here. Past this line a missing picture is
  // missing on one side only.
  if (after.pixels == anew.pixels || (after.pixels && anew.pixels && *after.pixels == *anew.pixels)) return "";
  if (!after.pixels || !anew.pixels) return "not drawn";
  if (after.width != anew.width || after.height != anew.height)
    return "drawn " + std::to_string(after.width) + "x" + std::to_string(after.height) + " vs " +
           std::to_string(anew.width) + "x" + std::to_string(anew.height);
  long count = 0;
  const RECT area = DrawnDifference(after, anew, &count);
  // The pictures can differ and still count nothing when each differing pixel lies in a turning
  // room.
  if (count == 0) return "";
  return "drawn differently in " + std::to_string(count) + " pixels at " + std::to_string(area.left) + "," +
         std::to_string(area.top) + "-" + std::to_string(area.right) + "," + std::to_string(area.bottom) + " in " +
         Holder(window, area);
}

}  // namespace

// The first type that fits decides, so the order of the tests matters for a control that is of two
// of these types. A null control gives None.
Kind KindOf(CxSkinCtrl* control) {
  if (dynamic_cast<CPanelVirtualSpeaker*>(control) != nullptr) return Kind::Room;
  if (dynamic_cast<CxSkinTextBox*>(control) != nullptr) return Kind::TextBox;
  if (dynamic_cast<CxSkinComboBox*>(control) != nullptr) return Kind::Combo;
  if (dynamic_cast<CxSkinSlider*>(control) != nullptr) return Kind::Slider;
  if (dynamic_cast<CxSkinButton*>(control) != nullptr) return Kind::Press;
  return Kind::None;
}

// Climbs to the root, since a layer can be visible itself inside a hidden panel. A null layer
// counts as shown.
bool Shown(const CLayerWnd* layer) {
  for (; layer != nullptr; layer = layer->GetParent())
    if (!layer->IsVisible()) return false;
  return true;
}

namespace {

// A control's step of a path: its name, and "#" with its place among its siblings when it has none or
// an earlier sibling has the same, so that every control has a path of its own.
std::u16string Step(CxSkinCtrl* control, int index) {
  // The control must have a parent and be among its children, since the loop over the earlier
  // siblings ends on meeting it. Of two siblings named "A" at places 0 and 1, the first is "A" and
  // the second "A#1".
  const std::u16string name = control->GetName();
  bool named = !name.empty();
  for (CLayerWnd* sibling = control->GetParent()->GetFirstChild(); named && sibling != control;
       sibling = sibling->GetNextSibling())
    if (auto* other = dynamic_cast<CxSkinCtrl*>(sibling); other != nullptr && other->GetName() == name) named = false;
  return named ? name : name + u"#" + wtext::FromUtf8(std::to_string(index));
}

void Collect(CLayerWnd* layer, const std::u16string& prefix, std::vector<Found>* found) {
  int index = 0;
  // The index counts every child layer, also those that are no skinned control and are skipped
  // with their contents. Below has to count in the same way, or a "#3" from here would find
  // another control there.
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling(), ++index) {
    auto* control = dynamic_cast<CxSkinCtrl*>(child);
    if (control == nullptr) continue;
    const std::u16string step = Step(control, index);
    const std::u16string path = prefix.empty() ? step : prefix + u"/" + step;
    found->push_back({control, path});
    if (control->IsContainer()) Collect(control, path, found);
  }
}

// The first control of that step among the layer's children, in pre-order as the walk meets them.
CxSkinCtrl* Below(CLayerWnd* layer, std::u16string_view step) {
  int index = 0;
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling(), ++index) {
    auto* control = dynamic_cast<CxSkinCtrl*>(child);
    if (control != nullptr && Step(control, index) == step) return control;
  }
  return nullptr;
}

}  // namespace

// The pointers belong to the layer tree and are good only while it stands; the path is what can be
// kept beyond that.
std::vector<Found> Controls(CLayerWnd* layer, const std::u16string& prefix) {
  std::vector<Found> found;
  Collect(layer, prefix, &found);
  return found;
}

// Goes down one step at a time. For "A/#0/B" the start moves from 0 to 2 to 5, and the last step
// has no slash after it, so its control is the answer. When steps remain and the control is absent
// or no container, the result is null. An empty path finds nothing, because no step is empty.
CxSkinCtrl* FindByPath(CLayerWnd* layer, const std::u16string& path) {
  CxSkinCtrl* control = nullptr;
  for (size_t start = 0; layer != nullptr; start = path.find(u'/', start) + 1) {
    const size_t end = path.find(u'/', start);
    control = Below(layer, std::u16string_view(path).substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos || control == nullptr || !control->IsContainer()) {
      return end == std::u16string::npos ? control : nullptr;
    }
    layer = control;
  }
  return nullptr;
}

bool IsTurning(CxSkinCtrl* control) {
  auto* room = dynamic_cast<CPanelVirtualSpeaker*>(control);
  return room != nullptr && room->IsTurning();
}

Snapshot Take(CxSkinDialog* window, bool picture) {
  Snapshot shot;
  for (const Found& found : Controls(static_cast<CLayerDialog*>(window))) {
    shot.paths.push_back(found.path);
    shot.states.push_back(StateOf(found.control));
    shot.values.push_back(ValueOf(found.control));
    if (!IsTurning(found.control) || !Shown(found.control)) continue;
    RECT area;
    found.control->GetRectInRoot(&area);
    shot.moving.push_back(area);
  }
  wwin::WindowPicture drawn;
  // Without a picture, not asked for or not to be had, the pixels stay null and the size 0 by 0;
  // PictureDifference tells that from a drawn window.
  if (picture && wwin::PictureOf(window->m_hWnd, &drawn)) {
    shot.width = drawn.width;
    shot.height = drawn.height;
    shot.pixels = std::make_shared<const std::vector<std::uint32_t>>(std::move(drawn.pixels));
  }
  return shot;
}

std::set<std::u16string> ValueControls(std::initializer_list<const Snapshot*> looks) {
  std::map<std::u16string, std::set<std::optional<std::string>>> shown;
  for (const Snapshot* look : looks)
    for (size_t i = 0; i < look->paths.size(); ++i)
      if (look->states[i] != "hidden") shown[look->paths[i]].insert(look->values[i]);
  std::set<std::u16string> paths;
  for (const auto& [path, values] : shown)
    if (values.size() > 1) paths.insert(path);
  return paths;
}

std::string Differences(CxSkinDialog* window, const Snapshot& after, const Snapshot& anew) {
  std::map<std::u16string, const std::string*> shownAnew;
  // Points into the states of the second look, which must outlive the map. Each control matched
  // below is taken out, so what is left at the end exists in the second look alone.
  for (size_t i = 0; i < anew.paths.size(); ++i) shownAnew.emplace(anew.paths[i], &anew.states[i]);
  std::vector<std::string> controls;
  for (size_t i = 0; i < after.paths.size(); ++i) {
    const auto other = shownAnew.find(after.paths[i]);
    const std::string anewState = other == shownAnew.end() ? "gone" : *other->second;
    if (anewState != after.states[i])
      controls.push_back(wtext::ToUtf8(after.paths[i]) + " " + after.states[i] + " vs " + anewState);
    if (other != shownAnew.end()) shownAnew.erase(other);
  }
  for (const auto& [path, state] : shownAnew) controls.push_back(wtext::ToUtf8(path) + " absent vs " + *state);
  std::string text;
  // With five differing controls, three are written out and "; 2 more" follows.
  for (size_t i = 0; i < std::min(controls.size(), kDifferencesNamed); ++i) text += (text.empty() ? "" : "; ") + controls[i];
  if (controls.size() > kDifferencesNamed) text += "; " + std::to_string(controls.size() - kDifferencesNamed) + " more";
  const std::string drawn = PictureDifference(window, after, anew);
  if (!drawn.empty()) text += (text.empty() ? "" : "; ") + drawn;
  return text;
}

}  // namespace sweep
