#pragma once
// A tiny read-only registry: the values the panel reads under HKEY_LOCAL_MACHINE. It starts with
// "Common AppData" of the shell folders ("C:\ProgramData") and the font substitute of
// "MS Shell Dlg 2" ("Tahoma"); tests change or remove them with wreg. Key paths and value names are
// compared without letter case. (The driver's registry is another program's and shares nothing.)

#include "win32/types.h"

inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002));

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;

// Results are error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...). A query with
// no data buffer, or one too small, reports the size in bytes with the NUL.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);

namespace wreg {

inline constexpr const char16_t* kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char16_t* kFontSubstitutes = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

// Text values under HKEY_LOCAL_MACHINE; setting one makes its key.
void SetString(const char16_t* keyPath, const char16_t* name, const char16_t* value, DWORD type = REG_SZ);
void RemoveValue(const char16_t* keyPath, const char16_t* name);
void RemoveKey(const char16_t* keyPath);
// Back to the two starting values.
void Reset();
long LiveKeys();
void CloseAll();

}  // namespace wreg
