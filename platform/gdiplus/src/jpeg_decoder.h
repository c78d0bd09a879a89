/* JPEG pictures decoded by libjpeg-turbo. Its errors end in a long jump, which must not cross C++
   frames: every call into the library happens in jpeg_decoder.c, whose functions set the jump's
   target themselves and answer failure instead. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneJpeg CorvaneJpeg;

/* Reads the header of the JPEG in `data` (which must outlive the decoder) and, when the picture is
   `width` x `height` pixels (the size its caller checked), prepares its rows as red, green and blue
   bytes. The library may hold at most `max_memory` bytes in all (a progressive picture keeps all its
   coefficients). Null for bytes it cannot decode, another size, or too little memory. */
CorvaneJpeg* CorvaneJpegOpen(const unsigned char* data, size_t size, int width, int height, size_t max_memory);
/* The next row, top to bottom: `width` pixels of three bytes. 0 when the data fails. */
int CorvaneJpegReadRow(CorvaneJpeg* jpeg, unsigned char* rgb);
void CorvaneJpegClose(CorvaneJpeg* jpeg);

#ifdef __cplusplus
}
#endif
