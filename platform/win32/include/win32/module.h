#pragma once
// Run-time libraries. Stand-in libraries register their exports by name; LoadLibraryW finds them
// without letter case (".dll" added when the name has no extension), counts references and keeps
// one handle while loaded; after the last FreeLibrary a new load gets a new handle. A library
// registered with a folder ("C:\...\Driver/x64/vista/Quenlink.dll", '/' read as '\') is found
// only under that path; one registered by file name alone is found from any folder, after the
// full paths. Faults name a library as it was registered. "ntdll.dll" is built in with
// "RtlGetNtVersionNumbers" (wsys::SetRealVersion).

#include <map>
#include <string>

#include "win32/types.h"

HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

namespace wmod {

using Exports = std::map<std::string, FARPROC>;

// Registers (or replaces, without its faults) a library; it stays until Reset.
void Register(const char16_t* fileName, Exports exports);
// Faults: the library cannot be loaded (a full path that no library was registered under then fails
// alone); an export is missing.
void FailLoad(const char16_t* fileName);
void HideExport(const char16_t* fileName, const char* procName);
// The libraries loaded now and their reference counts.
long LiveReferences();
// Back to the built-in libraries, every reference dropped.
void Reset();

// Casts an export to its function type.
template <typename Fn>
Fn As(FARPROC proc) {
  return reinterpret_cast<Fn>(proc);
}

}  // namespace wmod
