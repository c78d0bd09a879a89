#pragma once
// A simulated headset, an adapter over it and one USB stream of a chosen class, wired as the device
// wires them; and a stream client that records what the stream tells it. For tests, tools and
// benchmarks. Blocking stream calls (a stop waits for the requests in flight) are made while the
// frame clock runs, with Stepping(); the helpers step the clock only once the driver has settled.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SimAdapter.h"
#include "headset/Descriptors.h"
#include "headset/Headset.h"
#include "stream/UsbStreamEngine.h"
#include "system_thread_call.h"

namespace streamrig {

struct FormatEntry {
  WAVEFORMATEXTENSIBLE format;
  UCHAR alternateSetting;
};

// Waits, without moving the clock, until the driver has settled: every system thread (the streams'
// workers, a Stepping call) waits for something that has not happened and no DPC is queued.
inline void Settle() {
  while (!kthread::Settled()) std::this_thread::yield();
}

// Runs `call` on a system thread of its own while the manual frame clock steps one frame at a time,
// as long as the stream has requests out (a stop waits for them to come back) or some thread waits
// for a time (a recovery lets the device settle). A frame is stepped only once the driver has
// settled, so a call or a recovery that restarts the stream picks its start frame and sends its
// requests on a still clock, however slow the machine is.
template <typename Call>
auto Stepping(CUsbStreamEngine* stream, Call call) {
  return ktest::CallWhileTicking(call, [stream] {
    const bool timeMatters = stream->PendingCount() > 0 || kthread::WaitingForTime();
    if (timeMatters && kthread::Settled()) sim::Headset::RunFrames(1);
    else std::this_thread::yield();
  });
}

// Steps frames until `ready` holds or `maxFrames` have passed, letting the driver settle before each
// look (the stream's worker does what the last frame gave it); TRUE when it held.
template <typename Ready>
bool StepUntil(Ready ready, ULONG maxFrames) {
  for (ULONG i = 0; i < maxFrames; ++i) {
    Settle();
    if (ready()) return true;
    sim::Headset::RunFrames(1);
  }
  Settle();
  return ready();
}

// Lets the driver settle without moving the frame clock (what only the worker thread has to do);
// TRUE when `ready` then holds.
template <typename Ready>
bool WaitFor(Ready ready) {
  Settle();
  return ready();
}

template <typename Stream>
class Rig {
 public:
  // `extra`: what the stream class's constructor takes after the interface number.
  template <typename... Extra>
  Rig(const sim::DescriptorBuilder& builder, bool highSpeed, ULONG isCapture, ULONG interfaceNumber,
      const std::vector<FormatEntry>& formats, Extra... extra) {
    sim::HeadsetConfig config;
    config.deviceDescriptor = builder.DeviceDescriptor();
    config.configuration = builder.Configuration();
    config.highSpeed = highSpeed;
    headset = std::make_unique<sim::Headset>(config);
    adapter = CSimAdapter::Create(headset.get());
    stream = new (NonPagedPool, Stream::kObjectTag) Stream(nullptr, interfaceNumber, extra...);
    stream->AddRef();
    initialized = stream->Initialize(isCapture, adapter->Unknown());
    for (const FormatEntry& entry : formats) stream->AddFormat(&entry.format, entry.alternateSetting);
    stream->AllocateBuffers();
  }
  ~Rig() {
    stream->Release();
    adapter->Release();
    headset.reset();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  std::unique_ptr<sim::Headset> headset;
  CSimAdapter* adapter = nullptr;
  Stream* stream = nullptr;
  NTSTATUS initialized = STATUS_UNSUCCESSFUL;
};

// A stream client: records every notification; as the running client it fills render buffers with
// a running 16-bit sample count and counts the bytes it is told were moved.
class Client {
 public:
  struct Event {
    ULONG command;
    StreamClientRecord* running;
    ULONG_PTR value2;
    ULONG_PTR value3;
  };

  Client(CUsbStreamEngine* stream, ULONG key, const WAVEFORMATEXTENSIBLE& format, ULONG framesPerRequest,
         ULONG requestsInFlight)
      : m_Stream(stream), m_Format(format) {
    m_Events.reserve(1 << 16);
    registered = stream->RegisterClient(key, &m_Format, framesPerRequest, requestsInFlight, Callback, this, &record);
  }
  ~Client() {
    if (record != nullptr) m_Stream->UnregisterClient(record->clientId);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  PVOID Id() const { return record != nullptr ? record->clientId : nullptr; }
  NTSTATUS Open(ULONG* frame = nullptr) {
    ULONG fpr = 0, start = 0;
    const NTSTATUS status = m_Stream->OpenClient(Id(), &fpr, &start);
    if (frame != nullptr) *frame = start;
    return status;
  }
  NTSTATUS Start(ULONG startFrame) {
    ULONG fpr = 0;
    return m_Stream->StartClient(Id(), startFrame, &fpr, nullptr);
  }
  NTSTATUS Stop() { return m_Stream->StopClient(Id(), nullptr); }
  NTSTATUS Close() { return m_Stream->CloseClient(Id()); }

  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Events;
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Events.clear();
  }
  ULONGLONG Advanced() const { return m_Advanced; }
  ULONGLONG Filled() const { return m_Filled; }
  // The sample count the next render buffer starts with.
  USHORT NextSample() const { return m_NextSample; }

  // Called with every notification, after the client acted on it. It may be set while the stream
  // runs, also from inside the call (which then ends that call's action, not the call).
  void SetOnNotify(std::function<void(const EngineNotification&)> action) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_OnNotify = std::move(action);
  }

  StreamClientRecord* record = nullptr;
  NTSTATUS registered = STATUS_UNSUCCESSFUL;

 private:
  static void Callback(PVOID context, PVOID argument1, PVOID) {
    auto* self = static_cast<Client*>(context);
    const auto* n = static_cast<const EngineNotification*>(argument1);
    std::function<void(const EngineNotification&)> action;
    {
      std::lock_guard<std::mutex> guard(self->m_Lock);
      if (self->m_Events.size() < self->m_Events.capacity())
        self->m_Events.push_back({static_cast<ULONG>(n->command), n->runningClient, n->value2, n->value3});
      action = self->m_OnNotify;
    }
    const bool mine =
        n->runningClient == self->record && self->record != nullptr && ReadUCharAcquire(&self->record->active);
    if (mine && n->command == EngineCommandRender) {
      auto* samples = reinterpret_cast<USHORT*>(n->value2);
      for (ULONG_PTR i = 0; i < n->value3 / sizeof(USHORT); ++i) samples[i] = self->m_NextSample++;
      self->m_Filled += n->value3;
    } else if (mine && n->command == EngineCommandAdvance) {
      self->m_Advanced += n->value2;
    }
    if (action) action(*n);
  }

  CUsbStreamEngine* m_Stream;
  WAVEFORMATEXTENSIBLE m_Format;
  std::mutex m_Lock;
  std::vector<Event> m_Events;
  std::function<void(const EngineNotification&)> m_OnNotify;
  std::atomic<ULONGLONG> m_Advanced{0};
  std::atomic<ULONGLONG> m_Filled{0};
  USHORT m_NextSample = 0;
};

}  // namespace streamrig
