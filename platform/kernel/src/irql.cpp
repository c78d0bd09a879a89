/*
 * Keeps an interrupt level for each thread as a plain thread-local number, and builds spin locks
 * and interlocked operations on atomics. Raising the level blocks nothing; it only lets the checks
 * stop code that runs at a wrong level. A lock stores its owner's thread token, so taking it twice
 * or releasing it from another thread ends the process. The acquire calls that raise the level
 * wrap the DpcLevel ones, and each needs its matching release.
 */
#include "kernel/irql.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "internal.h"
#include "racecheck.h"

namespace {
thread_local KIRQL t_irql = PASSIVE_LEVEL;
thread_local char t_token;  // its address identifies the thread

constexpr int kSpinsBeforeYield = 64;

const char* IrqlName(KIRQL irql) {
  switch (irql) {
    case PASSIVE_LEVEL: return "PASSIVE_LEVEL";
    case APC_LEVEL: return "APC_LEVEL";
    case DISPATCH_LEVEL: return "DISPATCH_LEVEL";
    default: return "a device IRQL";
  }
}
}  // namespace

namespace kinternal {
// Two live threads never share this address and it is not zero, which leaves 0 to mean an unowned
// lock.
std::uintptr_t CurrentThreadToken() { return reinterpret_cast<std::uintptr_t>(&t_token); }
}  // namespace kinternal

// Does not return, so callers need no error path after a failed check.
void KeBugCheckEx(const char* reason) {
  std::fprintf(stderr, "\n*** KERNEL BUG CHECK: %s\n", reason);
  std::fflush(stderr);
  std::abort();
}

KIRQL KeGetCurrentIrql() { return t_irql; }

void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql) {
  if (newIrql < t_irql) KeBugCheckEx("KeRaiseIrql to a level below the current one");
  *oldIrql = t_irql;
  t_irql = newIrql;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > t_irql) KeBugCheckEx("KeLowerIrql to a level above the current one");
  t_irql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

void KeAssertIrqlAtMost(KIRQL maximum, const char* what) {
  if (t_irql <= maximum) return;
  std::string message = std::string(what) + " at " + IrqlName(t_irql) + " (allowed up to " + IrqlName(maximum) + ")";
  KeBugCheckEx(message.c_str());
}

void KeInitializeSpinLock(KSPIN_LOCK* lock) {
  lock->owner.store(0, std::memory_order_relaxed);
  kinternal::LockCreated(lock, false);
}

void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) {
  if (t_irql < DISPATCH_LEVEL) KeBugCheckEx("KeAcquireSpinLockAtDpcLevel below DISPATCH_LEVEL");
  const std::uintptr_t me = kinternal::CurrentThreadToken();
  // Relaxed is enough: only this thread stores its own token, so it cannot mistake another owner
  // for itself.
  if (lock->owner.load(std::memory_order_relaxed) == me) KeBugCheckEx("spin lock acquired twice by its owner");
  kinternal::BeforeLock(lock, false);
  for (int spins = 0;; ++spins) {
    // Reset on each try, because a failed exchange writes the current owner here; kept, that value
    // would let the next try take a lock that is still held.
    ULONG_PTR expected = 0;
    if (lock->owner.compare_exchange_weak(expected, me, std::memory_order_acquire)) break;
    // The first 64 failed tries (0 to 63) retry at once; later ones yield so that the owner can
    // run.
    if (spins >= kSpinsBeforeYield) std::this_thread::yield();
  }
  kinternal::AfterLock(lock, true, false);
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) {
  if (lock->owner.load(std::memory_order_relaxed) != kinternal::CurrentThreadToken())
    KeBugCheckEx("spin lock released by a thread that does not hold it");
  kinternal::BeforeUnlock(lock);
  lock->owner.store(0, std::memory_order_release);
  kinternal::AfterUnlock(lock);
}

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
  // Unlocked before the level drops, so the lock is not held below DISPATCH_LEVEL.
  KeReleaseSpinLockFromDpcLevel(lock);
  KeLowerIrql(oldIrql);
}

BOOLEAN KeTestSpinLock(KSPIN_LOCK* lock) { return lock->owner.load(std::memory_order_relaxed) != 0; }

void KeAcquireInStackQueuedSpinLock(KSPIN_LOCK* lock, KLOCK_QUEUE_HANDLE* handle) {
  // There is no queue: the handle only carries the lock and old level to the release call, and
  // waiters get the lock in no set order.
  handle->Lock = lock;
  KeAcquireSpinLock(lock, &handle->OldIrql);
}

void KeReleaseInStackQueuedSpinLock(KLOCK_QUEUE_HANDLE* handle) { KeReleaseSpinLock(handle->Lock, handle->OldIrql); }

void KeAcquireInStackQueuedSpinLockAtDpcLevel(KSPIN_LOCK* lock, KLOCK_QUEUE_HANDLE* handle) {
  handle->Lock = lock;
  handle->OldIrql = DISPATCH_LEVEL;
  KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseInStackQueuedSpinLockFromDpcLevel(KLOCK_QUEUE_HANDLE* handle) {
  KeReleaseSpinLockFromDpcLevel(handle->Lock);
}

// Increment and decrement return the new value; the other operations below return the old one.
LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  // On failure the builtin writes the value it found into comparand; on success comparand already
  // equals it, so the old value comes back either way. Target 5 with comparand 5 and exchange 9
  // becomes 9 and returns 5; target 7 stays 7 and returns 7.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
LONG InterlockedOr(volatile LONG* target, LONG value) { return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST); }
LONG InterlockedAnd(volatile LONG* target, LONG value) { return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST); }
