#pragma once
// A kernel mutex behind the lock operations that pageable set-up code uses. Nested locking by the
// owning thread is allowed (kernel mutex semantics); it must not be taken at raised IRQL.

#include "kernel/kernel.h"

class CMutexLock {
 public:
  CMutexLock() { KeInitializeMutex(&m_Mutex, 0); }
  virtual ~CMutexLock() = default;
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  virtual BOOL Lock() {
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, nullptr);
    return TRUE;
  }
  // The raised-level variants do nothing: a kernel mutex cannot be waited for there.
  virtual BOOL LockAtRaisedLevel() { return FALSE; }
  virtual BOOL Unlock() {
    KeReleaseMutex(&m_Mutex, FALSE);
    return TRUE;
  }
  virtual BOOL UnlockAtRaisedLevel() { return FALSE; }
  // TRUE when the mutex was free (or already ours) and is now held.
  virtual BOOL TryLock() {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, &zero) == STATUS_WAIT_0;
  }
  virtual BOOL UnlockTry() { return Unlock(); }

 private:
  KMUTEX m_Mutex;
};

// Holds a CMutexLock for one scope.
class CMutexGuard {
 public:
  explicit CMutexGuard(CMutexLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
  ~CMutexGuard() { m_Lock.Unlock(); }
  CMutexGuard(const CMutexGuard&) = delete;
  CMutexGuard& operator=(const CMutexGuard&) = delete;

 private:
  CMutexLock& m_Lock;
};
