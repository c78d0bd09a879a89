#pragma once
// Real input for tests through the X server's test extension: the server moves its pointer and
// presses its keys and buttons as a user's devices would, so events reach whichever window the
// pointer is over or has the focus, with the server's keyboard mapping.

#include <string>

// Last in a test's includes: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xlib.h>

// Whether the server has the extension.
bool HasTestInput(Display* display);
void FakeMove(Display* display, int x, int y);
void FakeButton(Display* display, unsigned button, bool down);
void FakeClick(Display* display, int x, int y, unsigned button = Button1);
// One key press and release of the keysym (with Shift when the keysym is on its key's shifted
// level); false when no key of the keyboard mapping makes it.
bool FakeKeysym(Display* display, KeySym sym);
// Presses and releases the key that carries the keysym, as it is: what it types then follows the
// locks (Num Lock for the keypad). False when no key carries it.
bool FakeKey(Display* display, KeySym sym);
// Each character of `text` (Latin-1 keysyms) as a key press; false at the first it cannot type.
bool FakeType(Display* display, const std::string& text);
// Alt+Tab to a window manager as a user types it: Alt held while Tab is pressed and released, and let go
// once the manager holds the keyboard for its cycle (the caller's own window `focused`, which has the
// focus, lost it to the grab, which it has not got back). False when no key makes Alt or Tab, or the
// manager took no hold within a bound meant only for a loaded machine.
bool FakeAltTab(Display* display, Window focused);
// Whether no client holds the keyboard (a window manager does while it cycles): it is grabbed and let go
// at once where it can be.
bool KeyboardFree(Display* display);
