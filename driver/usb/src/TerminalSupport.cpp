#include "uac/TerminalSupport.h"

#include "core/Settings.h"

namespace {

constexpr ULONG kSettingNameChars = 32;

}  // namespace

NTSTATUS CheckJackCopy(ULONG bytes, const void* buffer, ULONG count) {
  if (buffer == nullptr || bytes == 0 || count == 0 || bytes < count * kJackRecordBytes) return STATUS_INVALID_PARAMETER;
  return STATUS_SUCCESS;
}

NTSTATUS ReadWriteTerminalType(PDEVICE_OBJECT deviceObject, ULONG operation, UCHAR terminalId, ULONG* type) {
  WCHAR name[kSettingNameChars];
  RtlStringCchPrintfW(name, kSettingNameChars, u"%s%02d", u"UACUnit", terminalId);
  return ReadWriteSettingByName(deviceObject, operation, type, sizeof *type, name);
}

ULONG ReadSettingFlag(PDEVICE_OBJECT deviceObject, const WCHAR* name) {
  ULONG value = 0;
  if (!NT_SUCCESS(ReadWriteSettingByName(deviceObject, kSettingRead, &value, sizeof value, name))) value = 0;
  return value;
}
