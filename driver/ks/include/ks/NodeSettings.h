#pragma once
// Where control nodes keep their values under the driver's "Settings" key (REG_BINARY):
//   per channel  "Unit" + id ("%02d") + "_" + endpoint type ("%2d") + "_" + channel, e.g. "Unit05_ 1_0";
//   one value    "Unit" + id ("%02d") + "_", e.g. "Unit13_".
// The id is the node's entity id; the endpoint type is the one of the output the node feeds, so a
// node keeps one set of values per endpoint type.

#include "kernel/kernel.h"

NTSTATUS ReadWriteChannelSetting(PDEVICE_OBJECT deviceObject, ULONG operation, ULONG nodeId, ULONG endpointType,
                                 ULONG channel, PVOID value, ULONG size);
NTSTATUS ReadWriteNodeSetting(PDEVICE_OBJECT deviceObject, ULONG operation, ULONG nodeId, PVOID value, ULONG size);
