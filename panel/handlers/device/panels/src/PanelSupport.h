#pragma once
// What the device panels' handlers share inside the library: property reads and writes on the
// current device through the device-access object (an integer, a 16-bit value, a float, with an
// optional int32 argument), and control shorthands that skip a control the markup lacks.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/BaseHandler.h"
#include "framework/DriverInstance.h"

namespace devpanels {

// Where a read goes and what it does with the value cache.
enum class Read {
  Update,  // the device, the answer stored in the value cache (what a panel shows)
  Device,  // the device only, the value cache left as it is
};

// Reads of the current device: the value, none when the read fails (a value that could not be read is
// no value: framework/NoValue.h). `arg` points to a 32-bit argument (argument type 0) or is null.
std::optional<std::int32_t> ReadInt(const std::u16string& key, std::int32_t type = kPropertyInt,
                                    const std::int32_t* arg = nullptr, Read read = Read::Update);
std::optional<std::uint16_t> ReadUInt16(const std::u16string& key, Read read = Read::Update);
std::optional<float> ReadFloat(const std::u16string& key, const std::int32_t* arg = nullptr, Read read = Read::Update);

// Writes to the current device: the device-access object's result (0 written).
std::int32_t WriteInt(const std::u16string& key, std::int32_t value, std::int32_t type = kPropertyInt,
                      const std::int32_t* arg = nullptr);
std::int32_t WriteUInt16(const std::u16string& key, std::uint16_t value);
std::int32_t WriteFloat(const std::u16string& key, float value, const std::int32_t* arg = nullptr);

// The control of that name under the handler's panel; none for an empty name (a name the tables do
// not hold), which would otherwise find the first control without a name.
CxSkinCtrl* Find(const CBaseHandler& handler, const std::u16string& name);
template <typename T>
T* FindAs(const CBaseHandler& handler, const std::u16string& name) {
  return dynamic_cast<T*>(Find(handler, name));
}

// The integer a control's "Tag" text begins with (saturating; 0 without digits or without the control).
std::int32_t TagValue(const CBaseHandler& handler, const std::u16string& name);

// Control shorthands; each does nothing when the panel has no such control.
void SetCheck(const CBaseHandler& handler, const std::u16string& name, BOOL checked, BOOL redraw);
void SetVisible(const CBaseHandler& handler, const std::u16string& name, BOOL visible, BOOL redraw);
void Enable(const CBaseHandler& handler, const std::u16string& name, BOOL enabled, BOOL redraw);
// The radio button selected in its group (the others of the group cleared).
void SelectRadio(const CBaseHandler& handler, const std::u16string& name, BOOL redraw);
// The panel repainted (its own rectangle).
void RedrawPanel(const CBaseHandler& handler);
// The layer holding the control repainted (its own rectangle).
void RedrawParentOf(const CBaseHandler& handler, const std::u16string& name);

// A feature of the device-access object's table as a plain yes or no (the table answers feature bits).
bool IsSupported(const std::u16string& feature);

}  // namespace devpanels
