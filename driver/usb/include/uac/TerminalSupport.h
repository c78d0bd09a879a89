#pragma once
// What the terminals of every device family share: the checks of a jack copy, the terminal's stored
// endpoint type ("UACUnit%02d" of its terminal id), the flags read from the settings, and the jack
// count with as many records as fit, read in one step.

#include <algorithm>

#include "common/NodeInterfaces.h"
#include "kernel/kernel.h"

// The terminal types whose terminals report jacks: microphones, bidirectional terminals, the analog,
// line and S/PDIF connectors.
bool TerminalTypeHasJacks(USHORT terminalType);

// The selectable types of an output terminal: per entry its endpoint type, the terminal type the
// device uses for it, and its jacks.
struct OutputTypeTables {
  ULONG count = 0;
  ULONG* endpointTypes = nullptr;
  USHORT* terminalTypes = nullptr;
  ULONG* jackCounts = nullptr;
  JackRecord** jacks = nullptr;

  // `count` zeroed entries from paged pool; STATUS_INSUFFICIENT_RESOURCES when any table is missing.
  NTSTATUS Allocate(ULONG entries, ULONG tag);
  // Every jack array (freed with FreeJacks of `tag`), then the tables.
  void Free(ULONG tag);
  // The entry of an endpoint type; STATUS_UNSUCCESSFUL when none.
  NTSTATUS IndexOf(ULONG endpointType, ULONG* index) const;
};

// The checks every terminal makes before it copies `count` records into `bytes` bytes at `buffer`.
NTSTATUS CheckJackCopy(ULONG bytes, const void* buffer, ULONG count);

// The terminal's stored endpoint type: the 4-byte value "UACUnit%02d" of its terminal id.
NTSTATUS ReadWriteTerminalType(PDEVICE_OBJECT deviceObject, ULONG operation, UCHAR terminalId, ULONG* type);

// A 4-byte setting; 0 when absent.
ULONG ReadSettingFlag(PDEVICE_OBJECT deviceObject, const WCHAR* name);

// The jack count and as many whole records as fit, read with the live state first.
template <typename Terminal>
NTSTATUS CopyCountAndJacks(Terminal* terminal, ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = terminal->GetJackCount(count, jackSet);
  if (!NT_SUCCESS(status) || *count == 0) return status;
  const ULONG fitting = std::min(*count, bytes / kJackRecordBytes);
  if (fitting == 0) return STATUS_SUCCESS;
  return terminal->CopyJackRecords(fitting * kJackRecordBytes, records, jackSet);
}
