#pragma once
// Files: open an existing file for reading, read it at an offset, close it with ZwClose. Names begin
// with "\SystemRoot\", which maps onto a host folder; each component below it is matched
// case-insensitively, and "." or ".." components are refused, so no name leaves that folder.

#include <string>

#include "kernel/callback.h"
#include "kernel/iostatus.h"

constexpr ACCESS_MASK GENERIC_READ = 0x80000000;
constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
constexpr ACCESS_MASK FILE_READ_DATA = 0x0001;

constexpr ULONG FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr ULONG FILE_SHARE_READ = 0x1;

constexpr ULONG FILE_SUPERSEDE = 0;
constexpr ULONG FILE_OPEN = 1;
constexpr ULONG FILE_CREATE = 2;

constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x40;

constexpr ULONG_PTR FILE_OPENED = 1;

constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);

// Only FILE_OPEN of an existing file is served (other dispositions: STATUS_NOT_SUPPORTED). A missing
// file gives STATUS_OBJECT_NAME_NOT_FOUND, a missing folder STATUS_OBJECT_PATH_NOT_FOUND, a name
// outside "\SystemRoot\" or with "." / ".." components STATUS_OBJECT_NAME_INVALID. PASSIVE_LEVEL.
NTSTATUS ZwCreateFile(HANDLE* file, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* ioStatus,
                      PLARGE_INTEGER allocationSize, ULONG fileAttributes, ULONG shareAccess, ULONG disposition,
                      ULONG createOptions, PVOID eaBuffer, ULONG eaLength);

// Reads up to `length` bytes at *byteOffset (NULL: where the last read ended). Past the end:
// STATUS_END_OF_FILE with 0 bytes; a short read at the end succeeds with the bytes there.
NTSTATUS ZwReadFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext, IO_STATUS_BLOCK* ioStatus,
                    PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, ULONG* key);

namespace kfile {

// The host folder "\SystemRoot\" stands for; empty: no system folder (every open fails).
void SetSystemRoot(const std::string& hostFolder);
std::string SystemRoot();

// Failure injection: the next `count` opens whose last name component matches `name`
// (case-insensitive; nullptr: any) fail with `status`; reads that reach `offset` or beyond fail
// with `status` until cleared. count -1: until cleared.
void FailOpen(const WCHAR* name, NTSTATUS status, long count = 1);
void FailReadsFrom(LONGLONG offset, NTSTATUS status);
void ClearFailures();

}  // namespace kfile
