#pragma once
// The Windows virtual key of an X key: `base` is the key's keysym without modifiers (which key it is on
// the keyboard), `produced` the keysym the keyboard layout gives with the modifiers (the keypad's
// digits or its navigation keys, by Num Lock). 0 for a key Windows has no virtual key for (its text
// then comes as VK_PACKET).

#include <X11/X.h>

#include "win32/window.h"

namespace wx11 {

UINT VirtualKey(KeySym base, KeySym produced);

}  // namespace wx11
