#pragma once
// The headphone virtual-surround engine: collects input into blocks, converts them to the internal
// rate of 44100 Hz by an integer factor, runs the head and room filters and converts back. Output
// lags input by one block of m_nRealDataLen samples. All memory is taken at creation and in
// SetFormat (pool tag 'QSHP'); Process allocates nothing.

#include "kernel/ntdef.h"
#include "kernel/poolnew.h"
#include "qsh/SRC.h"
#include "qsh/headphonefir.h"

class AudioApp : public PoolAllocated {
 public:
  static constexpr ULONG kPoolTag = MakeTag("QSHP");
  static constexpr int kInternalRate = 44100;
  static constexpr int EachChannelSampleCntMax = SRC::EachChannelSampleCntMax;
  static constexpr int kMaxChannels = 8;
  static constexpr float kDenormalOffset = 1e-10f;

  // Builds the engine at 44100 Hz, 6 inputs, 2 outputs; null when the pool or the FFT refuses.
  static AudioApp* Create();
  ~AudioApp();
  AudioApp(const AudioApp&) = delete;
  AudioApp& operator=(const AudioApp&) = delete;

  // Input channels 2, 6 or 8; output channels 1 .. input channels; the rate must give a block of
  // at most 1024 samples by an integer factor. Returns 1, or 0 when the format is refused or its
  // memory cannot be had; the engine then keeps its previous format.
  int SetFormat(int inRate, int inChannels, int outChannels);
  // Streams any number of frames. out and in may be the same buffers. Output channels beyond the
  // format's count are not written; input channels beyond inCount are taken as silence.
  void Process(float* const* out, int outCount, const float* const* in, int inCount, int frames);
  void Reset();

  headphonefir& Filter() { return filter_; }
  int InputRate() const { return inRate_; }
  int InputChannels() const { return inChannels_; }
  int OutputChannels() const { return outChannels_; }
  int SrcFactor() const { return m_nSrcFactor; }
  int Direction() const { return direction_; }
  int RealDataLen() const { return m_nRealDataLen; }

 private:
  // Everything one format needs, carved from one pool block.
  struct Buffers {
    void* block = nullptr;
    SRC* src[kMaxChannels] = {};
    float* inBlock[kMaxChannels] = {};
    float* internalIn[kMaxChannels] = {};
    float* internalOut[kMaxChannels] = {};
    float* outBlock[kMaxChannels] = {};
  };

  AudioApp() = default;
  static bool AllocateBuffers(Buffers* buffers, int inChannels, int outChannels, int realLen,
                              bool withSrc);
  static void FreeBuffers(Buffers* buffers);
  void ProcessBlock(int outCount);
  void Convert(bool decimate, float* const* from, float* const* to, int count, int len);

  headphonefir filter_;
  int inRate_ = 0;
  int inChannels_ = 0;
  int outChannels_ = 0;
  int m_nDataLen = headphonefir::HEADPHONEFIR_N;
  int m_nSrcFactor = 1;
  int direction_ = 0;
  int m_nRealDataLen = 0;
  int position_ = 0;
  float inputGain_ = 1.0f;
  Buffers buffers_;
};
