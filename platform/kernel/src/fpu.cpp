/*
 * Saves and restores the calling thread's x87 control word and SSE control register, not the
 * contents of the floating-point registers. A successful save marks the buffer and raises a
 * per-thread count, and a restore demands the mark, clears it and lowers the count. Restoring must
 * therefore happen once per save and on the same thread.
 */
#include "kernel/fpu.h"

#include <xmmintrin.h>

#include <atomic>

#include "kernel/irql.h"

namespace {
constexpr ULONG kSaveMagic = 0x46505553;  // "SUPF"
std::atomic<long> g_failSaves{0};
thread_local long t_outstanding = 0;

unsigned short ReadX87Control() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void WriteX87Control(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Injected failures are a count, not an ordering between the threads that save.
bool TakeFailure() {
  long remaining = g_failSaves.load(std::memory_order_relaxed);
  // A positive count is used up one save at a time, so 2 fails two saves; a negative one fails
  // them all. A lost exchange reloads `remaining` and tries again.
  while (remaining != 0) {
    const long next = remaining > 0 ? remaining - 1 : remaining;
    if (g_failSaves.compare_exchange_weak(remaining, next, std::memory_order_relaxed)) return true;
  }
  return false;
}
}  // namespace

NTSTATUS KeSaveFloatingPointState(KFLOATING_SAVE* save) {
  // Cleared first, so a buffer whose save failed is refused by the restore.
  save->Magic = 0;
  if (TakeFailure()) return STATUS_ILLEGAL_FLOAT_CONTEXT;
  save->ControlWord = ReadX87Control();
  save->Mxcsr = _mm_getcsr();
  save->Magic = kSaveMagic;
  ++t_outstanding;
  return STATUS_SUCCESS;
}

NTSTATUS KeRestoreFloatingPointState(KFLOATING_SAVE* save) {
  if (save->Magic != kSaveMagic) KeBugCheckEx("KeRestoreFloatingPointState without a successful save");
  WriteX87Control(static_cast<unsigned short>(save->ControlWord));
  _mm_setcsr(save->Mxcsr);
  save->Magic = 0;
  --t_outstanding;
  return STATUS_SUCCESS;
}

ULONG KeReadSseControl() { return _mm_getcsr(); }
void KeWriteSseControl(ULONG value) { _mm_setcsr(value); }

namespace kfpu {
void FailSaves(long count) { g_failSaves.store(count, std::memory_order_relaxed); }
long OutstandingSaves() { return t_outstanding; }
}  // namespace kfpu
