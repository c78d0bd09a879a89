#pragma once
// Windows paths onto the host root folder.

#include <string>
#include <vector>

#include "win32/file.h"
#include "win32/types.h"

namespace winternal {

struct HostEntry {
  std::u16string name;  // as the host has it, decoded from UTF-8
  std::string host;     // full host path
  bool directory;
  unsigned long long size;
  bool link = false;     // a symbolic link (directory: what it leads to is one)
  bool special = false;  // neither a folder nor a regular file (a pipe, socket or device)
};

struct ResolvedPath {
  std::string host;     // host path; for a missing last component where it would be created
  std::string folder;   // host path of the folder that holds it
  std::u16string name;  // the last component as found, or as written when missing
  bool exists = false;
  bool directory = false;
  bool isRoot = false;
  bool link = false;
  bool special = false;
};

// The folder's valid entries in listing order (upper-cased ordinal, then ordinal).
std::vector<HostEntry> ListFolder(const std::string& hostFolder);
// FILE_ATTRIBUTE_* of an entry: a link is a reparse point, a special entry a device.
DWORD AttributesOf(bool directory, bool link, bool special);
// The same with the hidden attribute the host file carries.
DWORD AttributesOf(const std::string& host, bool directory, bool link, bool special);
// Sets or clears the hidden attribute of the host file: 0 or an error code.
DWORD SetHidden(const std::string& host, bool hidden);

// Checks and splits a path into its components below the root. 0 or an error code.
DWORD SplitPath(LPCWSTR path, bool wildcardLast, std::vector<std::u16string>* parts);

// Finds every component; all but the last must exist as folders (else ERROR_PATH_NOT_FOUND).
DWORD ResolvePath(LPCWSTR path, bool wildcardLast, ResolvedPath* out);

// The last component of a path as written (for failure injection and messages).
std::u16string LastComponent(LPCWSTR path);

// The injected error of this file operation on a name, or 0 (wfile::FailOperation).
DWORD TakeFileFailure(wfile::Op op, std::u16string_view name);

}  // namespace winternal
