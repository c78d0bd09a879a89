#pragma once
// Files on Windows paths. "C:\..." (any drive letter) and "\..." map onto one root folder of the
// host; each component is matched case-insensitively against what exists (upper-cased ordinal, as
// NTFS does), and a new name is created as written. "\" and "/" both separate, repeated separators
// count as one. Refused with ERROR_INVALID_NAME: relative and UNC paths, "." and ".." components,
// names invalid on Windows (control characters, <>:"|?*, a trailing dot or blank, device names such
// as CON or LPT1); wildcards only in the last component of a search. A path of MAX_PATH (260) or
// more characters gives ERROR_FILENAME_EXCED_RANGE. No name can leave the root folder.
//
// Folder listings come in one fixed order (upper-cased ordinal, "." and ".." first below the root),
// because callers let the first file found win. A symbolic link reports FILE_ATTRIBUTE_REPARSE_POINT
// (with FILE_ATTRIBUTE_DIRECTORY when it leads to a folder), a pipe, socket or device
// FILE_ATTRIBUTE_DEVICE. Share modes are accepted and not enforced.

#include <string>

#include "win32/types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// CreateFileW: the five dispositions; CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
// (and succeed) when the file was there. A folder cannot be opened (ERROR_ACCESS_DENIED).
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL DeleteFileW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
// Creates every missing folder of the path up to its last backslash (the ANSI path of the debug-help
// library's function; the ANSI code page is UTF-8).
BOOL MakeSureDirectoryPathExists(LPCSTR path);

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace wfile {

// The host folder that "C:\" stands for; empty: no root (every operation fails with
// ERROR_PATH_NOT_FOUND).
void SetRoot(const std::string& hostFolder);
std::string Root();

// A fresh host folder "/tmp/<prefix>-XXXXXX" that "C:\" stands for while this object lives (for the
// panel's tools); the previous root is put back and the folder removed at the end. Ok() is false
// when no folder could be made (then "C:\" stands for nothing).
class ScratchRoot {
 public:
  explicit ScratchRoot(const std::string& prefix);
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Replaces the file's content at once: the bytes go to a temporary file in the same folder, which
// then takes the file's name. On any failure the old file stays as it was and no temporary file is
// left. TRUE, or FALSE with the last error.
BOOL WriteFileAtomically(LPCWSTR path, const void* bytes, size_t size);

// Reads a whole file of at most `maxBytes` bytes. FALSE with the last error when it cannot be read;
// ERROR_FILE_TOO_LARGE when it is larger.
BOOL ReadWholeFile(LPCWSTR path, size_t maxBytes, std::string* bytes);

// TRUE when `name` can be one component of a path: not empty, not "." or "..", no separator,
// wildcard or other character that Windows refuses in a name, no trailing dot or blank, no device name.
bool IsValidFileName(std::u16string_view name);

// Failure injection. The operation of a path (or of an open file's name) whose last component
// equals `name` (case-insensitive; nullptr: any) fails with `error` `count` times (-1: until
// cleared) after `skip` such operations have succeeded.
enum class Op { Open, Read, Write, Size, Delete, CreateDirectory, Find, Rename };
void FailOperation(Op op, DWORD error, const char16_t* name = nullptr, long count = 1, long skip = 0);
void ClearFailures();

long LiveFileHandles();
long LiveFindHandles();
// Closes every file and search handle (test reset).
void CloseAll();

}  // namespace wfile
