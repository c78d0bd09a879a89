/* JPEG pictures decoded by libjpeg-turbo. Its errors end in a long jump, which must not cross C++
   frames: every call into the library happens in jpeg_decoder.c, whose functions set the jump's
   target themselves and answer failure instead. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneJpeg CorvaneJpeg;

/* The most scans a picture may have; one with more fails. Every scan is a pass over all the blocks of
   its components, whatever data it holds: a scan may hold none, or runs of empty blocks a few bits
   long, so without a limit a file of small scans costs a pass over the picture for every ten bytes
   (about an hour at the file cap). Encoders write few: libjpeg's own progression 6 for grey, 10 for colour
   and 18 for four components, tuned scripts some tens. A scan of the largest picture within the caps
   costs about a hundredth of decoding a real picture of that size, so at most this many scans of
   nothing cost about one more such decode. */
enum { kCorvaneJpegMaxScans = 100 };

/* Reads the header of the JPEG in `data` (which must outlive the decoder) and, when the picture is
   `width` x `height` pixels (the size its caller checked), prepares its rows as red, green and blue
   bytes. The library may hold at most `max_memory` bytes in all (a progressive picture keeps all its
   coefficients). Null for bytes it cannot decode, another size, too little memory, or more than
   kCorvaneJpegMaxScans scans (found before any of their data is decoded). */
CorvaneJpeg* CorvaneJpegOpen(const unsigned char* data, size_t size, int width, int height, size_t max_memory);
/* The next row, top to bottom: `width` pixels of three bytes. 0 when the data fails. */
int CorvaneJpegReadRow(CorvaneJpeg* jpeg, unsigned char* rgb);
void CorvaneJpegClose(CorvaneJpeg* jpeg);

#ifdef __cplusplus
}
#endif
