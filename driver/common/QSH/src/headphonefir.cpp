/*
 * Convolves speaker channels with room filters for two ears, using partitioned FFT convolution on
 * blocks of HEADPHONEFIR_N samples. Input streams are transformed into delay lines of spectra;
 * early taps (the head) have a filter per stream and ear, while the long tail is shared by the sum
 * of the streams. Process adds up both parts, transforms back and ends with an optional crosstalk
 * stage. Loading filters and processing share scratch buffers and spectra, so they must not run at
 * the same time.
 */
#include "qsh/headphonefir.h"

#include "ipp/vector.h"
#include "kernel/debug.h"
#include "qsh/QshCheck.h"
#include "qsh/QshFilterData.h"
#include "qsh/QshFilterLayout.h"

namespace {

constexpr float kOutputGain = 2.0f;
constexpr float kSideToOwnBack = 0.871f;
constexpr float kSideToOtherBack = 0.49f;
constexpr int kFoldChannels = 8;

bool CheckNumOutChans(int n) { return n == 2; }
bool CheckNumInChans(int n) { return n == 2 || n == 6 || n == 8; }
bool CheckDataLen(int n) { return n == headphonefir::HEADPHONEFIR_N; }

// Input channels of each convolution stream: the channel and a second one added to it (-1: none).
struct StreamSource {
  int channel;
  int added;
};
constexpr StreamSource kStereoStreams[] = {{0, -1}, {1, -1}};
// Front pair with the low-frequency channel mixed in, centre, back pair.
constexpr StreamSource kSurroundStreams[] = {{0, 3}, {1, 3}, {2, -1}, {4, -1}, {5, -1}};

// Product-accumulate of one input spectrum with a left and a right filter spectrum, in the packed
// layout: indices 0 and 1 are real, every later pair complex.
void MulAcc2(const float* __restrict hl, const float* __restrict hr, const float* __restrict x,
             float* __restrict al, float* __restrict ar) {
  // These two are the DC and Nyquist bins, which have no imaginary part and would be spoiled by
  // the complex product below.
  al[0] += hl[0] * x[0];
  al[1] += hl[1] * x[1];
  ar[0] += hr[0] * x[0];
  ar[1] += hr[1] * x[1];
  for (int i = 2; i < headphonefir::kFftLen; i += 2) {
    const float xr = x[i], xi = x[i + 1];
    al[i] += hl[i] * xr - hl[i + 1] * xi;
    al[i + 1] += hl[i + 1] * xr + hl[i] * xi;
    ar[i] += hr[i] * xr - hr[i + 1] * xi;
    ar[i + 1] += hr[i + 1] * xr + hr[i] * xi;
  }
}

// Reads backwards from newest, so count - 1 valid samples must lie before it.
float Dot(const float* __restrict taps, const float* __restrict newest, int count) {
  float y = 0.0f;
  for (int k = 0; k < count; ++k) y += taps[k] * newest[-k];
  return y;
}

}  // namespace

headphonefir::headphonefir() {
  if (ippsFFTInitAlloc_R_32f(&fft_, kFftOrder, IPP_FFT_DIV_INV_BY_N) != ippStsNoErr) fft_ = nullptr;
  // Clears the indices before SetRoomAngle reduces tailIdx_ to the length of the loaded tail.
  Reset();
  SetRoomAngle(kDefaultRoom, kDefaultAngle);
  SetCtcAngle(kCtcOff);
}

headphonefir::~headphonefir() {
  if (fft_ != nullptr) ippsFFTFree_R_32f(fft_);
}

// Pads each run of HEADPHONEFIR_N taps with as many zeros, so that half of every circular product
// is a true linear convolution. 1024 taps at a block of 512 give two spectra.
void headphonefir::LoadPartitions(const float* taps, int length, Spectrum* spectra) {
  for (int j = 0; j < length / HEADPHONEFIR_N; ++j) {
    ippsCopy_32f(taps + j * HEADPHONEFIR_N, time_, HEADPHONEFIR_N);
    ippsZero_32f(time_ + HEADPHONEFIR_N, HEADPHONEFIR_N);
    ippsFFTFwd_RToPerm_32f(time_, spectra[j], fft_);
  }
}

// Replaces an angle code that has no filters, but refuses an unknown room. The checks precede the
// first write, so a refused call leaves the loaded set in use.
int headphonefir::SetRoomAngle(int nRoom, int nAngle) {
  if (qsh_layout::CodeColumn(nAngle) < 0) {
    DbgPrint("%s speaker angle %d has no filters, loading %d\n", __func__, nAngle, kFallbackAngle);
    nAngle = kFallbackAngle;
  }
  QshFilterSet set{};
  if (!QSH_CHECK(nRoom != ROOMSIZE_UNDEFINED && nAngle != SPEAKERANGLE_UNDEFINED) ||
      !QSH_CHECK(QshGetFilterSet(nRoom, nAngle, &set)) || !IsReady())
    return 0;
  const int tailen = set.tailLength;
  // A remainder would be cut off by the division into partitions, and a longer tail would overrun
  // the spectra and the delay line.
  if (!QSH_CHECK(tailen % HEADPHONEFIR_N == 0) || !QSH_CHECK(tailen / HEADPHONEFIR_N <= kMaxTailPartitions))
    return 0;
  // Filters 2k and 2k + 1 are the left and right ear of stream k, the order AccumulateHead relies
  // on.
  for (int f = 0; f < kHeadFilters; ++f)
    LoadPartitions(set.head + f * qsh_layout::kHeadTaps, qsh_layout::kHeadTaps, head_[f]);
  LoadPartitions(set.tailLeft, tailen, tail_[0]);
  LoadPartitions(set.tailRight, tailen, tail_[1]);
  room_ = nRoom;
  angle_ = nAngle;
  headParts_ = qsh_layout::kHeadTaps / HEADPHONEFIR_N;
  tailParts_ = tailen / HEADPHONEFIR_N;
  // A shorter tail keeps the delay line; the slot for the next block must lie within it.
  tailIdx_ %= tailParts_;
  return 1;
}

int headphonefir::SetCtcAngle(int nCTCAngle) {
  if (!QSH_CHECK(nCTCAngle != CTCANGLE_UNDEFINED)) return 0;
  // Setting the same code again must not clear the histories, which would be audible in a running
  // signal.
  if (nCTCAngle == ctcAngle_) return 1;
  const float* table = QshGetCtcTable(nCTCAngle);
  if (table != nullptr) {
    ctcTaps_ = kCtcTaps;
    for (int k = 0; k < kCtcTaps; ++k) {
      // With direct taps d and cross taps x, the stage filters L + R by d + x and L - R by d - x.
      // Half the sum of the results is dL + xR and half the difference is xL + dR, so two
      // convolutions do the work of four.
      sum_[k] = table[k] + table[kCtcTaps + k];
      difference_[k] = table[k] - table[kCtcTaps + k];
    }
  } else {
    ctcTaps_ = 1;
    sum_[0] = difference_[0] = 1.0f;
  }
  // The histories are not updated while the stage is off, so old samples would otherwise sound
  // when it comes on.
  ippsZero_32f(midHistory_, kCtcTaps + HEADPHONEFIR_N);
  ippsZero_32f(sideHistory_, kCtcTaps + HEADPHONEFIR_N);
  ctcAngle_ = nCTCAngle;
  return 1;
}

// Forgets the signal but keeps the loaded filters and the crosstalk code.
void headphonefir::Reset() {
  ippsZero_32f(&fdl_[0][0][0], kStreams * kHeadPartitions * kFftLen);
  ippsZero_32f(&tailDl_[0][0], kMaxTailPartitions * kFftLen);
  ippsZero_32f(&acc_[0][0], 2 * kFftLen);
  ippsZero_32f(&history_[0][0], kHistoryChannels * HEADPHONEFIR_N);
  ippsZero_32f(midHistory_, kCtcTaps + HEADPHONEFIR_N);
  ippsZero_32f(sideHistory_, kCtcTaps + HEADPHONEFIR_N);
  fdlIdx_ = 0;
  tailIdx_ = 0;
}

void headphonefir::TransformStreams(float* const* in, int nInCh) {
  const StreamSource* sources = nInCh == 2 ? kStereoStreams : kSurroundStreams;
  for (int k = 0; k < streams_; ++k) {
    const StreamSource& s = sources[k];
    // Overlap-save input: the previous block in the first half, the current one in the second.
    ippsCopy_32f(history_[s.channel], time_, HEADPHONEFIR_N);
    ippsCopy_32f(in[s.channel], time_ + HEADPHONEFIR_N, HEADPHONEFIR_N);
    if (s.added >= 0) {
      ippsAdd_32f_I(history_[s.added], time_, HEADPHONEFIR_N);
      ippsAdd_32f_I(in[s.added], time_ + HEADPHONEFIR_N, HEADPHONEFIR_N);
    }
    ippsFFTFwd_RToPerm_32f(time_, fdl_[k][fdlIdx_], fft_);
  }
  const int kept = nInCh < kHistoryChannels ? nInCh : kHistoryChannels;
  // Saved only after the loop, because streams 0 and 1 both still need the previous block of
  // channel 3. For eight channels, 4 and 5 already contain the folded sides.
  for (int c = 0; c < kept; ++c) ippsCopy_32f(in[c], history_[c], HEADPHONEFIR_N);
}

void headphonefir::AccumulateHead() {
  for (int j = 0; j < headParts_; ++j) {
    // fdlIdx_ is the newest block and higher slots are older, wrapping round. With two partitions
    // and index 1, partition 0 uses slot 1 and partition 1 uses slot 0.
    const int slot = (fdlIdx_ + j) % headParts_;
    for (int k = 0; k < streams_; ++k)
      MulAcc2(head_[2 * k][j], head_[2 * k + 1][j], fdl_[k][slot], acc_[0], acc_[1]);
  }
}

void headphonefir::AccumulateTail() {
  for (int j = 0; j < tailParts_; ++j) {
    const int slot = (tailIdx_ + j) % tailParts_;
    MulAcc2(tail_[0][j], tail_[1][j], tailDl_[slot], acc_[0], acc_[1]);
  }
}

void headphonefir::Process(float* const* out, int nOutCh, float* const* in, int nInCh, int len) {
  if (!QSH_CHECK(CheckNumOutChans(nOutCh)) || !QSH_CHECK(CheckNumInChans(nInCh)) || !QSH_CHECK(CheckDataLen(len)))
    return;
  if (!IsReady()) {
    ippsZero_32f(out[0], len);
    ippsZero_32f(out[1], len);
    return;
  }
  streams_ = nInCh == 2 ? 2 : kStreams;
  // The tail takes the streams' spectra of P blocks ago, so it starts where the head filters end.
  float* tailInput = tailDl_[tailIdx_];
  // This slot still holds the spectrum from headParts_ blocks ago, so it must be read before
  // TransformStreams overwrites it. Summing spectra equals transforming the summed streams, which
  // saves a separate FFT for the tail.
  ippsCopy_32f(fdl_[0][fdlIdx_], tailInput, kFftLen);
  for (int k = 1; k < streams_; ++k) ippsAdd_32f_I(fdl_[k][fdlIdx_], tailInput, kFftLen);

  if (nInCh == kFoldChannels) {
    for (int i = 0; i < len; ++i) {
      // Both originals are saved first because each result needs both. A lone 1.0 in channel 4
      // becomes 0.871 there and 0.49 in channel 5; the squares add up to about 1, so power is
      // kept. The caller's buffers are changed.
      const float back = in[4][i], backRight = in[5][i];
      in[4][i] = kSideToOwnBack * back + kSideToOtherBack * backRight + in[6][i];
      in[5][i] = kSideToOtherBack * back + kSideToOwnBack * backRight + in[7][i];
    }
  }
  TransformStreams(in, nInCh);
  ippsZero_32f(&acc_[0][0], 2 * kFftLen);
  AccumulateHead();
  AccumulateTail();
  for (int ear = 0; ear < 2; ++ear) {
    ippsFFTInv_PermToR_32f(acc_[ear], acc_[ear], fft_);
    // The first half of the inverse transform is wrapped round by the circular convolution and is
    // dropped; the second half is the new block.
    ippsMulC_32f(acc_[ear] + HEADPHONEFIR_N, kOutputGain, out[ear], HEADPHONEFIR_N);
  }
  // Stepping back makes the oldest slot the next one written. Adding the count first avoids a
  // negative remainder: index 0 of 2 becomes 1.
  fdlIdx_ = (fdlIdx_ + headParts_ - 1) % headParts_;
  tailIdx_ = (tailIdx_ + tailParts_ - 1) % tailParts_;
  Crosstalk(out[0], out[1]);
}

void headphonefir::Crosstalk(float* left, float* right) {
  // One tap of 1.0 in both filters gives back L and R; skipping keeps them bit-exact.
  if (ctcTaps_ <= 1) return;
  // The new block goes behind kCtcTaps older samples, which Dot reaches back into for the first
  // outputs.
  float* mid = midHistory_ + kCtcTaps;
  float* side = sideHistory_ + kCtcTaps;
  ippsAdd_32f(left, right, mid, HEADPHONEFIR_N);
  for (int i = 0; i < HEADPHONEFIR_N; ++i) side[i] = left[i] - right[i];
  for (int i = 0; i < HEADPHONEFIR_N; ++i) {
    const float yM = Dot(sum_, mid + i, ctcTaps_);
    const float yS = Dot(difference_, side + i, ctcTaps_);
    left[i] = 0.5f * (yM + yS);
    right[i] = 0.5f * (yM - yS);
  }
  // The last kCtcTaps samples move to the front as history for the next block.
  ippsMove_32f(midHistory_ + HEADPHONEFIR_N, midHistory_, kCtcTaps);
  ippsMove_32f(sideHistory_ + HEADPHONEFIR_N, sideHistory_, kCtcTaps);
}
