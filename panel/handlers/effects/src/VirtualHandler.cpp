// The virtual speaker room handler.

#include "effects/VirtualHandler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/UIDialog.h"
#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "framework/DriverInstance.h"
#include "framework/EndpointKinds.h"
#include "framework/NoValue.h"
#include "panel/Format.h"
#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinSlider.h"

namespace effects {
namespace {

// Lets the user place, turn and balance virtual speakers in a room drawing. A refresh notes the
// window, then shows the stored levels, places and rotation mode. Moves and level steps are
// written to the device first, and the display follows what it accepts, with levels and distances
// converted by driver queries. Rotation can arrive on another thread: it writes the angles under a
// lock shared with the level steps, gathers the changed speakers as bits, and posts a message so
// that the window's thread reports them.
constexpr double kDegreesPerRadian = -57.3;  // negative: the device counts the other way round
constexpr double kRadiansPerDegree = 0.0175;
constexpr float kDistancePerRadius = 50;
constexpr double kRadiusPerDistance = 0.02;
constexpr int kNearest = 19;
constexpr int kHalfTurn = 180, kFullTurn = 360;

}  // namespace

// Floored, so that a long counter-clockwise turn (below -pi) stays in -180..179 as well.
int PanelAngleToDegrees(float radians) {
  // The factor is a little above 180 / pi, so the default angles land just over a whole degree and
  // survive truncation: pi / 4 gives 45.003, hence 45.
  const std::int32_t turned = TruncToInt32(static_cast<double>(radians) * kDegreesPerRadian);
  // In 64 bits, because subtracting a very large negative turn would overflow 32.
  const std::int64_t shifted = std::int64_t{kHalfTurn} - turned;
  // In C++ the remainder takes the sign of the dividend, hence the extra 360. For -4 radians:
  // turned is 229, shifted -49, wrapped 311, and the result 131.
  const std::int64_t wrapped = ((shifted % kFullTurn) + kFullTurn) % kFullTurn;
  return static_cast<int>(wrapped - kHalfTurn);
}

// Comes back through PanelAngleToDegrees despite the rounded factors: 90 becomes 1.575, which
// turns into 90 again.
float DegreesToPanelAngle(int degrees) { return static_cast<float>(degrees * kRadiansPerDegree); }

// Radius 1 is distance 50. Radius 0.2 would be 10 and is raised to 19, so a speaker dragged to the
// centre is stored a little way out.
int RadiusToDistance(float radius) { return std::max(TruncToInt32(radius * kDistancePerRadius), kNearest); }

float DistanceToRadius(int distance) { return static_cast<float>(distance * kRadiusPerDistance); }

}  // namespace effects

using namespace effects;

namespace {

constexpr const char16_t* kEnable = u"Enable_SS_LFX";
constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr const char16_t* kSpatialiser = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kLevelQuery = u"GetSpeakerShiftVolumeLevel";
constexpr const char16_t* kDistanceQuery = u"GetSpeakerShiftDistanceByDB";
constexpr std::int32_t kQuerySelector = 28;
constexpr std::int32_t kQueryArgType = 4;
constexpr std::int32_t kStereo = 2;
constexpr int kDistanceWhenUnread = 30;

constexpr const char16_t* kRoom = u"PanelVSRoom";
constexpr const char16_t* kEnableButton = u"BtnEnableSpeakerVirtual";
constexpr const char16_t* kCopyButton = u"ChannelCopy";

// The property keys, level controls and default angle of one speaker.
struct Speaker {
  const char16_t* angleKey;
  const char16_t* distanceKey;
  const char16_t* bar;
  const char16_t* text;
  float defaultAngle;  // radians
};
constexpr float kPi = 3.14159265f;
// The position is the speaker index used by the room, the rotation values and the pending bits. It
// differs from the channel order of the speaker images, so the two must not be mixed.
constexpr std::array<Speaker, kRoomSpeakers> kSpeakers = {{
    {u"SS_C_ANGLE", u"SS_C_DIST", u"C_dB_Bar", u"C_dB", 0},
    {u"SS_LF_ANGLE", u"SS_LF_DIST", u"LF_dB_Bar", u"LF_dB", -kPi / 4},
    {u"SS_LB_ANGLE", u"SS_LB_DIST", u"LB_dB_Bar", u"LB_dB", -3 * kPi / 4},
    {u"SS_LS_ANGLE", u"SS_LS_DIST", u"LS_dB_Bar", u"LS_dB", -kPi / 2},
    {u"SS_RF_ANGLE", u"SS_RF_DIST", u"RF_dB_Bar", u"RF_dB", kPi / 4},
    {u"SS_RB_ANGLE", u"SS_RB_DIST", u"RB_dB_Bar", u"RB_dB", 3 * kPi / 4},
    {u"SS_RS_ANGLE", u"SS_RS_DIST", u"RS_dB_Bar", u"RS_dB", kPi / 2},
    {u"SS_LFE_ANGLE", u"SS_LFE_DIST", u"W_dB_Bar", u"W_dB", 0.2617992f},
}};

// The rotation modes with their radios and stored keys, by mode number.
enum Mode { kManual = 0, kClockwise = 1, kCounterClockwise = 2, kWiseArround = 3 };
struct ModeRow {
  const char16_t* radio;
  const char16_t* key;
};
// Rows stand in the order of the Mode values, which index them directly. The mode is stored as one
// key for each row, 1 for the chosen mode and 0 for the others.
constexpr std::array<ModeRow, 4> kModes = {{{u"Manual", u"__Manual"},
                                            {u"Clockwise", u"__Clockwise"},
                                            {u"CounterClockwise", u"__CounterClockwise"},
                                            {u"WiseArround", u"__WiseArround"}}};
// WiseArround is not a rotation here: StopRotation leaves it alone, and a second click on it does
// not fall back to manual.
bool Rotates(int mode) { return mode == kClockwise || mode == kCounterClockwise; }

int DefaultDegrees(int index) { return PanelAngleToDegrees(kSpeakers[static_cast<std::size_t>(index)].defaultAngle); }

IDriverInstance* Driver() { return CBaseHandler::GetDriver(); }

// The speaker properties are plain 32-bit integers (type 0).
QlResult ReadPlain(const char16_t* key, std::int32_t& value) {
  std::int32_t answer = 0;
  void* out = &answer;
  const QlResult result = Driver()->GetProperty(key, &out, kPropertyInt0, 0, nullptr, 0, 0, 1, 0);
  // The caller's value is overwritten on success alone, so a default put there beforehand survives
  // a failed read.
  if (Done(result)) value = answer;
  return result;
}
QlResult WritePlain(const char16_t* key, std::int32_t value) {
  return Driver()->SetProperty(key, &value, kPropertyInt0, 0, nullptr, 0, 0);
}
// Names the endpoint kind in the call. The rotation callback and the start-up defaults write this
// way.
QlResult WritePlainOfKind(std::int32_t kind, const char16_t* key, std::int32_t value) {
  return Driver()->SetPropertyOfKind(kind, key, &value, kPropertyInt0, 0, nullptr, 0, 0);
}
// One of the two conversions the library answers; none when the query fails.
std::optional<std::int32_t> Query(const char16_t* key, std::int32_t value) {
  // The argument is a pair of 32-bit integers, the selector and then the value to convert; sizeof
  // record passes its length in bytes.
  std::int32_t record[2] = {kQuerySelector, value};
  void* args = record;
  std::int32_t answer = 0;
  void* out = &answer;
  if (!Done(Driver()->GetProperty(key, &out, kPropertyInt0, 0, &args, kQueryArgType, sizeof record, 1, 0)))
    return std::nullopt;
  return answer;
}
// The two queries go opposite ways: distance to level, and level to distance.
std::optional<std::int32_t> QueryShiftLevel(std::int32_t distance) { return Query(kLevelQuery, distance); }
std::optional<std::int32_t> QueryShiftDistance(std::int32_t level) { return Query(kDistanceQuery, level); }

std::u16string LevelText(int level) {
  std::u16string text;
  return FormatString(text, u"%d", level);
}

}  // namespace

CVirtualHandler::CVirtualHandler() { m_Name = u"VirtualHandler"; }
CSpeakerVirtualHandler::CSpeakerVirtualHandler() {
  m_Name = u"SpeakerVirtualHandler";
  // OnSpeakersRotated writes to the endpoint kind held here, so each concrete class has to set its
  // own.
  m_nEndpointKind = kEndpointSpeaker;
}
CSPDIFOutVirtualHandler::CSPDIFOutVirtualHandler() {
  m_Name = u"SPDIFOutVirtualHandler";
  m_nEndpointKind = kEndpointSPDIFOut;
}
CHeadPhoneVirtualHandler::CHeadPhoneVirtualHandler() {
  m_Name = u"HeadPhoneVirtualHandler";
  m_nEndpointKind = kEndpointHeadPhone;
}
CSpeakerQuarterVirtualHandler::CSpeakerQuarterVirtualHandler() {
  m_Name = u"SpeakerQuarterVirtualHandler";
  m_nEndpointKind = kEndpointSpeakerQuarter;
}

// Null when the panel has no room control, so callers check before they use it.
CPanelVirtualSpeaker* CVirtualHandler::Room() const { return FindControlAs<CPanelVirtualSpeaker>(kRoom); }

std::int32_t CVirtualHandler::ReadEnable() {
  std::int32_t enabled = 0;
  ReadInt(kEnable, enabled);
  return enabled;
}

// Keeps the window and room pointers for the callbacks that post messages, so those need not
// search the panel. Without a panel the window is null and nothing is posted.
void CVirtualHandler::NoteOwner() {
  m_pOwner = m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr;
  m_pRoom = Room();
}

// ---- refresh -----------------------------------------------------------------------------------------

void CVirtualHandler::RefreshControls() {
  NoteOwner();
  // Picks up angles whose message could not be posted because no window was known at the time.
  ReportPendingAngles();
  RefreshSpeakers();
  RefreshState();
  InvalidatePanel(*this);
}

void CVirtualHandler::ShowLevel(int index, const std::optional<std::int32_t>& level, BOOL redraw) {
  const Speaker& speaker = kSpeakers[static_cast<std::size_t>(index)];
  // A panel without this level bar gets no text either.
  if (FindControlAs<IxSkinSlider>(speaker.bar) == nullptr) return;
  ShowPosition(*this, speaker.bar, level ? std::optional<float>(static_cast<float>(*level)) : std::nullopt, redraw);
  ShowText(*this, speaker.text, level ? std::optional<std::u16string>(LevelText(*level)) : std::nullopt, redraw);
}

// A distance that cannot be read is no level; a speaker whose angle or distance cannot be read has no
// place in the room.
void CVirtualHandler::ShowStoredSpeaker(int index) {
  const Speaker& speaker = kSpeakers[static_cast<std::size_t>(index)];
  std::int32_t distance = kDistanceWhenUnread;
  const bool read = Done(ReadPlain(speaker.distanceKey, distance));
  ShowLevel(index, read ? QueryShiftLevel(distance) : std::nullopt, FALSE);
  CPanelVirtualSpeaker* room = Room();
  // While the room rotates, stored places are not pushed into it; the level above is still brought
  // up to date.
  if (room == nullptr || Rotates(room->GetMode())) return;
  std::int32_t degrees = DefaultDegrees(index);
  if (read && Done(ReadPlain(speaker.angleKey, degrees)))
    room->SetSpeakerPos(index, DegreesToPanelAngle(degrees), DistanceToRadius(distance));
  else room->ShowNoPlace(index);
}

void CVirtualHandler::RefreshSpeakers() {
  for (int i = 0; i < kRoomSpeakers; ++i) ShowStoredSpeaker(i);
  if (FindControl(kCopyButton) != nullptr) {
    // The button is shown only where the driver supports Ambiora, and its check is read only then.
    const BOOL supported = Driver()->IsFeatureSupported(u"Ambiora") != 0 ? TRUE : FALSE;
    SetVisible(*this, kCopyButton, supported, FALSE);
    if (supported != 0) {
      std::int32_t copy = 0;
      ReadInt(kChannelCopy, copy);
      SetCheck(*this, kCopyButton, copy, FALSE);
    }
  }
}

// Several mode keys could hold 1 at once, so the later tests win: manual over WiseArround, that
// over counter-clockwise, and that over clockwise. The two rotations also need the effect switched
// on; a stored clockwise with the effect off gives manual.
void CVirtualHandler::RefreshState() {
  const std::int32_t enabled = ReadEnable();
  SetCheck(*this, kEnableButton, enabled, TRUE);
  for (const char16_t* name : VirtualSpeakerControls) UpdateControlEnabled(name, 0);
  if (CPanelVirtualSpeaker* room = Room()) {
    int mode = kManual;
    const auto stored = [](Mode which) {
      std::int32_t value = 0;
      ReadPlain(kModes[which].key, value);
      // Exactly 1 counts as chosen; another value, or a failed read, does not.
      return value == 1;
    };
    const bool clockwise = stored(kClockwise), counter = stored(kCounterClockwise);
    const bool around = stored(kWiseArround), manual = stored(kManual);
    if (clockwise && enabled != 0) mode = kClockwise;
    if (counter && enabled != 0) mode = kCounterClockwise;
    if (around) mode = kWiseArround;
    if (manual) mode = kManual;
    room->SetMode(mode);
  }
  if (enabled != 0) UpdateRotationButtons(FALSE);
}

// Follows the mode the room is in, not the stored keys, so the room's mode has to be set first. A
// mode outside the table changes no radio.
void CVirtualHandler::UpdateRotationButtons(BOOL redraw) {
  CPanelVirtualSpeaker* room = Room();
  const int mode = room != nullptr ? room->GetMode() : kManual;
  if (mode < kManual || mode > kWiseArround) return;
  CheckInGroup(*this, kModes[static_cast<std::size_t>(mode)].radio, redraw);
}

BOOL CVirtualHandler::IsControlEnabled(const std::u16string& name) {
  // Controls outside the list stay usable while the effect is off.
  return Contains(VirtualSpeakerControls, name) ? (ReadEnable() != 0 ? TRUE : FALSE) : TRUE;
}

// ---- the user's actions -------------------------------------------------------------------------------

BOOL CVirtualHandler::OnClick(const std::u16string& name) {
  for (std::size_t mode = 0; mode < kModes.size(); ++mode)
    if (name == kModes[mode].radio) SetRotationMode(static_cast<int>(mode));
  if (name == kEnableButton) {
    ToggleEnable();
  } else if (name == u"Reset") {
    // Rotation ends before the defaults are written; otherwise its next turn would write over the
    // default angles.
    SetRotationMode(kManual);
    ResetSpeakers();
    UpdateRotationButtons(TRUE);
  } else if (name == u"BtnSubdB") {
    DecreaseLevel();
  } else if (name == u"BtnAdddB") {
    IncreaseLevel();
  } else if (name == kCopyButton) {
    ToggleChannelCopy();
  }
  return TRUE;
}

// Choosing the rotation that is already running stops it. The result is 0 in every case, and
// refused key writes are not noticed.
int CVirtualHandler::SetRotationMode(int mode) {
  CPanelVirtualSpeaker* room = Room();
  if (room == nullptr) return 0;
  const int current = room->GetMode();
  if (Rotates(current) && mode == current) {
    room->SetMode(kManual);
    UpdateRotationButtons(TRUE);
    mode = kManual;
  }
  // Writes all four keys, so the previous mode's 1 is cleared along with setting the new one.
  for (Mode which : {kClockwise, kCounterClockwise, kWiseArround, kManual})
    WritePlain(kModes[which].key, mode == which ? 1 : 0);
  room->SetMode(mode);
  return 0;
}

// With setManual the manual mode is stored on the device as well. Without it the room alone stops,
// and the next RefreshState finds the stored rotation and starts it again.
void CVirtualHandler::StopRotation(BOOL setManual) {
  CPanelVirtualSpeaker* room = Room();
  if (room == nullptr || !Rotates(room->GetMode())) return;
  if (setManual != 0) {
    SetRotationMode(kManual);
  } else {
    room->SetMode(kManual);
    UpdateRotationButtons(TRUE);
  }
}

void CVirtualHandler::StopWork() {
  // The stored mode is kept, so a rotation resumes when the panel is next refreshed with the
  // effect on.
  StopRotation(FALSE);
  CBaseHandler::StopWork();
}

// Switched off on a stereo output without the spatialiser, channel copy goes off too, once the device
// has taken the switch.
int CVirtualHandler::ToggleEnable() {
  const std::int32_t current = ReadEnable();
  const bool taken = Done(WriteInt(kEnable, current == 0 ? 1 : 0));
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  std::int32_t spatialiser = 0;
  ReadInt(kSpatialiser, spatialiser, Cache::Keep);
  if (taken && current != 0 && spatialiser == 0 && channels == kStereo) {
    WriteInt(kChannelCopy, 0);
    Report(*this, kChannelCopy, 1);
  }
  // The state is read back, so a refused switch shows the old setting. The report and the result 1
  // do not depend on the outcome.
  RefreshState();
  InvalidatePanel(*this);
  Report(*this, kEnable, 1);
  return 1;
}

int CVirtualHandler::ToggleChannelCopy() {
  std::int32_t value = 0;
  ReadInt(kChannelCopy, value);
  const std::int32_t next = value == 0 ? 1 : 0;
  if (!Done(WriteInt(kChannelCopy, next))) return 1;
  Report(*this, kChannelCopy, 0);
  // The exclusion runs both ways: switching on an up-mixer turns channel copy off, and switching
  // on the copy turns the up-mixers off.
  if (next == 1) DisablePLIIxAndNeoPC();
  return 1;
}

// The level shows a distance only once the device took it.
int CVirtualHandler::SetSpeakerPosition(int index, float angle, float radius, int redraw) {
  if (index < 0 || index >= kRoomSpeakers) return 0;
  const Speaker& speaker = kSpeakers[static_cast<std::size_t>(index)];
  const int distance = RadiusToDistance(radius);
  // The angle is written on its own and its outcome is not looked at; the level depends on the
  // distance alone.
  WritePlain(speaker.angleKey, PanelAngleToDegrees(angle));
  if (Done(WritePlain(speaker.distanceKey, distance))) ShowLevel(index, QueryShiftLevel(distance), redraw);
  return 1;
}

BOOL CVirtualHandler::OnSpeakerMoved(int index, float angle, float radius, int redraw) {
  if (index < 0 || index >= kRoomSpeakers) return FALSE;
  SetSpeakerPosition(index, angle, radius, redraw);
  // The angle was written too, but the report names the distance key alone.
  Report(*this, kSpeakers[static_cast<std::size_t>(index)].distanceKey, 0);
  return TRUE;
}

int CVirtualHandler::IncreaseLevel() {
  StepLevels(true);
  InvalidatePanel(*this);
  return 0;
}

int CVirtualHandler::DecreaseLevel() {
  StepLevels(false);
  InvalidatePanel(*this);
  return 0;
}

// A speaker whose distance or level cannot be read, or whose new distance the library cannot tell, is
// left alone; the room shows a new distance only once the device took it.
void CVirtualHandler::StepLevels(bool up) {
  const int step = up ? 1 : -1;
  // The rotation callback writes angles under the same lock, so a turn and a level step do not
  // interleave.
  std::lock_guard<std::mutex> guard(m_Lock);
  CPanelVirtualSpeaker* room = Room();
  for (int i = 0; i < kRoomSpeakers; ++i) {
    const Speaker& speaker = kSpeakers[static_cast<std::size_t>(i)];
    std::int32_t distance = 0;
    if (!Done(ReadPlain(speaker.distanceKey, distance))) continue;
    const std::optional<std::int32_t> level = QueryShiftLevel(distance);
    if (!level) continue;
    // Speakers step one by one from their own levels. One already at the limit stays while the
    // others move on, so the differences between them can shrink.
    const int target = std::clamp(*level + step, kLowestLevel, kHighestLevel);
    if (target == *level) continue;
    const std::optional<std::int32_t> next = QueryShiftDistance(target);
    if (!next || !Done(WritePlain(speaker.distanceKey, *next))) continue;  // the bar and text keep the level
    ShowLevel(i, target, FALSE);
    Report(*this, speaker.distanceKey, 0);
    // The room gets the new radius and no angle, so the step does not depend on where the speaker
    // stands in its turn.
    if (room != nullptr) room->SetSpeakerRadius(i, DistanceToRadius(*next));
  }
}

int CVirtualHandler::ResetSpeakers() {
  ApplyDefaultPositions();
  InvalidatePanel(*this);
  return 1;
}

// A speaker whose default place the device refused, wholly or in part, is not shown there.
void CVirtualHandler::ApplyDefaultPositions() {
  CPanelVirtualSpeaker* room = Room();
  for (int i = 0; i < kRoomSpeakers; ++i) {
    const Speaker& speaker = kSpeakers[static_cast<std::size_t>(i)];
    const int degrees = DefaultDegrees(i);
    const bool angleTaken = Done(WritePlain(speaker.angleKey, degrees));
    // Angle and distance are written and reported separately, so a half that was taken is reported
    // even if the other was refused.
    if (angleTaken) Report(*this, speaker.angleKey, 0);
    // The reset level's distance as the library tells it; none told, none written.
    const std::optional<std::int32_t> distance = QueryShiftDistance(kResetLevel);
    const bool distanceTaken = distance && Done(WritePlain(speaker.distanceKey, *distance));
    if (distanceTaken) Report(*this, speaker.distanceKey, 0);
    if (!angleTaken || !distanceTaken) continue;
    ShowLevel(i, kResetLevel, FALSE);
    // Built from the whole degrees that were written: -45 becomes -0.7875 radians.
    if (room != nullptr) room->SetSpeakerPos(i, DegreesToPanelAngle(degrees), DistanceToRadius(*distance));
  }
}

// ---- the rotation thread ------------------------------------------------------------------------------

BOOL CVirtualHandler::OnSpeakersRotated(const float values[16], int) {
  // One bit per speaker, set when its angle was taken: speaker 3 is the value 8.
  unsigned written = 0;
  {
    // The lock covers the device writes and is released before anything is reported or posted.
    std::lock_guard<std::mutex> guard(m_Lock);
    for (int i = 0; i < kRoomSpeakers; ++i)
      if (Done(WritePlainOfKind(m_nEndpointKind, kSpeakers[static_cast<std::size_t>(i)].angleKey,
                                PanelAngleToDegrees(values[i]))))
        written |= 1u << i;
  }
  if (written == 0) return TRUE;
  // A turn of all speakers dragged by the user arrives on the window's thread: reported at once.
  if (std::this_thread::get_id() == m_UiThread) {
    m_PendingAngles |= written;
    // Also reports bits left by the rotation thread, as both use the same set.
    ReportPendingAngles();
    return TRUE;
  }
  // fetch_or returns the bits from before. Only the turn that finds none posts a message; later
  // ones add their bits to it, so a fast rotation does not flood the window's queue.
  if (m_PendingAngles.fetch_or(written) == 0)
    if (CWnd* owner = m_pOwner) owner->PostMessage(WM_HANDLER_WORK, reinterpret_cast<WPARAM>(static_cast<IHandler*>(this)), 0);
  return TRUE;
}

// Asks the window to redraw through a message rather than drawing here. The pointer is converted
// to CLayerWnd before it becomes a number, since a base class can lie at a different address from
// the whole object.
void CVirtualHandler::OnRedrawRequest() {
  CWnd* owner = m_pOwner;
  CPanelVirtualSpeaker* room = m_pRoom;
  if (owner != nullptr && room != nullptr)
    owner->PostMessage(WM_REDRAW_CHILD_CONTROL, reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(room)), 0);
}

void CVirtualHandler::ReportPendingAngles() {
  // Takes and clears the bits in one step. A turn that arrives afterwards finds none and posts
  // again, so no angle is lost between reading and clearing.
  const unsigned pending = m_PendingAngles.exchange(0);
  for (int i = 0; i < kRoomSpeakers; ++i)
    if ((pending & (1u << i)) != 0) Report(*this, kSpeakers[static_cast<std::size_t>(i)].angleKey, 0);
}

void CVirtualHandler::RunQueuedWork() {
  // This is where the message posted by OnSpeakersRotated leads: the angles are reported on the
  // window's thread before the base class does its own queued work.
  ReportPendingAngles();
  CBaseHandler::RunQueuedWork();
}

// ---- start-up -----------------------------------------------------------------------------------------

void CVirtualHandler::InitDeviceDefaults(std::int32_t kind) {
  std::int32_t ignored = 0;
  // A readable enable key means this endpoint already has its settings, so none of them are
  // overwritten.
  if (Done(ReadIntOfKind(kind, kEnable, ignored))) return;
  WriteIntOfKind(kind, kEnable, 0);
  // Asked once, as the reset level is the same for every speaker. If the library gives no
  // distance, the angles are still written.
  const std::optional<std::int32_t> distance = QueryShiftDistance(kResetLevel);
  for (int i = 0; i < kRoomSpeakers; ++i) {
    WritePlainOfKind(kind, kSpeakers[static_cast<std::size_t>(i)].angleKey, DefaultDegrees(i));
    if (distance) WritePlainOfKind(kind, kSpeakers[static_cast<std::size_t>(i)].distanceKey, *distance);
  }
}
