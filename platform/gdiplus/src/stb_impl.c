/* The stb_image decoder (PNG, BMP, GIF from memory), compiled once. JPEG goes to libjpeg-turbo
   (jpeg_decoder.c): stb's JPEG reader writes past its Huffman tables on counts that add up to more
   codes than a table holds. */
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
/* Every block through the layer's allocator, which refuses what no picture within the caps needs
   (decoder.cpp). */
#include <stddef.h>
void* CorvaneDecoderMalloc(size_t size);
void* CorvaneDecoderRealloc(void* block, size_t size);
void CorvaneDecoderFree(void* block);
#define STBI_MALLOC(size) CorvaneDecoderMalloc(size)
#define STBI_REALLOC(block, size) CorvaneDecoderRealloc(block, size)
#define STBI_FREE(block) CorvaneDecoderFree(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

