#pragma once
// The status block that I/O services fill in: final status and a count (bytes moved, or what the
// request did).

#include "kernel/ntdef.h"

struct IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;
