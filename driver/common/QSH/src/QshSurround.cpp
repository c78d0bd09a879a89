/*
 * Translates user settings into engine codes and renders eight channels in place into the first
 * two. Separate room and angle settings are kept for crosstalk on and off, and a setter loads its
 * set into the engine only while m_CtcMode matches. The spin lock keeps filter and format changes
 * out of a running Process. If the engine could not be created, settings are merely stored and
 * Process falls back to a plain downmix.
 */
#include "qsh/QshSurround.h"

#include <iterator>

namespace {

// Widened from float, so the downmix uses the rounded float value of 0.707 in its double sums.
constexpr double kFoldCentre = static_cast<double>(0.707f);
constexpr float kFoldDivisor = 2.0f;

// Room size index -> engine room type; type 3 has the longest tails.
constexpr int kRoomTypes[] = {3, 2, 1};
constexpr int kDefaultRoomType = 2;

// Speaker angle (index or degrees) -> code for variant 0 and for a non-zero variant.
struct AngleCodes {
  int index;
  int degrees;
  int code[2];
};
constexpr AngleCodes kAngleCodes[] = {
    {0, 25, {24, 25}}, {1, 30, {29, 30}}, {2, 35, {34, 35}}, {3, 40, {39, 40}}, {31, 31, {31, 31}}};

constexpr int kCtcCodes[] = {5, 10, 15, 20, 30};

// Holds the wrapper's lock for one scope, from any IRQL up to DISPATCH_LEVEL.
class LockGuard {
 public:
  explicit LockGuard(KSPIN_LOCK* lock) : lock_(lock) { KeAcquireSpinLock(lock_, &old_); }
  ~LockGuard() { KeReleaseSpinLock(lock_, old_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  KSPIN_LOCK* lock_;
  KIRQL old_ = PASSIVE_LEVEL;
};

}  // namespace

CQshSurround::CQshSurround() {
  KeInitializeSpinLock(&m_Lock);
  m_Engine = AudioApp::Create();
}

CQshSurround::~CQshSurround() { delete m_Engine; }

// Accepts the index or the degrees: 1 and 30 both give code 29 for variant 0 and 30 otherwise.
// Angle 31 has the same code for both variants.
int CQshSurround::MapSpeakerAngle(int variant, int angle) {
  for (const AngleCodes& a : kAngleCodes)
    if (angle == a.index || angle == a.degrees) return a.code[variant != 0 ? 1 : 0];
  return kNoCode;
}

int CQshSurround::MapRoomSize(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kRoomTypes))) return kDefaultRoomType;
  return kRoomTypes[index];
}

// Index 2 gives code 15, while a value outside the table passes unchanged, so 20 stays 20.
int CQshSurround::MapCtcAngle(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kCtcCodes))) return index;
  return kCtcCodes[index];
}

int CQshSurround::SetFormat(const WAVEFORMATEX* format) {
  if (m_Engine == nullptr) return -1;
  // The engine allocates while this lock is held, which works at DISPATCH_LEVEL because it uses
  // nonpaged pool.
  LockGuard guard(&m_Lock);
  // The input count is fixed at kChannels; the format's channel count sets the engine's outputs.
  const int accepted = m_Engine->SetFormat(static_cast<int>(format->nSamplesPerSec), kChannels, format->nChannels);
  return accepted == 1 ? 1 : -1;
}

void CQshSurround::SetEnable(int enable) { m_Enable = enable; }

void CQshSurround::SetCtcMode(int mode) {
  m_CtcMode = mode;
  LoadCtcCode();
}

void CQshSurround::SetCtcAngle(int index) {
  m_CtcAngle = MapCtcAngle(index);
  LoadCtcCode();
}

void CQshSurround::LoadCtcCode() {
  if (m_Engine == nullptr) return;
  LockGuard guard(&m_Lock);
  // Turning the mode off leaves m_CtcAngle stored for the next time it is turned on.
  m_Engine->Filter().SetCtcAngle(m_CtcMode != 0 ? m_CtcAngle : headphonefir::kCtcOff);
}

void CQshSurround::Load(const ParameterSet& set) {
  if (m_Engine == nullptr) return;
  LockGuard guard(&m_Lock);
  m_Engine->Filter().SetRoomAngle(MapRoomSize(set.roomSize), MapSpeakerAngle(set.variant, set.angle));
}

void CQshSurround::SetRoomSize(int index) {
  plain_.roomSize = index;
  if (m_CtcMode == 0) Load(plain_);
}

void CQshSurround::SetSpeakerAngle(int angle) {
  plain_.angle = angle;
  if (m_CtcMode == 0) Load(plain_);
}

void CQshSurround::SetAngleVariant(int variant) {
  plain_.variant = variant;
  if (m_CtcMode == 0) Load(plain_);
}

void CQshSurround::SetCtcRoomSize(int index) {
  ctc_.roomSize = index;
  if (m_CtcMode != 0) Load(ctc_);
}

void CQshSurround::SetCtcSpeakerAngle(int angle) {
  ctc_.angle = angle;
  if (m_CtcMode != 0) Load(ctc_);
}

void CQshSurround::SetCtcAngleVariant(int variant) {
  ctc_.variant = variant;
  if (m_CtcMode != 0) Load(ctc_);
}

void CQshSurround::Process(float* const* channels, ULONG frames) {
  if (m_Enable == 0 || m_Engine == nullptr) {
    // The downmix does not touch the engine, so it runs without the lock.
    Fold(channels, frames);
    return;
  }
  LockGuard guard(&m_Lock);
  // Input and output share arrays, which the engine allows because it copies a chunk's inputs
  // before writing its outputs.
  m_Engine->Process(channels, 2, channels, kChannels, static_cast<int>(frames));
}

// L = (FL + 0.707 C + LFE + BL + SL) / 2, R likewise with the right channels.
void CQshSurround::Fold(float* const* ch, ULONG frames) const {
  for (ULONG i = 0; i < frames; ++i) {
    // Both sums are formed before channels 0 and 1 are overwritten. With 0.5 on every channel,
    // left is 2.3535 and the result about 1.177; nothing limits it to 1.
    const double left = ch[0][i] + kFoldCentre * ch[2][i] + ch[3][i] + ch[4][i] + ch[6][i];
    const double right = ch[1][i] + kFoldCentre * ch[2][i] + ch[3][i] + ch[5][i] + ch[7][i];
    ch[0][i] = static_cast<float>(left / kFoldDivisor);
    ch[1][i] = static_cast<float>(right / kFoldDivisor);
  }
}
