#pragma once
// Partitioned overlap-save convolution of up to five loudspeaker streams with pairs of head
// filters, plus a common room tail, into two ear signals, and an optional crosstalk-cancel stage.
// Works in blocks of HEADPHONEFIR_N samples at 44100 Hz. Processing allocates nothing.

#include "ipp/fft.h"
#include "kernel/poolnew.h"

class headphonefir : public PoolAllocated {
 public:
  static constexpr int HEADPHONEFIR_N = 512;
  static constexpr int kFftLen = 2 * HEADPHONEFIR_N;
  static constexpr int kFftOrder = 10;
  static constexpr int kStreams = 5;
  static constexpr int kHeadFilters = 2 * kStreams;
  static constexpr int kHeadPartitions = 2;
  static constexpr int kMaxTailPartitions = 14;
  static constexpr int kCtcTaps = 256;
  static constexpr int kHistoryChannels = 6;
  static constexpr int ROOMSIZE_UNDEFINED = -1;
  static constexpr int SPEAKERANGLE_UNDEFINED = -1;
  static constexpr int CTCANGLE_UNDEFINED = -1;
  // Loaded in place of a speaker-angle code that has no filter set.
  static constexpr int kFallbackAngle = 24;
  static constexpr int kDefaultRoom = 1;
  static constexpr int kDefaultAngle = 29;
  static constexpr int kCtcOff = 0;

  // Creates the FFT description and loads room type 1, code 29, crosstalk off. IsReady() is false
  // when the description could not be made; such an object produces silence.
  headphonefir();
  ~headphonefir();
  headphonefir(const headphonefir&) = delete;
  headphonefir& operator=(const headphonefir&) = delete;

  bool IsReady() const { return fft_ != nullptr; }

  // Loads the filter set of a room type (1..3) and speaker-angle code; an unknown code loads code
  // 24. An unknown room type loads nothing and keeps the current set (result 0). Delay lines stay.
  int SetRoomAngle(int nRoom, int nAngle);
  // Codes 5, 10, 15, 20, 30 switch the crosstalk stage on with that table; any other code switches
  // it off. A new code clears the stage's histories; the current code changes nothing.
  int SetCtcAngle(int nCTCAngle);
  // One block: out[0], out[1] receive the left and right ear. in holds nInCh (2, 6 or 8) channels
  // in driver order; with 8 the side channels are folded into channels 4 and 5 in place.
  void Process(float* const* out, int nOutCh, float* const* in, int nInCh, int len);
  // Clears every delay line and history; filters stay.
  void Reset();

  int RoomType() const { return room_; }
  int AngleCode() const { return angle_; }
  int HeadPartitions() const { return headParts_; }
  int TailPartitions() const { return tailParts_; }
  int CtcAngle() const { return ctcAngle_; }
  int CtcTaps() const { return ctcTaps_; }

 private:
  using Spectrum = float[kFftLen];

  void LoadPartitions(const float* taps, int length, Spectrum* spectra);
  void TransformStreams(float* const* in, int nInCh);
  void AccumulateHead();
  void AccumulateTail();
  void Crosstalk(float* left, float* right);

  IppsFFTSpec_R_32f* fft_ = nullptr;
  int room_ = ROOMSIZE_UNDEFINED;
  int angle_ = SPEAKERANGLE_UNDEFINED;
  int headParts_ = -1;
  int tailParts_ = -1;
  int streams_ = kStreams;
  int fdlIdx_ = 0;
  int tailIdx_ = 0;

  Spectrum head_[kHeadFilters][kHeadPartitions] = {};
  Spectrum tail_[2][kMaxTailPartitions] = {};
  Spectrum fdl_[kStreams][kHeadPartitions] = {};
  Spectrum tailDl_[kMaxTailPartitions] = {};
  Spectrum acc_[2] = {};
  float time_[kFftLen] = {};
  float history_[kHistoryChannels][HEADPHONEFIR_N] = {};

  int ctcAngle_ = CTCANGLE_UNDEFINED;
  int ctcTaps_ = 1;
  float sum_[kCtcTaps] = {};
  float difference_[kCtcTaps] = {};
  float midHistory_[kCtcTaps + HEADPHONEFIR_N] = {};
  float sideHistory_[kCtcTaps + HEADPHONEFIR_N] = {};
};
