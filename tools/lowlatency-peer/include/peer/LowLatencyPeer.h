#pragma once
// A user-mode peer of the driver's private low-latency interface, as a program outside the driver
// would be: it runs in a user process of its own, enumerates the interface class, opens the first
// interface, reads the device name, negotiates rate, I/O format, latency and sample type, has the
// driver create and map one shared block per engine (every channel selected), starts with a
// buffer-switch event and streams.
//
// What it streams: every render block gets a counting ramp (sample n of the stream holds n + 1 in
// the block's sample containers, little-endian, channels interleaved), written ahead of the driver's
// ring position after each buffer switch, so the device receives the ramp without a gap or a repeat
// as long as the peer keeps up. Capture blocks are read up to the driver's ring position and checked
// against the simulated headset's pattern (frame f, channel c: 8f + c, cut to the container).

#include <memory>
#include <string>
#include <vector>

#include "adapter/AsioPrivate.h"
#include "kernel/kernel.h"
#include "kos/IoManager.h"

namespace peer {

struct Settings {
  ULONG sampleRate = 48000;
  ULONG ioFormat = asio::kIoFormatPcm;
  ULONG latencyIndex = 4;
};

// What the negotiation learned.
struct Device {
  std::string name;
  asio::ChannelCounts channels{};
  ULONG sampleType = 0;  // current (asio::kDsd in DSD mode)
  std::vector<ULONG> sampleTypes;
  asio::BufferSizes bufferSizes{};
  ULONG inputLatency = 0;
  ULONG outputLatency = 0;
  ULONG bufferFrames = 0;  // passed to CreateBuffers
};

// One engine's shared block as the peer sees it.
struct Block {
  asio::ChannelBlockHeader* header;
  UCHAR* data;
  bool input;
  ULONG channels;
  ULONG dataSize;
  ULONG containerBytes;
  ULONGLONG cursor = 0;       // render: bytes written; capture: bytes checked (since the start)
  ULONG lastPosition = 0;     // the driver's ring position at the last look
  ULONGLONG driverBytes = 0;  // bytes the driver has moved since the start
  bool patternFound = false;  // capture: the first frame's pattern value is known
  ULONGLONG firstFrame = 0;   // capture: the headset's frame number of the first captured frame
};

struct Statistics {
  ULONGLONG switches = 0;
  ULONGLONG rampSamples = 0;       // render samples written
  ULONGLONG captureSamples = 0;    // capture samples checked
  ULONGLONG captureMismatches = 0;
  ULONGLONG underruns = 0;         // the driver read past what the peer had written
};

class CLowLatencyPeer {
 public:
  // A process of its own is made for the peer; the I/O manager serves its requests.
  explicit CLowLatencyPeer(kos::CIoManager& io);
  // Stops and closes what is still open, then ends the process.
  ~CLowLatencyPeer();
  CLowLatencyPeer(const CLowLatencyPeer&) = delete;
  CLowLatencyPeer& operator=(const CLowLatencyPeer&) = delete;

  PEPROCESS Process() const { return m_Process; }
  HANDLE Handle() const { return m_Handle; }

  // The first enabled interface of the class, opened for reading and writing.
  NTSTATUS Open();
  // Device name, channels, I/O format, rate, latency, sample types, buffer sizes.
  NTSTATUS Negotiate(const Settings& settings, Device* device);
  // Every channel selected; the buffer is the preferred size (in 64-bit frames for DSD).
  NTSTATUS CreateBuffers();
  // The render rings filled with the ramp's start, then Start with the buffer-switch event.
  NTSTATUS Start();
  // Serves one buffer switch when its event is set: render rings topped up, capture data checked.
  // FALSE when no switch was signalled.
  bool Service();
  // Stop as an asynchronous request: STATUS_PENDING when the driver holds it (*request follows it).
  NTSTATUS Stop(std::unique_ptr<kos::CRequest>* request = nullptr);
  NTSTATUS DisposeBuffers();
  // CLEANUP and CLOSE through the I/O manager.
  void Close();

  // A raw device control on the open handle.
  NTSTATUS Control(ULONG code, const void* input, ULONG inputLength, void* output, ULONG outputLength,
                   ULONG* returned = nullptr);
  const std::vector<Block>& Blocks() const { return m_Blocks; }
  const Statistics& Stats() const { return m_Stats; }
  const Device& Negotiated() const { return m_Device; }
  // Bytes of one sample of the negotiated type.
  ULONG ContainerBytes() const;

 private:
  NTSTATUS ReadDeviceName();
  NTSTATUS ReadSampleTypes();
  void WriteRamp(Block& block, ULONGLONG upTo);
  void CheckCapture(Block& block);
  // Follows the driver's ring position: the bytes it has moved since the start.
  void FollowDriver(Block& block);

  kos::CIoManager& m_Io;
  PEPROCESS m_Process = nullptr;
  HANDLE m_Handle = nullptr;
  HANDLE m_SwitchEvent = nullptr;
  Settings m_Settings;
  Device m_Device;
  std::vector<Block> m_Blocks;
  Statistics m_Stats;
};

}  // namespace peer
