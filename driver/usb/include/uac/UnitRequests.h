#pragma once
// The requests the descriptor-backed entities send to their unit or terminal: synchronous class and
// vendor requests to the AudioControl interface (wIndex = entity id << 8 | the interface number),
// through the adapter's IUsbDeviceAccess, which the entity asks the device for each time. A reply
// buffer is zeroed before the request and only the bytes that arrived count. Also the terminals'
// jack records, filled from the chip's 8-byte jack entries.

#include "common/NodeInterfaces.h"
#include "usb/usb.h"
#include "usb/usbaudio.h"

struct UnitRequest {
  USHORT function;  // URB_FUNCTION_CLASS_INTERFACE or URB_FUNCTION_VENDOR_INTERFACE
  bool in;
  UCHAR request;
  USHORT value;
};

// *received (may be NULL): the bytes that arrived for an IN request.
NTSTATUS SendUnitRequest(PUNKNOWN device, UCHAR entityId, const UnitRequest& request, PVOID buffer, ULONG length,
                         ULONG* received = nullptr);

// Vendor requests of the headset chip for its terminals.
constexpr UCHAR kChipRead = 0x81;
constexpr UCHAR kChipWrite = 0x01;
constexpr UCHAR kChipTypeList = 0x86;
constexpr USHORT kChipJackEntries = 0x02FF;
constexpr USHORT kChipLiveJacks = 0x0200;
constexpr USHORT kChipOutputType = 0x0800;

// A jack record from an entry {ULONG channel mapping, ULONG configuration word laid out as an HD Audio
// pin configuration default}: colour, connection type, locations; connected while the jack cannot
// tell (bits 8-11 set), and field 8 (Reserved) 1 when it can (presence detection).
void FillJackRecord(JackRecord* record, const UCHAR* entry);

// The terminal's jack records: the first entry request gives the count, the second all entries (at
// most kMaxJackRecords; only entries that arrived whole count). A failed or empty first reply: no
// records and success. *records comes from paged pool (tag 'UA10'); the caller frees it.
NTSTATUS ReadJackRecords(PUNKNOWN device, UCHAR terminalId, ULONG* count, JackRecord** records);

// The channels whose jacks are plugged (bytes 1-4 of the live-state reply); 0 when it fails.
ULONG ReadLiveJackMask(PUNKNOWN device, UCHAR terminalId);

// Connected: the mask shares a bit with the record's channel mapping; otherwise not connected when
// the jack has presence detection, connected when it has none.
void ApplyLiveJacks(JackRecord* records, ULONG count, ULONG mask);
