// The bass-management handler.

#include "effects/GraveloHandler.h"

#include "effects/EffectSupport.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// Shows and changes bass management: a switch, a crossover frequency, a bass level and a small or
// large size for each speaker. RefreshControls first reads everything from the driver into the
// members and then sets the controls from them. User input takes the other way, from the event
// methods to a setter that writes the driver and keeps the new value only if the write succeeds.
// All speaker sizes live in one mask property, so changing one speaker rewrites the mask from the
// flags of all seven, which must have been read before.
constexpr const char16_t* kEnableKey = u"Enable_BM_GFX";
constexpr const char16_t* kFrequencyKey = u"BM_Slider_Frequency";
constexpr const char16_t* kLevelKey = u"BM_Slider_BassLevel";
constexpr const char16_t* kLargeKey = u"BM_LargeSpeaker";
constexpr const char16_t* kChannelsKey = u"DevChannelNumControl";
constexpr const char16_t* kEnableButton = u"BtnEnableGravelo";
constexpr const char16_t* kFrequencySlider = u"CutFrequency";
constexpr const char16_t* kLevelSlider = u"BassLevel";
constexpr std::int32_t kLevelOffset = 12;  // the device holds the level + 12

// A speaker: its bit in the mask, its two images and the combo box of its pair.
struct Speaker {
  std::int32_t bit;
  const char16_t* small;
  const char16_t* large;
  const char16_t* list;
};
constexpr Speaker kSpeakerRows[CGraveloHandler::kSpeakers] = {
    {0x1, u"FrontL", u"FrontL_LARGE", u"FrontLR"},   {0x4, u"Center", u"Center_LARGE", u"CenterCombox"},
    {0x2, u"FrontR", u"FrontR_LARGE", u"FrontLR"},   {0x200, u"SideLS", u"SideLS_LARGE", u"SideLR"},
    {0x400, u"SideRS", u"SideRS_LARGE", u"SideLR"},  {0x10, u"BackLB", u"BackLB_LARGE", u"BackLR"},
    {0x20, u"BackRB", u"BackRB_LARGE", u"BackLR"},
};
// Indexes into kSpeakerRows and m_Large, so they must follow the order of the table's rows. They
// are not bit numbers: the centre is row 1 but has bit 0x4.
constexpr int kFrontLeft = 0, kCentre = 1, kFrontRight = 2, kSideLeft = 3, kSideRight = 4, kBackLeft = 5, kBackRight = 6;

// A pair's list: the speaker whose flag it shows, the channel count from which it shows, its title.
struct PairList {
  const char16_t* list;
  int speaker;
  std::int32_t fromChannels;
  const char16_t* title;
};
// The left speaker speaks for its pair, since the pair setters give both sides the same size. The
// front row has no title, which makes RefreshControls leave its visibility alone.
constexpr PairList kLists[] = {
    {u"FrontLR", kFrontLeft, 0, nullptr},
    {u"BackLR", kBackLeft, 4, u"ComboxTitle_LbRb"},
    {u"CenterCombox", kCentre, 6, u"ComboxTitle_C"},
    {u"SideLR", kSideLeft, 8, u"ComboxTitle_LsRs"},
};

// Whether the speaker is missing for the channel count.
bool IsMissing(int speaker, std::int32_t channels) {
  // With 4 channels the front and back pairs remain, and 6 add the centre. Any count not listed,
  // such as 8, hides no speaker.
  switch (channels) {
    case 2: return speaker != kFrontLeft && speaker != kFrontRight;
    case 4: return speaker == kCentre || speaker == kSideLeft || speaker == kSideRight;
    case 6: return speaker == kSideLeft || speaker == kSideRight;
    default: return false;
  }
}

}  // namespace

CGraveloHandler::CGraveloHandler() { m_Name = u"GraveloHandler"; }

// The enable key is first because its presence decides for the whole set. The level's default is
// stored as 12, which is 0 on the panel.
void CGraveloHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {
      {kEnableKey, 0}, {kFrequencyKey, 100}, {kLevelKey, kLevelOffset}, {kLargeKey, 0}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}

// A switch that cannot be read is off, a level or the speakers' sizes that cannot be read are none; the
// channel count keeps its last value.
void CGraveloHandler::ReadState() {
  m_bEnabled = IntValue(kEnableKey).value_or(0);
  const std::optional<std::int32_t> frequency = IntValue(kFrequencyKey);
  m_nCrossoverFrequency = frequency ? std::optional<float>(static_cast<float>(*frequency)) : std::nullopt;
  const std::optional<std::int32_t> stored = IntValue(kLevelKey);
  // A stored 12 becomes level 0 and a stored 0 becomes -12.
  m_nBassLevel = stored ? std::optional<float>(static_cast<float>(*stored - kLevelOffset)) : std::nullopt;
  const std::optional<std::int32_t> mask = IntValue(kLargeKey);
  // Remembered apart from the flags, because an unread mask leaves them all at 0, which would
  // otherwise look like seven small speakers.
  m_bLargeRead = mask.has_value();
  for (int speaker = 0; speaker < kSpeakers; ++speaker)
    m_Large[speaker] = (mask.value_or(0) & kSpeakerRows[speaker].bit) != 0;
  ReadInt16(kChannelsKey, m_nChannelCount);
}

void CGraveloHandler::RefreshControls() {
  ReadState();
  SetCheck(*this, kEnableButton, m_bEnabled, FALSE);
  ShowPosition(*this, kLevelSlider, m_nBassLevel, FALSE);
  ShowPosition(*this, kFrequencySlider, m_nCrossoverFrequency, FALSE);
  // A speaker whose size cannot be read is drawn neither small nor large.
  for (int speaker = 0; speaker < kSpeakers; ++speaker) {
    const Speaker& row = kSpeakerRows[speaker];
    if (FindControl(row.small) == nullptr || FindControl(row.large) == nullptr) continue;
    SetVisible(*this, row.large, m_bLargeRead && m_Large[speaker], FALSE);
    SetVisible(*this, row.small, m_bLargeRead && !m_Large[speaker], FALSE);
  }
  for (int speaker = 0; speaker < kSpeakers; ++speaker) {
    // Must run after the loop above, which shows one image of each speaker without regard to the
    // channel count.
    if (!IsMissing(speaker, m_nChannelCount)) continue;
    SetVisible(*this, kSpeakerRows[speaker].small, FALSE, FALSE);
    SetVisible(*this, kSpeakerRows[speaker].large, FALSE, FALSE);
  }
  for (const PairList& pair : kLists) {
    // Item 0 is small and item 1 is large, the same numbers that OnSelChange passes on as the
    // size.
    ShowItem(*this, pair.list, m_bLargeRead ? std::optional<int>(m_Large[pair.speaker] ? 1 : 0) : std::nullopt, FALSE);
    if (pair.title == nullptr) continue;
    // With 6 channels, for example, the back and centre lists show and the side list is hidden.
    const BOOL shown = m_nChannelCount >= pair.fromChannels;
    SetVisible(*this, pair.list, shown, FALSE);
    SetVisible(*this, pair.title, shown, FALSE);
  }
  SetVisible(*this, u"ImgWoofer", m_nChannelCount >= 6, FALSE);
  SetEnabled(*this, u"MainContent", m_bEnabled, FALSE);
  SetEnabled(*this, u"GV_Logo", m_bEnabled, FALSE);
  InvalidatePanel(*this);
}

BOOL CGraveloHandler::OnClick(const std::u16string& name) {
  if (name == kEnableButton) SetEnable(m_bEnabled == 0 ? 1 : 0);
  return TRUE;
}

BOOL CGraveloHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  if (name == kFrequencySlider) {
    // The slider's float loses its fraction here, so 80.7 is written as 80.
    SetCrossoverFrequency(TruncToInt32(value));
    return TRUE;
  }
  if (name == kLevelSlider) {
    SetBassLevel(TruncToInt32(value));
    return TRUE;
  }
  return FALSE;
}

void CGraveloHandler::OnSelChange(const std::u16string& name, int index) {
  if (name == u"FrontLR") SetFrontLarge(index);
  else if (name == u"CenterCombox") SetCenterLarge(index);
  else if (name == u"SideLR") SetSideLarge(index);
  else if (name == u"BackLR") SetBackLarge(index);
}

// The driver is written first, so a refusal leaves the member as it was and the next click tries
// the same value again.
int CGraveloHandler::SetEnable(std::int32_t on) {
  if (!Done(WriteInt(kEnableKey, on))) return 0;
  m_bEnabled = on;
  Refresh();
  Report(*this, kEnableKey, 1);
  return 1;
}

int CGraveloHandler::SetCrossoverFrequency(std::int32_t frequency) {
  if (!Done(WriteInt(kFrequencyKey, frequency))) return 0;
  Report(*this, kFrequencyKey, 0);
  m_nCrossoverFrequency = static_cast<float>(frequency);
  return 1;
}

int CGraveloHandler::SetBassLevel(std::int32_t level) {
  // Undoes the shift made in ReadState: panel level -12 is written as 0, and 3 as 15.
  if (!Done(WriteInt(kLevelKey, level + kLevelOffset))) return 0;
  Report(*this, kLevelKey, 0);
  m_nBassLevel = static_cast<float>(level);
  return 1;
}

// Builds the mask from all flags; with both fronts and the centre large it is 0x1 | 0x2 | 0x4 =
// 0x7.
std::int32_t CGraveloHandler::LargeMask() const {
  std::int32_t mask = 0;
  for (int speaker = 0; speaker < kSpeakers; ++speaker)
    if (m_Large[speaker]) mask |= kSpeakerRows[speaker].bit;
  return mask;
}

// A refused size puts the flag back, so that a later size change does not carry the refused bit. The
// sizes are one mask: while it could not be read, no size is written over the others unknown.
int CGraveloHandler::SetLargeSpeaker(int index, std::int32_t large) {
  if (index < 0 || index >= kSpeakers || !m_bLargeRead) return 0;
  const Speaker& row = kSpeakerRows[index];
  const std::int32_t before = m_Large[index];
  m_Large[index] = large != 0 ? 1 : 0;
  // LargeMask reads m_Large, so the new flag has to be in place before this write.
  if (!Done(WriteInt(kLargeKey, LargeMask()))) {
    m_Large[index] = before;
    return 0;
  }
  SetVisible(*this, row.small, !m_Large[index], FALSE);
  // Only this second call asks for a redraw, when both images already have their new visibility.
  SetVisible(*this, row.large, m_Large[index], TRUE);
  Report(*this, kLargeKey, 0);
  return 1;
}

// Makes two driver writes, one per side: starting from no large speaker the mask goes to 0x1 and
// then to 0x3. The result returned is that of the right side; the side and back pairs work alike.
int CGraveloHandler::SetFrontLarge(std::int32_t large) {
  SetLargeSpeaker(kFrontLeft, large);
  return SetLargeSpeaker(kFrontRight, large);
}
int CGraveloHandler::SetSideLarge(std::int32_t large) {
  SetLargeSpeaker(kSideLeft, large);
  return SetLargeSpeaker(kSideRight, large);
}
int CGraveloHandler::SetBackLarge(std::int32_t large) {
  SetLargeSpeaker(kBackLeft, large);
  return SetLargeSpeaker(kBackRight, large);
}
int CGraveloHandler::SetCenterLarge(std::int32_t large) { return SetLargeSpeaker(kCentre, large); }
