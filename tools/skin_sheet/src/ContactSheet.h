#pragma once
// A contact sheet of every skin drawing helper on images of our own: the fitting modes, three-slice
// stretching at several widths, transparency and the disabled look, the supersampled wedge clip, text
// and image glows, the mask path and a rounded frame, each labelled.

#include "gdiplus/png.h"

wgdi::Picture RenderContactSheet();
