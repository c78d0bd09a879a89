#pragma once
// System services of the desktop stand-in: the program's file name, the version query, environment
// strings, the default locale, shell launches, the standard message box and registered window
// messages (named mutexes and waits are in sync.h). What a test sets (wsys) stays until wsys::Reset.

#include <string>
#include <vector>

#include "win32/sync.h"
#include "win32/types.h"
#include "win32/window.h"

// ---- program file and version ----------------------------------------------------------------------
// The running program's full path ("C:\Program Files\Varko\Lumet\Varko_Lumet.exe" unless set); cut
// to size - 1 characters with ERROR_INSUFFICIENT_BUFFER, returning size, as Windows does.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The reported version; the size field must be 276 (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL GetVersionExW(OSVERSIONINFOW* info);

// ---- environment and locale ------------------------------------------------------------------------
// Expands %NAME% from a fixed table (ProgramData, ProgramFiles, SystemRoot, windir, APPDATA, TEMP,
// ...; names without letter case); unknown names stay as written. Returns the characters needed with
// the NUL (the buffer is left alone when it is too small), 0 on bad arguments.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
LCID GetSystemDefaultLCID();

// ---- shell launches and the standard message box -------------------------------------------------
// Records the call and returns the result set for its file (default 42: success, above 32).
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;  // the second button is the default (the safe answer of a question)
constexpr UINT MB_DEFMASK = 0xF00;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Records the box and returns the answer set (default IDOK).
int MessageBoxW(HWND window, LPCWSTR text, LPCWSTR caption, UINT type);

// ---- registered messages ---------------------------------------------------------------------------
// 0xC000 to 0xFFFF, the same value for the same name (without letter case); 0 for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);

namespace wsys {

void SetModuleFileName(const char16_t* path);

struct Version {
  DWORD platform;
  DWORD major;
  DWORD minor;
  DWORD build;
  std::u16string servicePack;
};
// What GetVersionExW reports (default: platform 2, 6.2 build 9200, as Windows 10 tells a program
// without a compatibility manifest) and what ntdll's RtlGetNtVersionNumbers gives (default 10.0,
// build 19045 with the top four bits set, as Windows does).
void SetReportedVersion(const Version& version);
void SetRealVersion(DWORD major, DWORD minor, DWORD build);

void SetSystemDefaultLCID(LCID lcid);

struct ShellCall {
  HWND window;
  std::u16string verb, file, parameters, directory;
  int show;
};
std::vector<ShellCall> ShellCalls();
// The result of launches of `file` (without letter case; nullptr: of every file not set otherwise).
void SetShellResult(const char16_t* file, LONG_PTR result);

struct MessageBoxCall {
  HWND window;
  std::u16string text, caption;
  UINT type;
};
std::vector<MessageBoxCall> MessageBoxes();
void SetMessageBoxAnswer(int answer);

long LiveMutexHandles();

// Every setting back to its default, records emptied, messages forgotten.
void Reset();

}  // namespace wsys
