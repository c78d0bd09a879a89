#pragma once
// The tool's built-in input: eight-channel audio in the driver's channel order in which a short
// sound travels once around the listener, one speaker after the other, twice: front left, centre,
// front right, side right, back right, back left, side left, then a low rumble on the
// low-frequency channel.

#include <cstdint>
#include <vector>

#include "kernel/ntdef.h"

struct TestSignalEvent {
  int channel;
  DWORD start;   // first frame
  DWORD length;  // frames
};

constexpr DWORD kTestSignalRate = 48000;
constexpr WORD kTestSignalBits = 24;
constexpr int kTestSignalChannels = 8;

// Where each sound sits, in order.
std::vector<TestSignalEvent> TestSignalEvents();
// The whole signal, interleaved, 32-bit left-justified.
std::vector<int32_t> MakeTestSignal();
