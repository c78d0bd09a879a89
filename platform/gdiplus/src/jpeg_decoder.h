/* JPEG pictures decoded by libjpeg-turbo. Its errors end in a long jump, which must not cross C++
   frames: every call into the library happens in jpeg_decoder.c, whose functions set the jump's
   target themselves and answer failure instead. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneJpeg CorvaneJpeg;

/* The block passes a picture's scans may make, per block of the picture. Every scan passes over all
   the blocks of its components whatever data it holds: a scan may hold none, or runs of empty blocks a
   few bits long (a refinement scan still looks at every coefficient of its band in each block), so
   without a bound a file of small scans costs a pass over the picture for every ten bytes, and its
   time is set by the picture's size and its number of scans, not by its data. The bound is on the
   passes, not on the scans: a scan of one small component costs less than one of the whole picture.
   Encoders need few: libjpeg's own progressions make 6 passes over a block at most (4 over a colour
   picture's chroma), a sequential picture makes 1. The costliest pass, a refinement scan of the whole
   band in end-of-band runs, takes about 600 instructions a block, an eighth of decoding a real picture
   (4,800 for a grey one of quality 95), so this many passes cost about one and a half such decodes.
   Each scan is charged when it starts, before any of its data is read; the scan that would go past the
   bound fails. */
enum { kCorvaneJpegPassesPerBlock = 12 };

/* Arithmetic-coded pictures are refused. Their decoder decides every coefficient of a scan's band in
   each block whatever data is left (past the data it decodes zeros), so a refinement pass costs about
   eight times the costliest pass of Huffman coding, and the passes allowed above would take seconds
   over the largest pictures within the caps. Few encoders write them, and no skin of ours is one. */

/* Reads the header of the JPEG in `data` (which must outlive the decoder) and, when the picture is
   `width` x `height` pixels (the size its caller checked), prepares its rows as opaque pixels, the
   32-bit words 0xAARRGGBB of an ARGB32 surface in the machine's byte order. The library may hold at
   most `max_memory` bytes in all (a progressive picture keeps all its coefficients). Null for bytes it
   cannot decode, another size, too little memory, arithmetic coding, or scans of more than
   kCorvaneJpegPassesPerBlock passes a block (found before the data of the scan that goes past it is
   read). */
CorvaneJpeg* CorvaneJpegOpen(const unsigned char* data, size_t size, int width, int height, size_t max_memory);
/* The next row, top to bottom, into `pixels` (`width` words, each written once: a surface's row needs
   no clearing first). The rows of a file cut short come as the library makes them up (from the
   coefficients it has, the missing ones zero), never from what `pixels` held. 0 when the data fails. */
int CorvaneJpegReadRow(CorvaneJpeg* jpeg, uint32_t* pixels);
void CorvaneJpegClose(CorvaneJpeg* jpeg);

#ifdef __cplusplus
}
#endif
