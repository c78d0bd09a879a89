#pragma once
// Floating-point state save and restore around driver floating-point sections, and the SSE control
// register. The save can be made to fail, as the real one can.

#include "kernel/ntdef.h"

struct KFLOATING_SAVE {
  ULONG ControlWord;  // x87 control word
  ULONG Mxcsr;        // SSE control and status register
  ULONG Magic;
};

NTSTATUS KeSaveFloatingPointState(KFLOATING_SAVE* save);
NTSTATUS KeRestoreFloatingPointState(KFLOATING_SAVE* save);

// The SSE control register (flush-to-zero is bit 15, rounding bits 13 and 14).
ULONG KeReadSseControl();
void KeWriteSseControl(ULONG value);
constexpr ULONG SSE_FLUSH_TO_ZERO = 0x8000;
constexpr ULONG SSE_ROUNDING_MASK = 0x6000;

namespace kfpu {
// The next `count` saves fail with STATUS_ILLEGAL_FLOAT_CONTEXT (-1: all until cleared).
void FailSaves(long count);
// Saves made on this thread that are not yet restored.
long OutstandingSaves();
}  // namespace kfpu
