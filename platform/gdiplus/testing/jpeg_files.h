#pragma once
// JPEG files of our own for tests and benchmarks of the decoder: pictures encoded by libjpeg, and files
// written segment by segment with whatever scans a test needs.

#include <string>
#include <vector>

#include <cstdio>  // jpeglib.h declares functions that take a FILE
#include <jpeglib.h>

namespace jpegfiles {

// A picture of `components` bytes a pixel in `space` (CMYK written inverted, as Adobe does), sequential
// or progressive, at quality 100.
struct JpegSpec {
  int width, height;
  J_COLOR_SPACE space;
  int components;
  bool progressive;
  std::vector<unsigned char> pixels;  // rows of width x components bytes
  bool arithmetic = false;            // arithmetic coding instead of Huffman coding
  J_COLOR_SPACE stored = JCS_UNKNOWN; // the colour space written, when not the library's choice for `space`
};

std::string EncodeJpeg(const JpegSpec& spec);

// `width` x `height` pixels of one colour.
JpegSpec Plain(int width, int height, J_COLOR_SPACE space, std::vector<unsigned char> pixel, bool progressive);

// One scan: its components (numbered from 1), its band and its successive-approximation bits.
struct Scan {
  std::vector<int> components;
  int ss = 0, se = 0, ah = 0, al = 0;
  bool endOfBandRuns = false;  // data: end-of-band runs over every block of its one component
};

constexpr int kProgressive = 0xC2, kBaseline = 0xC0;  // frame markers

// A file of one quantisation table (all ones), a DC table of one 1-bit code (difference 0) and an AC
// table of one 1-bit code (an end-of-band run of 16384 blocks and more), a frame of components 1, 2, ...
// with the given sampling factors (0xHV each), then the scans. A scan holds no data unless it is made of
// end-of-band runs.
std::string JpegOfScans(int frameMarker, int width, int height, const std::vector<int>& sampling,
                        const std::vector<Scan>& scans);

// A grey picture's first DC scan and `scans` - 1 AC scans of the whole band, each a pass over every
// block: first scans without data, or refinement scans of end-of-band runs, a dozen bytes each over the
// largest picture, which still look at every coefficient of every block.
std::vector<Scan> GreyScans(int scans, bool refinementRuns = false);

}  // namespace jpegfiles
