#pragma once
// The start-device sequence of the adapter device, for tests and tools until the driver's entry
// points exist: the adapter created and initialised, its power management registered, the topology
// filter installed, each engine named "%sIn%02d"/"%sOut%02d" by the extension's counters, given the
// wave miniport creator and the topology and installed, the entities started; and the reverse at
// removal (entities stopped, engines uninstalled, the device's registrations dropped, the adapter
// released).

#include "adapter/AdapterCommon.h"
#include "portcls/port.h"

class CStartHarness {
 public:
  CStartHarness() = default;
  ~CStartHarness() { Remove(); }
  CStartHarness(const CStartHarness&) = delete;
  CStartHarness& operator=(const CStartHarness&) = delete;

  // `functionDevice` carries the adapter extension (kAdapterDeviceExtensionSize, initialised here).
  // The first failure is returned; what was made is taken down by Remove.
  NTSTATUS Start(PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT physicalDevice);
  // Safe to call more than once.
  void Remove();

  // NULL before a start and after removal.
  IAudioHal* Hal() const { return m_Hal; }
  CAdapterCommon* Adapter() const { return static_cast<CAdapterCommon*>(m_Hal); }
  PPORT TopologyPort() const { return m_TopologyPort; }
  PUNKNOWN TopologyMiniport() const { return m_TopologyMiniport; }
  IStreamEngine* Engine(ULONG index) const;

 private:
  NTSTATUS InstallTopology();
  NTSTATUS InstallEngines();

  PDEVICE_OBJECT m_FunctionDevice = nullptr;
  IAudioHal* m_Hal = nullptr;
  PPORT m_TopologyPort = nullptr;
  PUNKNOWN m_TopologyMiniport = nullptr;
};
