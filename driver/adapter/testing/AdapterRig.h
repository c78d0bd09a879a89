#pragma once
// A simulated headset with a device stack bound in the registry, started through the start-device
// sequence (StartHarness.h): what the adapter's tests and corvane-probe run the driver on.

#include <memory>

#include "StartHarness.h"
#include "device_stack.h"
#include "headset/Headset.h"

class CAdapterRig {
 public:
  explicit CAdapterRig(const sim::HeadsetConfig& config);
  ~CAdapterRig();
  CAdapterRig(const CAdapterRig&) = delete;
  CAdapterRig& operator=(const CAdapterRig&) = delete;

  NTSTATUS Start() { return harness.Start(stack.Fdo(), headset->DeviceObject(), stack.Pdo()); }
  // Removal as the PnP manager makes it: the adapter goes; the headset stays.
  void Remove() { harness.Remove(); }

  // The instance's hardware key (where "FriendlyName" and "Mfg" go) and its "Device Parameters".
  static const char16_t* const kInstance;
  static const char16_t* const kHardwareId;
  std::u16string HardwareKeyPath() const;

  TestDeviceStack stack;
  std::unique_ptr<sim::Headset> headset;
  CStartHarness harness;
};
