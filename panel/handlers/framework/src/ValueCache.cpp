/*
 * Keeps the last value stored for each endpoint property as text in one map, under a key that
 * Store and Read both build with MakeKey. Store formats the value's bytes, Read copies the text
 * into the caller's fixed-size buffer, and Lookup and Snapshot hand out copies. One mutex guards
 * the map; keys and texts are built before it is taken.
 */
#include "framework/ValueCache.h"

#include <algorithm>
#include <cstring>

#include "contract/QuenlinkApi.h"
#include "framework/EndpointKinds.h"
#include "panel/Format.h"

namespace {

constexpr std::size_t kBufferBytes = quenlink::kPropertyBufferBytes;
// One unit short of the buffer, so the zeros Read writes first still terminate a text cut to this
// length.
constexpr std::size_t kMaxTextUnits = kBufferBytes / sizeof(char16_t) - 1;
constexpr std::int32_t kRawType = 3;

// The text a value is cached as.
std::u16string ValueText(const void* value, std::int32_t type, std::int32_t size) {
  // A negative size copies nothing and gives 0. A short integer fills only the low bytes of a
  // zeroed number: the single byte 0xFF becomes "255", not "-1".
  const std::size_t bytes = static_cast<std::size_t>(std::clamp(size, 0, 4));
  std::u16string text;
  if (type == 0 || type == 1) {
    std::int32_t number = 0;
    std::memcpy(&number, value, bytes);
    FormatString(text, u"%d", number);
  } else if (type == 2) {
    float number = 0;
    std::memcpy(&number, value, bytes);
    FormatString(text, u"%f", number);
  }
  // Types other than 0, 1 and 2 are stored as empty text, so the key exists but the bytes are not
  // kept.
  return text;
}

}  // namespace

std::u16string CValueCache::MakeKey(std::int32_t kind, std::u16string_view name, const void* args) {
  // Keyed by direction alone, so a value stored through one render kind is found through every
  // other render kind.
  if (name.find(u"DefaultDeviceControl") != std::u16string_view::npos)
    return (IsRenderKind(kind) ? u"Render." : u"Capture.") + std::u16string(name);
  std::u16string key = EndpointKindName(kind) + u"." + std::u16string(name);
  if (name == u"VolumeControl" || name == u"VolumeScalarControl") {
    // Volume is kept per channel: channel 1 ends the key in ".1", and null args count as channel
    // 0. A channel below -1 adds no suffix.
    std::int32_t channel = 0;
    if (args != nullptr) std::memcpy(&channel, args, sizeof channel);
    std::u16string number;
    if (channel >= -1) key += u"." + FormatString(number, u"%d", channel);
  }
  return key;
}

std::int32_t CValueCache::Read(std::int32_t kind, std::u16string_view name, void* buffer, std::int32_t type,
                               const void* args) const {
  // Clears the full size whatever the text's length, so the caller's buffer must hold
  // kBufferBytes.
  std::memset(buffer, 0, kBufferBytes);
  const std::u16string key = MakeKey(kind, name, args);
  std::lock_guard<std::mutex> guard(m_Lock);
  const auto it = m_Values.find(key);
  const std::u16string_view text = it != m_Values.end() ? std::u16string_view(it->second)
                                   : type != kRawType ? std::u16string_view(u"0")
                                                      : std::u16string_view();
  std::memcpy(buffer, text.data(), std::min(text.size(), kMaxTextUnits) * sizeof(char16_t));
  // The result tells a miss (1) from a stored "0" (0), which look the same in the buffer.
  return it != m_Values.end() ? 0 : 1;
}

void CValueCache::Store(std::int32_t kind, std::u16string_view name, const void* value, std::int32_t type,
                        std::int32_t size, const void* args) {
  std::u16string key = MakeKey(kind, name, args);
  std::u16string text = ValueText(value, type, size);
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Values[std::move(key)] = std::move(text);
}

// Takes a finished key as MakeKey builds it; nullopt means never stored, while an empty text is a
// stored value.
std::optional<std::u16string> CValueCache::Lookup(const std::u16string& key) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  const auto it = m_Values.find(key);
  if (it == m_Values.end()) return std::nullopt;
  return it->second;
}

std::map<std::u16string, std::u16string> CValueCache::Snapshot() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Values;
}
