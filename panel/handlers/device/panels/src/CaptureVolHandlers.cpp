// The line-in and microphone volume panels: the AA group, the microphone's balance lock and its mono
// layout.

#include "panels/CaptureVolHandlers.h"

#include "PanelSupport.h"

using namespace devpanels;

namespace {

constexpr const char16_t* kMonoHidden[] = {u"RightChannel", u"RdB",      u"Balance",  u"LeftTB",    u"RightTB",
                                           u"AARight",      u"AARdB",    u"AABalance", u"AALeftTB", u"AARightTB"};

// What a group keeps of its level row for a mono microphone: the left level, its dB box and the box's
// unit. The places follow the markup's sizes: the level stands on the middle of the group's card, the
// box and its unit make one row centred there, as far apart as the markup has them; every control
// keeps its height, and the mute switch its place.
struct MonoGroup {
  const char16_t* level;
  const char16_t* box;
  const char16_t* unit;
};
constexpr MonoGroup kMonoGroups[] = {{u"LeftChannel", u"LdB", u"dBTB"}, {u"AALeft", u"AALdB", u"AAdBTB"}};

int WidthOf(const RECT& r) { return r.right - r.left; }

// The microphone effects that need both channels equal, in the order they are asked: feature, key.
struct MicEffect {
  const char16_t* feature;
  const char16_t* key;
};
constexpr MicEffect kLockingEffects[] = {{u"MicInAEC", u"Enable_AEC_LFX"},
                                         {u"MicInBeamForming", u"Enable_MICARRAY_LFX"},
                                         {u"MicInNoiseReduction", u"Enable_NOISEREDUCTION_LFX"}};

CLayerWnd* ParentOf(const CBaseHandler& handler, const std::u16string& name) {
  CxSkinCtrl* control = Find(handler, name);
  return control != nullptr ? control->GetParent() : nullptr;
}

}  // namespace

void CCaptureVolHandler::RefreshControls() {
  CLayerWnd* channels = ParentOf(*this, u"LeftChannel");
  CLayerWnd* aa = ParentOf(*this, u"AALeft");
  if (m_FirstRefresh != 0) {
    if (channels != nullptr) channels->GetRect(&m_ChannelGroupRect);
    RECT aaRect{};
    if (aa != nullptr) aa->GetRect(&aaRect);
    m_AAShift = channels != nullptr && aa != nullptr ? (aaRect.left - m_ChannelGroupRect.left) / 2 : 0;
    m_FirstRefresh = 0;
  }
  const BOOL supported = IsSupported(u"AAVolumeControl") ? TRUE : FALSE;
  m_VisibilityChanged = 0;
  if (aa != nullptr) {
    m_VisibilityChanged = supported != aa->IsVisible() ? 1 : 0;
    aa->SetVisible(supported, FALSE);
  }
  if (supported) {
    SetCheck(*this, u"AAMute", GetMute(u"AAMute"), FALSE);
    SetCheck(*this, u"AABalance", GetBalance(u"AABalance"), FALSE);
    RefreshChannel(u"AALeft");
    RefreshChannel(u"AARight");
    SetVisible(*this, u"ListenToDevice", FALSE, TRUE);
  } else {
    SetCheck(*this, u"ListenToDevice", GetButtonState(u"ListenToDevice"), FALSE);
  }
  if (m_VisibilityChanged != 0 && channels != nullptr) {
    RECT rect = m_ChannelGroupRect;
    if (!supported) {
      rect.left += m_AAShift;
      rect.right += m_AAShift;
    }
    channels->SetRect(&rect, FALSE);
  }
  RefreshMicrophone();
  CVolHandler::RefreshControls();
}

void CMicrophoneVolHandler::RefreshMicrophone() {
  if (IsSupported(u"MicInENC")) {
    Enable(*this, u"Balance", FALSE, FALSE);
    if (!GetBalance(u"Balance")) SetBalance(u"Balance", TRUE);
  } else {
    SyncEffectBalanceLock();
  }
  CheckMonoDevice();
}

void CMicrophoneVolHandler::SyncEffectBalanceLock() {
  std::int32_t on = 0;
  for (const MicEffect& effect : kLockingEffects) {
    if (on != 0) break;
    if (IsSupported(effect.feature)) on = ReadInt(effect.key).value_or(0);
  }
  if (Find(*this, u"Balance") != nullptr) {
    Enable(*this, u"Balance", on == 0, FALSE);
    SetBalance(u"Balance", GetBalance(u"Balance"));
  }
  if (on != 1) return;
  SetBalance(u"Balance", TRUE);
  // Both channels start equal and the lock keeps them so; without channel 0's level nothing is copied
  // (a failed read would silence channel 1).
  const std::int32_t left = 0, right = 1;
  if (const std::optional<float> level = ReadFloat(u"VolumeScalarControl", &left))
    WriteFloat(u"VolumeScalarControl", *level, &right);
}

void CMicrophoneVolHandler::CheckMonoDevice() {
  const std::int32_t left = 0, right = 1;
  if (ReadFloat(u"VolumeControl", &left) && ReadFloat(u"VolumeControl", &right)) return;
  ApplyMonoLayout();
}

void CMicrophoneVolHandler::ApplyMonoLayout() {
  for (const char16_t* name : kMonoHidden) SetVisible(*this, name, FALSE, TRUE);
  for (const MonoGroup& group : kMonoGroups) PlaceMonoGroup(group.level, group.box, group.unit);
}

void CMicrophoneVolHandler::PlaceMonoGroup(const std::u16string& levelName, const std::u16string& boxName,
                                           const std::u16string& unitName) {
  CxSkinCtrl* level = Find(*this, levelName);
  if (level == nullptr || level->GetParent() == nullptr) return;
  RECT card{};
  level->GetParent()->GetClientRect(&card);
  const int middle = WidthOf(card) / 2;
  RECT r{};
  level->GetRect(&r);
  level->MoveTo(middle - WidthOf(r) / 2, r.top);
  CxSkinCtrl* box = Find(*this, boxName);
  CxSkinCtrl* unit = Find(*this, unitName);
  if (box == nullptr || unit == nullptr) return;
  RECT b{}, u{};
  box->GetRect(&b);
  unit->GetRect(&u);
  const int gap = u.left - b.right;
  const int left = middle - (WidthOf(b) + gap + WidthOf(u)) / 2;
  box->MoveTo(left, b.top);
  unit->MoveTo(left + WidthOf(b) + gap, u.top);
}
