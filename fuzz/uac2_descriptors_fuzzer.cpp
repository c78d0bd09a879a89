// Audio Class 2 descriptors and control answers from arbitrary bytes. The first byte gives a count
// of answer faults (at most kMaxFaults), each three bytes: the fault (stall, cut short, replaced by a
// count byte with little data), the request (CUR, RANGE or MEM) and its argument. The rest follows a
// fixed configuration header (its total length, and its interface count from the interfaces 0, 1,
// 2, ... the bytes hold) behind a fixed device descriptor; the simulated headset answers what its
// control plane derives from them, with the faults armed, and stalls everything else. The Class 2
// device starts on them, and when it starts, the topology filter is built over the graph it accepted;
// then the device is destroyed. After every input: no pool block is left behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Uac2Rig.h"
#include "uac_config.h"

namespace {

constexpr std::size_t kMaxBytes = 4096;
constexpr std::size_t kMaxFaults = 8;
constexpr std::size_t kFaultBytes = 3;
constexpr UCHAR kRequests[] = {AUDIO2_REQUEST_CUR, AUDIO2_REQUEST_RANGE, AUDIO2_REQUEST_MEM};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "uac2_descriptors: %s\n", what);
  std::abort();
}

// One armed fault of class requests; it hits the first `1 + arg % 4` matching requests.
void ArmFault(sim::Headset& headset, const std::uint8_t* fault) {
  const sim::Headset::RequestMatch match{URB_FUNCTION_CLASS_INTERFACE, kRequests[fault[1] % 3]};
  const long count = 1 + fault[2] % 4;
  switch (fault[0] % 3) {
    case 0: headset.FailRequests(match, count); break;
    case 1: headset.ShortenReplies(match, fault[2] % 16, count); break;
    default: headset.ReplaceReplies(match, std::vector<UCHAR>(1 + fault[2] % 7, fault[2]), count); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool manualClock = (kclock::SetMode(kclock::Mode::Manual), true);
  (void)manualClock;
  if (size == 0 || size > kMaxBytes) return 0;
  const std::size_t faults = std::min<std::size_t>(data[0] % (kMaxFaults + 1), (size - 1) / kFaultBytes);
  const std::uint8_t* script = data + 1;
  const std::uint8_t* descriptors = script + faults * kFaultBytes;
  const long long liveBlocks = kpool::LiveBlocksAll();
  {
    const std::vector<UCHAR> device = sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_2, true).DeviceDescriptor();
    Uac2Rig rig(device, uacfuzz::Configuration(descriptors, size - static_cast<std::size_t>(descriptors - data)));
    for (std::size_t i = 0; rig.adapter != nullptr && i < faults; ++i) ArmFault(*rig.headset, script + i * kFaultBytes);
    if (rig.adapter != nullptr && NT_SUCCESS(rig.Start()) && !uacfuzz::InstallTopology(rig))
      Fail("an initialised filter without a descriptor");
  }
  uacfuzz::ForgetInput();
  if (kpool::LiveBlocksAll() != liveBlocks) Fail("pool blocks left behind");
  return 0;
}
