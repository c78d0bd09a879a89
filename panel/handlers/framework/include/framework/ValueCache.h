#pragma once
// The value cache: the last value read from or written to each device property, as text, keyed by the
// endpoint's name and the property name:
//   "Speaker.Enable_EQ_GFX"          the endpoint name, a full stop and the property
//   "Render.DefaultDeviceControl"    a name holding "DefaultDeviceControl": one entry per flow
//   "Speaker.VolumeControl.-1"       "VolumeControl" and "VolumeScalarControl" exactly: the channel
//                                    (the argument block's first int32, 0 without a block) when >= -1
// Values are "%d" for types 0 and 1, "%f" for type 2 and empty for raw types: a raw value once read
// or written is answered from the cache with success and the empty text (only a key never stored
// fails). The cache has its own lock, always taken last and never held while the configuration
// library is called.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CValueCache {
 public:
  static std::u16string MakeKey(std::int32_t kind, std::u16string_view name, const void* args);

  // Read: clears the 1024-byte buffer and copies the cached text into it (0), or answers 1 and
  // leaves "0" in it (nothing for type 3) when the key was never stored.
  std::int32_t Read(std::int32_t kind, std::u16string_view name, void* buffer, std::int32_t type, const void* args) const;
  // Store: the text of the first `size` bytes of the value by type.
  void Store(std::int32_t kind, std::u16string_view name, const void* value, std::int32_t type, std::int32_t size,
             const void* args);

  std::optional<std::u16string> Lookup(const std::u16string& key) const;
  std::map<std::u16string, std::u16string> Snapshot() const;

 private:
  mutable std::mutex m_Lock;
  std::map<std::u16string, std::u16string> m_Values;
};
