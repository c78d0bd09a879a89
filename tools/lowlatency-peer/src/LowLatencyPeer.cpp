/*
 * Plays the part of a user program talking to the driver through device controls issued from a
 * process of its own. Negotiate fills m_Device, CreateBuffers turns the addresses the driver
 * returns into m_Blocks, and Start and Service then work on those shared rings directly. Each
 * block has two running byte counts since the start, the peer's cursor and the driver's
 * driverBytes; a ring offset is the cursor modulo dataSize. The calls build on one another: Open,
 * Negotiate, CreateBuffers, Start, repeated Service, Stop, DisposeBuffers or Close.
 */
#include "peer/LowLatencyPeer.h"

#include <cstring>

#include "kernel/fileobject.h"
#include "kernel/process.h"
#include "kernel/racecheck.h"

namespace peer {

namespace {

constexpr ULONG kDsdBitsPerFrame = 64;  // one 64-bit container per channel carries 64 DSD samples
constexpr ULONG kPatternStep = 8;       // the headset's capture pattern: 8 per frame, + the channel
constexpr ULONG kBitsPerByte = 8;

// Acquire order keeps the peer's later reads of ring data from moving ahead of this read of the
// shared header.
ULONG LoadWord(const ULONG* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

// Eight bytes are a case of their own because shifting a 64-bit value by 64 is undefined; 2 bytes
// give 0xFFFF.
ULONGLONG Mask(ULONG bytes) { return bytes >= sizeof(ULONGLONG) ? ~0ull : (1ull << (kBitsPerByte * bytes)) - 1; }

// High bytes that do not fit are dropped, so the ramp wraps with the container: 65537 in 2 bytes
// is stored as 01 00.
void Store(UCHAR* p, ULONGLONG value, ULONG bytes) {
  for (ULONG i = 0; i < bytes; ++i) p[i] = static_cast<UCHAR>(value >> (kBitsPerByte * i));
}

ULONGLONG Load(const UCHAR* p, ULONG bytes) {
  ULONGLONG value = 0;
  for (ULONG i = 0; i < bytes; ++i) value |= static_cast<ULONGLONG>(p[i]) << (kBitsPerByte * i);
  return value;
}

}  // namespace

CLowLatencyPeer::CLowLatencyPeer(kos::CIoManager& io) : m_Io(io), m_Process(kprocess::Create("lowlatency-peer")) {}

CLowLatencyPeer::~CLowLatencyPeer() {
  // The handles belong to the peer's process, so they are closed before it is ended and released.
  Close();
  m_Io.EndProcess(m_Process);
  kprocess::Release(m_Process);
}

NTSTATUS CLowLatencyPeer::Open() {
  kprocess::CAttach attach(m_Process);
  const std::vector<std::u16string> links = m_Io.EnumerateInterfaces(asio::kInterfaceClass);
  if (links.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
  return m_Io.CreateFile(links.front(), GENERIC_READ | kos::GENERIC_WRITE, &m_Handle);
}

NTSTATUS CLowLatencyPeer::Control(ULONG code, const void* input, ULONG inputLength, void* output,
                                  ULONG outputLength, ULONG* returned) {
  kprocess::CAttach attach(m_Process);
  return m_Io.DeviceIoControl(m_Handle, code, input, inputLength, output, outputLength, returned);
}

NTSTATUS CLowLatencyPeer::ReadDeviceName() {
  ULONG size = 0;
  // The first call passes no buffer and is expected to end in STATUS_BUFFER_OVERFLOW with the
  // needed size. A plain success here becomes STATUS_UNSUCCESSFUL, so that Negotiate does not
  // carry on without a name.
  NTSTATUS status = Control(asio::kGetDeviceName, nullptr, 0, nullptr, 0, &size);
  if (status != STATUS_BUFFER_OVERFLOW || size == 0) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  std::vector<char> name(size);
  status = Control(asio::kGetDeviceName, nullptr, 0, name.data(), size, &size);
  // The name ends at the first NUL, or at the end of the buffer when there is none.
  if (NT_SUCCESS(status)) m_Device.name.assign(name.data(), strnlen(name.data(), name.size()));
  return status;
}

NTSTATUS CLowLatencyPeer::ReadSampleTypes() {
  ULONG size = 0;
  NTSTATUS status = Control(asio::kGetSampleTypes, nullptr, 0, nullptr, 0, &size);
  // The reply is the current type, a count, then the types, so anything shorter than two words
  // cannot be read.
  if (status != STATUS_BUFFER_OVERFLOW || size < 2 * sizeof(ULONG)) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  std::vector<ULONG> reply(size / sizeof(ULONG));
  status = Control(asio::kGetSampleTypes, nullptr, 0, reply.data(), size, &size);
  if (!NT_SUCCESS(status)) return status;
  m_Device.sampleType = reply[0];
  // The count is cut to the words that really arrived: a 16-byte reply has room for two types,
  // even if its count says 5.
  const ULONG count = std::min<ULONG>(reply[1], static_cast<ULONG>(reply.size() - 2));
  m_Device.sampleTypes.assign(reply.begin() + 2, reply.begin() + 2 + count);
  return status;
}

// Each request is sent only while the earlier ones succeeded, but *device is filled in either way,
// so a caller can show what was learned before a failure. Format and rate are set before the
// latencies, sample types and buffer sizes are read.
NTSTATUS CLowLatencyPeer::Negotiate(const Settings& settings, Device* device) {
  m_Settings = settings;
  m_Device = {};
  NTSTATUS status = ReadDeviceName();
  if (NT_SUCCESS(status))
    status = Control(asio::kGetChannels, nullptr, 0, &m_Device.channels, sizeof m_Device.channels);
  if (NT_SUCCESS(status)) status = Control(asio::kSetIoFormat, &settings.ioFormat, sizeof(ULONG), nullptr, 0);
  if (NT_SUCCESS(status)) status = Control(asio::kSetSampleRate, &settings.sampleRate, sizeof(ULONG), nullptr, 0);
  ULONG latencies[2] = {};
  if (NT_SUCCESS(status))
    status = Control(asio::kSetLatencyIndex, &settings.latencyIndex, sizeof(ULONG), latencies, sizeof latencies);
  m_Device.inputLatency = latencies[0];
  m_Device.outputLatency = latencies[1];
  if (NT_SUCCESS(status)) status = ReadSampleTypes();
  if (NT_SUCCESS(status))
    status = Control(asio::kGetBufferSize, nullptr, 0, &m_Device.bufferSizes, sizeof m_Device.bufferSizes);
  // In DSD mode the preferred size counts single-bit samples, 64 to a frame: 3072 becomes 48
  // frames.
  m_Device.bufferFrames = settings.ioFormat == asio::kIoFormatDsd ? m_Device.bufferSizes.preferred / kDsdBitsPerFrame
                                                                  : m_Device.bufferSizes.preferred;
  // Replaces the type read from the driver, so ContainerBytes gives 8 bytes in DSD mode.
  if (settings.ioFormat == asio::kIoFormatDsd) m_Device.sampleType = asio::kDsd;
  if (device != nullptr) *device = m_Device;
  return status;
}

ULONG CLowLatencyPeer::ContainerBytes() const {
  switch (m_Device.sampleType) {
    case asio::kInt16: return 2;
    case asio::kInt24: return 3;
    case asio::kDsd: return kDsdBitsPerFrame / kBitsPerByte;
    default: return 4;
  }
}

NTSTATUS CLowLatencyPeer::CreateBuffers() {
  // Three leading words, the second being the channel count, then one {input, channel} pair per
  // channel, outputs first.
  std::vector<ULONG> request = {0, 0, m_Device.bufferFrames};
  for (ULONG input = 0; input < 2; ++input) {
    const ULONG channels = input != 0 ? m_Device.channels.inputs : m_Device.channels.outputs;
    for (ULONG c = 0; c < channels; ++c) request.insert(request.end(), {input, c});
  }
  // Two outputs and one input make 9 words, and (9 - 3) / 2 = 3 channels.
  request[1] = static_cast<ULONG>((request.size() - 3) / 2);
  // The driver answers with one block address per engine.
  std::vector<PVOID> addresses(m_Device.channels.engines);
  ULONG returned = 0;
  const NTSTATUS status =
      Control(asio::kCreateBuffers, request.data(), static_cast<ULONG>(request.size() * sizeof(ULONG)),
              addresses.data(), static_cast<ULONG>(addresses.size() * sizeof(PVOID)), &returned);
  if (!NT_SUCCESS(status)) return status;
  m_Blocks.clear();
  for (PVOID address : addresses) {
    auto* header = static_cast<asio::ChannelBlockHeader*>(address);
    // The ring's bytes begin directly behind the header. The sizes are copied once here, and later
    // calls use the copies.
    Block block{header, reinterpret_cast<UCHAR*>(header + 1), LoadWord(&header->input) != 0,
                LoadWord(&header->channels), LoadWord(&header->dataSize), ContainerBytes()};
    m_Blocks.push_back(block);
  }
  return status;
}

NTSTATUS CLowLatencyPeer::Start() {
  m_SwitchEvent = kprocess::CreateEvent(m_Process, false, false);
  for (Block& block : m_Blocks) {
    block.cursor = block.driverBytes = 0;
    block.lastPosition = 0;
    block.patternFound = false;
    // With the cursor at 0 this writes exactly one full ring, beginning with the value 1.
    if (!block.input) WriteRamp(block, block.dataSize);  // the whole ring before the first request
  }
  return Control(asio::kStart, &m_SwitchEvent, sizeof m_SwitchEvent, nullptr, 0);
}

bool CLowLatencyPeer::Service() {
  LARGE_INTEGER now;
  now.QuadPart = 0;
  // A zero timeout only polls the event, so the call returns at once when no switch is waiting.
  if (m_SwitchEvent == nullptr || kprocess::WaitForEvent(m_Process, m_SwitchEvent, &now) != STATUS_WAIT_0) return false;
  ++m_Stats.switches;
  for (Block& block : m_Blocks) {
    // Must come first: both the capture check and the ramp's limit depend on the updated
    // driverBytes.
    FollowDriver(block);
    if (block.input) {
      CheckCapture(block);
      continue;
    }
    if (block.driverBytes > block.cursor) {  // the driver read what was not written yet
      ++m_Stats.underruns;
      // Skips to where the driver is. The values in between are never written, so the headset sees
      // a jump in the ramp as well as the underrun counted here.
      block.cursor = block.driverBytes;
    }
    // Tops the ring up to one full length ahead of the driver, never over bytes it has yet to
    // read.
    WriteRamp(block, block.driverBytes + block.dataSize);
  }
  return true;
}

void CLowLatencyPeer::FollowDriver(Block& block) {
  if (block.dataSize == 0) return;
  const ULONG position = LoadWord(&block.header->position);
  // The modulo handles the wrap: in a 1000-byte ring, going from 900 to 100 is (100 + 1000 - 900)
  // % 1000 = 200 bytes. A whole lap between two looks would count as 0, so this has to run more
  // than once per lap.
  block.driverBytes += (position + block.dataSize - block.lastPosition) % block.dataSize;
  block.lastPosition = position;
}

// Sample n of the block's stream (counted from the start) holds n + 1.
void CLowLatencyPeer::WriteRamp(Block& block, ULONGLONG upTo) {
  const ULONG bytes = block.containerBytes;
  if (block.dataSize == 0 || bytes == 0) return;
  const krace::UserModeAccess shared;
  // Only whole samples are written. With 2-byte samples and a 192-byte ring, cursor 200 stores 101
  // at offset 8.
  for (; block.cursor + bytes <= upTo; block.cursor += bytes) {
    Store(block.data + block.cursor % block.dataSize, block.cursor / bytes + 1, bytes);
    ++m_Stats.rampSamples;
  }
}

void CLowLatencyPeer::CheckCapture(Block& block) {
  const ULONG bytes = block.containerBytes;
  if (block.dataSize == 0 || bytes == 0 || block.channels == 0) return;
  const ULONGLONG mask = Mask(bytes);
  const krace::UserModeAccess shared;
  for (; block.cursor + bytes <= block.driverBytes; block.cursor += bytes) {
    const ULONGLONG value = Load(block.data + block.cursor % block.dataSize, bytes);
    const ULONGLONG sample = block.cursor / bytes;
    if (!block.patternFound) {
      // The stream can begin at any headset frame, so the first sample, which is channel 0, sets
      // the base. If it reads 80, firstFrame is 10; with two channels, sample 3 is then channel 1
      // of frame 11 and must read 89.
      block.firstFrame = value / kPatternStep;
      block.patternFound = true;
    }
    const ULONGLONG frame = block.firstFrame + sample / block.channels;
    // The base is not moved after a mismatch, so a lost frame makes the samples behind it count as
    // mismatches too.
    if (value != ((frame * kPatternStep + sample % block.channels) & mask)) ++m_Stats.captureMismatches;
    ++m_Stats.captureSamples;
  }
}

NTSTATUS CLowLatencyPeer::Stop(std::unique_ptr<kos::CRequest>* request) {
  kprocess::CAttach attach(m_Process);
  std::unique_ptr<kos::CRequest> sent;
  const NTSTATUS status = m_Io.DeviceIoControlAsync(m_Handle, asio::kStop, nullptr, 0, nullptr, 0, &sent);
  // Without a caller to take it, the request object is destroyed when this method returns.
  if (request != nullptr) *request = std::move(sent);
  return status;
}

NTSTATUS CLowLatencyPeer::DisposeBuffers() {
  // The blocks point into the shared memory, so they are forgotten before the driver is asked to
  // dispose of it, and stay forgotten if it refuses.
  m_Blocks.clear();
  return Control(asio::kDisposeBuffers, nullptr, 0, nullptr, 0);
}

void CLowLatencyPeer::Close() {
  kprocess::CAttach attach(m_Process);
  m_Blocks.clear();
  if (m_Handle != nullptr) m_Io.CloseHandle(m_Handle);
  // Clearing both handles makes a second Close harmless, as when the destructor follows an
  // explicit one.
  m_Handle = nullptr;
  if (m_SwitchEvent != nullptr) kprocess::CloseHandle(m_Process, m_SwitchEvent);
  m_SwitchEvent = nullptr;
}

}  // namespace peer
