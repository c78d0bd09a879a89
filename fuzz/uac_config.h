#pragma once
// What the USB audio descriptor targets share: the configuration built around the fuzzer's bytes, the
// topology filter built over the graph a started device accepted, and what an input leaves behind.

#include <cstdint>
#include <iterator>
#include <vector>

#include "kernel/debug.h"
#include "kernel/registry.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"
#include "usb/usbdlib.h"

namespace uacfuzz {

constexpr UCHAR kHeader[] = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, 0, 1, 0, 0x80, 50};
constexpr UCHAR kInterfaceCountOffset = 4;

// The bytes behind a fixed configuration header that carries their total length and the count of
// interfaces 0, 1, 2, ... they hold.
inline std::vector<UCHAR> Configuration(const std::uint8_t* data, std::size_t size) {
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

// Builds and releases the topology filter over the started device of `rig`. False when a filter
// initialised without a descriptor.
template <class Rig>
bool InstallTopology(Rig& rig) {
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
  if (NT_SUCCESS(status)) status = CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool);
  if (NT_SUCCESS(status)) status = port->Init(rig.stack.Fdo(), nullptr, miniport, rig.hal, nullptr);
  const bool consistent = !NT_SUCCESS(status) || kportcls::Descriptor(port) != nullptr;
  if (port != nullptr) kportcls::ReleaseChildren(port);
  if (miniport != nullptr) miniport->Release();
  if (port != nullptr) port->Release();
  return consistent;
}

// Empties what an input left in the process: the settings the device stored and the lines the
// descriptor walker printed to the debugger. The next input starts alike, and libFuzzer's per-input
// leak check, which turns itself off once inputs keep memory they do not leak, stays on.
inline void ForgetInput() {
  kregistry::Reset();
  kdbg::Clear();
}

}  // namespace uacfuzz
