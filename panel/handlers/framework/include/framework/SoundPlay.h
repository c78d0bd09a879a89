#pragma once
// CSoundPlay: the one channel test-sound sequencer of the control panel (the main handler owns it).
// It plays one channel on request, interrupting a playing sound, or a list of channels one after the
// other, and reports the start and the end of each sound to one listener, the handler that started
// the test. The configuration library reports the end of a sound as an event (also for a sound that
// was stopped); the main dialog hands each end report to OnPlayFinished on its own thread.
//
// Everything runs on the main window's thread, except that a handler may run Stop (0) on a worker
// while the main thread waits for it; there is no lock.

#include <cstdint>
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
  // Stops the playing sound (without the pause) and closes the library's test sound.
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

  IDriverInstance* m_pDriver;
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
};
