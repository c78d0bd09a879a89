// Sequences of requests from arbitrary bytes to the private low-latency interface of a driver started
// on the simulated Class 1 low-latency headset, through the I/O manager as a user-mode peer sends them.
// Each record: byte 0 the operation, byte 1 the input length (at most 64), byte 2 the output length
// (at most 64), then the input bytes. Operations: one per control code, with the record's bytes as its
// input; a start or notify event with a real event handle; frames of streaming; a scribble of four
// bytes on a word of a shared block's header (byte 0 of the input: block and word); a power change
// to D3 or back to D0. A create's reply carries one address per block mapped into the peer. After
// every input the open is closed: no pool block, mapping or pending request is left, and no reply
// claimed more than a non-zero output length; the headset's and the debugger's logs are emptied.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AdapterRig.h"
#include "ClockSteps.h"
#include "adapter/AsioPrivate.h"
#include "headset/Models.h"
#include "kernel/mdl.h"
#include "kernel/process.h"

namespace {

constexpr ULONG kCodes[] = {
    asio::kGetDeviceName,  asio::kGetChannels,    asio::kGetChannelInfo,  asio::kGetSampleTypes,
    asio::kGetLatencyTable, asio::kSetNotifyEvent, asio::kQueryState,     asio::kSetSampleType,
    asio::kSetLatencyIndex, asio::kGetLatencies,  asio::kGetSampleRate,   asio::kCanSampleRate,
    asio::kSetSampleRate,  asio::kGetBufferSize,  asio::kCreateBuffers,   asio::kDisposeBuffers,
    asio::kStart,          asio::kStop,           asio::kReleaseNotifyEvent, asio::kCanDoIoFormat,
    asio::kSetIoFormat,    asio::kGetIoFormat,
};
constexpr ULONG kCodeCount = std::size(kCodes);
enum Extra : ULONG { kStartWithEvent = kCodeCount, kNotifyWithEvent, kFrames, kScribble, kPower, kOperations };
constexpr std::size_t kRecordHeader = 3;
constexpr ULONG kMaxBytes = 64;
constexpr ULONG kHeaderWords = sizeof(asio::ChannelBlockHeader) / sizeof(ULONG);

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "lowlatency_ioctl: %s\n", what);
  std::abort();
}

// The driver on the headset, for the life of the process.
struct Host {
  Host() {
    kclock::SetMode(kclock::Mode::Manual);
    sim::HeadsetModel model;
    if (!sim::FindModel("lowlatency", &model)) Fail("no low-latency model");
    rig = std::make_unique<CAdapterRig>(model.config);
    model.setUp(*rig->headset);
    if (!NT_SUCCESS(rig->Start())) Fail("the driver did not start");
    process = kprocess::Create("fuzz peer");
    liveBlocks = kpool::LiveBlocksAll();
  }
  std::unique_ptr<CAdapterRig> rig;
  PEPROCESS process = nullptr;
  long long liveBlocks = 0;
};

// One input's open of the interface and what it holds.
struct Session {
  explicit Session(Host& owner) : host(owner) {}
  Host& host;
  HANDLE file = nullptr;
  HANDLE event = nullptr;
  std::vector<PVOID> blocks;  // the shared blocks while the buffers exist
  std::vector<std::unique_ptr<kos::CRequest>> held;  // Stops the driver keeps
  bool poweredDown = false;

  NTSTATUS Send(ULONG code, const void* input, ULONG inLength, ULONG outLength) {
    std::vector<UCHAR> out(outLength + 1, 0xA5);
    std::unique_ptr<kos::CRequest> request;
    const NTSTATUS status = clocksteps::WhileTimePasses([&] {
      kprocess::CAttach in(host.process);
      return host.rig->io.DeviceIoControlAsync(file, code, input, inLength, outLength ? out.data() : nullptr,
                                               outLength, &request);
    });
    if (status == STATUS_PENDING) {
      held.push_back(std::move(request));
      return status;
    }
    if (request && outLength != 0 && request->Information() > outLength && status != STATUS_BUFFER_OVERFLOW)
      Fail("a reply that claims more than the output");
    const ULONG_PTR replied = request ? request->Information() : 0;
    // Only the bytes the reply reports are addresses: a request that fails its length check succeeds
    // with no reply, and leaves the blocks (if any) as they were.
    if (code == asio::kCreateBuffers && NT_SUCCESS(status) && replied != 0) {
      if (replied % sizeof(PVOID) != 0 ||
          static_cast<long long>(replied / sizeof(PVOID)) != kmdl::LiveMappings(host.process))
        Fail("a create reply that is not one address per block mapped into the peer");
      blocks.assign(replied / sizeof(PVOID), nullptr);
      std::memcpy(blocks.data(), out.data(), replied);
    }
    if (code == asio::kDisposeBuffers && NT_SUCCESS(status)) blocks.clear();
    return status;
  }

  void Scribble(const UCHAR* bytes, ULONG length) {
    if (blocks.empty() || length < 5) return;
    auto* header = static_cast<ULONG*>(blocks[bytes[0] % blocks.size()]);
    std::memcpy(&header[(bytes[0] >> 1) % kHeaderWords], bytes + 1, sizeof(ULONG));
  }

  void Power(bool down) {
    if (down == poweredDown) return;
    poweredDown = down;
    clocksteps::WhileTimePasses(
        [&] { return host.rig->pnp.SetDevicePower(host.rig->Pdo(), down ? PowerDeviceD3 : PowerDeviceD0); });
  }

  void Run(ULONG operation, const UCHAR* input, ULONG inLength, ULONG outLength) {
    if (operation < kCodeCount) {
      Send(kCodes[operation], input, inLength, outLength);
    } else if (operation == kStartWithEvent || operation == kNotifyWithEvent) {
      Send(operation == kStartWithEvent ? asio::kStart : asio::kSetNotifyEvent, &event, sizeof event, 0);
    } else if (operation == kFrames) {
      sim::Headset::RunFrames(inLength + 1);
      clocksteps::Settle();
    } else if (operation == kScribble) {
      Scribble(input, inLength);
    } else {
      Power(inLength % 2 != 0);
    }
  }

  // Back to D0 (held Stops complete), then CLEANUP and CLOSE take everything down.
  void End() {
    Power(false);
    for (auto& request : held) {
      if (request->Wait() != STATUS_WAIT_0) Fail("a held Stop did not complete at D0");
    }
    held.clear();
    blocks.clear();
    clocksteps::WhileTimePasses([&] {
      kprocess::CAttach in(host.process);
      host.rig->io.CloseHandle(file);
      kprocess::CloseHandle(host.process, event);
      return 0;
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  Session session(host);
  {
    kprocess::CAttach in(host.process);
    const std::vector<std::u16string> links = host.rig->io.EnumerateInterfaces(asio::kInterfaceClass);
    if (links.empty() || !NT_SUCCESS(host.rig->io.CreateFile(links.front(), GENERIC_READ | kos::GENERIC_WRITE,
                                                             &session.file)))
      Fail("the interface does not open");
    session.event = kprocess::CreateEvent(host.process, false, false);
  }
  std::size_t at = 0;
  while (at + kRecordHeader <= size) {
    const ULONG operation = data[at] % kOperations;
    const ULONG inLength = std::min<ULONG>(data[at + 1] % (kMaxBytes + 1), static_cast<ULONG>(size - at - kRecordHeader));
    const ULONG outLength = data[at + 2] % (kMaxBytes + 1);
    session.Run(operation, data + at + kRecordHeader, inLength, outLength);
    at += kRecordHeader + inLength;
  }
  session.End();
  if (kmdl::LiveMappings() != 0) Fail("mappings left behind");
  if (kpool::LiveBlocksAll() != host.liveBlocks) Fail("pool blocks left behind");
  // Empty what the input logged (the headset's requests, the debugger lines), so that the fuzzer's
  // per-input leak check sees a balanced input and stays on.
  host.rig->headset->ClearRecords();
  kdbg::Clear();
  return 0;
}
