#pragma once
// Reference-counted kernel objects (threads, callback objects, and what later layers add). Every
// object starts with an OBJECT_HEADER; ObDereferenceObject frees it at zero through its type's
// delete routine.

#include "kernel/ntdef.h"

enum KOBJECT_TYPE : UCHAR {
  KObjectNone = 0,
  KObjectEvent,
  KObjectMutex,
  KObjectThread,
  KObjectTimer,
  KObjectSemaphore,
  KObjectCallback,
  KObjectFile,
  KObjectDevice,
  KObjectProcess,
  KObjectOther,
};

struct OBJECT_HEADER;
using OB_DELETE_ROUTINE = void (*)(OBJECT_HEADER* object);

struct OBJECT_HEADER {
  LONG PointerCount;
  LONG HandleCount;
  KOBJECT_TYPE ObjectType;
  OB_DELETE_ROUTINE Delete;
};

// Object types the object manager checks in ObReferenceObjectByHandle.
using POBJECT_TYPE = const KOBJECT_TYPE*;
extern POBJECT_TYPE PsThreadType;
extern POBJECT_TYPE ExCallbackObjectType;
extern POBJECT_TYPE IoFileObjectType;

enum KPROCESSOR_MODE : UCHAR { KernelMode = 0, UserMode = 1 };
using ACCESS_MASK = ULONG;
constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001FFFFF;

// Every kernel object starts with this header; `object` may be any pointer to one.
void ObReferenceObject(PVOID object);
void ObDereferenceObject(PVOID object);
LONG ObGetReferenceCount(PVOID object);

// Kernel handles are the object's address with a handle count; ZwClose drops the handle's reference.
// Handles of a user process (kernel/process.h) are looked up in the current process's table; from
// UserMode only those are valid, and the access asked for must have been granted to the handle
// (else STATUS_ACCESS_DENIED).
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                   KPROCESSOR_MODE mode, PVOID* object, PVOID handleInformation);
NTSTATUS ZwClose(HANDLE handle);

// For layers that create objects: set up the header with one pointer reference.
void ObInitializeObject(OBJECT_HEADER* header, KOBJECT_TYPE type, OB_DELETE_ROUTINE deleteRoutine);
HANDLE ObCreateHandle(OBJECT_HEADER* header);
