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

// Where a family reads a terminal's jacks: the entry request (a count byte, then 8-byte entries), the
// live-state request (6 bytes, the plugged channels in bytes 1-4), whether a record marks presence
// detection in field 8 (a jack without it counts as connected), whether a failed entry request fails
// the read, and the pool tag of the records.
struct JackRequests {
  UnitRequest entries;
  UnitRequest live;
  bool presenceField;
  bool countRequired;
  ULONG tag;
};
// The headset chip's vendor requests of Audio Class 1 terminals.
extern const JackRequests kChipJacks;

// A jack record from an entry {ULONG channel mapping, ULONG configuration word laid out as an HD Audio
// pin configuration default}: colour, connection type, locations; connected while the jack cannot
// tell (bits 8-11 set); with `presenceField`, field 8 (Reserved) 1 when it can (presence detection).
void FillJackRecord(JackRecord* record, const UCHAR* entry, bool presenceField = true);

// The terminal's jack records: the first entry request gives the count, the second all entries (at
// most kMaxJackRecords; only entries that arrived whole count). A first reply that is empty, or that
// failed when the count is not required: no records and success. *records comes from paged pool
// (the requests' tag); the caller frees it with FreeJacks.
NTSTATUS ReadJackRecords(PUNKNOWN device, UCHAR terminalId, ULONG* count, JackRecord** records,
                         const JackRequests& how = kChipJacks);
void FreeJacks(JackRecord*& jacks, const JackRequests& how = kChipJacks);

// The channels whose jacks are plugged (bytes 1-4 of the live-state reply); 0 when it fails.
// *status (may be NULL): the request's status.
ULONG ReadLiveJackMask(PUNKNOWN device, UCHAR terminalId, const JackRequests& how = kChipJacks,
                       NTSTATUS* status = nullptr);

// Connected: the mask shares a bit with the record's channel mapping; otherwise, where records mark
// presence detection, connected when the jack has none.
void ApplyLiveJacks(JackRecord* records, ULONG count, ULONG mask, const JackRequests& how = kChipJacks);
