#pragma once
// The driver's persistent settings: values under the "Settings" subkey of its driver (software)
// registry key, optionally in a further subkey. Every failure is returned to the caller, who keeps
// its default; STATUS_OBJECT_NAME_NOT_FOUND means the value is absent.

#include "kernel/kernel.h"

constexpr ULONG kSettingRead = 1;
constexpr ULONG kSettingWrite = 2;

// Reads (`operation` 1) or writes (2) one value; any other operation succeeds without access. Only
// REG_SZ, REG_BINARY and REG_DWORD are accepted as `type` (STATUS_UNSUCCESSFUL otherwise). A read
// copies data of any registry type that fits `size` and zeroes the rest of the buffer; longer data
// fails.
NTSTATUS ReadWriteSetting(PDEVICE_OBJECT deviceObject, ULONG operation, const WCHAR* subkey, const WCHAR* valueName,
                          ULONG type, PVOID buffer, ULONG size);

// REG_BINARY under "Settings" itself.
NTSTATUS ReadWriteSettingByName(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size,
                                const WCHAR* valueName);

// The same with the value name "%s%d" of `prefix` and `index` (at most 49 characters, else
// STATUS_INVALID_PARAMETER).
NTSTATUS ReadWriteSettingIndexed(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size,
                                 const WCHAR* prefix, ULONG index);
