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

}  // namespace krace
