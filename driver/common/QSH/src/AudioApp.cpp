/*
 * Lets callers of any chunk size and rate use a headphone filter that works in fixed blocks at one
 * internal rate. Process gathers input in inBlock while it plays outBlock from the same position,
 * so output trails input by one block of m_nRealDataLen frames. When a block is full, ProcessBlock
 * converts it to the internal rate, filters it and converts the result back for the next round.
 * Nothing here takes a lock, so callers must keep SetFormat and Process from overlapping.
 */
#include "qsh/AudioApp.h"

#include <new>

#include "ipp/vector.h"
#include "kernel/pool.h"
#include "qsh/QshCheck.h"

namespace {

constexpr int kDefaultRate = 44100;
constexpr int kDefaultInputs = 6;
constexpr int kDefaultOutputs = 2;
constexpr int kFilterOutputs = 2;

bool ValidInputCount(int n) { return n == 2 || n == 6 || n == 8; }

// Block geometry of an input rate: direction, factor and block length at the input rate.
struct Geometry {
  int direction;
  int factor;
  int realLen;
};

// The factor is an integer quotient. With 512-sample blocks, 88200 Hz gives {1, 2, 1024} and 22050
// Hz gives {-1, 2, 256}. 48000 Hz gives factor 1 but direction 1, so it still passes the
// converters.
Geometry GeometryOf(int inRate, int dataLen) {
  if (inRate > AudioApp::kInternalRate) {
    const int factor = inRate / AudioApp::kInternalRate;
    return {1, factor, factor * dataLen};
  }
  if (inRate < AudioApp::kInternalRate) {
    const int factor = AudioApp::kInternalRate / inRate;
    return {-1, factor, dataLen / factor};
  }
  return {0, 1, dataLen};
}

}  // namespace

AudioApp* AudioApp::Create() {
  AudioApp* app = new (NonPagedPool, kPoolTag) AudioApp();
  if (app == nullptr) return nullptr;
  // A half-built engine is never handed out: the destructor releases whatever buffers exist and
  // the caller gets null.
  if (!app->filter_.IsReady() || app->SetFormat(kDefaultRate, kDefaultInputs, kDefaultOutputs) != 1) {
    delete app;
    return nullptr;
  }
  return app;
}

AudioApp::~AudioApp() { FreeBuffers(&buffers_); }

// Carves one pool block into the converters, placed first, and then the float arrays. Eight
// inputs, two outputs and realLen 512 with 512-sample filter blocks need 8 * (512 + 1024) + 2 *
// 512 = 13312 floats. On failure *buffers is left untouched.
bool AudioApp::AllocateBuffers(Buffers* buffers, int inChannels, int outChannels, int realLen, bool withSrc) {
  const int srcCount = withSrc ? inChannels : 0;
  const std::size_t floats = static_cast<std::size_t>(inChannels) * (realLen + 2 * headphonefir::HEADPHONEFIR_N) +
                             static_cast<std::size_t>(outChannels) * realLen;
  const std::size_t bytes = srcCount * sizeof(SRC) + floats * sizeof(float);
  auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag));
  if (block == nullptr) return false;
  *buffers = {};
  buffers->block = block;
  for (int c = 0; c < srcCount; ++c) buffers->src[c] = new (block + c * sizeof(SRC)) SRC();
  float* next = reinterpret_cast<float*>(block + srcCount * sizeof(SRC));
  auto take = [&next](int len) {
    float* p = next;
    // Zeroed outBlock arrays make the first block played after a format change silent.
    ippsZero_32f(p, len);
    next += len;
    return p;
  };
  for (int c = 0; c < inChannels; ++c) {
    buffers->inBlock[c] = take(realLen);
    buffers->internalIn[c] = take(headphonefir::HEADPHONEFIR_N);
    buffers->internalOut[c] = take(headphonefir::HEADPHONEFIR_N);
  }
  for (int c = 0; c < outChannels; ++c) buffers->outBlock[c] = take(realLen);
  return true;
}

void AudioApp::FreeBuffers(Buffers* buffers) {
  if (buffers->block == nullptr) return;
  // The converters were built by placement new inside the block, so their destructors must run by
  // hand before the memory goes.
  for (SRC* src : buffers->src)
    if (src != nullptr) src->~SRC();
  ExFreePoolWithTag(buffers->block, kPoolTag);
  *buffers = {};
}

// Builds the new format completely before releasing the old one, so a refused format or failed
// allocation leaves the previous one running.
int AudioApp::SetFormat(int inRate, int inChannels, int outChannels) {
  if (!QSH_CHECK(inRate > 0) || !QSH_CHECK(ValidInputCount(inChannels)) ||
      !QSH_CHECK(outChannels >= 1 && outChannels <= inChannels))
    return 0;
  const Geometry g = GeometryOf(inRate, m_nDataLen);
  // The input block must come out whole: 8000 Hz gives factor 5, and 512 % 5 = 2, so that rate is
  // refused.
  if (g.direction < 0 && !QSH_CHECK((m_nDataLen % g.factor) == 0)) return 0;
  if (!QSH_CHECK(g.realLen <= EachChannelSampleCntMax)) return 0;

  Buffers fresh;
  if (!AllocateBuffers(&fresh, inChannels, outChannels, g.realLen, g.direction != 0)) {
    DbgPrint("%s no memory for the format\n", __func__);
    return 0;
  }
  for (SRC* src : fresh.src)
    if (src != nullptr) src->Init(inRate, kInternalRate);
  FreeBuffers(&buffers_);
  // This copies pointers, so ownership of the block moves to buffers_ and fresh must not be freed.
  buffers_ = fresh;
  inRate_ = inRate;
  inChannels_ = inChannels;
  outChannels_ = outChannels;
  direction_ = g.direction;
  m_nSrcFactor = g.factor;
  m_nRealDataLen = g.realLen;
  position_ = 0;
  Reset();
  return 1;
}

void AudioApp::Reset() { filter_.Reset(); }

void AudioApp::Process(float* const* out, int outCount, const float* const* in, int inCount, int frames) {
  const float offset = inputGain_ * kDenormalOffset;
  const int outUsed = outCount < outChannels_ ? outCount : outChannels_;
  const int inUsed = inCount < inChannels_ ? inCount : inChannels_;
  int done = 0;
  while (done < frames) {
    const int left = frames - done;
    // Stops at the block end. With a block of 512, position 100 and 1000 frames, the chunks are
    // 412, 512 and 76.
    const int n = left < m_nRealDataLen - position_ ? left : m_nRealDataLen - position_;
    // Every input of the chunk is copied before the outputs are written, which lets out and in be
    // the same arrays. Channels the caller lacks get the bare offset, just like silent ones.
    for (int c = 0; c < inChannels_; ++c) {
      float* dst = buffers_.inBlock[c] + position_;
      if (c < inUsed) {
        ippsCopy_32f(in[c] + done, dst, n);
        ippsAddC_32f_I(offset, dst, n);
      } else {
        ippsSet_32f(offset, dst, n);
      }
    }
    for (int c = 0; c < outUsed; ++c) ippsCopy_32f(buffers_.outBlock[c] + position_, out[c] + done, n);
    position_ += n;
    done += n;
    if (position_ == m_nRealDataLen) {
      ProcessBlock(outUsed);
      position_ = 0;
    }
  }
}

// Converts `count` channels in groups that the converters run side by side.
void AudioApp::Convert(bool decimate, float* const* from, float* const* to, int count, int len) {
  for (int c = 0; c < count; c += SRC::kLanes) {
    const int lanes = count - c < SRC::kLanes ? count - c : SRC::kLanes;
    if (decimate)
      SRC::DecimateLanes(buffers_.src + c, from + c, to + c, lanes, len);
    else
      SRC::InterpolateLanes(buffers_.src + c, from + c, to + c, lanes, len);
  }
}

void AudioApp::ProcessBlock(int outCount) {
  const int n = m_nDataLen;
  if (direction_ == 0) {
    // A copy is needed even without conversion, because the filter folds eight channels in place
    // in its input.
    for (int c = 0; c < inChannels_; ++c) ippsCopy_32f(buffers_.inBlock[c], buffers_.internalIn[c], n);
  } else {
    Convert(direction_ > 0, buffers_.inBlock, buffers_.internalIn, inChannels_, m_nRealDataLen);
  }
  // The filter writes two outputs; internalOut of further channels stays zero from allocation, so
  // extra outputs are silent.
  filter_.Process(buffers_.internalOut, kFilterOutputs, buffers_.internalIn, inChannels_, n);
  if (direction_ == 0) {
    for (int c = 0; c < outCount; ++c) ippsCopy_32f(buffers_.internalOut[c], buffers_.outBlock[c], n);
  } else {
    // The direction test is reversed from the way in. A converter can serve input c and output c
    // because its two directions keep separate filters.
    Convert(direction_ < 0, buffers_.internalOut, buffers_.outBlock, outCount, n);
  }
}
