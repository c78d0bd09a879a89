// Audio Class 1 descriptors from arbitrary bytes. The bytes follow a fixed configuration header (its
// total length, and its interface count from the interfaces 0, 1, 2, ... the bytes hold) behind a
// fixed device descriptor; the simulated headset answers what its control plane derives from them
// and stalls everything else; the Class 1 device starts on them, and when it starts, the topology
// filter is built over the graph it accepted. After every input: no pool block is left behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Uac1Rig.h"
#include "uac_config.h"

namespace {

constexpr std::size_t kMaxBytes = 4096;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "uac1_descriptors: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool manualClock = (kclock::SetMode(kclock::Mode::Manual), true);
  (void)manualClock;
  if (size > kMaxBytes) return 0;
  const long long liveBlocks = kpool::LiveBlocksAll();
  {
    const std::vector<UCHAR> device = sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_1, false).DeviceDescriptor();
    Uac1Rig rig(device, uacfuzz::Configuration(data, size));
    if (rig.adapter != nullptr && NT_SUCCESS(rig.Start()) && !uacfuzz::InstallTopology(rig))
      Fail("an initialised filter without a descriptor");
  }
  uacfuzz::ForgetInput();
  if (kpool::LiveBlocksAll() != liveBlocks) Fail("pool blocks left behind");
  return 0;
}
