#pragma once
// The per-chunk processor that software nodes and effect nodes implement. The stream engine calls
// Process at DISPATCH_LEVEL with its spin lock held: no blocking, no paged memory, no engine lock.

#include "portcls/unknown.h"
#include "portcls/wavefmt.h"

// {1EDBBC0C-AA74-4046-911E-C8BDE64A66FF}
inline constexpr GUID IID_IProcessingClient = {0x1EDBBC0C, 0xAA74, 0x4046,
                                               {0x91, 0x1E, 0xC8, 0xBD, 0xE6, 0x4A, 0x66, 0xFF}};

// Frames a processing call carries at most, and the channels the float buffers hold.
constexpr ULONG kProcessingChunkFrames = 512;
constexpr ULONG kProcessingMaxChannels = 8;

struct IProcessingClient : IUnknown {
  // Two operations without a defined meaning; the engine never calls them.
  virtual NTSTATUS Reserved1(ULONG a, ULONG b, ULONG c) = 0;
  virtual NTSTATUS Reserved2(ULONG a, ULONG b, ULONG c) = 0;
  // Called with the device format every time the stream starts running.
  virtual NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE* format) = 0;
  // Clears effect state.
  virtual NTSTATUS Reset() = 0;
  // `data` is the table of 8 float channel buffers (full scale ±1.0, at most 512 frames) or, for
  // non-PCM streams, the raw interleaved buffer in the device format. A negative result stops the
  // remaining clients.
  virtual NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) = 0;
  // Called when the stream leaves the running state; clears effect history.
  virtual NTSTATUS Stop() = 0;
};
using PPROCESSINGCLIENT = IProcessingClient*;
