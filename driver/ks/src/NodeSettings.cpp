/*
 * Turns a node id, and for channel settings an endpoint type as well, into a setting name and
 * passes the read or write on to the core settings.
 */
#include "ks/NodeSettings.h"

#include "core/Settings.h"

namespace {
constexpr ULONG kNameChars = 50;
}

NTSTATUS ReadWriteChannelSetting(PDEVICE_OBJECT deviceObject, ULONG operation, ULONG nodeId, ULONG endpointType,
                                 ULONG channel, PVOID value, ULONG size) {
  WCHAR prefix[kNameChars];
  // Node 5 with endpoint type 7 gives "Unit05_ 7_"; the blank from %2d belongs to the name.
  const NTSTATUS status = RtlStringCchPrintfW(prefix, kNameChars, u"%s%02d_%2d_", u"Unit", nodeId, endpointType);
  if (!NT_SUCCESS(status)) return status;
  return ReadWriteSettingIndexed(deviceObject, operation, value, size, prefix, channel);
}

NTSTATUS ReadWriteNodeSetting(PDEVICE_OBJECT deviceObject, ULONG operation, ULONG nodeId, PVOID value, ULONG size) {
  WCHAR name[kNameChars];
  const NTSTATUS status = RtlStringCchPrintfW(name, kNameChars, u"%s%02d_", u"Unit", nodeId);
  if (!NT_SUCCESS(status)) return status;
  return ReadWriteSettingByName(deviceObject, operation, value, size, name);
}
