// Real FFT over fftw3f. The description owns the plans and the buffers they were made for; the
// transforms copy into those buffers, execute the plan and copy out in the packed layout, so they
// neither plan nor allocate.

#include "ipp/fft.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "internal.h"
#include "kernel/irql.h"

struct IppsFFTSpec_R_32f {
  std::uint32_t magic;
  int n;
  Ipp32f forwardScale;
  Ipp32f inverseScale;
  Ipp32f* time;  // n samples
  Ipp32f* freq;  // bins 0 .. n/2 as (re, im) pairs: n + 2 floats
  fftwf_plan forward;
  fftwf_plan inverse;
};

namespace {

// The fftw planner keeps global state: making and destroying plans must not run concurrently.
// Planning waits on this lock and allocates outside the pool, so it is set-up work only.
std::mutex gPlannerLock;
constexpr KIRQL kPlanningIrql = APC_LEVEL;

// Scaling of each direction as a power of 1/n.
struct Scaling {
  int flag;
  double forwardPower;
  double inversePower;
};

constexpr Scaling kScalings[] = {
    {IPP_FFT_DIV_FWD_BY_N, 1.0, 0.0},
    {IPP_FFT_DIV_INV_BY_N, 0.0, 1.0},
    {IPP_FFT_DIV_BY_SQRTN, 0.5, 0.5},
    {IPP_FFT_NODIV_BY_ANY, 0.0, 0.0},
};

const Scaling* FindScaling(int flag) {
  for (const Scaling& scaling : kScalings)
    if (scaling.flag == flag) return &scaling;
  return nullptr;
}

struct Parts {
  IppsFFTSpec_R_32f* spec;
  Ipp32f* time;
  Ipp32f* freq;
  std::size_t size;
};

Parts Carve(Ipp8u* base, int n) {
  ipp_internal::Carver carver(base);
  Parts parts{};
  parts.spec = carver.Take<IppsFFTSpec_R_32f>(1);
  parts.time = carver.Take<Ipp32f>(static_cast<std::size_t>(n));
  parts.freq = carver.Take<Ipp32f>(static_cast<std::size_t>(n) + 2);
  parts.size = carver.Size();
  return parts;
}

void MakePlans(IppsFFTSpec_R_32f* spec) {
  auto* bins = reinterpret_cast<fftwf_complex*>(spec->freq);
  std::lock_guard<std::mutex> hold(gPlannerLock);
  spec->forward = fftwf_plan_dft_r2c_1d(spec->n, spec->time, bins, FFTW_ESTIMATE);
  spec->inverse = fftwf_plan_dft_c2r_1d(spec->n, bins, spec->time, FFTW_ESTIMATE);
}

void DestroyPlans(IppsFFTSpec_R_32f* spec) {
  std::lock_guard<std::mutex> hold(gPlannerLock);
  if (spec->forward != nullptr) fftwf_destroy_plan(spec->forward);
  if (spec->inverse != nullptr) fftwf_destroy_plan(spec->inverse);
}

IppStatus CheckTransform(const Ipp32f* pSrc, const Ipp32f* pDst, const IppsFFTSpec_R_32f* pSpec) {
  if (pSrc == nullptr || pDst == nullptr || pSpec == nullptr) return ippStsNullPtrErr;
  return pSpec->magic == ipp_internal::kFftSpecMagic ? ippStsNoErr : ippStsContextMatchErr;
}

void Scale(const Ipp32f* src, Ipp32f* dst, int n, Ipp32f scale) {
  if (scale == 1.0f) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(Ipp32f));
    return;
  }
  for (int i = 0; i < n; ++i) dst[i] = src[i] * scale;
}

}  // namespace

IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppSpec, int order, int flag) {
  KeAssertIrqlAtMost(kPlanningIrql, "ippsFFTInitAlloc_R_32f");
  if (ppSpec == nullptr) return ippStsNullPtrErr;
  *ppSpec = nullptr;
  if (order < 1 || order > kIppFftMaxOrder) return ippStsFftOrderErr;
  const Scaling* scaling = FindScaling(flag);
  if (scaling == nullptr) return ippStsFftFlagErr;

  const int n = 1 << order;
  void* block = ipp_internal::Allocate(Carve(nullptr, n).size);
  if (block == nullptr) return ippStsMemAllocErr;
  const Parts parts = Carve(static_cast<Ipp8u*>(block), n);
  auto* spec = new (parts.spec) IppsFFTSpec_R_32f{
      ipp_internal::kFftSpecMagic,
      n,
      static_cast<Ipp32f>(std::pow(n, -scaling->forwardPower)),
      static_cast<Ipp32f>(std::pow(n, -scaling->inversePower)),
      parts.time,
      parts.freq,
      nullptr,
      nullptr};
  MakePlans(spec);
  if (spec->forward == nullptr || spec->inverse == nullptr) {
    DestroyPlans(spec);
    ippsFree(block);
    return ippStsFftPlanErr;
  }
  *ppSpec = spec;
  return ippStsNoErr;
}

IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pSpec) {
  KeAssertIrqlAtMost(kPlanningIrql, "ippsFFTFree_R_32f");
  if (pSpec == nullptr) return ippStsNullPtrErr;
  if (pSpec->magic != ipp_internal::kFftSpecMagic) return ippStsContextMatchErr;
  DestroyPlans(pSpec);
  pSpec->magic = 0;
  ippsFree(pSpec);  // the description is the start of its block
  return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, IppsFFTSpec_R_32f* pSpec) {
  if (const IppStatus status = CheckTransform(pSrc, pDst, pSpec); status != ippStsNoErr) return status;
  const int n = pSpec->n;
  const Ipp32f* freq = pSpec->freq;
  std::memcpy(pSpec->time, pSrc, static_cast<std::size_t>(n) * sizeof(Ipp32f));
  fftwf_execute(pSpec->forward);
  // Bins 1 .. n/2-1 are already in place; the real parts at 0 Hz and n/2 take slots 0 and 1.
  pDst[0] = freq[0] * pSpec->forwardScale;
  pDst[1] = freq[n] * pSpec->forwardScale;
  Scale(freq + 2, pDst + 2, n - 2, pSpec->forwardScale);
  return ippStsNoErr;
}

IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, IppsFFTSpec_R_32f* pSpec) {
  if (const IppStatus status = CheckTransform(pSrc, pDst, pSpec); status != ippStsNoErr) return status;
  const int n = pSpec->n;
  Ipp32f* freq = pSpec->freq;
  freq[0] = pSrc[0];
  freq[1] = 0.0f;
  std::memcpy(freq + 2, pSrc + 2, static_cast<std::size_t>(n - 2) * sizeof(Ipp32f));
  freq[n] = pSrc[1];
  freq[n + 1] = 0.0f;
  fftwf_execute(pSpec->inverse);
  Scale(pSpec->time, pDst, n, pSpec->inverseScale);
  return ippStsNoErr;
}
