#pragma once
// What the stand-in tells the race detector (kernel/racecheck.h). Outside the race-check build every
// function here is empty.
//
// Bookkeeping locks are held inside a HiddenSection: the detector neither sees their lock and unlock
// as synchronisation nor the accesses to what they guard. What a kernel object really orders is
// stated with HappensBefore (the signalling side, before it publishes) and HappensAfter (the side
// that saw it, after it did); both take effect inside a hidden section too.

#include "kernel/racecheck.h"

namespace kinternal {

#ifdef CORVANE_RACE_CHECK

class HiddenSection {
 public:
  HiddenSection();
  ~HiddenSection();
  HiddenSection(const HiddenSection&) = delete;
  HiddenSection& operator=(const HiddenSection&) = delete;
};

void HappensBefore(const volatile void* object);
void HappensAfter(const volatile void* object);

// Spin locks and kernel mutexes, for the detector's lock-order check as well. A (re)initialised lock
// forgets what it ordered before.
void LockCreated(const volatile void* lock, bool recursive);
void BeforeLock(const volatile void* lock, bool tryOnly);
void AfterLock(const volatile void* lock, bool acquired, bool tryOnly);
void BeforeUnlock(const volatile void* lock);
void AfterUnlock(const volatile void* lock);

#else

class HiddenSection {
 public:
  HiddenSection() = default;
  HiddenSection(const HiddenSection&) = delete;
  HiddenSection& operator=(const HiddenSection&) = delete;
};

inline void HappensBefore(const volatile void*) {}
inline void HappensAfter(const volatile void*) {}
inline void LockCreated(const volatile void*, bool) {}
inline void BeforeLock(const volatile void*, bool) {}
inline void AfterLock(const volatile void*, bool, bool) {}
inline void BeforeUnlock(const volatile void*) {}
inline void AfterUnlock(const volatile void*) {}

#endif

// A bookkeeping lock held in a hidden section: `Lock` is std::lock_guard or std::unique_lock of a
// std::mutex. The section begins before the lock is taken and ends after it is released.
template <typename Lock>
struct Hidden {
  template <typename Mutex>
  explicit Hidden(Mutex& mutex) : lock(mutex) {}
  HiddenSection section;
  Lock lock;
};

}  // namespace kinternal
