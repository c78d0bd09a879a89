/*
 * Moves property values between the handlers and the current driver, and reaches a panel's
 * controls by name. The typed reads go through Get and the typed writes through Set; both ask for
 * the driver on each call and keep nothing between calls. A nonzero result turns a read into an
 * empty optional, while a write hands the result back as it came. The helpers that take a control
 * name go through Find, directly or by way of FindAs, so a missing control ends in a skipped call.
 */
#include "PanelSupport.h"

#include <cmath>

#include "panel/Strings.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"

namespace devpanels {
namespace {

// Size passed for 16-bit values, which share kPropertyInt with 32-bit ones; the other reads and
// writes here pass 0.
constexpr std::int32_t kInt16Bytes = 2;

std::int32_t Get(const std::u16string& key, void* value, std::int32_t type, std::int32_t size,
                 const std::int32_t* arg, Read read) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  if (driver == nullptr) return kResultMissing;
  // The driver takes the argument through a non-const pointer, so it gets a copy and the caller's
  // value stays untouched.
  std::int32_t argument = arg != nullptr ? *arg : 0;
  void* argPointer = &argument;
  // The driver receives the address of a pointer, for the answer as for the argument. Only what it
  // writes through that pointer reaches the caller, since the pointer itself is a local copy.
  return driver->GetProperty(key, &value, type, size, arg != nullptr ? &argPointer : nullptr, 0, 0,
                             read == Read::Update ? 1 : 0, 0);
}

std::int32_t Set(const std::u16string& key, const void* value, std::int32_t type, std::int32_t size,
                 const std::int32_t* arg) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  if (driver == nullptr) return kResultMissing;
  // Unlike GetProperty, the value and the argument go in as plain pointers, with no second level.
  return driver->SetProperty(key, value, type, size, arg, 0, 0);
}

}  // namespace

std::optional<std::int32_t> ReadInt(const std::u16string& key, std::int32_t type, const std::int32_t* arg, Read read) {
  std::int32_t answer = 0;
  // A property that holds 0 comes back as a value of 0; only a nonzero result gives none, so
  // callers can tell the two apart.
  if (Get(key, &answer, type, 0, arg, read) != 0) return std::nullopt;
  return answer;
}

std::optional<std::uint16_t> ReadUInt16(const std::u16string& key, Read read) {
  std::uint16_t answer = 0;
  if (Get(key, &answer, kPropertyInt, kInt16Bytes, nullptr, read) != 0) return std::nullopt;
  return answer;
}

std::optional<float> ReadFloat(const std::u16string& key, const std::int32_t* arg, Read read) {
  float answer = 0;
  if (Get(key, &answer, kPropertyFloat, 0, arg, read) != 0) return std::nullopt;
  return answer;
}

std::int32_t WriteInt(const std::u16string& key, std::int32_t value, std::int32_t type, const std::int32_t* arg) {
  return Set(key, &value, type, 0, arg);
}

std::int32_t WriteUInt16(const std::u16string& key, std::uint16_t value) {
  return Set(key, &value, kPropertyInt, kInt16Bytes, nullptr);
}

std::int32_t WriteFloat(const std::u16string& key, float value, const std::int32_t* arg) {
  return Set(key, &value, kPropertyFloat, 0, arg);
}

CxSkinCtrl* Find(const CBaseHandler& handler, const std::u16string& name) {
  return name.empty() ? nullptr : handler.FindControl(name);
}

std::int32_t TagValue(const CBaseHandler& handler, const std::u16string& name) {
  CxSkinCtrl* control = Find(handler, name);
  std::int32_t value = 0;
  if (control != nullptr) ParseInt32(control->GetTag(), &value);
  return value;
}

void SetCheck(const CBaseHandler& handler, const std::u16string& name, BOOL checked, BOOL redraw) {
  // The cast in FindAs also skips a control that has the name but is no CxSkinButton.
  if (auto* button = FindAs<CxSkinButton>(handler, name)) button->SetCheck(checked, redraw);
}

void SetVisible(const CBaseHandler& handler, const std::u16string& name, BOOL visible, BOOL redraw) {
  if (CxSkinCtrl* control = Find(handler, name)) control->SetVisible(visible, redraw);
}

void Enable(const CBaseHandler& handler, const std::u16string& name, BOOL enabled, BOOL redraw) {
  if (CxSkinCtrl* control = Find(handler, name)) control->Enable(enabled, redraw);
}

void SelectRadio(const CBaseHandler& handler, const std::u16string& name, BOOL redraw) {
  if (auto* radio = FindAs<CxSkinRadioButton>(handler, name)) radio->CheckInGroup(redraw);
}

void RedrawPanel(const CBaseHandler& handler) {
  if (CLayerWnd* panel = handler.GetPanel()) panel->Invalidate(FALSE);
}

void RedrawParentOf(const CBaseHandler& handler, const std::u16string& name) {
  CxSkinCtrl* control = Find(handler, name);
  if (control != nullptr && control->GetParent() != nullptr) control->GetParent()->Invalidate(FALSE);
}

bool IsSupported(const std::u16string& feature) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  // Any nonzero answer counts as yes; without a driver each feature counts as unsupported.
  return driver != nullptr && driver->IsFeatureSupported(feature) != 0;
}

}  // namespace devpanels
