#pragma once
// The race-check build (ThreadSanitizer, CORVANE_TSAN). In it the stand-in tells the race detector
// what its kernel objects synchronise, so that only the driver's own synchronisation orders its
// threads: spin locks and kernel mutexes (which the detector's lock-order check also watches), events
// and thread ends that a wait is satisfied by, DPCs and work items after their queuing, DPC flushes,
// and interlocked operations. The stand-in's own bookkeeping locks (pool, dispatcher, DPC queue,
// timers, work queue, debug log, callback names) and the clock order nothing.

#if defined(__SANITIZE_THREAD__)
#define CORVANE_RACE_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_RACE_CHECK 1
#endif
#endif

namespace krace {

#ifdef CORVANE_RACE_CHECK
inline constexpr bool kEnabled = true;
#else
inline constexpr bool kEnabled = false;
#endif

// A user process's accesses to memory it shares with a driver (a block mapped into the process):
// the driver takes what it finds there as it is and orders none of its own state by it, as user
// mode may write the block at any moment. The race check does not watch the accesses a user-mode
// peer makes inside this scope; the driver's own accesses to the block stay watched among its
// threads.
class UserModeAccess {
 public:
#ifdef CORVANE_RACE_CHECK
  UserModeAccess();
  ~UserModeAccess();
#else
  UserModeAccess() {}   // user-provided, so a scope's guard is no unused variable
  ~UserModeAccess() {}
#endif
  UserModeAccess(const UserModeAccess&) = delete;
  UserModeAccess& operator=(const UserModeAccess&) = delete;
};

}  // namespace krace
