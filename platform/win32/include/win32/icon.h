#pragma once
// Icons: pictures of premultiplied 32-bit pixels behind HICON handles. The drawing layer makes them
// from ".ico" files (LoadImageW) and draws them (DrawIconEx); the window layer's notification area
// draws them on its buttons. The program's icon resources are registered by the program, as its
// executable would carry them.

#include <cstdint>
#include <vector>

#include "win32/window.h"

inline const WCHAR* const IDI_APPLICATION = MAKEINTRESOURCEW(32512);

// The program's icon resource `name` (MAKEINTRESOURCEW of its id), shared: the same handle every time,
// never destroyed (DestroyIcon answers TRUE and keeps it). Null with ERROR_RESOURCE_NAME_NOT_FOUND when
// the program has no such resource; a system icon (null instance) is not provided.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

namespace wicon {

// Premultiplied 0xAARRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

constexpr int kMaxIconSide = 256;

// A new icon of its own (destroyed with DestroyIcon); null for an empty picture, one larger than
// kMaxIconSide a side or whose pixels do not match its size.
HICON Create(Image image);
// The picture of a live icon (its own or shared).
bool ImageOf(HICON icon, Image* out);
// The picture at `width` x `height`: a smaller one averages the pixels each target pixel covers (the
// premultiplied pixels average correctly), a larger one repeats them.
Image Scale(const Image& image, int width, int height);
// Registers the program's icon resource `id` (replacing one registered before).
bool SetResource(UINT id, Image image);
bool Resource(UINT id, Image* out);
// The program's own icon: its icon resource of the lowest id, as an executable's first icon is the
// program's; false when it registered none.
bool ProgramImage(Image* out);

// Icons made by Create and not destroyed.
long LiveIcons();
// Forgets every icon and resource.
void Reset();

}  // namespace wicon
