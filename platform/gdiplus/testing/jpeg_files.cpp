/*
 * Makes JPEG data in memory by two routes. EncodeJpeg passes a JpegSpec, such as one from Plain,
 * through libjpeg and returns a real picture. JpegOfScans assembles the markers, tables and scan
 * headers itself, so a list of scans such as GreyScans gives can describe files an encoder would
 * not produce; BitWriter supplies the entropy-coded data for those scans that have some.
 */
#include "jpeg_files.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace jpegfiles {
namespace {

// Takes ints so that computed values need no cast at the call; only the low 8 bits of each are
// kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out += static_cast<char>(value);
  return out;
}

// Entropy-coded bits, each 0xFF byte followed by a stuffed 0, the last byte filled with ones.
struct BitWriter {
  std::string bytes;
  unsigned pending = 0;
  int count = 0;
  // Writes the low `bits` bits of `value`, highest first. Fifteen bits of 0x3FFF are a zero and
  // fourteen ones: the byte 7F goes out and seven ones wait for the next byte.
  void Put(unsigned value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
      pending = pending << 1 | ((value >> bit) & 1);
      if (++count < 8) continue;
      bytes += static_cast<char>(pending);
      if (pending == 0xFF) bytes += '\0';
      pending = 0;
      count = 0;
    }
  }
  // Put sets the count back to zero at a full byte, which ends the padding; nothing is added when
  // the data already ends on a byte.
  std::string Finish() {
    while (count != 0) Put(1, 1);
    return bytes;
  }
};

}  // namespace

std::string EncodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates and grows one itself. It belongs to the caller
  // afterwards, hence the copy and the free at the end.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(spec.width);
  info.image_height = static_cast<JDIMENSION>(spec.height);
  info.input_components = spec.components;
  info.in_color_space = spec.space;
  jpeg_set_defaults(&info);
  // Has to follow jpeg_set_defaults, which picks a colour space of its own, and come before the
  // progression, whose scan script depends on the components chosen here.
  if (spec.stored != JCS_UNKNOWN) jpeg_set_colorspace(&info, spec.stored);
  jpeg_set_quality(&info, 100, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  info.arith_code = spec.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(spec.pixels.data() + info.next_scanline * spec.width * spec.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// The length of `pixel` sets the number of components, so it has to suit `space`.
JpegSpec Plain(int width, int height, J_COLOR_SPACE space, std::vector<unsigned char> pixel, bool progressive) {
  JpegSpec spec{width, height, space, static_cast<int>(pixel.size()), progressive, {}};
  for (int i = 0; i < width * height; ++i) spec.pixels.insert(spec.pixels.end(), pixel.begin(), pixel.end());
  return spec;
}

std::string JpegOfScans(int frameMarker, int width, int height, const std::vector<int>& sampling,
                        const std::vector<Scan>& scans) {
  std::string jpeg = Bytes({0xFF, 0xD8});
  const auto segment = [&](int code, const std::string& body) {
    // A segment's length counts its own two bytes but not the marker: the 65-byte quantisation
    // table gets 67.
    const int length = static_cast<int>(body.size()) + 2;
    jpeg += Bytes({0xFF, code, length >> 8, length & 0xFF}) + body;
  };
  segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
  std::string frame = Bytes({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, static_cast<int>(sampling.size())});
  int maxH = 1, maxV = 1;
  for (std::size_t i = 0; i < sampling.size(); ++i) {
    frame += Bytes({static_cast<int>(i) + 1, sampling[i], 0});
    maxH = std::max(maxH, sampling[i] >> 4);
    maxV = std::max(maxV, sampling[i] & 0xF);
  }
  segment(frameMarker, frame);
  segment(0xC4, Bytes({0x00, 1}) + std::string(15, '\0') + Bytes({0x00}));
  segment(0xC4, Bytes({0x10, 1}) + std::string(15, '\0') + Bytes({0xE0}));
  const auto blocksOf = [&](int component) {
    // Blocks of one component when it is coded alone, rounded up in each direction. At width 17
    // with h 1 and maxH 2, (17 + 15) / 16 gives 2 blocks across.
    const int h = sampling[component - 1] >> 4, v = sampling[component - 1] & 0xF;
    return ((width * h + 8 * maxH - 1) / (8 * maxH)) * ((height * v + 8 * maxV - 1) / (8 * maxV));
  };
  for (const Scan& scan : scans) {
    std::string header = Bytes({static_cast<int>(scan.components.size())});
    for (const int component : scan.components) header += Bytes({component, 0x00});
    segment(0xDA, header + Bytes({scan.ss, scan.se, scan.ah << 4 | scan.al}));
    if (!scan.endOfBandRuns) continue;
    // The zero bit in front is the AC table's only code, and 14 ones add 16383 to 16384, which
    // makes 32767 blocks a run. 40000 blocks therefore take two runs, the last one being full
    // length too.
    constexpr int kLongestRun = 32767, kRunBits = 14;  // the code, then the run less 16384
    BitWriter bits;
    for (int left = blocksOf(scan.components[0]); left > 0; left -= kLongestRun)
      bits.Put((1 << kRunBits) - 1, 1 + kRunBits);
    jpeg += bits.Finish();
  }
  return jpeg + Bytes({0xFF, 0xD9});
}

// The DC scan is there even when `scans` is below 1. With 3 it is followed by two scans of
// coefficients 1 to 63; refinement scans go from bit 1 to bit 0.
std::vector<Scan> GreyScans(int scans, bool refinementRuns) {
  std::vector<Scan> list = {{{1}, 0, 0, 0, 0}};
  for (int i = 1; i < scans; ++i) list.push_back({{1}, 1, 63, refinementRuns ? 1 : 0, 0, refinementRuns});
  return list;
}

}  // namespace jpegfiles
