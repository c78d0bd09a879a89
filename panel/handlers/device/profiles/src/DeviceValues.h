#pragma once
// Reads and writes of one endpoint kind's values for the profile engine, as the device-access object's
// typed calls with the shapes profiles use.

#include <cstdint>
#include <string>

#include "framework/DriverInstance.h"

namespace profiles_detail {

// A read of the key on the first active device of the kind into `out` (type and size as the
// device-access object takes them; an int32 argument when `arg` is given). True when it succeeded.
inline bool ReadValue(IDriverInstance& driver, std::int32_t kind, const std::u16string& key, std::int32_t type,
                      std::int32_t size, void* out, std::int32_t updateCache, std::int32_t fromCache = 0,
                      const std::int32_t* arg = nullptr) {
  std::int32_t argument = arg != nullptr ? *arg : 0;  // a read may copy the library's block back
  void* value = out;
  void* args = &argument;
  return driver.GetPropertyOfKind(kind, key, &value, type, size, arg != nullptr ? &args : nullptr,
                                  arg != nullptr ? kPropertyInt : 0, 0, updateCache, fromCache) == 0;
}

inline std::int32_t WriteValue(IDriverInstance& driver, std::int32_t kind, const std::u16string& key, const void* value,
                               std::int32_t type, std::int32_t size, const std::int32_t* arg = nullptr) {
  return driver.SetPropertyOfKind(kind, key, value, type, size, arg, arg != nullptr ? kPropertyInt : 0, 0);
}

}  // namespace profiles_detail
