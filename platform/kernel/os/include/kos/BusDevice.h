#pragma once
// A physical device object of a bus that only answers Plug and Play: the start, the removals and
// every other PnP request succeed, and what came is recorded. For tests of function drivers and of
// the managers that need no real lower driver.

#include <vector>

#include "kernel/kernel.h"

namespace kos {

class CBusDevice {
 public:
  CBusDevice();
  ~CBusDevice();
  CBusDevice(const CBusDevice&) = delete;
  CBusDevice& operator=(const CBusDevice&) = delete;

  PDEVICE_OBJECT Pdo() const { return m_Device; }
  // PnP minor functions that reached the bus, in order.
  std::vector<UCHAR> PnpMinors() const;

 private:
  static NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp);
  PDRIVER_OBJECT m_Driver = nullptr;
  PDEVICE_OBJECT m_Device = nullptr;
  std::vector<UCHAR> m_Minors;
};

}  // namespace kos
