#pragma once
// Threads, events, mutexes, waits, critical sections, tick counts and multimedia timers of the desktop
// stand-in. Every time-out and delay is measured on the shared clock (platform/clock): in manual time
// a timed wait ends only when a test advances the clock past it, and the advance returns after the
// wait has ended.

#include "win32/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
struct SECURITY_ATTRIBUTES;

// ---- threads ---------------------------------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD STILL_ACTIVE = 259;
// The handle is signalled when the thread ends; it must be closed (CloseHandle). Each thread gets its
// own message queue when it first uses one.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// ---- events and mutexes ----------------------------------------------------------------------------
// Named events and mutexes are per process; a name already used by an object of the same kind opens it
// (ERROR_ALREADY_EXISTS), by another kind fails (ERROR_INVALID_HANDLE).
HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- waits -----------------------------------------------------------------------------------------
// Events, mutexes (recursive for their owner) and threads.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
constexpr DWORD QS_ALLINPUT = 0x04FF;
// Also ends (WAIT_OBJECT_0 + count) when the calling thread's queue has a message to retrieve.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
// Sleep(0) only yields.
void Sleep(DWORD milliseconds);

// ---- critical sections -----------------------------------------------------------------------------
// Re-entrant for the owning thread. Each initialised section counts as a live object until deleted.
struct CRITICAL_SECTION {
  void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- tick counts -----------------------------------------------------------------------------------
// Milliseconds on the shared clock from a settable origin (wwin::SetTickCountOrigin), wrapping at 32
// bits as on Windows. timeGetTime gives the same count.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();

// ---- performance counter ---------------------------------------------------------------------------
// The shared clock in its own 100 ns units: the frequency is 10 MHz, never 0.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// ---- multimedia timers -----------------------------------------------------------------------------
using LPTIMECALLBACK = void (*)(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;
constexpr UINT MMSYSERR_INVALPARAM = 11;
// Callbacks run on the one multimedia-timer thread. A periodic timer that fell behind fires once and
// goes on from now. A one-shot timer ends after its callback. 0 for a zero delay or no callback.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Returns after a callback of the timer that is running on another thread has finished (from inside
// its own callback it returns at once).
UINT timeKillEvent(UINT id);
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
