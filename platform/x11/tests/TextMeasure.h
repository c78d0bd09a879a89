#pragma once
// The drawing layer's own measure of a text in the system's status font, the font a notification
// icon's tip is drawn in. Kept apart from Xlib, whose macros clash with the drawing layer's names.

#include <string>

namespace x11test {

// The width of `text` on one line, in pixels, without the padding GDI+ adds to a line's ends.
double StatusTextWidth(const std::u16string& text);

}  // namespace x11test
