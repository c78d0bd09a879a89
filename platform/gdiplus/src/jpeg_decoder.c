/* JPEG decoding with libjpeg-turbo (jpeg_decoder.h). The library reports a fatal error by calling
   its error manager, which must not return: ours jumps back into Guarded, the one place here that
   sets the jump's target, so the jump only leaves the library's own C frames and a step of ours. */
#include "jpeg_decoder.h"

#include <limits.h>
#include <setjmp.h>
#include <stdio.h> /* jpeglib.h declares functions that take a FILE */
#include <stdlib.h>

#include <jpeglib.h>

struct CorvaneJpeg {
  struct jpeg_decompress_struct info;
  struct jpeg_error_mgr errors;
  jmp_buf failed;
  struct jpeg_progress_mgr progress;  /* charges each scan's passes */
  unsigned long long passes_left;     /* block passes the scans not yet started may make */
  int charged_scan;                   /* the last scan charged */
  JSAMPARRAY cmyk_row; /* CMYK, inverted as Adobe writes it, comes a row at a time into this (in the
                          library's own pool) and is converted here; null for every other picture,
                          whose rows the library writes straight into the caller's pixels */
};

/* The library's output whose bytes are the words 0xAARRGGBB in this machine's order, alpha 0xFF. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static const J_COLOR_SPACE kPixelWords = JCS_EXT_ARGB;
#else
static const J_COLOR_SPACE kPixelWords = JCS_EXT_BGRA;
#endif
static const uint32_t kOpaque = 0xFF000000u;

/* A fatal error: back to Guarded, which answers failure. */
static void Fail(j_common_ptr info) {
  CorvaneJpeg* jpeg = (CorvaneJpeg*)info->client_data;
  longjmp(jpeg->failed, 1);
}

/* Warnings (a file cut short, stray bytes) and traces: decoding goes on, nothing is printed. */
static void Quiet(j_common_ptr info, int level) {
  (void)info;
  (void)level;
}

static unsigned long long ComponentBlocks(const jpeg_component_info* component) {
  return (unsigned long long)component->width_in_blocks * component->height_in_blocks;
}

/* Called before each step of input (a row of blocks of a scan, or the markers up to the next one), so
   a scan is charged its passes, one over every block of its components, before any of its data is
   read; the one that would spend more than is left fails. */
static void ChargeScans(j_common_ptr common) {
  const j_decompress_ptr info = (j_decompress_ptr)common;
  CorvaneJpeg* jpeg = (CorvaneJpeg*)common->client_data;
  if (info->input_scan_number == jpeg->charged_scan) return;
  jpeg->charged_scan = info->input_scan_number;
  unsigned long long passes = 0;
  for (int i = 0; i < info->comps_in_scan; ++i) passes += ComponentBlocks(info->cur_comp_info[i]);
  if (passes > jpeg->passes_left) Fail(common);
  jpeg->passes_left -= passes;
}

/* Runs one step of calls into the library; 0 when it failed. After a failure only
   CorvaneJpegClose may follow. */
static int Guarded(CorvaneJpeg* jpeg, int (*step)(CorvaneJpeg*, void*), void* argument) {
  if (setjmp(jpeg->failed) != 0) return 0;
  return step(jpeg, argument);
}

struct OpenRequest {
  const unsigned char* data;
  size_t size;
  int width;
  int height;
  size_t max_memory;
};

static int OpenStep(CorvaneJpeg* jpeg, void* argument) {
  const struct OpenRequest* request = (const struct OpenRequest*)argument;
  struct jpeg_decompress_struct* info = &jpeg->info;
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = request->max_memory > LONG_MAX ? LONG_MAX : (long)request->max_memory;
  jpeg_mem_src(info, request->data, (unsigned long)request->size);
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return 0;
  if (info->image_width != (JDIMENSION)request->width || info->image_height != (JDIMENSION)request->height) return 0;
  if (info->arith_code) return 0;
  /* The header gave every component's blocks; no scan's data is read before the decompression starts. */
  unsigned long long blocks = 0;
  for (int i = 0; i < info->num_components; ++i) blocks += ComponentBlocks(&info->comp_info[i]);
  jpeg->passes_left = blocks * kCorvaneJpegPassesPerBlock;
  jpeg->progress.progress_monitor = ChargeScans;
  info->progress = &jpeg->progress; /* after the create, which clears it */
  const int cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : kPixelWords;
  jpeg_start_decompress(info);
  if (cmyk)
    jpeg->cmyk_row = (*info->mem->alloc_sarray)((j_common_ptr)info, JPOOL_IMAGE,
                                                info->output_width * (JDIMENSION)info->output_components, 1);
  return 1;
}

/* Inverted CMYK: each stored byte is 255 less the ink, so a colour is its byte times black's. */
static uint32_t InkTimesBlack(unsigned byte, unsigned black) { return (byte * black + 127) / 255; }

static void CmykToPixels(const JSAMPLE* from, JDIMENSION width, uint32_t* pixels) {
  for (JDIMENSION x = 0; x < width; ++x, from += 4) {
    const unsigned black = from[3];
    pixels[x] = kOpaque | InkTimesBlack(from[0], black) << 16 | InkTimesBlack(from[1], black) << 8 |
                InkTimesBlack(from[2], black);
  }
}

static int RowStep(CorvaneJpeg* jpeg, void* argument) {
  uint32_t* pixels = (uint32_t*)argument;
  struct jpeg_decompress_struct* info = &jpeg->info;
  if (info->output_scanline >= info->output_height) return 0;
  JSAMPROW into = (JSAMPROW)pixels;
  if (jpeg_read_scanlines(info, jpeg->cmyk_row != NULL ? jpeg->cmyk_row : &into, 1) != 1) return 0;
  if (jpeg->cmyk_row != NULL) CmykToPixels(jpeg->cmyk_row[0], info->output_width, pixels);
  return 1;
}

CorvaneJpeg* CorvaneJpegOpen(const unsigned char* data, size_t size, int width, int height, size_t max_memory) {
  CorvaneJpeg* jpeg = (CorvaneJpeg*)calloc(1, sizeof *jpeg);
  if (jpeg == NULL) return NULL;
  jpeg->info.err = jpeg_std_error(&jpeg->errors);
  jpeg->errors.error_exit = Fail;
  jpeg->errors.emit_message = Quiet;
  jpeg->info.client_data = jpeg; /* kept by jpeg_create_decompress */
  struct OpenRequest request = {data, size, width, height, max_memory};
  if (Guarded(jpeg, OpenStep, &request)) return jpeg;
  CorvaneJpegClose(jpeg);
  return NULL;
}

int CorvaneJpegReadRow(CorvaneJpeg* jpeg, uint32_t* pixels) { return Guarded(jpeg, RowStep, pixels); }

void CorvaneJpegClose(CorvaneJpeg* jpeg) {
  if (jpeg == NULL) return;
  jpeg_destroy_decompress(&jpeg->info); /* frees every pool, also after a failure */
  free(jpeg);
}
