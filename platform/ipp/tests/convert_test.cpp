// Sample conversions: scaling, rounding, saturation and the packed 24-bit layout.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "ipp/convert.h"
#include "ipp/vector.h"

namespace {

// The scale is a power of two. The integer-to-float calls take it positive and divide by 2^scale,
// the float-to-integer calls take it negative and multiply: 0.5 with -15 becomes 16384.
constexpr int kScale16 = 15;
constexpr int kScale24 = 23;
constexpr int kScale32 = 31;
// 2^23, the magnitude of the lowest 24-bit code. Dividing a 24-bit level by it changes only the
// float's exponent, so no precision is lost.
constexpr Ipp32f kFullScale24 = 8388608.0f;

// One input is expected at three widths, because the same fraction may need rounding at 16 bits
// and be exact at 24 or 32.
struct FloatToIntCase {
  Ipp32f input;  // full scale +-1.0
  IppRoundMode mode;
  Ipp16s expected16;
  Ipp32s expected24;
  Ipp32s expected32;
};

// Inputs are chosen exact in float; k/32768 lands on k at 16 bits, k*256 at 24 bits, k*65536 at 32.
constexpr Ipp32f At16(double k) { return static_cast<Ipp32f>(k / 32768.0); }

// The value just below 1.0 is 1 - 2^-24. At 24 bits it scales to 8388607.5, which ippRndNear takes
// to 8388608 and saturation brings back to 8388607. At 32 bits it is exactly 2^31 - 128, written
// as INT_MAX - 127. The 3.5 / 8388608 rows show a tie at 24 bits: 4 to nearest even, 3 toward
// zero, and 3.5 * 256 = 896 at 32 bits.
const FloatToIntCase kFloatToInt[] = {
    {-1.0f, ippRndZero, -32768, -8388608, INT_MIN},
    {1.0f, ippRndZero, 32767, 8388607, INT_MAX},  // +1.0 is one step beyond the largest code
    {1.0f, ippRndNear, 32767, 8388607, INT_MAX},
    {2.0f, ippRndNear, 32767, 8388607, INT_MAX},
    {-3.5f, ippRndZero, -32768, -8388608, INT_MIN},
    {0.5f, ippRndZero, 16384, 4194304, 1073741824},
    {0.0f, ippRndNear, 0, 0, 0},
    {At16(100.75), ippRndZero, 100, 25792, 6602752},
    {At16(100.75), ippRndNear, 101, 25792, 6602752},
    {At16(-100.75), ippRndZero, -100, -25792, -6602752},
    {At16(-100.75), ippRndNear, -101, -25792, -6602752},
    {At16(100.5), ippRndNear, 100, 25728, 6586368},    // half to even: down
    {At16(101.5), ippRndNear, 102, 25984, 6651904},    // half to even: up
    {At16(101.5), ippRndZero, 101, 25984, 6651904},
    {At16(-101.5), ippRndNear, -102, -25984, -6651904},
    {static_cast<Ipp32f>(3.5 / 8388608.0), ippRndNear, 0, 4, 896},
    {static_cast<Ipp32f>(3.5 / 8388608.0), ippRndZero, 0, 3, 896},
    {std::nextafter(1.0f, 0.0f), ippRndZero, 32767, 8388607, INT_MAX - 127},
    {std::nextafter(1.0f, 0.0f), ippRndNear, 32767, 8388607, INT_MAX - 127},
    {std::numeric_limits<Ipp32f>::infinity(), ippRndZero, 32767, 8388607, INT_MAX},
    {-std::numeric_limits<Ipp32f>::infinity(), ippRndNear, -32768, -8388608, INT_MIN},
    {std::numeric_limits<Ipp32f>::quiet_NaN(), ippRndNear, 0, 0, 0},
};

// Joins the bytes lowest first, then extends the sign by hand: codes from 0x800000 up stand for
// negative values. FE FF FF reads as 16777214, less 16777216 gives -2.
Ipp32s Unpack(const std::array<Ipp8u, 3>& b) {
  const Ipp32s raw = b[0] | (b[1] << 8) | (b[2] << 16);
  return raw >= 0x800000 ? raw - 0x1000000 : raw;
}

TEST(IppConvert, FloatToIntegerRoundsAndSaturates) {
  for (const FloatToIntCase& c : kFloatToInt) {
    SCOPED_TRACE(testing::Message() << "input " << c.input << " mode " << c.mode);
    // The 16-bit and 32-bit outputs start at 1, so a row that expects 0 passes only if the
    // conversion wrote it.
    Ipp16s out16 = 1;
    std::array<Ipp8u, 3> out24{};
    Ipp32s out32 = 1;
    ASSERT_EQ(ippsConvert_32f16s_Sfs(&c.input, &out16, 1, c.mode, -kScale16), ippStsNoErr);
    ASSERT_EQ(ippsConvert_32f24s_Sfs(&c.input, out24.data(), 1, c.mode, -kScale24), ippStsNoErr);
    ASSERT_EQ(ippsConvert_32f32s_Sfs(&c.input, &out32, 1, c.mode, -kScale32), ippStsNoErr);
    EXPECT_EQ(out16, c.expected16);
    EXPECT_EQ(Unpack(out24), c.expected24);
    EXPECT_EQ(out32, c.expected32);
  }
}

struct PackCase {
  Ipp32s value;
  std::array<Ipp8u, 3> bytes;  // little-endian
};

// The rows cover both ends of the 24-bit range, where the sign bit in the last byte changes, and a
// value with three different bytes that would expose a swapped order.
const PackCase kPacked[] = {
    {0x123456, {0x56, 0x34, 0x12}},
    {-1, {0xFF, 0xFF, 0xFF}},
    {8388607, {0xFF, 0xFF, 0x7F}},
    {-8388608, {0x00, 0x00, 0x80}},
    {-2, {0xFE, 0xFF, 0xFF}},
    {0, {0x00, 0x00, 0x00}},
};

TEST(IppConvert, PackedTwentyFourBitByteOrder) {
  for (const PackCase& c : kPacked) {
    SCOPED_TRACE(c.value);
    Ipp32f value = 0.0f;
    // This conversion takes no scale and returns the integer level itself, not a fraction of full
    // scale. Exact comparison is right because a float holds any 24-bit signed integer without
    // rounding.
    ASSERT_EQ(ippsConvert_24s32f(c.bytes.data(), &value, 1), ippStsNoErr);
    EXPECT_EQ(value, static_cast<Ipp32f>(c.value));
    // The level is brought to the +-1.0 range that the packing call expects with -kScale24. The
    // quotient is exact, so even ippRndZero must give back the same code.
    const Ipp32f sample = static_cast<Ipp32f>(c.value) / kFullScale24;
    std::array<Ipp8u, 3> packed{};
    ASSERT_EQ(ippsConvert_32f24s_Sfs(&sample, packed.data(), 1, ippRndZero, -kScale24), ippStsNoErr);
    EXPECT_EQ(packed, c.bytes);
  }
}

TEST(IppConvert, PackedSamplesFollowEachOtherWithoutPadding) {
  // Nine bytes hold three samples: 1, -1 and -8388608. A four-byte stride would read the second
  // and third from the wrong place.
  const std::vector<Ipp8u> bytes = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80};
  std::vector<Ipp32f> values(3);
  ASSERT_EQ(ippsConvert_24s32f(bytes.data(), values.data(), 3), ippStsNoErr);
  EXPECT_EQ(values, (std::vector<Ipp32f>{1.0f, -1.0f, -8388608.0f}));
  // 0xAA occurs nowhere in the expected bytes, so a position the conversion skips fails the
  // comparison.
  std::vector<Ipp8u> back(9, 0xAA);
  ASSERT_EQ(ippsDivC_32f_I(kFullScale24, values.data(), 3), ippStsNoErr);
  ASSERT_EQ(ippsConvert_32f24s_Sfs(values.data(), back.data(), 3, ippRndZero, -kScale24), ippStsNoErr);
  EXPECT_EQ(back, bytes);
}

TEST(IppConvert, IntegerToFloatScales) {
  // These inputs give exact floats, as each fits a float's significand and the divisor is a power
  // of two. Hence EXPECT_EQ and no tolerance.
  const Ipp16s in16[] = {-32768, 32767, 16384, 0, -1};
  Ipp32f out[5];
  ASSERT_EQ(ippsConvert_16s32f_Sfs(in16, out, 5, kScale16), ippStsNoErr);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 32767.0f / 32768.0f);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], -1.0f / 32768.0f);

  const Ipp32s in32[] = {INT_MIN, INT_MAX, 1 << 30};
  ASSERT_EQ(ippsConvert_32s32f_Sfs(in32, out, 3, kScale32), ippStsNoErr);
  EXPECT_EQ(out[0], -1.0f);
  // INT_MAX needs 31 significant bits and a float has 24, so it rounds up to 2^31 and scales to
  // 1.0.
  EXPECT_EQ(out[1], 1.0f);  // nearest float
  EXPECT_EQ(out[2], 0.5f);

  const Ipp32s levels[] = {1310720, -5, 0};
  ASSERT_EQ(ippsConvert_32s32f(levels, out, 3), ippStsNoErr);
  EXPECT_EQ(out[0], 1310720.0f);
  EXPECT_EQ(out[1], -5.0f);
  EXPECT_EQ(out[2], 0.0f);
}

TEST(IppConvert, EverySixteenBitSampleSurvivesTheRoundTrip) {
  std::vector<Ipp16s> samples;
  // The counter is an int because a 16-bit one could not pass 32767 and end the loop. It yields
  // 65536 samples.
  for (int v = -32768; v <= 32767; ++v) samples.push_back(static_cast<Ipp16s>(v));
  const int n = static_cast<int>(samples.size());
  std::vector<Ipp32f> floats(n);
  std::vector<Ipp16s> back(n);
  ASSERT_EQ(ippsConvert_16s32f_Sfs(samples.data(), floats.data(), n, kScale16), ippStsNoErr);
  // Truncation is the strict choice here: a float even slightly too small in magnitude would fall
  // to the neighbouring code, where rounding to nearest would hide it.
  ASSERT_EQ(ippsConvert_32f16s_Sfs(floats.data(), back.data(), n, ippRndZero, -kScale16), ippStsNoErr);
  EXPECT_EQ(back, samples);
}

TEST(IppConvert, TwentyFourBitSamplesSurviveTheRoundTrip) {
  std::vector<Ipp8u> packed;
  // The step keeps the test short: 17173 samples from -8388608 up to 8388436.
  for (int v = -8388608; v <= 8388607; v += 977) {
    // Conversion to unsigned keeps the two's complement bits, so the three casts pick the low
    // bytes of negative values too: -8388608 gives 00 00 80.
    const auto bits = static_cast<unsigned>(v);
    packed.insert(packed.end(), {Ipp8u(bits), Ipp8u(bits >> 8), Ipp8u(bits >> 16)});
  }
  const int n = static_cast<int>(packed.size() / 3);
  std::vector<Ipp32f> floats(n);
  std::vector<Ipp8u> back(packed.size());
  ASSERT_EQ(ippsConvert_24s32f(packed.data(), floats.data(), n), ippStsNoErr);
  ASSERT_EQ(ippsDivC_32f_I(kFullScale24, floats.data(), n), ippStsNoErr);
  ASSERT_EQ(ippsConvert_32f24s_Sfs(floats.data(), back.data(), n, ippRndZero, -kScale24), ippStsNoErr);
  EXPECT_EQ(back, packed);
}

TEST(IppConvert, BadArgumentsFailWithoutWriting) {
  const Ipp32f in = 0.5f;
  // The outputs start at 7, a value the tests at the end look for again to show that no failing
  // call wrote to them.
  Ipp16s out16 = 7;
  Ipp8u out24[3] = {7, 7, 7};
  Ipp32f outF = 7.0f;
  const auto badMode = static_cast<IppRoundMode>(5);
  EXPECT_EQ(ippsConvert_32f16s_Sfs(&in, &out16, 1, badMode, -kScale16), ippStsRoundModeErr);
  EXPECT_EQ(ippsConvert_32f24s_Sfs(&in, out24, 1, badMode, -kScale24), ippStsRoundModeErr);
  EXPECT_EQ(ippsConvert_32f16s_Sfs(nullptr, &out16, 1, ippRndZero, -kScale16), ippStsNullPtrErr);
  EXPECT_EQ(ippsConvert_32f32s_Sfs(&in, nullptr, 1, ippRndZero, -kScale32), ippStsNullPtrErr);
  EXPECT_EQ(ippsConvert_32f24s_Sfs(&in, out24, 0, ippRndZero, -kScale24), ippStsSizeErr);
  // out16 serves as the input in this call; the zero length is what makes it fail.
  EXPECT_EQ(ippsConvert_16s32f_Sfs(&out16, &outF, 0, kScale16), ippStsSizeErr);
  EXPECT_EQ(ippsConvert_24s32f(nullptr, &outF, 1), ippStsNullPtrErr);
  EXPECT_EQ(ippsConvert_32s32f(nullptr, &outF, 1), ippStsNullPtrErr);
  EXPECT_EQ(ippsConvert_32s32f_Sfs(nullptr, &outF, 1, kScale32), ippStsNullPtrErr);
  EXPECT_EQ(out16, 7);
  EXPECT_EQ(out24[0] + out24[1] + out24[2], 21);
  EXPECT_EQ(outF, 7.0f);
}

}  // namespace
