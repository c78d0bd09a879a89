// Property access, modification tests, start-up defaults and control shorthands of the effect
// handlers.

#include "effects/EffectSupport.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/MainHandler.h"
#include "panel/Format.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"

namespace effects {
namespace {

// Gives the effect handlers one way to reach the driver's properties and the panel's controls. The
// Read and Write functions pass a key and a value to the driver and return its result; IntValue
// and FloatValue turn a failed read into an empty optional. The control functions look a control
// up by name and do nothing if it is not found. On top of these sit the start-up defaults and the
// toggles, which write the driver and then tell the main handler through Report.
constexpr std::int32_t kSize16 = 2;    // a 16-bit value
constexpr std::int32_t kArgInt = 0;    // argument type of a 4-byte integer argument
constexpr const char16_t* kVirtualSurroundKey = u"EnableVirtualSurroundEffect";

IDriverInstance* Driver() { return CBaseHandler::GetDriver(); }

int Flag(Cache cache) { return static_cast<int>(cache); }

// The read core's answer lands in `out` only when it succeeded.
template <typename T, typename Read>
QlResult ReadInto(T& value, Read read) {
  T answer = 0;
  // The driver takes the address of a pointer to the value, so the local's address needs a pointer
  // variable of its own to be passed.
  void* pointer = &answer;
  const QlResult result = read(&pointer);
  if (Done(result)) value = answer;
  return result;
}

}  // namespace

QlResult ReadInt(const std::u16string& key, std::int32_t& value, Cache cache) {
  return ReadInto(value, [&](void** out) {
    return Driver()->GetProperty(key, out, kPropertyInt, 0, nullptr, 0, 0, Flag(cache), 0);
  });
}

// Keeps a property that cannot be read apart from one that reads 0, which lets a handler show no
// value instead of a false zero.
std::optional<std::int32_t> IntValue(const std::u16string& key) {
  std::int32_t value = 0;
  if (!Done(ReadInt(key, value))) return std::nullopt;
  return value;
}

std::optional<float> FloatValue(const std::u16string& key) {
  float value = 0;
  if (!Done(ReadFloat(key, value))) return std::nullopt;
  return value;
}

// Reads into an unsigned 16-bit local and widens it, so stored bits 0xFFFF arrive as 65535 and not
// as -1. The caller's value keeps its old content when the read fails.
QlResult ReadInt16(const std::u16string& key, std::int32_t& value, Cache cache) {
  std::uint16_t narrow = 0;
  const QlResult result = ReadInto(narrow, [&](void** out) {
    return Driver()->GetProperty(key, out, kPropertyInt, kSize16, nullptr, 0, 0, Flag(cache), 0);
  });
  if (Done(result)) value = narrow;
  return result;
}

QlResult ReadFloat(const std::u16string& key, float& value, Cache cache) {
  return ReadInto(value, [&](void** out) {
    return Driver()->GetProperty(key, out, kPropertyFloat, 0, nullptr, 0, 0, Flag(cache), 0);
  });
}

// The argument picks one element of the property. A read passes it through a pointer to a pointer,
// while WriteFloatAt passes its address directly.
QlResult ReadFloatAt(const std::u16string& key, std::int32_t argument, float& value, Cache cache) {
  return ReadInto(value, [&](void** out) {
    void* args = &argument;
    return Driver()->GetProperty(key, out, kPropertyFloat, 0, &args, kArgInt, 0, Flag(cache), 0);
  });
}

QlResult WriteInt(const std::u16string& key, std::int32_t value) {
  return Driver()->SetProperty(key, &value, kPropertyInt, 0, nullptr, 0, 0);
}

QlResult WriteFloat(const std::u16string& key, float value) {
  return Driver()->SetProperty(key, &value, kPropertyFloat, 0, nullptr, 0, 0);
}

QlResult WriteFloatAt(const std::u16string& key, std::int32_t argument, float value) {
  return Driver()->SetProperty(key, &value, kPropertyFloat, 0, &argument, kArgInt, 0);
}

// Same narrowing as ReadInt16, but the question goes to the driver's default-render call instead
// of the plain property call.
QlResult ReadInt16OfDefaultRender(const std::u16string& key, std::int32_t& value, Cache cache) {
  std::uint16_t narrow = 0;
  const QlResult result = ReadInto(narrow, [&](void** out) {
    return Driver()->GetPropertyOfDefaultRender(key, out, kPropertyInt, kSize16, nullptr, 0, 0, Flag(cache), 0);
  });
  if (Done(result)) value = narrow;
  return result;
}

QlResult ReadIntOfKind(std::int32_t kind, const std::u16string& key, std::int32_t& value, Cache cache) {
  return ReadInto(value, [&](void** out) {
    return Driver()->GetPropertyOfKind(kind, key, out, kPropertyInt, 0, nullptr, 0, 0, Flag(cache), 0);
  });
}

QlResult WriteIntOfKind(std::int32_t kind, const std::u16string& key, std::int32_t value) {
  return Driver()->SetPropertyOfKind(kind, key, &value, kPropertyInt, 0, nullptr, 0, 0);
}

QlResult ReadFloatOfKindAt(std::int32_t kind, const std::u16string& key, std::int32_t argument, float& value,
                           Cache cache) {
  return ReadInto(value, [&](void** out) {
    void* args = &argument;
    return Driver()->GetPropertyOfKind(kind, key, out, kPropertyFloat, 0, &args, kArgInt, 0, Flag(cache), 0);
  });
}

QlResult WriteFloatOfKindAt(std::int32_t kind, const std::u16string& key, std::int32_t argument, float value) {
  return Driver()->SetPropertyOfKind(kind, key, &value, kPropertyFloat, 0, &argument, kArgInt, 0);
}

// ---- start-up defaults ------------------------------------------------------------------------------

void WriteDefaultsByEnableKey(std::int32_t kind, std::span<const DefaultValue> rows) {
  if (rows.empty()) return;
  std::int32_t ignored = 0;
  // The first row stands for the whole set: if its key can be read, nothing is written, even where
  // a later key is absent. The enable key therefore has to come first in the rows.
  if (Done(ReadIntOfKind(kind, rows.front().key, ignored))) return;
  for (const DefaultValue& row : rows) WriteIntOfKind(kind, row.key, row.value);
}

// Tests each key by itself, so a key added to the rows later still gets its default on a device
// that already holds the others, and stored values are left alone.
void WriteDefaultsByKey(std::int32_t kind, std::span<const DefaultValue> rows) {
  for (const DefaultValue& row : rows) {
    std::int32_t ignored = 0;
    if (!Done(ReadIntOfKind(kind, row.key, ignored))) WriteIntOfKind(kind, row.key, row.value);
  }
}

// ---- numbers --------------------------------------------------------------------------------------

std::int32_t TruncToInt32(double value) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. For the
  // rest, 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);  // in range: the conversion truncates toward zero
}

std::u16string DecimalText(std::int32_t value) {
  std::u16string text;
  return FormatString(text, u"%d", value);
}

// Without an application object the answer is yes.
bool IsVistaOrLater() {
  const CPanorelApp* app = GetPanorelApp();
  return app == nullptr || app->IsVistaOrLater() != FALSE;
}

// ---- controls ---------------------------------------------------------------------------------------

namespace {

template <typename T>
T* Find(const CBaseHandler& handler, const std::u16string& name) {
  return handler.FindControlAs<T>(name);
}

}  // namespace

void SetCheck(const CBaseHandler& handler, const std::u16string& name, BOOL check, BOOL redraw) {
  if (auto* button = Find<IxSkinButton>(handler, name)) button->SetCheck(check, redraw);
}

// An empty result means that no such button was found, which differs from a button that is not
// checked.
std::optional<BOOL> GetCheck(const CBaseHandler& handler, const std::u16string& name) {
  if (auto* button = Find<IxSkinButton>(handler, name)) return button->GetCheck();
  return std::nullopt;
}

void CheckInGroup(const CBaseHandler& handler, const std::u16string& name, BOOL redraw) {
  if (auto* radio = Find<CxSkinRadioButton>(handler, name)) radio->CheckInGroup(redraw);
}

void SetVisible(const CBaseHandler& handler, const std::u16string& name, BOOL visible, BOOL redraw) {
  if (CxSkinCtrl* control = handler.FindControl(name)) control->SetVisible(visible, redraw);
}

void SetEnabled(const CBaseHandler& handler, const std::u16string& name, BOOL enabled, BOOL redraw) {
  if (CxSkinCtrl* control = handler.FindControl(name)) control->Enable(enabled, redraw);
}

// The cast makes the compiler look SetText up in IxSkinCtrl and not among the names that
// CxSkinCtrl declares itself.
void SetText(const CBaseHandler& handler, const std::u16string& name, const std::u16string& text) {
  if (CxSkinCtrl* control = handler.FindControl(name)) static_cast<IxSkinCtrl*>(control)->SetText(text);
}

void SetTextBoxText(const CBaseHandler& handler, const std::u16string& name, const std::u16string& text, BOOL redraw) {
  if (auto* box = Find<IxSkinTextBox>(handler, name)) box->SetText(text, redraw);
}

void SetSliderPos(const CBaseHandler& handler, const std::u16string& name, float position, BOOL redraw) {
  if (auto* slider = Find<IxSkinSlider>(handler, name)) slider->SetPos(position, redraw);
}

void SetListSelection(const CBaseHandler& handler, const std::u16string& name, int index, BOOL redraw) {
  if (auto* list = Find<IxSkinComboBox>(handler, name)) list->SetCurSel(index, redraw);
}

void InvalidatePanel(const CBaseHandler& handler) {
  if (CLayerWnd* panel = handler.GetPanel()) panel->Invalidate(FALSE);
}

// Works only on a panel that is also an IxSkinCtrl; for another one the dynamic_cast gives null
// and nothing happens. InvalidatePanel has no such condition.
void RedrawPanel(const CBaseHandler& handler) {
  if (auto* panel = dynamic_cast<IxSkinCtrl*>(handler.GetPanel())) panel->Redraw(FALSE);
}

// In these handlers the on/off switches pass 1 as fromDevice, while levels, speaker sizes and
// modes pass 0.
void Report(const CBaseHandler& handler, const std::u16string& key, int fromDevice) {
  if (IMainHandler* main = handler.GetMainHandler()) main->OnPropertyChanged(key, fromDevice);
}

// ---- messages -------------------------------------------------------------------------------------

std::u16string LanguageText(const std::u16string& key) {
  const CPanorelApp* app = GetPanorelApp();
  // Without an application object the text is empty, so callers need no test of their own.
  return app != nullptr ? app->GetLanguageText(key) : std::u16string();
}

int ShowMessage(const CBaseHandler& handler, const std::u16string& text, const std::u16string& title, UINT type) {
  return handler.ShowMessageBox(text, title, type);
}

// ---- the shared switch ------------------------------------------------------------------------------

int ToggleOneIsOn(CBaseHandler& handler, const std::u16string& key) {
  std::int32_t value = 0;  // a failed read counts as off
  ReadInt(key, value);
  // Only exactly 1 counts as on: a stored 0 or 2 and a failed read all lead to writing 1.
  const QlResult written = WriteInt(key, value == 1 ? 0 : 1);
  // The refresh and the report run after a refused write too; only the return value tells the two
  // cases apart.
  handler.Refresh();
  Report(handler, key, 1);
  return Done(written) ? 1 : 0;
}

// Trusts the member and does not read the device, unlike ToggleOneIsOn. The member is flipped
// first because it is also the value written, and flipped back if the driver refuses. Refreshing
// the controls is left to the caller.
int ToggleMemberSwitch(const CBaseHandler& handler, std::int32_t& member, const std::u16string& key) {
  member = member != 0 ? 0 : 1;
  if (!Done(WriteInt(key, member))) {
    member = member != 0 ? 0 : 1;
    return 0;
  }
  Report(handler, key, 1);
  return 1;
}

int ToggleVirtualSurround(CBaseHandler& handler) { return ToggleOneIsOn(handler, kVirtualSurroundKey); }

}  // namespace effects
