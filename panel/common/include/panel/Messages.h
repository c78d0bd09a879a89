#pragma once
// Message helpers of the control panel.

// Removes every pending mouse message (WM_MOUSEMOVE to WM_MOUSEHWHEEL) of the calling thread, on all
// its windows, until none is left.
void FlushMouseMessages();
