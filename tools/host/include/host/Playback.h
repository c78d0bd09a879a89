#pragma once
// Playing a WAV file through the driver's render pin and recording from its capture pin, in manual
// time: the clock moves one millisecond (one USB frame) at a time and the cyclic buffer is written
// or read between the steps, so nothing underruns however slow the machine is.
//
// Render: the file's frames go into the pin's cyclic buffer just ahead of where the driver copies
// from; the headset's OUT packets are what the output file holds, from the first packet that carries
// the file's first frame. The pin takes the file's format when the filter offers it; a filter whose
// stream always takes more channels (the eight-channel render stream of a device with a software
// render chain) gets the file's channels in the driver's channel order, a mono file on the centre.

#include <string>

#include "host/PinSession.h"
#include "render/AudioFiles.h"

namespace host {

struct PlayOptions {
  ULONG tailMs = 0;         // silence played after the file
  LONG unplugAfterMs = -1;  // the headset is pulled this long after the start (-1: never)
};

struct PlayResult {
  bool unplugged = false;
  ULONGLONG removalMs = 0;  // simulated time from the unplug until the pin was closed
  ULONGLONG outFrames = 0;  // frames written to the output
  PcmFormat pinFormat;      // the format the pin runs
  PcmFormat deviceFormat;   // the format of the OUT packets
  std::string filter;
};

// Exit statuses of the host.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

// Plays `source` through the first render filter; the OUT packets go to `out` (opened here at
// `outPath`). kExitOk, or kExitFailure with *error set.
int Play(CAdapterRig& rig, AudioSource& source, const PlayOptions& options, const std::string& outPath,
         PlayResult* result, std::string* error);

// Records `seconds` from the first capture filter into `outPath`, in the first format its ranges
// offer (the most channels, 48000 Hz when it takes it, the widest samples).
int Record(CAdapterRig& rig, ULONG seconds, const std::string& outPath, PcmFormat* format, std::string* error);

}  // namespace host
