#pragma once
// What a test reads of a window on the screen: how many of its pixels differ from the ones expected,
// once the window is viewable (the presenter maps it on its own thread, after the program's queue is
// idle).

#include <cstdint>
#include <vector>

// Last in a test's includes: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xlib.h>

// The pixels of the window's top-left `width` x `height` that differ from `expected` (rows of `stride`
// pixels; a pixel 0 there is not compared), -1 while the window is not viewable.
long DifferingPixels(Display* display, Window window, int width, int height, const std::vector<std::uint32_t>& expected,
                     int stride);
