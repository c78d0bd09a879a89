// The Dolby Headphone V2 handlers, plain and virtual: the same panel over two keys.

#include "effects/DolbyHPV2Handler.h"

#include "effects/EffectSupport.h"

namespace {

using namespace effects;

// Shows one Dolby Headphone switch and toggles it, for two handler families that differ only in
// the key they read and the way they toggle. RefreshPanel and Click hold the shared part: the
// first shows the state of the given key, the second passes a click on the switch to the handler's
// own ToggleEnable.
constexpr const char16_t* kPlainKey = u"Enable_DHV2_LFX";
constexpr const char16_t* kVirtualKey = u"EnableVirtualSurroundEffect";
constexpr const char16_t* kSwitch = u"BtnEnableDolbySurroundEffect";

void RefreshPanel(const CBaseHandler& handler, const char16_t* key) {
  std::int32_t value = 0;
  ReadInt(key, value);
  // Only exactly 1 counts as on, so a stored 2 shows the switch unchecked and "BSDHP" disabled.
  const BOOL on = value == 1;
  SetCheck(handler, kSwitch, on, TRUE);
  SetEnabled(handler, u"BSDHP", on, FALSE);
  InvalidatePanel(handler);
}

BOOL Click(IDolbyHPV2Handler& handler, const std::u16string& name) {
  // FALSE tells the caller that the click was not for this panel's switch.
  if (name != kSwitch) return FALSE;
  handler.ToggleEnable();
  return TRUE;
}

}  // namespace

CDolbyHPV2Handler::CDolbyHPV2Handler() { m_Name = u"DolbyHPV2Handler"; }
CHeadPhoneDolbyHPV2Handler::CHeadPhoneDolbyHPV2Handler() { m_Name = u"HeadPhoneDolbyHPV2Handler"; }
CSpeakerDolbyHPV2Handler::CSpeakerDolbyHPV2Handler() { m_Name = u"SpeakerDolbyHPV2Handler"; }

void CDolbyHPV2Handler::RefreshControls() { RefreshPanel(*this, kPlainKey); }
BOOL CDolbyHPV2Handler::OnClick(const std::u16string& name) { return Click(*this, name); }
int CDolbyHPV2Handler::ToggleEnable() { return ToggleOneIsOn(*this, kPlainKey); }

CVirtualDolbyHPV2Handler::CVirtualDolbyHPV2Handler() { m_Name = u"DolbyHPV2Handler"; }
CSpeakerVirtualDolbyHPV2Handler::CSpeakerVirtualDolbyHPV2Handler() { m_Name = u"SpeakerVirtualDolbyHPV2Handler"; }

void CVirtualDolbyHPV2Handler::RefreshControls() { RefreshPanel(*this, kVirtualKey); }
BOOL CVirtualDolbyHPV2Handler::OnClick(const std::u16string& name) { return Click(*this, name); }
int CVirtualDolbyHPV2Handler::ToggleEnable() { return ToggleVirtualSurround(*this); }
