/*
 * Answers library loads, export lookups and frees from a table in memory. Register puts a set of
 * exports under a normalized name, and LoadLibraryW gives that entry a counted handle. The
 * handle's object stores the entry's key, through which GetProcAddress and FreeLibrary get back to
 * it. FailLoad and HideExport set faults on an entry; registering the same name again clears them,
 * so they have to come after Register. The public calls share the one table and hold its lock
 * throughout.
 */
#include "win32/module.h"

#include <mutex>
#include <set>

#include "handles.h"
#include "system_internal.h"
#include "win32/text.h"

namespace {

using winternal::Fail;
using winternal::HandleKind;

// An entry can exist without being registered, since setting a fault on an unknown name creates
// one. While `references` is above zero, `handle` is the one handle that all loads of the entry
// share.
struct Library {
  wmod::Exports exports;
  std::set<std::string> hidden;
  bool registered = false;
  bool failLoad = false;
  HMODULE handle = nullptr;
  long references = 0;
};

struct ModuleObject : winternal::HandleObject {
  std::u16string key;
};

struct State {
  std::recursive_mutex lock;
  std::map<std::u16string, Library> libraries;  // by upper-cased file name
};

std::map<std::u16string, Library> BuiltIns() {
  std::map<std::u16string, Library> libraries;
  Library& ntdll = libraries[u"NTDLL.DLL"];
  ntdll.registered = true;
  ntdll.exports["RtlGetNtVersionNumbers"] = reinterpret_cast<FARPROC>(&winternal::RtlGetNtVersionNumbers);
  return libraries;
}

State& Modules() {
  // Allocated once and not deleted, so the table is still there for calls made while static
  // objects are destroyed.
  static State* state = [] {
    auto* s = new State();
    s->libraries = BuiltIns();
    return s;
  }();
  return *state;
}

// The key of a library name: the upper-cased file name (".DLL" added when it has no extension),
// with its folder when `withFolder` is set ('/' read as '\\').
std::u16string LibraryKey(const char16_t* fileName, bool withFolder) {
  std::u16string name = fileName == nullptr ? u"" : fileName;
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  const size_t slash = name.find_last_of(u'\\');
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  // The search starts behind the last backslash, so a dot in a folder does not pass for an
  // extension: "c:/v1.2/foo" becomes "C:\V1.2\FOO.DLL" with its folder and "FOO.DLL" without.
  if (start < name.size() && name.find(u'.', start) == std::u16string::npos) name += u".DLL";
  if (!withFolder) name.erase(0, start);
  return wtext::Upper(name);
}

// Registrations and faults name a library with its folder or by file name alone.
std::u16string RegisteredKey(const char16_t* fileName) { return LibraryKey(fileName, true); }

// A load finds the library registered under its full path first, then the one of its file name.
std::map<std::u16string, Library>::iterator FindLibrary(State& s, const char16_t* fileName) {
  const auto full = s.libraries.find(LibraryKey(fileName, true));
  // A full-path entry that only hides exports is passed over, but one set to fail is chosen, so
  // that fault wins over a library registered by file name alone.
  if (full != s.libraries.end() && (full->second.registered || full->second.failLoad)) return full;
  return s.libraries.find(LibraryKey(fileName, false));
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const auto it = FindLibrary(s, fileName);
  if (it == s.libraries.end() || !it->second.registered || it->second.failLoad)
    return Fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
  const std::u16string& key = it->first;
  Library& library = it->second;
  if (library.references++ == 0) {
    auto object = std::make_shared<ModuleObject>();
    object->key = key;
    library.handle = static_cast<HMODULE>(winternal::InsertHandle(HandleKind::Module, std::move(object)));
  }
  return library.handle;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const auto object = winternal::FindAs<ModuleObject>(module, HandleKind::Module);
  if (!object) return Fail(ERROR_INVALID_HANDLE, static_cast<FARPROC>(nullptr));
  const Library& library = s.libraries[object->key];
  const auto it = procName == nullptr ? library.exports.end() : library.exports.find(procName);
  // A null name has already given the end iterator, so the hidden set is not searched with it,
  // which would build a string from null.
  if (it == library.exports.end() || library.hidden.count(procName) != 0)
    return Fail(ERROR_PROC_NOT_FOUND, static_cast<FARPROC>(nullptr));
  return it->second;
}

BOOL FreeLibrary(HMODULE module) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const auto object = winternal::FindAs<ModuleObject>(module, HandleKind::Module);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  Library& library = s.libraries[object->key];
  // Two loads take two frees: the count goes 2, 1, 0, and just the last step removes the handle.
  // The entry stays registered, so a later load makes a new one.
  if (--library.references == 0) {
    winternal::RemoveHandle(module, HandleKind::Module);
    library.handle = nullptr;
  }
  return TRUE;
}

namespace wmod {

void Register(const char16_t* fileName, Exports exports) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Library& library = s.libraries[RegisteredKey(fileName)];
  library.registered = true;
  // The count and handle are left alone, so a module already loaded finds the new exports at its
  // next lookup.
  library.exports = std::move(exports);
  library.hidden.clear();  // a replaced library starts without faults
  library.failLoad = false;
}

void FailLoad(const char16_t* fileName) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.libraries[RegisteredKey(fileName)].failLoad = true;
}

void HideExport(const char16_t* fileName, const char* procName) {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.libraries[RegisteredKey(fileName)].hidden.insert(procName);
}

long LiveReferences() {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  long references = 0;
  for (const auto& [name, library] : s.libraries) references += library.references;
  return references;
}

void Reset() {
  State& s = Modules();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Handles go along with the table: one left behind would look up its old key and add an empty
  // entry for it.
  winternal::DropHandles(HandleKind::Module);
  s.libraries = BuiltIns();
}

}  // namespace wmod
