#pragma once
// A user at the program's views: the main window, its profile panel, the tray's popup and each device
// panel. The viewer shows a view as its rows need it, presses a control as a user changes what it
// sets, looks at the window once nothing moves, and shows the view anew as a user gets it (closed and
// opened again, or rebuilt), so that the two looks can be compared.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Program.h"
#include "Walk.h"

class CxSkinSlider;

namespace sweep {

// Where a view's controls are, and how a user shows it anew.
enum class Place {
  Main,         // the main window but the device panel and the profiles: closed to the tray, opened again
  Profiles,     // the profile panel: the side panels switched to the status and back
  Tray,         // the tray's popup: closed, opened again by the icon
  DevicePanel,  // a device panel: the one shown shown again by the main window with force, rebuilt
};
struct View {
  Place place;
  std::u16string panel;  // a device panel's name
  std::string Name() const;
};
// The views of the program on its fixture in the order they are taken: the main window, the profile
// panel, the tray's popup, then the device panels the main window offers for the fixture's devices (an
// active endpoint that offers the panel's feature, a panel the skin has) that are taken on this
// fixture, by name. Each device panel is taken on one fixture: the effect panels on "effects", which
// has every effect's values; a device's own panels on the fixture its device stands for.
std::vector<View> Views(simql::Fixture fixture);
// Whether the view is an effect's panel (a device panel of none of the device's own features: levels,
// formats, settings, gain control).
bool IsEffectPanel(const View& view);

class Viewer {
 public:
  // Notes what cannot be done (a view that cannot be shown, one never still) in `failures`.
  Viewer(Program& program, std::string fixture, std::vector<std::string>& failures);

  Program& User() { return program_; }
  const std::string& Fixture() const { return fixture_; }
  // The view as its rows need it: the main window shown, nothing else in the way, the side panel, the
  // device panel or the popup of the view. False (noted) when it cannot be.
  bool Prepare(const View& view);
  void ShowAnew(const View& view);
  CxSkinDialog* WindowOf(const View& view) const;
  // The view's own controls a user may press, in walk order: the main window's are neither the device
  // panel's nor the profile panel's, which are views of their own.
  std::vector<std::u16string> Pressable(const View& view) const;
  // The shown windows a press in the view may change: its own, and behind the tray's popup the main
  // window when it is shown; each named by a view of it.
  std::vector<View> WindowsOf(const View& view) const;
  // Still (below) of each of those windows, in their order.
  std::vector<Snapshot> Stills(const View& view);
  // Each of those windows shown anew as a user gets it, in their order, and still.
  std::vector<Snapshot> StillsShownAnew(const View& view);
  // What differs between the windows right after a press and as another look of them has them.
  std::string Differences(const View& view, const std::vector<Snapshot>& after, const std::vector<Snapshot>& other) const;
  // The kind of the control of the path when a user can press it now (the view prepared first).
  Kind KindAt(const View& view, const std::u16string& path);
  // The press the control's kind asks for; false when there is none to make. A press that sets a room
  // turning is looked at once the room is still: the user lets it turn a while, then stops it with
  // the radio button chosen before the press.
  bool Press(const View& view, const std::u16string& path, Kind kind);
  // The first half of a slider's press: its thumb pressed and moved toward where the press drags it,
  // the button kept down (uitest::Input::Release lets it go); false when there is no slider to hold.
  bool Hold(const View& view, const std::u16string& path);
  // Once nothing moves: events delivered, the pointer off the windows and the focus off a text box,
  // the clock moved on until two looks agree. The look is kept until the viewer acts again: a second
  // look before that is the same.
  Snapshot Still(const View& view);
  // The clock moves on by a script's wait ("wait 600"), worker threads let finish their steps.
  void Wait(const std::string& line);
  // Another program changed what the device keeps: the viewer's last look no longer holds.
  void Touched() { still_.reset(); }
  // Noted in the failures.
  void Fail(const View& view, const std::string& what);

  // The library's last call so far.
  long LastSequence();
  // The keys written since the library's call of that sequence (each endpoint's, each argument's apart;
  // a key written twice, as a drag does, counts once), a start or stop of listening counting as one.
  static int KeysWrittenSince(long sequence);

 private:
  CLayerWnd* RootOf(const View& view) const;
  bool Owns(const View& view, const std::u16string& path) const;
  CxSkinCtrl* Reachable(const View& view, const std::u16string& path) const;
  // The control of the path as the user's hand finds it again after each input.
  uitest::Input::Finder FinderOf(const View& view, const std::u16string& path) const;
  static double DragTarget(CxSkinSlider* slider);
  bool PressOnce(const View& view, const std::u16string& path, Kind kind);
  std::u16string ChosenBefore(const View& view, CxSkinCtrl* control) const;
  bool Turning(const View& view) const;

  Program& program_;
  std::string fixture_;
  std::vector<std::string>& failures_;
  long seen_ = 0;  // the library's last call the viewer saw
  std::optional<std::pair<std::string, Snapshot>> still_;  // the view's look since the viewer last acted
};

}  // namespace sweep
