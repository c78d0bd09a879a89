/*
 * Keeps a small registry in memory, as one locked map from key paths to named text values, filled
 * with a few defaults at first use. The wreg functions change it and the Reg functions read it
 * through handles. A handle holds a path and no values, so each query looks the key up again and
 * sees later changes or removal. Paths and names pass through the same normalising, which makes
 * case and outer backslashes irrelevant.
 */
#include "win32/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "handles.h"
#include "win32/text.h"

namespace {

using winternal::HandleKind;

struct Value {
  DWORD type;
  std::u16string text;
};

// Keys by upper-cased path, values by upper-cased name.
using Keys = std::map<std::u16string, std::map<std::u16string, Value>>;

struct State {
  std::mutex lock;
  Keys keys;
};

Keys Defaults() {
  Keys keys;
  // Entered directly, without Normalise, so the value names have to stand here in upper case to be
  // found.
  keys[wtext::Upper(wreg::kShellFolders)][u"COMMON APPDATA"] = {REG_SZ, u"C:\\ProgramData"};
  keys[wtext::Upper(wreg::kFontSubstitutes)][u"MS SHELL DLG 2"] = {REG_SZ, u"Tahoma"};
  return keys;
}

State& Registry() {
  // Never deleted, so it can still be used while the process shuts down.
  static State* state = [] {
    auto* s = new State();
    s->keys = Defaults();
    return s;
  }();
  return *state;
}

struct KeyObject : winternal::HandleObject {
  std::u16string path;  // upper-cased
};

// Null counts as empty. "\Software\Test\" becomes "SOFTWARE\TEST"; backslashes inside stay as they
// are.
std::u16string Normalise(const char16_t* path) {
  std::u16string text = wtext::Upper(path == nullptr ? u"" : path);
  while (!text.empty() && text.back() == u'\\') text.pop_back();
  while (!text.empty() && text.front() == u'\\') text.erase(0, 1);
  return text;
}

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string base;
  // The local machine root has an empty base path; any other root has to be a key opened before.
  if (root != HKEY_LOCAL_MACHINE) {
    const auto key = winternal::FindAs<KeyObject>(root, HandleKind::Key);
    if (!key) return ERROR_INVALID_HANDLE;
    base = key->path;
  }
  const std::u16string tail = Normalise(subKey);
  const std::u16string path = base.empty() ? tail : (tail.empty() ? base : base + u"\\" + tail);
  {
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.lock);
    // Just paths that were set exist: after setting a value under "A\B", opening "A" alone fails.
    if (s.keys.count(path) == 0) return ERROR_FILE_NOT_FOUND;
  }
  auto key = std::make_shared<KeyObject>();
  key->path = path;
  *result = static_cast<HKEY>(winternal::InsertHandle(HandleKind::Key, std::move(key)));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY handle, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  const auto key = winternal::FindAs<KeyObject>(handle, HandleKind::Key);
  if (!key) return ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Value value;
  {
    State& s = Registry();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto k = s.keys.find(key->path);
    if (k == s.keys.end()) return ERROR_FILE_NOT_FOUND;  // removed while open
    const auto v = k->second.find(Normalise(valueName));
    if (v == k->second.end()) return ERROR_FILE_NOT_FOUND;
    value = v->second;
  }
  // Counts bytes with the terminator: "Tahoma" needs (6 + 1) * 2 = 14.
  const DWORD bytes = static_cast<DWORD>((value.text.size() + 1) * sizeof(WCHAR));
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  // The caller's room is read before the needed size replaces it. A buffer that is too small gets
  // no data, but the caller learns the size.
  const DWORD room = *size;
  *size = bytes;
  if (data == nullptr) return ERROR_SUCCESS;
  if (room < bytes) return ERROR_MORE_DATA;
  std::memcpy(data, value.text.c_str(), bytes);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  return winternal::RemoveHandle(key, HandleKind::Key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace wreg {

// Makes the key if it is missing and replaces an existing value. `value` must not be null.
void SetString(const char16_t* keyPath, const char16_t* name, const char16_t* value, DWORD type) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keys[Normalise(keyPath)][Normalise(name)] = {type, value};
}

// The key stays, even without values, and can still be opened.
void RemoveValue(const char16_t* keyPath, const char16_t* name) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto k = s.keys.find(Normalise(keyPath));
  if (k != s.keys.end()) k->second.erase(Normalise(name));
}

void RemoveKey(const char16_t* keyPath) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  // Removes this one path; deeper keys such as "A\B" survive the removal of "A".
  s.keys.erase(Normalise(keyPath));
}

void Reset() {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keys = Defaults();
}

long LiveKeys() { return winternal::LiveHandles(HandleKind::Key); }
void CloseAll() { winternal::DropHandles(HandleKind::Key); }

}  // namespace wreg
