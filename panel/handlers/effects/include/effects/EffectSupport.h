#pragma once
// What the effect handlers share: property reads and writes over the device-access object in the
// forms the handlers use (32-bit and 16-bit integers, floats, floats with an integer argument; of the
// current device, of an endpoint kind or of the default render device), the device/cache pair of the
// modification tests, the two forms of start-up defaults, the one float-to-integer conversion, and
// control shorthands that skip a control the markup lacks.
//
// Reads start from the caller's value and leave it untouched when they fail; every function answers
// the device-access result. Writes never look at the range of what they write.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "framework/BaseHandler.h"

namespace effects {

// A device-access result: 0 when the property was read or written, anything else when it was not.
// Kept as a named type so that nobody reads it as a success flag.
using QlResult = std::int32_t;
inline constexpr QlResult kQlDone = 0;
inline bool Done(QlResult result) { return result == kQlDone; }

// Whether a read also refreshes the value cache.
enum class Cache { Keep = 0, Update = 1 };

// ---- the current device (no arguments) ------------------------------------------------------------
QlResult ReadInt(const std::u16string& key, std::int32_t& value, Cache cache = Cache::Update);
// A 16-bit unsigned value (type 1, size 2), widened.
QlResult ReadInt16(const std::u16string& key, std::int32_t& value, Cache cache = Cache::Update);
QlResult ReadFloat(const std::u16string& key, float& value, Cache cache = Cache::Update);
// The value of the current device's key (cache updated); none when the read fails: a value that could
// not be read is no value (framework/NoValue.h).
std::optional<std::int32_t> IntValue(const std::u16string& key);
std::optional<float> FloatValue(const std::u16string& key);
// A float read with a 4-byte integer argument (argument type 0).
QlResult ReadFloatAt(const std::u16string& key, std::int32_t argument, float& value, Cache cache);
QlResult WriteInt(const std::u16string& key, std::int32_t value);
QlResult WriteFloat(const std::u16string& key, float value);
QlResult WriteFloatAt(const std::u16string& key, std::int32_t argument, float value);

// ---- other devices ------------------------------------------------------------------------------
QlResult ReadInt16OfDefaultRender(const std::u16string& key, std::int32_t& value, Cache cache = Cache::Update);
// The first active device of the endpoint kind.
QlResult ReadIntOfKind(std::int32_t kind, const std::u16string& key, std::int32_t& value, Cache cache = Cache::Update);
QlResult WriteIntOfKind(std::int32_t kind, const std::u16string& key, std::int32_t value);
QlResult ReadFloatOfKindAt(std::int32_t kind, const std::u16string& key, std::int32_t argument, float& value,
                           Cache cache);
QlResult WriteFloatOfKindAt(std::int32_t kind, const std::u16string& key, std::int32_t argument, float value);

// ---- start-up defaults ------------------------------------------------------------------------------
struct DefaultValue {
  const char16_t* key;
  std::int32_t value;
};
// By the enable key (the first row): only when it cannot be read on the kind, every row is written,
// in order, whatever each write answers.
void WriteDefaultsByEnableKey(std::int32_t kind, std::span<const DefaultValue> rows);
// By key: each row whose key cannot be read on the kind is written.
void WriteDefaultsByKey(std::int32_t kind, std::span<const DefaultValue> rows);

// ---- numbers --------------------------------------------------------------------------------------
// Toward zero, held to the 32-bit range; NaN gives 0.
std::int32_t TruncToInt32(double value);
// The value in "%d" form.
std::u16string DecimalText(std::int32_t value);
// Whether the application runs on Windows Vista or later (newer when there is no application).
bool IsVistaOrLater();

// ---- controls under the handler's panel (a missing control, or one of another kind, is skipped) ---
void SetCheck(const CBaseHandler& handler, const std::u16string& name, BOOL check, BOOL redraw);
// The check state, or nothing when there is no such button.
std::optional<BOOL> GetCheck(const CBaseHandler& handler, const std::u16string& name);
void CheckInGroup(const CBaseHandler& handler, const std::u16string& name, BOOL redraw);
void SetVisible(const CBaseHandler& handler, const std::u16string& name, BOOL visible, BOOL redraw);
void SetEnabled(const CBaseHandler& handler, const std::u16string& name, BOOL enabled, BOOL redraw);
void SetText(const CBaseHandler& handler, const std::u16string& name, const std::u16string& text);
// A text box's text (a box that refuses the text keeps its own).
void SetTextBoxText(const CBaseHandler& handler, const std::u16string& name, const std::u16string& text, BOOL redraw);
void SetSliderPos(const CBaseHandler& handler, const std::u16string& name, float position, BOOL redraw);
void SetListSelection(const CBaseHandler& handler, const std::u16string& name, int index, BOOL redraw);
// The panel repainted (its own rectangle) or redrawn as a control; nothing without a panel.
void InvalidatePanel(const CBaseHandler& handler);
void RedrawPanel(const CBaseHandler& handler);
// The key reported to the main handler, when there is one.
void Report(const CBaseHandler& handler, const std::u16string& key, int fromDevice);

// ---- messages -------------------------------------------------------------------------------------
// The language text of the key ("" without an application).
std::u16string LanguageText(const std::u16string& key);
// A message box owned by the window that holds the handler's panel; its answer (0 without an
// application).
int ShowMessage(const CBaseHandler& handler, const std::u16string& text, const std::u16string& title, UINT type);

// ---- the shared switch ------------------------------------------------------------------------------
// An on/off key where only 1 is on: read (cache updated), written 0 when it read 1 and 1 otherwise,
// the handler refreshed, the key reported with 1. Answers 1 when the write was done, else 0.
int ToggleOneIsOn(CBaseHandler& handler, const std::u16string& key);
// A switch the handler keeps in `member`: flipped and written. A refused write puts the member back,
// so the next click tries the same write; a taken one is reported. Answers 1 when the device took the
// write.
int ToggleMemberSwitch(const CBaseHandler& handler, std::int32_t& member, const std::u16string& key);
// The virtual-surround switch of the Dolby panels' "Virtual" forms; it switches no other effect off.
int ToggleVirtualSurround(CBaseHandler& handler);

}  // namespace effects
