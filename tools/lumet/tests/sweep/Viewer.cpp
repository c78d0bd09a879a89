/*
 * Brings a view of the program on screen, presses its controls through simulated input and takes
 * looks of its windows once they hold still. Views lists what a fixture sweeps; Prepare, Press and
 * Stills then work on one of those views, and Differences sets two lists of looks side by side.
 * Controls are named by path and looked up again for each use, so no pointer has to outlive a
 * rebuilt panel. still_ keeps the last look under its view's name, and code here that presses,
 * switches panels or shows a view anew must clear it first.
 */
#include "Viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "framework/DevicePanelFiles.h"
#include "framework/DriverInstance.h"
#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinDialog.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"
#include "win32/desktop.h"
#include "win32/text.h"
#include "win32/window.h"

namespace sweep {

namespace {

constexpr const char16_t* kStatusPanel = u"PanelStatus";
constexpr const char16_t* kProfilePanel = u"PanelProfile";
constexpr int kStatusMode = 1;
constexpr int kProfileMode = 2;
constexpr UINT kEnter = 0x0D;
constexpr const char* kSettleWait = "wait 50";   // posted work done, short timers fired
constexpr const char* kTurnWait = "wait 600";    // a room set turning turns by a few steps
constexpr int kStillSteps = 20;                  // looks before a view counts as never still
constexpr int kFlick = 1;                        // a slider's thumb dragged in one move
constexpr int kHoldMoves = 2;                    // a held thumb's moves before the hand rests
constexpr double kSpeakerTurn = 0.35;            // radians a dragged speaker moves round the room
constexpr float kSpeakerRadius = 0.7f;

// Accepts a null root and answers null for a hidden control, so callers can test "is this panel
// up" in one step.
CxSkinCtrl* ShownControl(CLayerWnd* root, const std::u16string& name) {
  CxSkinCtrl* control = root != nullptr ? FindByPath(root, name) : nullptr;
  return control != nullptr && Shown(control) ? control : nullptr;
}

// A point of the screen outside every shown window, where the pointer rests between presses.
POINT OffTheWindows() {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The last column and row are width - 1 and height - 1; a point at width itself would lie off
  // the screen.
  const POINT corners[] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  const std::vector<HWND> windows = wwin::StackingOrder();
  const auto over = [](const POINT& point) {
    return [point](HWND window) {
      RECT area;
      return ::GetWindowRect(window, &area) && ::PtInRect(&area, point);
    };
  };
  for (const POINT& corner : corners)
    if (std::none_of(windows.begin(), windows.end(), over(corner))) return corner;
  // With every corner covered the pointer goes to the top left one anyway, where it may rest over
  // a window.
  return corners[0];
}

// Whether the point of the root's coordinates lies inside every layer from the control up: a control
// a panel scrolled out of its view is not there to press.
bool InView(CxSkinCtrl* control, POINT point) {
  for (CLayerWnd* layer = control; layer != nullptr; layer = layer->GetParent()) {
    RECT area;
    layer->GetRectInRoot(&area);
    // The root has no parent and is not tested. A control whose centre lies below the bottom edge
    // of its scrolled panel fails at that panel, though it counts as shown.
    if (layer->GetParent() != nullptr && !::PtInRect(&area, point)) return false;
  }
  return true;
}

// The text a user types into a box that holds a number: one less.
bool AnotherNumber(const std::u16string& text, std::u16string* typed) {
  const std::string narrow = wtext::ToUtf8(text);
  char* end = nullptr;
  const double value = std::strtod(narrow.c_str(), &end);
  // No leading number, or an infinite or NaN one, gives false and leaves the output untouched.
  // Text after the number is ignored: "10 ms" gives 10 and so types "9", while "0" types "-1".
  if (end == narrow.c_str() || !std::isfinite(value)) return false;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value - 1);
  *typed = wtext::FromUtf8(buffer);
  return true;
}

// The speaker of the room a user drags: the left front one when shown, else the first shown.
int SpeakerToDrag(CPanelVirtualSpeaker* room) {
  for (int index : {1, 0, 2, 3, 4, 5, 6, 7}) {
    // An icon that does not answer a hit at its own centre is taken as not shown; -1 means that
    // none can be dragged.
    const CBaseObj* icon = room->Speaker(index);
    if (icon != nullptr && icon->HitTestIcon(icon->GetCentre())) return index;
  }
  return -1;
}

}  // namespace

// The name stands in failure lines and is also the key under which Still keeps a look, so two
// views must not share one.
std::string View::Name() const {
  switch (place) {
    case Place::Main: return "MainWindow";
    case Place::Profiles: return "PanelProfile";
    case Place::Tray: return "SystemTrayLClick";
    case Place::DevicePanel: return wtext::ToUtf8(panel);
  }
  return "";
}

namespace {

// Which fixture sweeps a device panel. The device's own panels (its levels, formats, settings and gain
// control) are swept on the fixture whose devices they are: the product's headphones on "headset", the
// recording inputs, the headset's mono microphone among them, without their monitoring level on
// "plain-inputs", every other device (multichannel speakers, the digital output) on "full". The effect
// panels are swept on "effects", which offers every one of them with its values. So every panel the
// skin offers is swept once, on the fixture that shows it best.
constexpr const char16_t* kDeviceFeatures[] = {u"Vol", u"SamplingRate", u"Setting", u"AGC"};
struct Owner {
  const char16_t* endpoint;
  simql::Fixture fixture;
};
// Only the endpoints that differ from the default are listed; an endpoint missing here falls to
// kOtherDevices.
constexpr Owner kDeviceOwners[] = {
    {u"HeadPhone", simql::Fixture::Headset},      {u"MicIn", simql::Fixture::PlainInputs},
    {u"LineIn", simql::Fixture::PlainInputs},     {u"DesktopMic", simql::Fixture::PlainInputs},
    {u"SPDIFIn", simql::Fixture::PlainInputs},    {u"StereoMix", simql::Fixture::PlainInputs},
};
constexpr simql::Fixture kOtherDevices = simql::Fixture::Full;
constexpr simql::Fixture kEffects = simql::Fixture::Effects;

bool IsDeviceFeature(const std::u16string& feature) {
  return std::find(std::begin(kDeviceFeatures), std::end(kDeviceFeatures), feature) != std::end(kDeviceFeatures);
}

// The feature is tested before the endpoint: HeadPhone with "Vol" goes to Headset, but HeadPhone
// with a feature outside kDeviceFeatures goes to kEffects whatever the table says.
simql::Fixture SweptOn(const std::u16string& endpoint, const std::u16string& feature) {
  if (!IsDeviceFeature(feature)) return kEffects;
  for (const Owner& owner : kDeviceOwners)
    if (endpoint == owner.endpoint) return owner.fixture;
  return kOtherDevices;
}

}  // namespace

// Needs the running program, since the driver instance decides which panels count. The three fixed
// views come first, then the device panels that this fixture owns.
std::vector<View> Views(simql::Fixture fixture) {
  std::vector<View> views = {{Place::Main, u""}, {Place::Profiles, u""}, {Place::Tray, u""}};
  CDriverInstance* driver = GetDriverInstance();
  std::vector<std::u16string> panels;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(CORVANE_PROGRAM_IMAGE) + "/Skin/Panorel")) {
    const std::string file = entry.path().filename().string();
    // "apo" and ".zml" make 7 characters, so a file name of 7 or fewer leaves no panel name
    // between them.
    if (file.size() <= 7 || file.rfind("apo", 0) != 0 || entry.path().extension() != ".zml") continue;
    // "apoMicInVol.zml" has 15 characters; the 8 from the fourth on give "MicInVol".
    const std::u16string name = wtext::FromUtf8(file.substr(3, file.size() - 7));
    const std::int32_t kind = driver->EndpointKindFromPrefix(name);
    if (kind <= 0) continue;
    const std::u16string endpoint = driver->EndpointKindName(kind);
    if (driver->GetEndpointState(endpoint) != quenlink::kStateActive) continue;
    if (driver->IsFeatureSupported(name) == 0 || !HasDevicePanel(name)) continue;
    // What follows the endpoint's name is the feature: "MicInVol" without "MicIn" leaves "Vol".
    if (SweptOn(endpoint, name.substr(endpoint.size())) == fixture) panels.push_back(name);
  }
  // A directory is read in no promised order. The tests take their shares by index, so without
  // sorting two of them could sweep the same panel and miss another.
  std::sort(panels.begin(), panels.end());
  for (const std::u16string& panel : panels) views.push_back({Place::DevicePanel, panel});
  return views;
}

bool IsEffectPanel(const View& view) {
  if (view.place != Place::DevicePanel) return false;
  CDriverInstance* driver = GetDriverInstance();
  const std::u16string endpoint = driver->EndpointKindName(driver->EndpointKindFromPrefix(view.panel));
  // The min keeps substr from throwing when the endpoint's name is longer than the panel's; the
  // feature is then empty and counts as an effect.
  return !IsDeviceFeature(view.panel.substr(std::min(endpoint.size(), view.panel.size())));
}

Viewer::Viewer(Program& program, std::string fixture, std::vector<std::string>& failures)
    : program_(program), fixture_(std::move(fixture)), failures_(failures) {}

void Viewer::Wait(const std::string& line) {
  Touched();
  program_.Line(line);
}

void Viewer::Fail(const View& view, const std::string& what) { failures_.push_back(fixture_ + " " + view.Name() + ": " + what); }

CxSkinDialog* Viewer::WindowOf(const View& view) const {
  return view.place == Place::Tray ? Program::ShownWindow(kTrayPopup) : program_.MainWindow();
}

// The layer that holds the view's controls. Profiles and device panels are parts of the main
// window, so their looks still cover that whole window while their controls are searched from
// here. Null means the part is not shown.
CLayerWnd* Viewer::RootOf(const View& view) const {
  CxSkinDialog* window = WindowOf(view);
  CLayerWnd* root = window != nullptr ? static_cast<CLayerDialog*>(window) : nullptr;
  switch (view.place) {
    case Place::Main:
    case Place::Tray: return root;
    case Place::Profiles: return ShownControl(root, kProfilePanel);
    case Place::DevicePanel: return ShownControl(root, view.panel);
  }
  return nullptr;
}

// Takes only the steps that are missing, in order: the popup closed, the main window up, then the
// panel or the popup. A view already on screen is left alone, and its kept look stays valid. False
// is recorded as a failure, except when there is no main window.
bool Viewer::Prepare(const View& view) {
  CxSkinDialog* main = program_.MainWindow();
  if (main == nullptr) return false;
  // The kept look is dropped only when a step is really taken.
  const auto act = [this](const std::function<void()>& action) {
    still_.reset();
    action();
  };
  if (view.place != Place::Tray && Program::ShownWindow(kTrayPopup) != nullptr)
    act([this] { program_.Line("window activate"); });
  // Done for the tray's view too, so the main window stands behind the popup and is looked at with
  // it.
  if (!::IsWindowVisible(main->m_hWnd) || ::IsIconic(main->m_hWnd)) act([this] { program_.Line("tray dblclick"); });
  CLayerWnd* root = static_cast<CLayerDialog*>(main);
  if (view.place == Place::Main && ShownControl(root, kStatusPanel) == nullptr)
    act([this] { program_.MainHandler()->SwitchPanel(kStatusMode, 0); });
  if (view.place == Place::Profiles && ShownControl(root, kProfilePanel) == nullptr)
    act([this] { program_.MainHandler()->SwitchPanel(kProfileMode, 0); });
  // The name alone is not enough: the main window may name the panel while its layer is hidden.
  if (view.place == Place::DevicePanel && (program_.ShownPanel() != view.panel || RootOf(view) == nullptr))
    act([this, &view] { program_.MainHandler()->ShowDevicePanel(view.panel, 0); });
  if (view.place == Place::Tray && WindowOf(view) == nullptr)
    act([this] {
      program_.Line(kTurnWait);  // not the third click of the double click that showed the main window
      program_.Line("tray click");
      program_.Line("wait 300");
    });
  program_.Settle();
  if (RootOf(view) != nullptr) return true;
  Fail(view, "cannot be shown");
  return false;
}

void Viewer::ShowAnew(const View& view) {
  still_.reset();
  switch (view.place) {
    case Place::Main:
      program_.Line("window close");
      program_.Line("tray dblclick");
      break;
    case Place::Profiles:
      // Goes by way of the status panel, so that the profile panel is left and entered again.
      program_.MainHandler()->SwitchPanel(kStatusMode, 0);
      program_.MainHandler()->SwitchPanel(kProfileMode, 0);
      break;
    case Place::Tray:
      // Activating the main window closes the popup, so the click opens a new one.
      program_.Line("window activate");
      program_.Line("tray click");
      program_.Line("wait 300");
      break;
    case Place::DevicePanel: program_.MainHandler()->ShowDevicePanel(program_.ShownPanel(), 1); break;
  }
  program_.Settle();
}

// The main window also holds the shown device panel and the profile panel. Those are views of
// their own, and without this test their controls would be pressed in the main view as well.
bool Viewer::Owns(const View& view, const std::u16string& path) const {
  if (view.place != Place::Main) return true;
  const auto below = [&path](const std::u16string& layer) {
    // The slash must follow the layer's name: under "PanelProfile", a path "PanelProfile/Save" is
    // below it and "PanelProfileList" is not. An empty layer name excludes no ordinary path.
    return path == layer || (path.size() > layer.size() && path.compare(0, layer.size(), layer) == 0 && path[layer.size()] == u'/');
  };
  return !below(program_.ShownPanel()) && !below(kProfilePanel);
}

// The path of the other checked radio button in the control's group. Empty when the control is
// null, is no radio button, or no other one in the group is checked. It has to be asked before the
// press, which moves the check.
std::u16string Viewer::ChosenBefore(const View& view, CxSkinCtrl* control) const {
  auto* radio = dynamic_cast<CxSkinRadioButton*>(control);
  if (radio == nullptr) return u"";
  for (const Found& found : Controls(RootOf(view))) {
    auto* other = dynamic_cast<CxSkinRadioButton*>(found.control);
    if (other != nullptr && other != radio && other->GetGroupName() == radio->GetGroupName() && other->GetCheck())
      return found.path;
  }
  return u"";
}

bool Viewer::Turning(const View& view) const {
  for (const Found& found : Controls(RootOf(view)))
    if (IsTurning(found.control)) return true;
  return false;
}

CxSkinCtrl* Viewer::Reachable(const View& view, const std::u16string& path) const {
  CLayerWnd* root = RootOf(view);
  CxSkinCtrl* control = root != nullptr ? FindByPath(root, path) : nullptr;
  if (control == nullptr || !Shown(control) || !control->IsEnabled(TRUE)) return nullptr;
  RECT area;
  control->GetRectInRoot(&area);
  // The centre is the point tested because the centre is what PressOnce clicks.
  return InView(control, POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}) ? control : nullptr;
}

uitest::Input::Finder Viewer::FinderOf(const View& view, const std::u16string& path) const {
  // The lookup runs whenever the input asks, so a control that vanishes in the middle of a drag
  // gives a null target instead of a stale pointer. View and path are copied, but the viewer
  // itself must outlive the finder.
  return {wtext::ToUtf8(path), [this, view, path] { return uitest::Target{Reachable(view, path), "gone"}; }};
}

// Where a press drags a slider's thumb: well away from where it is.
double Viewer::DragTarget(CxSkinSlider* slider) {
  const double span = slider->GetMax() - slider->GetMin();
  // From 0 to 100 a position of 30 gives 0.3 and the target 0.75; 80 gives 0.8 and 0.25. The thumb
  // thus moves at least a quarter of the range. A slider without a span counts as standing at 0.
  const double at = span > 0 ? (slider->GetPos() - slider->GetMin()) / span : 0;
  return at < 0.5 ? 0.75 : 0.25;
}

bool Viewer::Hold(const View& view, const std::u16string& path) {
  still_.reset();
  auto* slider = dynamic_cast<CxSkinSlider*>(Reachable(view, path));
  return slider != nullptr && program_.Input().Hold(FinderOf(view, path), DragTarget(slider), nullptr, kHoldMoves);
}

// The kind must be the one found for this very control, since the casts below are not checked.
// False means that no press was made, or that the input could not carry it out.
bool Viewer::PressOnce(const View& view, const std::u16string& path, Kind kind) {
  CxSkinCtrl* control = Reachable(view, path);
  if (control == nullptr) return false;
  const uitest::Input::Finder finder = FinderOf(view, path);
  uitest::Input& input = program_.Input();
  std::string why;
  switch (kind) {
    case Kind::None: return false;
    case Kind::Press: input.Click(uitest::ScreenCentreOf(control)); return true;
    case Kind::Slider: return input.Drag(finder, DragTarget(dynamic_cast<CxSkinSlider*>(control)), &why, kFlick);
    case Kind::Combo: {
      auto* combo = dynamic_cast<CxSkinComboBox*>(control);
      // With fewer than two entries there is no other one to choose.
      if (combo->GetCount() < 2) return false;
      // The next entry, wrapping round: with 3 entries, 2 goes to 0. No selection (-1) counts as 0
      // and goes to 1.
      return input.Choose(finder, (std::max(combo->GetCurSel(), 0) + 1) % combo->GetCount(), &why);
    }
    case Kind::TextBox: {
      std::u16string typed;
      if (!AnotherNumber(dynamic_cast<CxSkinTextBox*>(control)->GetText(), &typed)) return false;
      input.Click(uitest::ScreenCentreOf(control));
      // Control and A select the old text, so the typed number replaces it instead of being added
      // to it.
      input.Key('A', uitest::kControl);
      input.Type(typed);
      input.Key(kEnter);
      return true;
    }
    case Kind::Room: {
      auto* room = dynamic_cast<CPanelVirtualSpeaker*>(control);
      const int index = SpeakerToDrag(room);
      if (index < 0) return false;
      // The speaker goes 0.35 radians, about 20 degrees, on from its present angle and to a fixed
      // radius, so it moves even when it already stands at that radius.
      const POINT to = speaker::PolarToPoint(room->PlacementSquare(), static_cast<float>(room->Angle(index) + kSpeakerTurn),
                                             kSpeakerRadius);
      return input.DragInside(finder, room->Speaker(index)->GetCentre(), to, &why);
    }
  }
  return false;
}

// Waits until two looks one wait apart agree in paths and states, then keeps and returns the
// earlier one. The pointer and the text focus are moved away first, so that the look does not
// depend on where the last press happened.
Snapshot Viewer::Still(const View& view) {
  if (still_ && still_->first == view.Name()) return still_->second;
  program_.Settle();
  program_.Input().Move(OffTheWindows());
  if (CxSkinDialog* window = WindowOf(view))
    if (CLayerWnd* focus = window->GetFocusLayer(); focus != nullptr && dynamic_cast<CxSkinTextBox*>(focus) != nullptr)
      focus->KillFocus();
  program_.Line(kSettleWait);
  CxSkinDialog* window = WindowOf(view);
  Snapshot look = window != nullptr ? Take(window) : Snapshot{};
  // What moves by itself changes the controls' states (a room turning is masked): a look that keeps
  // them over a further wait is still.
  for (int step = 0; step < kStillSteps; ++step) {
    program_.Line(kSettleWait);
    // Looked up again because the window may have closed during the wait; an empty look then
    // stands for it.
    window = WindowOf(view);
    const Snapshot next = window != nullptr ? Take(window, false) : Snapshot{};
    if (next.paths == look.paths && next.states == look.states) return still_.emplace(view.Name(), std::move(look)).second;
    // The view moved, so a full look is taken as the new base for the next comparison.
    look = window != nullptr ? Take(window) : Snapshot{};
  }
  // The last look is returned but not kept, so the next call tries again.
  Fail(view, "never still");
  return look;
}

// Lists by kind and owner only. Disabled controls and those scrolled out of view are included,
// since earlier presses may bring them into reach; KindAt decides when their turn comes.
std::vector<std::u16string> Viewer::Pressable(const View& view) const {
  std::vector<std::u16string> paths;
  if (CLayerWnd* root = RootOf(view))
    for (const Found& found : Controls(root))
      if (KindOf(found.control) != Kind::None && Owns(view, found.path)) paths.push_back(found.path);
  return paths;
}

Kind Viewer::KindAt(const View& view, const std::u16string& path) {
  // Prepared again because the control before may have closed the view or left it for another.
  if (!Prepare(view)) return Kind::None;
  CxSkinCtrl* control = Reachable(view, path);
  return control != nullptr ? KindOf(control) : Kind::None;
}

bool Viewer::Press(const View& view, const std::u16string& path, Kind kind) {
  still_.reset();
  const std::u16string chosen = ChosenBefore(view, Reachable(view, path));
  if (!PressOnce(view, path, kind)) return false;
  // A radio button that sets a room turning would leave a view that does not rest. After some
  // turning the earlier choice is pressed again; what that second press writes counts towards the
  // same row, and its failure does not undo the first.
  if (!chosen.empty() && Turning(view)) {
    program_.Line(kTurnWait);
    PressOnce(view, chosen, Kind::Press);
  }
  return true;
}

// The view itself comes first, and Differences relies on that when it names the others. The main
// window joins only behind the popup, and only while it is neither hidden nor minimised.
std::vector<View> Viewer::WindowsOf(const View& view) const {
  std::vector<View> windows = {view};
  CxSkinDialog* main = program_.MainWindow();
  if (view.place == Place::Tray && main != nullptr && ::IsWindowVisible(main->m_hWnd) && !::IsIconic(main->m_hWnd))
    windows.push_back(View{Place::Main, u""});
  return windows;
}

std::vector<Snapshot> Viewer::Stills(const View& view) {
  std::vector<Snapshot> looks;
  // still_ holds a single look, so with two windows the second look replaces the first.
  for (const View& window : WindowsOf(view)) looks.push_back(Still(window));
  return looks;
}

// The tray's popup is looked at before the main window is shown anew, which closes it.
std::vector<Snapshot> Viewer::StillsShownAnew(const View& view) {
  std::vector<Snapshot> looks;
  for (const View& window : WindowsOf(view)) {
    ShowAnew(window);
    looks.push_back(Still(window));
  }
  return looks;
}

std::string Viewer::Differences(const View& view, const std::vector<Snapshot>& after,
                                const std::vector<Snapshot>& other) const {
  const std::vector<View> windows = WindowsOf(view);
  // A press that hides the main window behind the popup makes the lists unequal in length; they
  // cannot be paired by index, so this alone is reported.
  if (after.size() != other.size() || after.size() != windows.size()) return "the windows shown differ";
  std::string differences;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // The namespace is written out because the member of the same name hides the free function.
    const std::string window = sweep::Differences(WindowOf(windows[i]), after[i], other[i]);
    if (window.empty()) continue;
    if (!differences.empty()) differences += "; ";
    differences += (i == 0 ? "" : windows[i].Name() + ": ") + window;
  }
  return differences;
}

long Viewer::LastSequence() {
  const std::vector<simql::LogEntry> entries = simql::LogSince(seen_);
  // seen_ moves up to the newest entry, so the next call reads only what came later. An empty
  // answer leaves it where it was.
  if (!entries.empty()) seen_ = entries.back().sequence;
  return seen_;
}

// Counts distinct keys, not writes: one key set twice on a device with the same arguments counts
// once. Walk's first row needs refused writes to be in the log too, or it would take each control
// for one that wrote nothing.
int Viewer::KeysWrittenSince(long sequence) {
  std::set<std::tuple<std::int32_t, std::u16string, std::u16string>> keys;
  for (const simql::LogEntry& entry : simql::LogSince(sequence)) {
    if (entry.set == 1) keys.emplace(entry.device, entry.key, entry.args);
    // Listening goes through its own calls and not as a key, so it gets a made-up one; a start and
    // a stop on one device count as one.
    if (entry.exportName == quenlink::kRunListen2Device || entry.exportName == quenlink::kStopListen2Device)
      keys.emplace(entry.device, u"listening", u"");
  }
  return static_cast<int>(keys.size());
}

}  // namespace sweep
