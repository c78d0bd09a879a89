#pragma once
// Controls of the drawing layer for tests and tools: live-object counts per kind, failure injection
// for object creation, the screen's resolution, and the reset the panel test main runs.

#include <cstddef>
#include <string>

namespace wgdi {

enum class Kind {
  // GDI handles
  Dc,
  Bitmap,
  Brush,
  Pen,
  Font,
  Region,
  // GDI+ objects
  Image,
  Graphics,
  Path,
  ClipRegion,
  Matrix,
  GpPen,
  GpBrush,
  GpFont,
  FontFamily,
  StringFormat,
  ImageAttributes,
  Count
};

const char* KindName(Kind kind);
long Live(Kind kind);
// GDI+ start-ups not yet shut down.
long LiveStartups();
// One line per kind with live objects ("2 GDI bitmap(s)"); empty when none is alive.
std::string LiveReport();

// The next `count` creations of the kind (-1: until cleared) fail after `skip` succeed: a GDI creator
// answers null, a GDI+ object is made unusable with status OutOfMemory.
void FailCreation(Kind kind, long count = 1, long skip = 0);
void ClearFailures();

// Logical pixels per inch of the screen (96 by default): GetDeviceCaps(LOGPIXELSX/Y), the DPI of every
// Graphics, and so the pixel size of fonts given in points. The screen's size is the window layer's
// (wwin::SetScreenSize).
void SetDpi(int dpi);
int Dpi();

// Strings drawn or measured are shaped once and the shapes kept; this forgets them, so the next
// string is shaped afresh (a test compares the two).
void ForgetShapedTexts();

// The largest block the image decoder has been given since the last call (0: none), so that a test
// sees what a file made it take.
std::size_t TakeLargestDecoderBlock();

// Back to the defaults: failures cleared, 96 DPI, every GDI handle dropped, counters zero, no present
// observer.
void Reset();

}  // namespace wgdi
