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
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"
#include "usb/usbdlib.h"

namespace {

constexpr std::size_t kMaxBytes = 4096;
constexpr UCHAR kHeader[] = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, 0, 1, 0, 0x80, 50};
constexpr UCHAR kInterfaceCountOffset = 4;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "uac1_descriptors: %s\n", what);
  std::abort();
}

std::vector<UCHAR> Configuration(const std::uint8_t* data, std::size_t size) {
  std::vector<UCHAR> config(std::begin(kHeader), std::end(kHeader));
  config.insert(config.end(), data, data + size);
  config[2] = static_cast<UCHAR>(config.size());
  config[3] = static_cast<UCHAR>(config.size() >> 8);
  auto* header = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(config.data());
  UCHAR interfaces = 0;
  while (interfaces < 0xFF &&
         USBD_ParseConfigurationDescriptorEx(header, header, interfaces, 0, USBD_ANY, USBD_ANY, USBD_ANY) != nullptr)
    ++interfaces;
  config[kInterfaceCountOffset] = interfaces;
  return config;
}

void InstallTopology(Uac1Rig& rig) {
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
  if (NT_SUCCESS(status)) status = CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool);
  if (NT_SUCCESS(status)) status = port->Init(rig.stack.Fdo(), nullptr, miniport, rig.hal, nullptr);
  if (NT_SUCCESS(status) && kportcls::Descriptor(port) == nullptr) Fail("an initialised filter without a descriptor");
  if (port != nullptr) kportcls::ReleaseChildren(port);
  if (miniport != nullptr) miniport->Release();
  if (port != nullptr) port->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool manualClock = (kclock::SetMode(kclock::Mode::Manual), true);
  (void)manualClock;
  if (size > kMaxBytes) return 0;
  const long long liveBlocks = kpool::LiveBlocksAll();
  {
    const std::vector<UCHAR> device = sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_1, false).DeviceDescriptor();
    Uac1Rig rig(device, Configuration(data, size));
    if (rig.adapter != nullptr && NT_SUCCESS(rig.Start())) InstallTopology(rig);
  }
  kregistry::Reset();  // the next input starts without what this one stored
  if (kpool::LiveBlocksAll() != liveBlocks) Fail("pool blocks left behind");
  return 0;
}
