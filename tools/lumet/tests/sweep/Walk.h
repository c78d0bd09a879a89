#pragma once
// A window's controls as a walk over its layers meets them, and what they show: each control named by
// its path from the window ("PanelDeviceList/#0/PanelDeviceIconList/PanelHeadPhone/DefaultHeadPhone";
// "#3" for an unnamed layer and "QuavRoom#5" for a name an earlier sibling has, by its place among its
// siblings), so that the same control is found again in a panel rebuilt from its markup. A snapshot
// holds every control's state (shown, enabled, checked, the chosen item, the slider's position, the
// text, a room's speakers) and the window's drawn picture; two snapshots are compared control by
// control and pixel by pixel.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "skin/SkinCtrl.h"

class CxSkinDialog;
class CPanelVirtualSpeaker;

namespace sweep {

// What a user does with a control to change what it sets.
enum class Kind {
  None,     // nothing to press: a label, a picture, a panel
  Press,    // a button, a check box, a radio button: a click
  Slider,   // its thumb dragged to another place
  Combo,    // another item chosen
  TextBox,  // another number typed, then Enter
  Room,     // a speaker of the virtual room dragged
};
Kind KindOf(CxSkinCtrl* control);

struct Found {
  CxSkinCtrl* control;
  std::u16string path;
};
// Every skinned control below `layer`, in pre-order (a container's controls before its later siblings),
// their paths starting with `prefix`.
std::vector<Found> Controls(CLayerWnd* layer, const std::u16string& prefix = u"");
// The control of that path below `layer`, or null.
CxSkinCtrl* FindByPath(CLayerWnd* layer, const std::u16string& path);
// Whether the layer and every layer above it are visible.
bool Shown(const CLayerWnd* layer);

// What a window shows.
struct Snapshot {
  std::vector<std::u16string> paths;  // of every control, in walk order
  std::vector<std::string> states;    // each control's, in the same order
  // What each shows of a value (sweep's ValueOf): none when it shows no value or is hidden.
  std::vector<std::optional<std::string>> values;
  int width = 0;
  int height = 0;
  // The window's drawn picture, shared by the copies of the snapshot (a look is kept and handed on).
  std::shared_ptr<const std::vector<std::uint32_t>> pixels;
  // Areas (window coordinates) left out of the picture's comparison: rooms that turn by themselves.
  std::vector<RECT> moving;
};
Snapshot Take(CxSkinDialog* window, bool picture = true);
// The paths of the controls shown with more than one value (or with and without one) among the looks:
// the controls that show what the device keeps.
std::set<std::u16string> ValueControls(std::initializer_list<const Snapshot*> looks);
// What differs between a window right after a press and shown anew, short: the controls whose state
// differs ("Channels2 checked 1 vs 0") and the drawn difference (its area and the smallest control
// that holds it); "" when nothing does.
std::string Differences(CxSkinDialog* window, const Snapshot& after, const Snapshot& anew);

// A room whose speakers turn by themselves.
bool IsTurning(CxSkinCtrl* control);

}  // namespace sweep
