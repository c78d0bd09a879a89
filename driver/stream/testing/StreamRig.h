#pragma once
// A simulated headset, an adapter over it and one USB stream of a chosen class, wired as the device
// wires them; and a stream client that records what the stream tells it. For tests, tools and
// benchmarks. Blocking stream calls (a stop waits for the requests in flight) are made while the
// frame clock runs, with Stepping().

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SimAdapter.h"
#include "headset/Descriptors.h"
#include "headset/Headset.h"
#include "stream/UsbStreamEngine.h"

namespace streamrig {

struct FormatEntry {
  WAVEFORMATEXTENSIBLE format;
  UCHAR alternateSetting;
};

// Runs `call` on a thread of its own while the manual frame clock steps one frame at a time, as long
// as the stream has requests out (a stop waits for them to come back). The clock stands still while
// none are out, so that a call that restarts the stream picks its start frame on a still clock.
template <typename Call>
auto Stepping(CUsbStreamEngine* stream, Call call) {
  using Result = decltype(call());
  Result result{};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = call();
    done = true;
  });
  while (!done) {
    if (stream->PendingCount() > 0) sim::Headset::RunFrames(1);
    else std::this_thread::yield();
  }
  worker.join();
  return result;
}

// Steps frames until `ready` holds or `maxFrames` have passed, giving the stream's worker thread time
// to run between the steps; TRUE when it held.
template <typename Ready>
bool StepUntil(Ready ready, ULONG maxFrames) {
  for (ULONG i = 0; i < maxFrames; ++i) {
    if (ready()) return true;
    sim::Headset::RunFrames(1);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return ready();
}

// Waits in real time, without moving the frame clock, until `ready` holds (what only the worker
// thread has to do); TRUE when it held within `limit`.
template <typename Ready>
bool WaitFor(Ready ready, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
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

  StreamClientRecord* record = nullptr;
  NTSTATUS registered = STATUS_UNSUCCESSFUL;
  // Called with every notification, after the client acted on it.
  std::function<void(const EngineNotification&)> onNotify;

 private:
  static void Callback(PVOID context, PVOID argument1, PVOID) {
    auto* self = static_cast<Client*>(context);
    const auto* n = static_cast<const EngineNotification*>(argument1);
    {
      std::lock_guard<std::mutex> guard(self->m_Lock);
      if (self->m_Events.size() < self->m_Events.capacity())
        self->m_Events.push_back({static_cast<ULONG>(n->command), n->runningClient, n->value2, n->value3});
    }
    const bool mine = n->runningClient == self->record && self->record != nullptr && self->record->active;
    if (mine && n->command == EngineCommandRender) {
      auto* samples = reinterpret_cast<USHORT*>(n->value2);
      for (ULONG_PTR i = 0; i < n->value3 / sizeof(USHORT); ++i) samples[i] = self->m_NextSample++;
      self->m_Filled += n->value3;
    } else if (mine && n->command == EngineCommandAdvance) {
      self->m_Advanced += n->value2;
    }
    if (self->onNotify) self->onNotify(*n);
  }

  CUsbStreamEngine* m_Stream;
  WAVEFORMATEXTENSIBLE m_Format;
  std::mutex m_Lock;
  std::vector<Event> m_Events;
  std::atomic<ULONGLONG> m_Advanced{0};
  std::atomic<ULONGLONG> m_Filled{0};
  USHORT m_NextSample = 0;
};

}  // namespace streamrig
