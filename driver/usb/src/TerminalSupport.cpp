/*
 * Supports the audio terminals with stored settings, jack checks and a set of tables about output
 * types. The four arrays of OutputTypeTables are parallel: one index, found by IndexOf, selects an
 * entry in all of them. Allocate must succeed before the entries are filled, and Free needs the
 * same tag.
 */
#include "uac/TerminalSupport.h"

#include <cstring>

#include "core/Settings.h"
#include "usb/usbaudio.h"

namespace {

constexpr ULONG kSettingNameChars = 32;

}  // namespace

NTSTATUS CheckJackCopy(ULONG bytes, const void* buffer, ULONG count) {
  if (buffer == nullptr || bytes == 0 || count == 0 || bytes < count * kJackRecordBytes) return STATUS_INVALID_PARAMETER;
  return STATUS_SUCCESS;
}

NTSTATUS ReadWriteTerminalType(PDEVICE_OBJECT deviceObject, ULONG operation, UCHAR terminalId, ULONG* type) {
  WCHAR name[kSettingNameChars];
  // Two digits at least: id 5 gives UACUnit05 and id 200 gives UACUnit200. Reads and writes of a
  // terminal's type thus meet at one name.
  RtlStringCchPrintfW(name, kSettingNameChars, u"%s%02d", u"UACUnit", terminalId);
  return ReadWriteSettingByName(deviceObject, operation, type, sizeof *type, name);
}

ULONG ReadSettingFlag(PDEVICE_OBJECT deviceObject, const WCHAR* name) {
  ULONG value = 0;
  // A missing setting and a stored 0 look the same to the caller.
  if (!NT_SUCCESS(ReadWriteSettingByName(deviceObject, kSettingRead, &value, sizeof value, name))) value = 0;
  return value;
}

bool TerminalTypeHasJacks(USHORT type) {
  return (type >= AUDIO_TERMINAL_MICROPHONE && type <= AUDIO_TERMINAL_MICROPHONE_LAST) ||
         (type >= AUDIO_TERMINAL_HANDSET && type <= AUDIO_TERMINAL_BIDIRECTIONAL_LAST) ||
         type == AUDIO_TERMINAL_ANALOG_CONNECTOR || type == AUDIO_TERMINAL_LINE_CONNECTOR || type == AUDIO_TERMINAL_SPDIF;
}

NTSTATUS OutputTypeTables::Allocate(ULONG entries, ULONG tag) {
  endpointTypes = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, entries * sizeof(ULONG), tag));
  terminalTypes = static_cast<USHORT*>(ExAllocatePoolWithTag(PagedPool, entries * sizeof(USHORT), tag));
  jackCounts = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, entries * sizeof(ULONG), tag));
  jacks = static_cast<JackRecord**>(ExAllocatePoolWithTag(PagedPool, entries * sizeof(JackRecord*), tag));
  if (endpointTypes == nullptr || terminalTypes == nullptr || jackCounts == nullptr || jacks == nullptr)
    return STATUS_INSUFFICIENT_RESOURCES;
  // Free skips null records, so the jack pointers must start as null. The two type arrays keep
  // their raw contents until filled.
  std::memset(jackCounts, 0, entries * sizeof(ULONG));
  std::memset(jacks, 0, entries * sizeof(JackRecord*));
  // Set last, so an empty set whose allocation fails keeps a count of 0 and Free does not walk
  // jack pointers that were not cleared.
  count = entries;
  return STATUS_SUCCESS;
}

void OutputTypeTables::Free(ULONG tag) {
  for (ULONG i = 0; jacks != nullptr && i < count; ++i)
    if (jacks[i] != nullptr) ExFreePoolWithTag(jacks[i], tag);
  for (void* table : {static_cast<void*>(endpointTypes), static_cast<void*>(terminalTypes),
                      static_cast<void*>(jackCounts), static_cast<void*>(jacks)})
    if (table != nullptr) ExFreePoolWithTag(table, tag);
  *this = {};
}

// The first match wins; without one, index is left unwritten.
NTSTATUS OutputTypeTables::IndexOf(ULONG endpointType, ULONG* index) const {
  for (ULONG i = 0; i < count; ++i) {
    if (endpointTypes[i] != endpointType) continue;
    *index = i;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}
