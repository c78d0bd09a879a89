#pragma once
// Kernel-streaming records the driver fills in for the system.

#include "kernel/ntdef.h"

// Identifies the device to the audio system: maker, product and component GUIDs.
struct KSCOMPONENTID {
  GUID Manufacturer;
  GUID Product;
  GUID Component;
  GUID Name;
  ULONG Version;
  ULONG Revision;
};
using PKSCOMPONENTID = KSCOMPONENTID*;
