/*
 * Tells ThreadSanitizer which ordering kernel objects and locks provide; it is compiled only with
 * CORVANE_RACE_CHECK. Hidden sections make the detector ignore synchronisation, reads and writes
 * on the current thread, and the happens-before calls lift the synchronisation part for a moment
 * so that their edge still registers. The lock functions bracket a real lock operation and must be
 * called in before/after pairs around it.
 */
#include "racecheck.h"

#ifdef CORVANE_RACE_CHECK

#include <sanitizer/tsan_interface.h>

// The detector's dynamic annotations (its runtime exports them; no header declares them).
extern "C" {
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}

namespace {

// Hidden sections nest (the timer table queues DPCs and signals timers): only the outermost one
// switches the detector.
thread_local int t_hiddenDepth = 0;

void* Address(const volatile void* object) { return const_cast<void*>(object); }

// Runs `annotate` with synchronisation visible again, also inside a hidden section.
template <typename Annotate>
void Visibly(Annotate annotate) {
  // One End is enough at any depth, because only the outermost section issued a Begin. Reads and
  // writes stay ignored meanwhile.
  if (t_hiddenDepth > 0) AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  annotate();
  if (t_hiddenDepth > 0) AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
}

}  // namespace

namespace kinternal {

HiddenSection::HiddenSection() {
  if (t_hiddenDepth++ > 0) return;
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
}

HiddenSection::~HiddenSection() {
  if (--t_hiddenDepth > 0) return;
  AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
  AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
}

void HappensBefore(const volatile void* object) {
  Visibly([&] { __tsan_release(Address(object)); });
}

void HappensAfter(const volatile void* object) {
  Visibly([&] { __tsan_acquire(Address(object)); });
}

void LockCreated(const volatile void* lock, bool recursive) {
  __tsan_mutex_destroy(Address(lock), 0);
  __tsan_mutex_create(Address(lock), recursive ? __tsan_mutex_write_reentrant : 0);
}

void BeforeLock(const volatile void* lock, bool tryOnly) {
  __tsan_mutex_pre_lock(Address(lock), tryOnly ? __tsan_mutex_try_lock : 0);
}

void AfterLock(const volatile void* lock, bool acquired, bool tryOnly) {
  unsigned flags = tryOnly ? __tsan_mutex_try_lock : 0;
  // A failed try is reported as well, since each pre_lock call needs its matching post_lock; the
  // flag says that no ownership was gained.
  if (!acquired) flags |= __tsan_mutex_try_lock_failed;
  __tsan_mutex_post_lock(Address(lock), flags, acquired ? 1 : 0);
}

void BeforeUnlock(const volatile void* lock) { __tsan_mutex_pre_unlock(Address(lock), 0); }

void AfterUnlock(const volatile void* lock) { __tsan_mutex_post_unlock(Address(lock), 0); }

}  // namespace kinternal

namespace krace {

// Leaves synchronisation visible, unlike HiddenSection: plain accesses in this scope are ignored,
// while locks taken in it still order threads.
UserModeAccess::UserModeAccess() {
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
}

UserModeAccess::~UserModeAccess() {
  AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
  AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
}

}  // namespace krace

#endif
