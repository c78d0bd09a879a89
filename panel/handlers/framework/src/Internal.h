#pragma once
// Helpers shared by the device-access object's sources.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/types.h"

class CSettingFile;
struct DeviceRecord;

namespace framework_detail {

// The program folder of the application object (the executable's folder without one), with its
// trailing backslash.
std::u16string ProgramFolder();
// The application's settings record, null without one.
CSettingFile* Settings();

// Whether the record is a listed device that is active (not unplugged, disabled or gone).
bool IsActive(const DeviceRecord* record);

// The write time source (CDriverInstance::SetTickSource).
DWORD CurrentTicks();

// Bytes a value or argument block of this type and size takes: a size of 0 means 4 for types 0 to 2;
// never more than one 1024-byte buffer, never negative.
std::size_t BlockBytes(std::int32_t type, std::int32_t size);

// The text in a buffer of `bytes` bytes: up to its first NUL, or the whole buffer when there is none.
std::u16string_view BufferText(const void* buffer, std::size_t bytes);

}  // namespace framework_detail
