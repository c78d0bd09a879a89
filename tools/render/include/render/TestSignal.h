#pragma once
// The tool's built-in input, eight channels in the driver's channel order: a short burst that goes
// round the seven speakers clockwise from the front left (front left, centre, front right, side
// right, back right, back left, side left), then a low rumble on the low-frequency channel; all of
// it twice.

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
