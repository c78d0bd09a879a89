#pragma once
// The file object a create request makes: one per open of a device, handed to the driver in every
// request on that open. Drivers keep their per-open state in FsContext and FsContext2 and tell
// opens apart by FileName (the part of the path after the device, for example "\Topology").

#include "kernel/object.h"

struct DEVICE_OBJECT;

struct FILE_OBJECT {
  OBJECT_HEADER Header;
  DEVICE_OBJECT* DeviceObject;      // the device the open was sent to (the top of its stack)
  FILE_OBJECT* RelatedFileObject;   // the open this one is made relative to (a pin's filter), or NULL
  UNICODE_STRING FileName;          // may carry binary data after the text (kernel-streaming creates)
  PVOID FsContext;
  PVOID FsContext2;
  ULONG Flags;
  BOOLEAN ReadAccess;
  BOOLEAN WriteAccess;
};
using PFILE_OBJECT = FILE_OBJECT*;

constexpr ULONG FO_CLEANUP_COMPLETE = 0x00004000;
