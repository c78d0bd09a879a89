// The device variants' descriptors from arbitrary bytes. Byte 0 picks the case:
// - variants D, B and C: the bytes after byte 0 follow a fixed configuration header (as in
//   uac1_descriptors), behind the variant headset's device descriptor and product string;
// - variant A, edited: the headset's fixed configuration with the bytes after byte 2 applied as
//   edits {offset high, offset low, value}, and bytes 1-2 as the fourteen start flags;
// - variant A, raw: the bytes after byte 2 after a fixed configuration header, flags as above.
// For variant A the configuration rewrite runs first on a copy: when it takes the bytes, its
// rewritten part must be a chain of whole descriptors and the result no longer than the input. Then the variant's device starts on
// the headset, and when it starts the topology filter is built over the graph it accepted. After
// every input: no pool block is left behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Uac1Rig.h"
#include "core/Settings.h"
#include "headset/VariantModels.h"
#include "uac/Uac1DeviceA.h"
#include "uac/Uac1DeviceBC.h"
#include "uac/Uac1DeviceD.h"
#include "uac_config.h"

namespace {

constexpr std::size_t kMaxBytes = 4096;
constexpr std::size_t kFlagBytes = 2;
constexpr std::size_t kEditBytes = 3;
enum Case : std::uint8_t { kVariantD, kVariantAEdited, kVariantARaw, kVariantB, kVariantC, kCaseCount };

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "uac1_variant_descriptors: %s\n", what);
  std::abort();
}

// Whole descriptors, each at least 2 bytes, from the start to exactly `end`.
bool IsChain(const std::vector<UCHAR>& config, std::size_t end) {
  std::size_t at = 0;
  while (at < end) {
    if (config[at] < 2) return false;
    at += config[at];
  }
  return at == end;
}

VariantAFlags Flags(const std::uint8_t* bits) {
  VariantAFlags flags;
  for (ULONG i = 0; i < kVariantAFlagCount; ++i) flags[i] = (bits[i / 8] >> (i % 8)) & 1;
  return flags;
}

// The rewritten fixed part (the bytes after it are the device's, kept as they were).
void CheckRewrite(std::vector<UCHAR> config, VariantAFlags flags) {
  const std::size_t before = config[2] | config[3] << 8;
  if (!NT_SUCCESS(RewriteVariantAConfiguration(config.data(), static_cast<ULONG>(config.size()), flags))) return;
  const std::size_t after = config[2] | config[3] << 8;
  const std::size_t tail = before - kVariantAConfigurationBytes;
  if (after > before || after < tail || !IsChain(config, after - tail))
    Fail("a rewritten configuration whose fixed part is not a chain of whole descriptors");
}

void Start(const sim::HeadsetModel& headset, UacDeviceCreator creator, const VariantAFlags* flags) {
  Uac1Rig rig(headset, creator);
  if (rig.adapter == nullptr) return;
  for (ULONG i = 0; flags != nullptr && i < kVariantAFlagCount; ++i) {
    ULONG value = (*flags)[i];
    ReadWriteSettingByName(rig.stack.Fdo(), kSettingWrite, &value, sizeof value, kVariantAFlagSettings[i].name);
  }
  if (NT_SUCCESS(rig.Start()) && !uacfuzz::InstallTopology(rig)) Fail("an initialised filter without a descriptor");
}

// A variant whose device takes its configuration as it comes (no rewrite).
void RunVariant(sim::HeadsetModel headset, UacDeviceCreator creator, const std::uint8_t* bytes, std::size_t size) {
  headset.config.configuration = uacfuzz::Configuration(bytes, size);
  Start(headset, creator, nullptr);
}

void RunVariantA(std::vector<UCHAR> config, const std::uint8_t* flagBits) {
  if (config.size() < 4) return;
  const VariantAFlags flags = Flags(flagBits);
  CheckRewrite(config, flags);
  auto chip = std::make_shared<sim::VariantAChip>();
  sim::HeadsetModel headset = sim::VariantAHeadset(chip, sim::variant_a::kPlainVendor, sim::variant_a::kPlainProduct);
  headset.config.configuration = std::move(config);
  Start(headset, CreateUac1DeviceA, &flags);
}

std::vector<UCHAR> Edited(const std::uint8_t* data, std::size_t size) {
  std::vector<UCHAR> config = sim::VariantAConfiguration();
  for (std::size_t i = 0; i + kEditBytes <= size; i += kEditBytes) {
    const std::size_t offset = static_cast<std::size_t>(data[i] << 8 | data[i + 1]) % config.size();
    config[offset] = data[i + 2];
  }
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kFlagBytes || size > kMaxBytes) return 0;
  const long long liveBlocks = kpool::LiveBlocksAll();
  const std::uint8_t* rest = data + 1 + kFlagBytes;
  const std::size_t restSize = size - 1 - kFlagBytes;
  switch (data[0] % kCaseCount) {
    case kVariantD: RunVariant(sim::VariantDHeadset(6), CreateUac1DeviceD, data + 1, size - 1); break;
    case kVariantB: RunVariant(sim::VariantBHeadset(), CreateUac1DeviceB, data + 1, size - 1); break;
    case kVariantC: RunVariant(sim::VariantCHeadset(), CreateUac1DeviceC, data + 1, size - 1); break;
    case kVariantAEdited: RunVariantA(Edited(rest, restSize), data + 1); break;
    default: RunVariantA(uacfuzz::Configuration(rest, restSize), data + 1); break;
  }
  uacfuzz::ForgetInput();
  if (kpool::LiveBlocksAll() != liveBlocks) Fail("pool blocks left behind");
  return 0;
}
