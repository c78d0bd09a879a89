// The channel test-sound sequencer.

#include "framework/SoundPlay.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "Internal.h"
#include "framework/BaseHandler.h"
#include "framework/DriverInstance.h"
#include "skin/Handler.h"
#include "win32/file.h"
#include "win32/sync.h"

namespace {

constexpr std::array<const char16_t*, 8> kTestSoundFiles = {
    u"L-Front.wav",         u"R-Front.wav",  u"L-BackSurround.wav", u"R-BackSurround.wav",
    u"Center.wav",          u"Subwoofer.wav", u"L-Surround.wav",    u"R-Surround.wav"};

bool FileExists(const std::u16string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Every live sequencer, for handlers that leave without reaching theirs.
struct LiveSequencers {
  std::mutex lock;
  std::vector<CSoundPlay*> all;
};
LiveSequencers& Sequencers() {
  static LiveSequencers* live = new LiveSequencers();
  return *live;
}

// What a stop worker gets: the device-access object (which outlives the sequencer) and its share of
// the event; nothing of the sequencer or of any handler.
struct StopJob {
  IDriverInstance* driver;
  std::shared_ptr<void> done;
};

}  // namespace

std::u16string GetTestSoundFile(std::int32_t channel) {
  if (channel < 0 || channel >= static_cast<std::int32_t>(kTestSoundFiles.size())) return u"";
  const std::u16string path = framework_detail::ProgramFolder() + u"sound\\" + kTestSoundFiles[channel];
  return FileExists(path) ? path : u"";
}

CSoundPlay::CSoundPlay(IDriverInstance* driver) : m_pDriver(driver) {
  LiveSequencers& live = Sequencers();
  std::lock_guard<std::mutex> guard(live.lock);
  live.all.push_back(this);
}

CSoundPlay::~CSoundPlay() {
  {
    LiveSequencers& live = Sequencers();
    std::lock_guard<std::mutex> guard(live.lock);
    live.all.erase(std::find(live.all.begin(), live.all.end(), this));
  }
  // As long as a handler waits for its stop, and no longer: a stop still in the library after that
  // ends on its own.
  ReapStopWorkers(CBaseHandler::kStopTestSoundWaitMs);
  for (HANDLE worker : m_StopWorkers) CloseHandle(worker);
  m_StopWorkers.clear();
  Stop(0);
  m_pDriver->CloseChannelSound();
}

void CSoundPlay::ReportStart(std::int32_t channel) {
  if (m_pListener != nullptr) m_pListener->OnPlayStart(channel);
}

void CSoundPlay::ReportEnd(std::int32_t channel) {
  if (m_pListener != nullptr) m_pListener->OnPlayEnd(channel);
}

void CSoundPlay::ForgetListener(const ISoundPlayListener* handler) {
  if (m_pListener == handler) m_pListener = nullptr;
}

void CSoundPlay::ForgetListenerEverywhere(const ISoundPlayListener* handler) {
  LiveSequencers& live = Sequencers();
  std::lock_guard<std::mutex> guard(live.lock);
  for (CSoundPlay* player : live.all) player->ForgetListener(handler);
}

void CSoundPlay::Reset() {
  m_nCurrentChannel = -1;
  m_bPlaying = 0;
  m_bSequence = 0;
  m_nPosition = 0;
}

// True when the file exists and the library started it. A missing file changes nothing; a refused
// sound leaves the sequencer playing, for the caller to reset.
bool CSoundPlay::PlayCurrent() {
  const std::u16string file = GetTestSoundFile(m_nPlayChannel);
  if (file.empty()) return false;
  m_pDriver->CloseChannelSound();
  m_bPlaying = 1;
  if (m_pDriver->PlayChannelSound(file, m_nPlayChannel) == 0) return false;
  ReportStart(m_nPlayChannel);
  return true;
}

int CSoundPlay::StartChannel(std::int32_t channel) {
  m_nPlayChannel = channel;
  return PlayCurrent() ? 1 : 0;
}

int CSoundPlay::Play(std::int32_t channel) {
  if (channel == m_nCurrentChannel) return 0;
  if (m_bPlaying != 0) {
    m_nPreviousChannel = m_nCurrentChannel;
    Stop(1);
  } else {
    m_nPreviousChannel = channel;
  }
  m_nCurrentChannel = channel;
  const int started = StartChannel(channel);
  if (started == 0) Reset();
  return started;
}

int CSoundPlay::PlaySequence(std::vector<std::int32_t> channels) {
  if (m_bSequence != 0) return 0;
  if (m_bPlaying != 0) Stop(1);
  if (channels.empty()) return 0;
  m_Channels = std::move(channels);
  m_nPosition = 0;
  m_nCurrentChannel = m_Channels.front();
  const int started = StartChannel(m_nCurrentChannel);
  if (started != 0) m_bSequence = 1;
  else Reset();
  return started;
}

int CSoundPlay::Stop(std::int32_t wait) {
  if (m_bPlaying == 0) return 0;
  const std::int32_t channel = m_nCurrentChannel;
  m_bSequence = 0;
  Reset();
  m_pDriver->StopChannelSound();
  ReportEnd(channel);
  if (wait != 0) Sleep(kStopPauseMs);
  return 0;
}

bool CSoundPlay::StopOnWorker(std::shared_ptr<void> done) {
  if (m_bPlaying == 0) return false;
  ReapStopWorkers(0);
  const std::int32_t channel = m_nCurrentChannel;
  Reset();
  auto* job = new StopJob{m_pDriver, std::move(done)};
  if (HANDLE worker = CreateThread(nullptr, 0, &CSoundPlay::StopWorker, job, 0, nullptr)) {
    m_StopWorkers.push_back(worker);
  } else {
    StopWorker(job);  // no thread to be had: the stop is made here
  }
  ReportEnd(channel);
  return true;
}

// The worker's whole work: the library's stop, then its share of the event set and dropped.
DWORD CSoundPlay::StopWorker(LPVOID param) {
  std::unique_ptr<StopJob> job(static_cast<StopJob*>(param));
  job->driver->StopChannelSound();
  SetEvent(job->done.get());
  return 0;
}

void CSoundPlay::ReapStopWorkers(DWORD waitMs) {
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  std::erase_if(m_StopWorkers, [deadline](HANDLE worker) {
    const ULONGLONG now = GetTickCount64();
    if (WaitForSingleObject(worker, now < deadline ? static_cast<DWORD>(deadline - now) : 0) != WAIT_OBJECT_0)
      return false;
    CloseHandle(worker);
    return true;
  });
}

void CSoundPlay::OnPlayFinished(WPARAM, LPARAM) {
  if (m_bPlaying == 0) return;
  if (m_bSequence != 0) {
    FinishSequenceSound();
  } else if (m_nPreviousChannel == m_nCurrentChannel) {
    m_bPlaying = 0;
    ReportEnd(m_nCurrentChannel);
  } else {
    // The report of the interrupted sound: the next one ends this play.
    ReportEnd(m_nCurrentChannel);
    m_nPreviousChannel = m_nCurrentChannel;
  }
  if (m_bPlaying == 0) Reset();
}

// The sound at m_nPosition ended: the next channel of the list that starts plays, or the sequence is over.
void CSoundPlay::FinishSequenceSound() {
  const auto last = static_cast<std::int32_t>(m_Channels.size()) - 1;
  if (m_nPosition >= last) m_bPlaying = m_bSequence = 0;
  ReportEnd(m_nCurrentChannel);
  if (m_bPlaying == 0) return;
  for (std::int32_t next = m_nPosition + 1; next <= last; ++next) {
    m_nCurrentChannel = m_Channels[next];
    m_nPosition = next;
    if (StartChannel(m_nCurrentChannel) != 0) return;
  }
  m_bPlaying = m_bSequence = 0;
  ReportEnd(m_nCurrentChannel);
}
