/*
 * Answers questions about the system from one record in memory: module path, versions, locale,
 * registered messages and the outcome of shell and message-box calls. The API functions read that
 * record or append to it, while the wsys functions set its values, copy out the recorded calls or
 * restore the defaults. Every access to it goes through System() and holds its lock. Environment
 * variables come from a constant table instead and need no lock. ShellExecuteW and MessageBoxW
 * start and show nothing: they note their arguments and return a preset result.
 */
#include "win32/system.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "handles.h"
#include "desktop_internal.h"
#include "system_internal.h"
#include "win32/text.h"

namespace {

using winternal::Fail;

constexpr const char16_t* kDefaultModulePath = u"C:\\Program Files\\Varko\\Lumet\\Varko_Lumet.exe";
constexpr LCID kDefaultLcid = 0x0409;  // English (United States)
// ShellExecuteW signals success with a value above 32, so the default reads as success.
constexpr LONG_PTR kDefaultShellResult = 42;
constexpr DWORD kRealBuildFlags = 0xF0000000;
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

struct EnvironmentEntry {
  const char16_t* name;
  const char16_t* value;
};
// The size must equal the number of rows: a larger one compiles but leaves entries with null names
// for LookUp to compare.
constexpr std::array<EnvironmentEntry, 14> kEnvironment = {{
    {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
    {u"APPDATA", u"C:\\Users\\User\\AppData\\Roaming"},
    {u"COMPUTERNAME", u"DESKTOP"},
    {u"LOCALAPPDATA", u"C:\\Users\\User\\AppData\\Local"},
    {u"PROGRAMDATA", u"C:\\ProgramData"},
    {u"PROGRAMFILES", u"C:\\Program Files"},
    {u"PROGRAMFILES(X86)", u"C:\\Program Files (x86)"},
    {u"SYSTEMDRIVE", u"C:"},
    {u"SYSTEMROOT", u"C:\\Windows"},
    {u"TEMP", u"C:\\Users\\User\\AppData\\Local\\Temp"},
    {u"TMP", u"C:\\Users\\User\\AppData\\Local\\Temp"},
    {u"USERNAME", u"User"},
    {u"USERPROFILE", u"C:\\Users\\User"},
    {u"WINDIR", u"C:\\Windows"},
}};

// The initializers are also the state Reset returns to, so a new field needs its default here.
struct Settings {
  std::u16string modulePath = kDefaultModulePath;
  wsys::Version reported{VER_PLATFORM_WIN32_NT, 6, 2, 9200, u""};
  // The build carries the flag bits: 19045 is 0x4A65, stored as 0xF0004A65. A reader masks the top
  // four bits to get the number back.
  DWORD realMajor = 10, realMinor = 0, realBuild = 19045 | kRealBuildFlags;
  LCID lcid = kDefaultLcid;
  std::vector<wsys::ShellCall> shellCalls;
  std::vector<std::pair<std::u16string, LONG_PTR>> shellResults;  // upper-cased file names
  LONG_PTR shellDefault = kDefaultShellResult;
  std::vector<wsys::MessageBoxCall> messageBoxes;
  int messageBoxAnswer = IDOK;
  // A name's position is its message number, so names may only be appended; removing one would
  // renumber those after it.
  std::vector<std::u16string> messages;  // registered, upper-cased; index + 0xC000
};

struct State {
  std::mutex lock;
  Settings settings;
};

State& System() {
  static State* state = new State();
  return *state;
}

std::u16string Text(LPCWSTR text) { return text == nullptr ? u"" : text; }

const char16_t* LookUp(std::u16string_view name) {
  for (const EnvironmentEntry& entry : kEnvironment)
    if (wtext::EqualsUpper(name, entry.name)) return entry.value;
  return nullptr;
}

// Unknown names and a lone '%' stay as written. In "50% of %TEMP%" the first pair encloses " of ",
// which is no variable, so "% of " is copied and the scan resumes at the second '%', which then
// opens TEMP.
std::u16string Expand(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const char16_t* value = LookUp(text.substr(open + 1, close - open - 1));
    if (value == nullptr) {
      out.append(text.substr(open, close - open));  // the second '%' may open the next name
      i = close;
      continue;
    }
    out.append(value);
    i = close + 1;
  }
  return out;
}

}  // namespace

void winternal::RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  if (major != nullptr) *major = s.settings.realMajor;
  if (minor != nullptr) *minor = s.settings.realMinor;
  if (build != nullptr) *build = s.settings.realBuild;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module != nullptr) return Fail(ERROR_MOD_NOT_FOUND, 0u);
  if (fileName == nullptr || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, 0u);
  std::u16string path;
  {
    State& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    path = s.settings.modulePath;
  }
  // One unit is kept for the terminator. A 10-character path with size 8 gives 7 characters and a
  // zero, and returns 8 with ERROR_INSUFFICIENT_BUFFER; a full copy returns less than size.
  const size_t count = std::min<size_t>(path.size(), size - 1);
  std::copy_n(path.begin(), count, fileName);
  fileName[count] = 0;
  if (count < path.size()) return Fail(ERROR_INSUFFICIENT_BUFFER, size);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(count);
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
    return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  const wsys::Version& v = s.settings.reported;
  *info = OSVERSIONINFOW{sizeof(OSVERSIONINFOW), v.major, v.minor, v.build, v.platform, {}};
  // The field was just zeroed, so copying at most 127 units leaves the text terminated.
  std::copy_n(v.servicePack.begin(), std::min<size_t>(v.servicePack.size(), 127), info->szCSDVersion);
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr || (destination == nullptr && size != 0)) return Fail(ERROR_INVALID_PARAMETER, 0u);
  const std::u16string expanded = Expand(source);
  const auto needed = static_cast<DWORD>(expanded.size() + 1);
  // The count includes the terminator: "%SYSTEMDRIVE%" needs 3. A buffer that is too small is left
  // untouched, so a caller can pass null and 0 to learn the size.
  if (needed > size) return needed;
  std::copy(expanded.begin(), expanded.end(), destination);
  destination[expanded.size()] = 0;
  return needed;
}

LCID GetSystemDefaultLCID() {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.settings.lcid;
}

HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  s.settings.shellCalls.push_back({window, Text(verb), Text(file), Text(parameters), Text(directory), show});
  LONG_PTR result = s.settings.shellDefault;
  // The loop runs to the end on purpose: the last match wins, so a later SetShellResult for the
  // same file replaces an earlier one. The whole file text is compared, regardless of case.
  for (const auto& [name, value] : s.settings.shellResults)
    if (name == wtext::Upper(Text(file))) result = value;
  return reinterpret_cast<HINSTANCE>(result);
}

int MessageBoxW(HWND window, LPCWSTR text, LPCWSTR caption, UINT type) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  s.settings.messageBoxes.push_back({window, Text(text), Text(caption), type});
  return s.settings.messageBoxAnswer;
}

// Names differing only in case share a number. The first gets 0xC000, and the 16,384th gets
// 0xFFFF, after which new names fail while known ones still resolve.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || *name == 0) return Fail(ERROR_INVALID_PARAMETER, 0u);
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::u16string>& messages = s.settings.messages;
  const std::u16string upper = wtext::Upper(name);
  const auto it = std::find(messages.begin(), messages.end(), upper);
  if (it != messages.end()) return kFirstRegisteredMessage + static_cast<UINT>(it - messages.begin());
  if (messages.size() > kLastRegisteredMessage - kFirstRegisteredMessage) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0u);
  messages.push_back(upper);
  return kFirstRegisteredMessage + static_cast<UINT>(messages.size() - 1);
}

std::u16string winternal::RegisteredMessageName(UINT message) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::vector<std::u16string>& messages = s.settings.messages;
  // The lower bound is tested first because the subtraction is unsigned and would wrap for smaller
  // numbers.
  if (message < kFirstRegisteredMessage || message - kFirstRegisteredMessage >= messages.size()) return u"";
  return messages[message - kFirstRegisteredMessage];
}

// Only looks: an unknown name gives 0 and is not registered.
UINT winternal::FindRegisteredMessage(const std::u16string& name) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::vector<std::u16string>& messages = s.settings.messages;
  const auto it = std::find(messages.begin(), messages.end(), wtext::Upper(name));
  return it == messages.end() ? 0 : kFirstRegisteredMessage + static_cast<UINT>(it - messages.begin());
}

namespace wsys {

namespace {
// The callback runs with the lock held, and the mutex isn't recursive, so it must not call
// anything here that locks the state again.
template <typename F>
void Change(F&& change) {
  State& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  change(s.settings);
}
}  // namespace

void SetModuleFileName(const char16_t* path) { Change([&](Settings& s) { s.modulePath = Text(path); }); }
void SetReportedVersion(const Version& version) { Change([&](Settings& s) { s.reported = version; }); }
// Stores the build as given: the flag bits of the default are not added.
void SetRealVersion(DWORD major, DWORD minor, DWORD build) {
  Change([&](Settings& s) {
    s.realMajor = major;
    s.realMinor = minor;
    s.realBuild = build;
  });
}
void SetSystemDefaultLCID(LCID lcid) { Change([&](Settings& s) { s.lcid = lcid; }); }
void SetMessageBoxAnswer(int answer) { Change([&](Settings& s) { s.messageBoxAnswer = answer; }); }

// A null file replaces the result for files without an entry of their own.
void SetShellResult(const char16_t* file, LONG_PTR result) {
  Change([&](Settings& s) {
    if (file == nullptr) s.shellDefault = result;
    else s.shellResults.emplace_back(wtext::Upper(file), result);
  });
}

std::vector<ShellCall> ShellCalls() {
  std::vector<ShellCall> calls;
  Change([&](Settings& s) { calls = s.shellCalls; });
  return calls;
}

std::vector<MessageBoxCall> MessageBoxes() {
  std::vector<MessageBoxCall> boxes;
  Change([&](Settings& s) { boxes = s.messageBoxes; });
  return boxes;
}

// Also drops the registered messages, so numbering restarts at 0xC000 and a number obtained
// earlier may come to mean another name.
void Reset() {
  Change([](Settings& s) { s = Settings(); });
}

}  // namespace wsys
