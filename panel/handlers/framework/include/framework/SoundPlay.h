#pragma once
// CSoundPlay: the one channel test-sound sequencer of the control panel (the main handler owns it).
// It plays one channel on request, interrupting a playing sound, or a list of channels one after the
// other, and reports the start and the end of each sound to one listener, the handler that started
// the test. The configuration library reports the end of a sound as an event (also for a sound that
// was stopped); the main dialog hands each end report to OnPlayFinished on its own thread.
//
// Everything runs on the main window's thread, except the library's stop that StopOnWorker hands to
// a worker thread: that worker reaches nothing but the device-access object (which the program ends
// after the sequencer) and the event it shares, so a stop that outlives the waits for it touches no
// handler and no freed sequencer. The sequencer's destructor waits for its workers as long as a
// handler waits for its stop (CBaseHandler::kStopTestSoundWaitMs on the shared clock), and no longer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32/types.h"

class IDriverInstance;
class ISoundPlayListener;

// The test sound of channel 0 to 7 in the program's "sound\" folder; empty for any other channel and
// when the file is missing.
std::u16string GetTestSoundFile(std::int32_t channel);

class CSoundPlay {
 public:
  // After a stop that is followed by another sound, the library is given this long first.
  static constexpr DWORD kStopPauseMs = 100;

  explicit CSoundPlay(IDriverInstance* driver);
  // Stops the playing sound (without the pause) and closes the library's test sound, after waiting
  // for its stop workers at most CBaseHandler::kStopTestSoundWaitMs.
  ~CSoundPlay();
  CSoundPlay(const CSoundPlay&) = delete;
  CSoundPlay& operator=(const CSoundPlay&) = delete;

  // Plays one channel, interrupting a playing sound; 0 for the channel that plays already and when
  // the sound does not start.
  int Play(std::int32_t channel);
  // Plays the channels one after the other (a playing sound is stopped first); 0, and nothing
  // changed, while a sequence runs, and 0 when its first channel does not start.
  int PlaySequence(std::vector<std::int32_t> channels);
  // Stops the playing sound and reports its end; a non-zero `wait` pauses kStopPauseMs on the shared
  // clock afterwards. Always 0.
  int Stop(std::int32_t wait);
  // The library reported the end of a sound (the main dialog's message, whose parameters are unused).
  void OnPlayFinished(WPARAM wParam, LPARAM lParam);

  // The handler that gets the start and end reports (null: nobody).
  void SetListener(ISoundPlayListener* listener) { m_pListener = listener; }
  ISoundPlayListener* GetListener() const { return m_pListener; }
  // A handler that goes away before the sequencer: the listener is cleared when it is that handler.
  void ForgetListener(const ISoundPlayListener* handler);
  // The same on every live sequencer: for a handler whose panel may already be cut off from the main
  // window (or whose main handler is gone), so that it cannot find the sequencer it listened to.
  static void ForgetListenerEverywhere(const ISoundPlayListener* handler);

  // Stops the playing sound as Stop (0) does, except that the library's stop runs on a worker thread
  // that sets `done` (an event handle, shared with the worker) when the library has returned. The
  // sequencer is idle and the end report made on this thread before it returns. False, and nothing
  // started, while no sound plays.
  bool StopOnWorker(std::shared_ptr<void> done);

  bool IsPlaying() const { return m_bPlaying != 0; }
  bool IsSequence() const { return m_bSequence != 0; }
  // The channel whose sound plays, -1 when none.
  std::int32_t GetCurrentChannel() const { return m_nCurrentChannel; }

 private:
  int StartChannel(std::int32_t channel);
  bool PlayCurrent();
  void Reset();
  void ReportStart(std::int32_t channel);
  void ReportEnd(std::int32_t channel);
  void FinishSequenceSound();
  static DWORD StopWorker(LPVOID job);
  // Closes the handles of the stop workers that have ended, waiting for them until `waitMs` have passed
  // on the shared clock (for all of them together).
  void ReapStopWorkers(DWORD waitMs);

  IDriverInstance* const m_pDriver;
  ISoundPlayListener* m_pListener = nullptr;
  std::int32_t m_bPlaying = 0;
  std::int32_t m_bSequence = 0;
  std::vector<std::int32_t> m_Channels;
  std::int32_t m_nPosition = 0;
  std::int32_t m_nCurrentChannel = -1;
  std::int32_t m_nPlayChannel = -1;
  // For a single play: the channel that played when it began (the current one when none did); while
  // they differ, one end report of the interrupted sound is still to come.
  std::int32_t m_nPreviousChannel = -1;
  // Stop workers started by StopOnWorker (main window's thread only).
  std::vector<HANDLE> m_StopWorkers;
};
