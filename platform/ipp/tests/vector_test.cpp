// Float vector primitives against plain reference loops, and their argument checks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ipp/vector.h"

namespace {

using Vec = std::vector<Ipp32f>;

// Leaves a tail for scalar handling: 37 is nine groups of 4 plus 1, or four groups of 8 plus 5.
constexpr int kLen = 37;  // not a multiple of any vector width
constexpr Ipp32f kConst = 1.75f;

// Values between -3.25 and 2.75, so both signs occur and the Abs cases have something to change.
Vec Signed() {
  Vec v(kLen);
  for (int i = 0; i < kLen; ++i) v[i] = std::sin(0.7f * i) * 3.0f - 0.25f;
  return v;
}

// Values between -2 and 2, used as the second operand and as the exponents of Pow, where they keep
// the results moderate.
Vec Small() {
  Vec v(kLen);
  for (int i = 0; i < kLen; ++i) v[i] = std::cos(1.3f * i) * 2.0f;
  return v;
}

// Rises from 0.5 to 9.5. It supplies the bases of Pow, which must stay above zero: a negative base
// with a fractional exponent gives NaN, and NaN never compares equal.
Vec Positive() {
  Vec v(kLen);
  for (int i = 0; i < kLen; ++i) v[i] = 0.5f + 0.25f * i;
  return v;
}

// Pairs a primitive with the scalar formula it must match. `run` has to fill all kLen elements of
// `out`, since each one is compared.
struct ElementCase {
  std::string name;
  // Runs the primitive; `out` starts as a copy of `a` (the in-place forms work on it).
  std::function<IppStatus(const Vec& a, const Vec& b, const Vec& p, Vec& out)> run;
  // Gets the elements at one index. `a` is the value from before the run, so in-place results are
  // checked against their original input.
  std::function<Ipp32f(Ipp32f a, Ipp32f b, Ipp32f p)> reference;
};

// The _I cases take their first operand from `o`, which already holds `a`. Copy, Move and MulC
// read `b` instead, so an output left untouched does not pass as a result. Pow takes the bases `p`
// first and the exponents `b` second.
std::vector<ElementCase> ElementCases() {
  return {
      {"Zero", [](auto&, auto&, auto&, Vec& o) { return ippsZero_32f(o.data(), kLen); },
       [](Ipp32f, Ipp32f, Ipp32f) { return 0.0f; }},
      {"Set", [](auto&, auto&, auto&, Vec& o) { return ippsSet_32f(kConst, o.data(), kLen); },
       [](Ipp32f, Ipp32f, Ipp32f) { return kConst; }},
      {"Copy", [](auto&, const Vec& b, auto&, Vec& o) { return ippsCopy_32f(b.data(), o.data(), kLen); },
       [](Ipp32f, Ipp32f b, Ipp32f) { return b; }},
      {"Move", [](auto&, const Vec& b, auto&, Vec& o) { return ippsMove_32f(b.data(), o.data(), kLen); },
       [](Ipp32f, Ipp32f b, Ipp32f) { return b; }},
      {"Add",
       [](const Vec& a, const Vec& b, auto&, Vec& o) { return ippsAdd_32f(a.data(), b.data(), o.data(), kLen); },
       [](Ipp32f a, Ipp32f b, Ipp32f) { return a + b; }},
      {"Add_I", [](auto&, const Vec& b, auto&, Vec& o) { return ippsAdd_32f_I(b.data(), o.data(), kLen); },
       [](Ipp32f a, Ipp32f b, Ipp32f) { return a + b; }},
      {"AddC_I", [](auto&, auto&, auto&, Vec& o) { return ippsAddC_32f_I(kConst, o.data(), kLen); },
       [](Ipp32f a, Ipp32f, Ipp32f) { return a + kConst; }},
      {"MulC", [](auto&, const Vec& b, auto&, Vec& o) { return ippsMulC_32f(b.data(), kConst, o.data(), kLen); },
       [](Ipp32f, Ipp32f b, Ipp32f) { return b * kConst; }},
      {"MulC_I", [](auto&, auto&, auto&, Vec& o) { return ippsMulC_32f_I(kConst, o.data(), kLen); },
       [](Ipp32f a, Ipp32f, Ipp32f) { return a * kConst; }},
      {"DivC_I", [](auto&, auto&, auto&, Vec& o) { return ippsDivC_32f_I(kConst, o.data(), kLen); },
       [](Ipp32f a, Ipp32f, Ipp32f) { return a / kConst; }},
      {"Abs", [](const Vec& a, auto&, auto&, Vec& o) { return ippsAbs_32f(a.data(), o.data(), kLen); },
       [](Ipp32f a, Ipp32f, Ipp32f) { return std::fabs(a); }},
      {"Abs_I", [](auto&, auto&, auto&, Vec& o) { return ippsAbs_32f_I(o.data(), kLen); },
       [](Ipp32f a, Ipp32f, Ipp32f) { return std::fabs(a); }},
      {"Pow",
       [](auto&, const Vec& b, const Vec& p, Vec& o) { return ippsPow_32f(p.data(), b.data(), o.data(), kLen); },
       [](Ipp32f, Ipp32f b, Ipp32f p) { return std::pow(p, b); }},
  };
}

TEST(IppVector, ElementWiseOperationsMatchReferenceLoops) {
  const Vec a = Signed(), b = Small(), p = Positive();
  for (const ElementCase& c : ElementCases()) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one primitive's results out of the next one's input.
    Vec out = a;
    ASSERT_EQ(c.run(a, b, p, out), ippStsNoErr);
    // EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, so a primitive may
    // round slightly differently from the scalar loop.
    for (int i = 0; i < kLen; ++i) EXPECT_FLOAT_EQ(out[i], c.reference(a[i], b[i], p[i])) << "at " << i;
  }
}

// Ten to the power of level / 20 dB, as the gain nodes compute their gains.
TEST(IppVector, PowerOfTenGivesDecibelGains) {
  const Vec tens(3, 10.0f);
  // These stand for 0 dB, -20 dB and -6 dB: -20 / 20 = -1 gives 0.1, and -6 / 20 = -0.3 gives
  // about 0.501187.
  const Vec exponents = {0.0f, -1.0f, -6.0f / 20.0f};
  Vec gains(3);
  ASSERT_EQ(ippsPow_32f(tens.data(), exponents.data(), gains.data(), 3), ippStsNoErr);
  EXPECT_FLOAT_EQ(gains[0], 1.0f);
  EXPECT_FLOAT_EQ(gains[1], 0.1f);
  EXPECT_NEAR(gains[2], 0.501187f, 1e-6);
}

TEST(IppVector, MoveHandlesOverlapInBothDirections) {
  // Shift 3 moves elements up, where a plain ascending copy would overwrite element 3 before
  // reading it. Shift -3 moves them down, where a descending copy would spoil the source in the
  // same way.
  for (int shift : {3, -3}) {
    SCOPED_TRACE(shift);
    Vec buffer(20), expected(20);
    for (int i = 0; i < 20; ++i) buffer[i] = static_cast<Ipp32f>(i);
    expected = buffer;
    // 17 elements plus the shift of 3 span the 20-element buffer exactly. Shift 3 gives src 0 and
    // dst 3; shift -3 gives src 3 and dst 0.
    const int src = shift > 0 ? 0 : 3, dst = src + shift, len = 17;
    // Elements outside the destination keep their old values: shift 3 expects 0, 1, 2, 0, 1 up to
    // 16, and shift -3 expects 3 up to 19 followed by 17, 18, 19.
    for (int i = 0; i < len; ++i) expected[dst + i] = static_cast<Ipp32f>(src + i);
    ASSERT_EQ(ippsMove_32f(buffer.data() + src, buffer.data() + dst, len), ippStsNoErr);
    EXPECT_EQ(buffer, expected);
  }
}

TEST(IppVector, ExtremesReportValueAndFirstIndex) {
  // Both extremes occur twice, 3 at indices 2 and 4 and -2 at 1 and 3, so a search that kept the
  // last match would report the wrong index.
  const Vec v = {0.5f, -2.0f, 3.0f, -2.0f, 3.0f, 1.0f};
  Ipp32f value = 0.0f;
  int index = -1;
  ASSERT_EQ(ippsMax_32f(v.data(), 6, &value), ippStsNoErr);
  EXPECT_EQ(value, 3.0f);
  ASSERT_EQ(ippsMaxIndx_32f(v.data(), 6, &value, &index), ippStsNoErr);
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(ippsMin_32f(v.data(), 6, &value), ippStsNoErr);
  EXPECT_EQ(value, -2.0f);
  ASSERT_EQ(ippsMinIndx_32f(v.data(), 6, &value, &index), ippStsNoErr);
  EXPECT_EQ(value, -2.0f);
  EXPECT_EQ(index, 1);
  // A single element is its own maximum. `value` and `index` still hold -2 and 1 from the call
  // before, so both must be written to pass.
  ASSERT_EQ(ippsMaxIndx_32f(v.data(), 1, &value, &index), ippStsNoErr);
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(index, 0);
}

TEST(IppVector, InterleaveAndDeinterleaveFollowFrameOrder) {
  for (int channels : {1, 2, 8}) {
    SCOPED_TRACE(channels);
    constexpr int kFrames = 5;
    std::vector<Vec> planes(channels, Vec(kFrames));
    std::vector<const Ipp32f*> in;
    for (int c = 0; c < channels; ++c) {
      // Each sample encodes its place. With two channels, channel 1 frame 3 is 103 and belongs at
      // frames[3 * 2 + 1], which is frames[7].
      for (int f = 0; f < kFrames; ++f) planes[c][f] = static_cast<Ipp32f>(100 * c + f);
      in.push_back(planes[c].data());
    }
    // No plane contains -1, so a slot that was never written shows up as a mismatch.
    Vec frames(channels * kFrames, -1.0f);
    ASSERT_EQ(ippsInterleave_32f(in.data(), channels, kFrames, frames.data()), ippStsNoErr);
    for (int f = 0; f < kFrames; ++f)
      for (int c = 0; c < channels; ++c) EXPECT_EQ(frames[f * channels + c], planes[c][f]);

    std::vector<Vec> back(channels, Vec(kFrames, -1.0f));
    std::vector<Ipp32f*> out;
    // These pointers stay valid because `back` and its planes are not resized afterwards.
    for (Vec& v : back) out.push_back(v.data());
    ASSERT_EQ(ippsDeinterleave_32f(frames.data(), channels, kFrames, out.data()), ippStsNoErr);
    EXPECT_EQ(back, planes);
  }
}

struct ErrorCase {
  std::string name;
  std::function<IppStatus()> call;
  IppStatus expected;
};

TEST(IppVector, BadArgumentsFailWithoutWriting) {
  // The sevens mark untouched outputs. They differ from the ones in `a`, so even a partial copy
  // would be noticed.
  Vec a(4, 1.0f), out(4, 7.0f);
  Ipp32f value = 7.0f;
  int index = 7;
  // The table itself is valid and only its second entry is null, so the primitive must check the
  // channel pointers too.
  const Ipp32f* table[2] = {a.data(), nullptr};
  Ipp32f* outTable[2] = {out.data(), out.data()};
  const Ipp32f* goodTable[2] = {a.data(), a.data()};
  // Each case breaks one argument and keeps the others valid, so the expected status does not
  // depend on the order in which a primitive checks them. The lambdas capture by reference and
  // therefore share the buffers above.
  const std::vector<ErrorCase> cases = {
      {"Zero null", [&] { return ippsZero_32f(nullptr, 4); }, ippStsNullPtrErr},
      {"Zero length 0", [&] { return ippsZero_32f(out.data(), 0); }, ippStsSizeErr},
      {"Set negative length", [&] { return ippsSet_32f(1.0f, out.data(), -1); }, ippStsSizeErr},
      {"Copy null source", [&] { return ippsCopy_32f(nullptr, out.data(), 4); }, ippStsNullPtrErr},
      {"Move length 0", [&] { return ippsMove_32f(a.data(), out.data(), 0); }, ippStsSizeErr},
      {"Add null second", [&] { return ippsAdd_32f(a.data(), nullptr, out.data(), 4); }, ippStsNullPtrErr},
      {"Add_I length 0", [&] { return ippsAdd_32f_I(a.data(), out.data(), 0); }, ippStsSizeErr},
      {"AddC_I null", [&] { return ippsAddC_32f_I(1.0f, nullptr, 4); }, ippStsNullPtrErr},
      {"MulC null dest", [&] { return ippsMulC_32f(a.data(), 2.0f, nullptr, 4); }, ippStsNullPtrErr},
      {"MulC_I length 0", [&] { return ippsMulC_32f_I(2.0f, out.data(), 0); }, ippStsSizeErr},
      {"DivC_I by zero", [&] { return ippsDivC_32f_I(0.0f, out.data(), 4); }, ippStsDivByZeroErr},
      {"DivC_I length 0", [&] { return ippsDivC_32f_I(2.0f, out.data(), 0); }, ippStsSizeErr},
      {"Abs null", [&] { return ippsAbs_32f(nullptr, out.data(), 4); }, ippStsNullPtrErr},
      {"Max null result", [&] { return ippsMax_32f(a.data(), 4, nullptr); }, ippStsNullPtrErr},
      {"Max length 0", [&] { return ippsMax_32f(a.data(), 0, &value); }, ippStsSizeErr},
      {"MaxIndx null index", [&] { return ippsMaxIndx_32f(a.data(), 4, &value, nullptr); }, ippStsNullPtrErr},
      {"MinIndx length 0", [&] { return ippsMinIndx_32f(a.data(), 0, &value, &index); }, ippStsSizeErr},
      {"Pow null exponent", [&] { return ippsPow_32f(a.data(), nullptr, out.data(), 4); }, ippStsNullPtrErr},
      {"Interleave null channel", [&] { return ippsInterleave_32f(table, 2, 2, out.data()); }, ippStsNullPtrErr},
      {"Interleave no channels", [&] { return ippsInterleave_32f(goodTable, 0, 2, out.data()); },
       ippStsNumChannelsErr},
      {"Interleave length 0", [&] { return ippsInterleave_32f(goodTable, 2, 0, out.data()); }, ippStsSizeErr},
      {"Deinterleave null source", [&] { return ippsDeinterleave_32f(nullptr, 2, 2, outTable); },
       ippStsNullPtrErr},
      {"Deinterleave no channels", [&] { return ippsDeinterleave_32f(a.data(), 0, 2, outTable); },
       ippStsNumChannelsErr},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.expected);
    // The outputs are not reset between cases. After a stray write the later cases fail as well,
    // and the first traced name is the one to look at.
    EXPECT_EQ(out, Vec(4, 7.0f));
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(index, 7);
  }
}

}  // namespace
