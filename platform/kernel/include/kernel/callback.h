#pragma once
// Named executive callback objects: create or open by name, register and unregister functions,
// notify them synchronously in registration order.

#include "kernel/object.h"

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};
constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
constexpr ULONG OBJ_PERMANENT = 0x10;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;

void InitializeObjectAttributes(OBJECT_ATTRIBUTES* attributes, UNICODE_STRING* name, ULONG flags,
                                HANDLE root, PVOID security);

struct CALLBACK_OBJECT;
using PCALLBACK_OBJECT = CALLBACK_OBJECT*;
using PCALLBACK_FUNCTION = void (*)(PVOID context, PVOID argument1, PVOID argument2);

// Opens the named object, or creates it when `create` is set. The caller gets one reference.
NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, OBJECT_ATTRIBUTES* attributes, BOOLEAN create,
                          BOOLEAN allowMultipleCallbacks);
// Returns a registration handle, or NULL (second registration where multiple are not allowed).
PVOID ExRegisterCallback(PCALLBACK_OBJECT callbackObject, PCALLBACK_FUNCTION function, PVOID context);
void ExUnregisterCallback(PVOID registration);
void ExNotifyCallback(PCALLBACK_OBJECT callbackObject, PVOID argument1, PVOID argument2);

namespace kcallback {
// Registrations currently on the named object (0 when it does not exist).
ULONG RegistrationCount(const WCHAR* name);
}  // namespace kcallback
