#pragma once
// Interrupt request level per thread, spin locks and interlocked operations.

#include <atomic>

#include "kernel/ntdef.h"

using KIRQL = UCHAR;
constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;
constexpr KIRQL HIGH_LEVEL = 31;

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql);
void KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

// Aborts with a clear message when the current IRQL is above `maximum`; the kernel's paging and
// waiting services call it, and driver code may call it where it relies on a level.
void KeAssertIrqlAtMost(KIRQL maximum, const char* what);

// Stops the process with a message, as a bug check would.
[[noreturn]] void KeBugCheckEx(const char* reason);

struct KSPIN_LOCK {
  std::atomic<ULONG_PTR> owner{0};  // id of the holding thread, 0 when free
};
using PKSPIN_LOCK = KSPIN_LOCK*;

void KeInitializeSpinLock(KSPIN_LOCK* lock);
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);
// TRUE when some thread holds the lock.
BOOLEAN KeTestSpinLock(KSPIN_LOCK* lock);

struct KLOCK_QUEUE_HANDLE {
  KSPIN_LOCK* Lock;
  KIRQL OldIrql;
};
void KeAcquireInStackQueuedSpinLock(KSPIN_LOCK* lock, KLOCK_QUEUE_HANDLE* handle);
void KeReleaseInStackQueuedSpinLock(KLOCK_QUEUE_HANDLE* handle);
void KeAcquireInStackQueuedSpinLockAtDpcLevel(KSPIN_LOCK* lock, KLOCK_QUEUE_HANDLE* handle);
void KeReleaseInStackQueuedSpinLockFromDpcLevel(KLOCK_QUEUE_HANDLE* handle);

// Interlocked operations return the new value (increment, decrement) or the old one (the rest).
LONG InterlockedIncrement(volatile LONG* target);
LONG InterlockedDecrement(volatile LONG* target);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);
LONG InterlockedOr(volatile LONG* target, LONG value);
LONG InterlockedAnd(volatile LONG* target, LONG value);

// Single loads and stores of values that other threads change with interlocked operations or read
// without a lock (flags, counts, single bytes): they make the intent visible and never tear.
// Acquire orders what comes after the read, Release what comes before the write; NoFence orders
// nothing.
inline LONG ReadNoFence(const volatile LONG* source) { return __atomic_load_n(source, __ATOMIC_RELAXED); }
inline LONG ReadAcquire(const volatile LONG* source) { return __atomic_load_n(source, __ATOMIC_ACQUIRE); }
inline void WriteNoFence(volatile LONG* destination, LONG value) {
  __atomic_store_n(destination, value, __ATOMIC_RELAXED);
}
inline UCHAR ReadUCharAcquire(const volatile UCHAR* source) { return __atomic_load_n(source, __ATOMIC_ACQUIRE); }
inline void WriteUCharRelease(volatile UCHAR* destination, UCHAR value) {
  __atomic_store_n(destination, value, __ATOMIC_RELEASE);
}
inline PVOID ReadPointerAcquire(PVOID const volatile* source) { return __atomic_load_n(source, __ATOMIC_ACQUIRE); }
