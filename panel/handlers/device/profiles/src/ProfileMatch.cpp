// Matching: which listed profiles fit the device, which one its settings equal, and what changed.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "DeviceValues.h"
#include "panel/Strings.h"
#include "profiles/ProfileEngine.h"

using profiles_detail::ReadValue;

namespace {

constexpr char16_t kKeySeparator = u'.';

// The property key of a value-cache or entry key ("Speaker.Enable_EQ_GFX"); "" unless a "." follows
// the endpoint name.
std::u16string PropertyKeyOf(const std::u16string& cacheKey) {
  const std::size_t dot = cacheKey.find(kKeySeparator);
  return dot == std::u16string::npos || dot == 0 ? u"" : cacheKey.substr(dot + 1);
}

bool Near(float a, float b) { return std::fabs(a - b) < kProfileFloatTolerance; }

}  // namespace

void CProfileEngine::RefreshApplicability() {
  if (m_RecheckFlag == 0) return;
  for (auto& [key, record] : m_Profiles) {
    record.applicable = IsProfileApplicable(record.root.get(), key, m_Driver);
    m_Host.EnableProfileItem(key, record.applicable);
  }
  m_RecheckFlag = 0;
}

bool CProfileEngine::EntryEquals(const ProfileEntry& entry, float level, std::int32_t number) const {
  return entry.valueType == kProfileValueFloat ? Near(static_cast<float>(ParseDecimal(entry.value)), level)
                                               : ToInt32(entry.value) == number;
}

bool CProfileEngine::EntryMatchesDevice(std::int32_t kind, const std::u16string& propertyKey,
                                        const ProfileEntry& entry) {
  if (entry.valueType == kProfileValueFloat) {
    float level = 0;
    // A value the device cannot report does not decide.
    return !ReadValue(m_Driver, kind, propertyKey, kPropertyFloat, 0, &level, 0) || EntryEquals(entry, level, 0);
  }
  std::int32_t number = 0;
  if (ReadValue(m_Driver, kind, propertyKey, kPropertyInt0, 0, &number, 0)) return EntryEquals(entry, 0, number);
  // A switch stored as on that the device cannot report does not match.
  const ProfilePropertyInfo* row = FirstRow(propertyKey);
  return !(row != nullptr && (row->flags & kProfileFlagSwitch) != 0 && ToInt32(entry.value) == 1);
}

BOOL CProfileEngine::MatchesDevice(const ProfileRecord* record) {
  if (record == nullptr || record->visible == 0 || record->applicable == 0) return 0;
  const std::int32_t renderKind = RenderKind();
  for (const auto& [key, entry] : record->entries) {
    const std::u16string propertyKey = PropertyKeyOf(key);
    if (entry.active == 0 || propertyKey.empty() || EndpointKindFromPrefix(key) != renderKind) continue;
    if (!EntryMatchesDevice(renderKind, propertyKey, entry)) return 0;
  }
  return 1;
}

std::u16string CProfileEngine::FindMatchingProfile() {
  for (const auto& [key, record] : m_Profiles)
    if (MatchesDevice(&record) != 0) return key;
  return std::u16string(kNoMatchingProfileKey);
}

// The current profile stays while the device keeps every value it holds, whoever wrote what since; else
// the current key is found from what the device keeps, as for a panel shown anew. The reads a refresh of
// the panel makes here are what it shows: a write of one of the keys settles it.
void CProfileEngine::SelectCurrentProfile() {
  const ProfileRecord* current = FindRecord(m_CurrentProfileKey);
  if (current != nullptr && MatchesDevice(current) != 0) return;
  RefreshApplicability();
  m_CurrentProfileKey = FindMatchingProfile();
}

BOOL CProfileEngine::OnPropertyChanged(const std::u16string& cacheKey) {
  assert(std::this_thread::get_id() == m_UiThread && "the profile engine runs on the user-interface thread");
  const std::u16string propertyKey = PropertyKeyOf(cacheKey);
  if (propertyKey.empty()) return 0;
  const std::int32_t kind = EndpointKindFromPrefix(cacheKey);
  const bool isFloat = GetCatalogueValueType(propertyKey) == kProfileValueFloat;
  float level = 0;
  std::int32_t number = 0;
  if (isFloat)
    ReadValue(m_Driver, kind, propertyKey, kPropertyFloat, 0, &level, 0);
  else
    ReadValue(m_Driver, kind, propertyKey, kPropertyInt0, 0, &number, 0);
  // Into the value cache first, whatever the change means for the profiles: a reported value left out
  // of it would be reported by every later change check, and no later change would be seen.
  RefreshCachedValue(kind, propertyKey, isFloat);
  if (kind != RenderKind()) return 0;
  const std::u16string previous = m_CurrentProfileKey;
  if (const ProfileRecord* current = FindRecord(previous); previous != kNoMatchingProfileKey && current != nullptr) {
    const auto entry = current->entries.find(cacheKey);
    // A value the current profile does not hold, or holds as the device now has it, changes nothing.
    if (entry == current->entries.end() || entry->second.active == 0 || EntryEquals(entry->second, level, number))
      return 0;
  }
  for (const auto& [key, record] : m_Profiles) {
    if (key == previous) continue;
    const auto entry = record.entries.find(cacheKey);
    if (entry != record.entries.end() && entry->second.active != 0 && EntryEquals(entry->second, level, number) &&
        MatchesDevice(&record) != 0) {
      m_CurrentProfileKey = key;
      return 1;
    }
  }
  const bool wasUnmatched = m_CurrentProfileKey == kNoMatchingProfileKey;
  m_CurrentProfileKey = kNoMatchingProfileKey;
  return wasUnmatched ? 0 : 1;
}

void CProfileEngine::RefreshCachedValue(std::int32_t kind, const std::u16string& propertyKey, bool isFloat) {
  float level = 0;
  std::int32_t number = 0;
  if (isFloat)
    ReadValue(m_Driver, kind, propertyKey, kPropertyFloat, 0, &level, 1);
  else
    ReadValue(m_Driver, kind, propertyKey, kPropertyInt, 0, &number, 1);
}

BOOL CProfileEngine::HasNoMatchingProfile() {
  const std::u16string renderName = m_Driver.GetDefaultRenderName();
  const std::int32_t renderBit = ProfileBitOfKind(EndpointKindFromPrefix(renderName));
  for (const auto& [key, record] : m_Profiles) {
    if (record.visible == 0 || record.applicable == 0) continue;
    if (record.endpointBits != 0 && (record.endpointBits & renderBit) == 0) continue;
    bool equal = true;
    for (const auto& [entryKey, entry] : record.entries) {
      // Kept as the panel has always compared: every entry whose key contains the render endpoint's
      // name, so on the Speaker the "SpeakerQuarter." entries are compared too.
      const std::u16string propertyKey = PropertyKeyOf(entryKey);
      if (entry.active == 0 || entryKey.find(renderName) == std::u16string::npos || propertyKey.empty()) continue;
      if (!EntryMatchesDevice(EndpointKindFromPrefix(entryKey), propertyKey, entry)) {
        equal = false;
        break;
      }
    }
    if (equal) return 0;
  }
  return 1;
}

BOOL CProfileEngine::FindChangedProperty(std::vector<std::u16string>* cacheKeys) {
  cacheKeys->clear();
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) {
    if ((info.flags & kProfileFlagKept) == 0) continue;
    const std::u16string key(info.key);
    for (const std::int32_t bit : kProfileEndpointBits) {
      if ((info.endpointMask & bit) == 0) continue;
      const std::int32_t kind = ProfileKindOfBit(bit);
      const std::u16string kindName = EndpointKindName(kind);
      if (m_Driver.IsFeatureSupported(kindName + std::u16string(info.feature)) == 0) continue;
      std::u16string cacheKey = kindName + u"." + key;
      // A key several rows share is one value of the endpoint: it is compared and reported once.
      if (std::find(cacheKeys->begin(), cacheKeys->end(), cacheKey) != cacheKeys->end()) continue;
      if (DiffersFromCache(kind, key, info.valueType)) cacheKeys->push_back(std::move(cacheKey));
    }
  }
  return cacheKeys->empty() ? 0 : 1;
}

bool CProfileEngine::DiffersFromCache(std::int32_t kind, const std::u16string& key, std::int32_t valueType) {
  // A failed read leaves its value at 0, as the change check has always compared.
  if (valueType == kProfileValueShort) {
    std::int16_t device = 0, cached = 0;
    ReadValue(m_Driver, kind, key, kPropertyInt, sizeof device, &device, 0, 0);
    ReadValue(m_Driver, kind, key, kPropertyInt, sizeof cached, &cached, 0, 1);
    return device != cached;
  }
  if (valueType == kProfileValueFloat) {
    float device = 0, cached = 0;
    ReadValue(m_Driver, kind, key, kPropertyFloat, 0, &device, 0, 0);
    ReadValue(m_Driver, kind, key, kPropertyFloat, 0, &cached, 0, 1);
    return !Near(device, cached);
  }
  std::int32_t device = 0, cached = 0;
  ReadValue(m_Driver, kind, key, kPropertyInt0, 0, &device, 0, 0);
  ReadValue(m_Driver, kind, key, kPropertyInt0, 0, &cached, 0, 1);
  return device != cached;
}
