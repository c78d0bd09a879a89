#pragma once
// Device interfaces: a driver registers an interface of a class on its physical device object
// (optionally with a reference string) and gets its symbolic link, then enables and disables it.
// User mode finds the enabled interfaces of a class and opens one by its link: the open goes to the
// top of the physical device's stack with the reference string as the file name ("\" + string).
//
// A registration lives until its physical device object is deleted (registering the same class and
// reference string again gives the same link). Links have the form
// "\??\<instance with '\' as '#'>#{class}\<reference string>".

#include <string>
#include <vector>

#include "kernel/device.h"

// Interface-state changes answer STATUS_OBJECT_NAME_EXISTS when the interface already is in the
// state asked for; an unknown link gives STATUS_OBJECT_NAME_NOT_FOUND.
constexpr NTSTATUS STATUS_OBJECT_NAME_EXISTS = 0x40000000;

// *symbolicLinkName gets a paged-pool copy of the link (free it with RtlFreeUnicodeString).
// A device that is not a physical device object (has no binding and lies above another):
// STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDeviceObject, const GUID* interfaceClassGuid,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName);
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable);

namespace kdevinterface {

struct Interface {
  std::u16string link;
  GUID interfaceClass;
  PDEVICE_OBJECT physicalDevice;
  std::u16string referenceString;
  bool enabled;
};

// The enabled interfaces of a class, in registration order (what user mode enumerates).
std::vector<std::u16string> Enumerate(const GUID& interfaceClass);
// Every registration (enabled or not) of a physical device.
std::vector<Interface> Registered(PDEVICE_OBJECT physicalDevice);
// A link, case-insensitively; FALSE when no interface has it.
bool Find(const std::u16string& link, Interface* found);

}  // namespace kdevinterface
