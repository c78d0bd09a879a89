/*
 * Drives registry, program file, version, module, shell, environment and named-object calls
 * against process-wide tables that a test edits through the wreg, wmod and wsys helpers. A test
 * typically reads a default, changes it through a helper, then calls the Win32 function again and
 * compares its result and last error. Several tests assert defaults first, so those tables must
 * hold their defaults when a test begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/module.h"
#include "win32/registry.h"
#include "win32/system.h"
#include "win32/testing.h"
#include "win32/text.h"

namespace {

// Queries twice: first without a buffer to learn the size, then into a buffer of `room` bytes.
// `room` counts bytes, so 520 gives 260 UTF-16 units and 8 gives 4. If the key does not open or
// the value is missing, `text` keeps its former content, so callers check the result first.
LONG ReadValue(const char16_t* keyPath, const char16_t* name, std::u16string* text, DWORD room = 520) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) return result;
  DWORD size = 0;
  DWORD type = 0;
  result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    std::u16string buffer(room / 2, u'\0');
    result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &room);
    *text = buffer.c_str();
    if (result == ERROR_SUCCESS) {
      // The second query overwrote `room` with the byte count it delivered, so this compares two
      // sizes the API reported, not the caller's capacity.
      EXPECT_EQ(room, size);
    }
  }
  // Reached on success and on failed queries alike; a key left open here would break the LiveKeys
  // check at the end of the registry test.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  return result;
}

TEST(Registry, StartsWithTheTwoValuesTestsCanChange) {
  std::u16string text;
  EXPECT_EQ(ReadValue(wreg::kShellFolders, u"Common AppData", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"C:\\ProgramData");
  // Key and value names match whatever their case, and a trailing backslash on the path is
  // ignored.
  EXPECT_EQ(ReadValue(u"software\\microsoft\\windows nt\\currentversion\\fontsubstitutes\\", u"ms shell dlg 2", &text),
            ERROR_SUCCESS);
  EXPECT_EQ(text, u"Tahoma");
  // Eight bytes hold four units, while the 14 characters of the path alone take 28 bytes.
  EXPECT_EQ(ReadValue(wreg::kShellFolders, u"Common AppData", &text, 8), ERROR_MORE_DATA);
  wreg::SetString(wreg::kShellFolders, u"Common AppData", u"D:\\Shared");
  EXPECT_EQ(ReadValue(wreg::kShellFolders, u"Common AppData", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"D:\\Shared");
  wreg::RemoveValue(wreg::kShellFolders, u"Common AppData");
  EXPECT_EQ(ReadValue(wreg::kShellFolders, u"Common AppData", &text), ERROR_FILE_NOT_FOUND);
  wreg::RemoveKey(wreg::kShellFolders);
  EXPECT_EQ(ReadValue(wreg::kShellFolders, u"Common AppData", &text), ERROR_FILE_NOT_FOUND);
  HKEY key = nullptr;
  // A key is not openable merely because a deeper path exists: the font substitutes key below this
  // one is still there.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(wreg::LiveKeys(), 0);
}

TEST(ProgramFile, PathIsSettableAndCutAsWindowsCutsIt) {
  char16_t buffer[MAX_PATH];
  // The count leaves out the terminating NUL.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 44u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Program Files\\Varko\\Lumet\\Varko_Lumet.exe");
  wsys::SetModuleFileName(u"D:\\Tools\\lumet.exe");
  // A cut path returns the full buffer size, 8, although only seven characters and a NUL were
  // stored.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), u"D:\\Tool");
}

TEST(Version, ReportedAndRealNumbersAreSettable) {
  OSVERSIONINFOW info{};
  // The structure's size field is still zero, and the call refuses a record that does not state
  // its size.
  EXPECT_FALSE(GetVersionExW(&info));
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // Folds 6.2 into one number. The reported version is kept apart from the real one, which is 10
  // further down.
  EXPECT_EQ(info.dwMajorVersion * 100 + info.dwMinorVersion, 602u);
  wsys::SetReportedVersion({VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, u" A "});
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMinorVersion, 10u);
  EXPECT_EQ(std::u16string(info.szCSDVersion), u" A ");

  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  using Numbers = void (*)(DWORD*, DWORD*, DWORD*);
  const auto numbers = wmod::As<Numbers>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
  ASSERT_NE(numbers, nullptr);
  DWORD major = 0, minor = 0, build = 0;
  numbers(&major, &minor, &build);
  EXPECT_EQ(major, 10u);
  // The top four bits are set on top of the build number, so a caller has to mask them off before
  // comparing builds.
  EXPECT_EQ(build, 0xF0000000u | 19045u);
  wsys::SetRealVersion(6, 3, 9600);
  // The pointer fetched earlier sees the new version, so the numbers are read at each call and not
  // fixed at load time.
  numbers(&major, &minor, &build);
  EXPECT_EQ(minor, 3u);
  EXPECT_TRUE(FreeLibrary(ntdll));
}

// Only its address matters: the module tests compare it with what GetProcAddress returns.
void Exported() {}

TEST(Modules, ReferencesHandlesAndInjectedFaults) {
  wmod::Register(u"Quenlink.dll", {{"Init", &Exported}});
  // The folder, the letter case and the missing extension make no difference for a library
  // registered by bare name, so both loads give one handle with two references.
  HMODULE first = LoadLibraryW(u"C:\\Program Files\\x\\QUENLINK");
  HMODULE again = LoadLibraryW(u"quenlink.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_EQ(wmod::LiveReferences(), 2);
  EXPECT_NE(wtesting::LiveReport().find("2 library reference(s)"), std::string::npos);
  EXPECT_EQ(GetProcAddress(first, "Init"), &Exported);
  EXPECT_EQ(GetProcAddress(first, "Other"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Hiding takes effect on a module that is already loaded.
  wmod::HideExport(u"quenlink.dll", "Init");
  EXPECT_EQ(GetProcAddress(first, "Init"), nullptr);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(again));
  // Two loads allow two frees; the third finds the handle dead.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HMODULE later = LoadLibraryW(u"quenlink.dll");
  // A reload gets a fresh handle, so a stale one cannot pass for the new module.
  EXPECT_NE(later, first);
  EXPECT_TRUE(FreeLibrary(later));

  wmod::FailLoad(u"quenlink");
  EXPECT_EQ(LoadLibraryW(u"quenlink.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Naming an export of an unregistered library does not make that library loadable.
  wmod::HideExport(u"unknown.dll", "X");
  EXPECT_EQ(LoadLibraryW(u"unknown.dll"), nullptr);
  wmod::Reset();
  // Reset drops registrations along with the injected faults; had it cleared only the fault, this
  // load would succeed.
  EXPECT_EQ(LoadLibraryW(u"quenlink.dll"), nullptr);
}

// A registration with a folder matches the whole path, ignoring case, slash direction and a
// missing extension. One without a folder matches the file name in any folder.
TEST(Modules, ALibraryRegisteredWithItsFolderIsFoundOnlyThere) {
  wmod::Register(u"C:\\Lumet\\Driver/x64/vista/Quenlink.dll", {{"Init", &Exported}});
  wmod::Register(u"Other.dll", {});
  const struct {
    const char16_t* path;
    bool found;
  } cases[] = {
      {u"C:\\Lumet\\Driver/x64/vista/Quenlink.dll", true},
      {u"c:/lumet/driver/X64/VISTA/quenlink", true},
      {u"C:\\Lumet\\Driver/x64/xp/Quenlink.dll", false},
      {u"Quenlink.dll", false},
      {u"C:\\Anywhere\\Other.dll", true},
  };
  for (const auto& c : cases) {
    HMODULE module = LoadLibraryW(c.path);
    EXPECT_EQ(module != nullptr, c.found) << wtext::ToUtf8(c.path);
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
  // A fault given with a folder hits that path only, so the same library still loads from
  // elsewhere.
  wmod::FailLoad(u"C:\\Anywhere\\Other.dll");
  EXPECT_EQ(LoadLibraryW(u"C:\\Anywhere\\Other.dll"), nullptr);
  HMODULE elsewhere = LoadLibraryW(u"C:\\Elsewhere\\Other.dll");
  EXPECT_NE(elsewhere, nullptr);
  EXPECT_TRUE(FreeLibrary(elsewhere));
}

TEST(Shell, LaunchesAreRecordedWithSettableResults) {
  // The result is looked up by file name without regard to case. ShellExecuteW reports failure
  // with values up to 32, so 2 is a failed launch, and 42, given where nothing was set, a
  // successful one.
  wsys::SetShellResult(u"WMPLAYER.EXE", 2);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, nullptr, u"wmplayer.exe", nullptr, nullptr, SW_SHOWNORMAL)), 2);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, u"open", u"control.exe", u"mmsys.cpl", nullptr, 1)), 42);
  const auto calls = wsys::ShellCalls();
  // The failed launch is recorded too.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].verb, u"open");
  EXPECT_EQ(calls[1].parameters, u"mmsys.cpl");
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);

  wsys::SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"title", MB_YESNO | MB_ICONWARNING), IDNO);
  ASSERT_EQ(wsys::MessageBoxes().size(), 1u);
  EXPECT_EQ(wsys::MessageBoxes()[0].type, MB_YESNO | MB_ICONWARNING);
}

// Unknown names and an unpaired percent sign stay as written. In "%%APPDATA%" the first sign
// encloses no name and is copied, then the second opens APPDATA.
TEST(Environment, ExpandsFromTheFixedTable) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"%ProgramData%\\Panorel", u"C:\\ProgramData\\Panorel"},
      {u"%windir%;%SYSTEMROOT%", u"C:\\Windows;C:\\Windows"},
      {u"%Unknown%\\x", u"%Unknown%\\x"},
      {u"100%", u"100%"},
      {u"%%APPDATA%", u"%C:\\Users\\User\\AppData\\Roaming"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    char16_t buffer[128];
    const DWORD needed = ExpandEnvironmentStringsW(c.in, buffer, 128);
    EXPECT_EQ(std::u16string(buffer), c.out) << wtext::ToUtf8(c.in);
    EXPECT_EQ(needed, std::u16string(c.out).size() + 1);
    // With no room the call still returns the required length, NUL included: 1 for the empty
    // string.
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buffer, 0), needed);
  }
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
  wsys::SetSystemDefaultLCID(0x0C04);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0C04u);
}

TEST(NamedObjects, MutexesAndRegisteredMessages) {
  HANDLE first = CreateMutexW(nullptr, FALSE, u"Varko_Lumet.exeVarko Lumet");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"Varko_Lumet.exeVarko Lumet");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutexW(nullptr, TRUE, u"varko_lumet.exeVarko Lumet");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // names are case-sensitive
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(first));
  // Both handles name one mutex that was acquired once, so the release through `first` already
  // gave it up.
  EXPECT_FALSE(ReleaseMutex(second));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(other));
  // Counts handles, not mutexes: three handles stand for two mutexes here.
  EXPECT_EQ(wsys::LiveMutexHandles(), 3);
  for (HANDLE h : {first, second, other}) EXPECT_TRUE(CloseHandle(h));
  CloseHandle(CreateMutexW(nullptr, FALSE, u"Varko_Lumet.exeVarko Lumet"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the last handle closed: the mutex was gone

  const UINT message = RegisterWindowMessageW(u"Varko_Lumet.exeVarko Lumet");
  EXPECT_GE(message, 0xC000u);
  // Message names ignore case, unlike the mutex names above.
  EXPECT_EQ(RegisterWindowMessageW(u"VARKO_LUMET.EXEVARKO LUMET"), message);
  EXPECT_NE(RegisterWindowMessageW(u"Varko_Lumet.exe"), message);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
