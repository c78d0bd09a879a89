#pragma once
// A simulated headset on a machine that loads the driver the way the operating system does: the
// PnP manager runs the driver entry, lets the headset arrive (add-device, then start) and removes it
// (orderly, or pulled: surprise removal, then removal at the last close); the I/O manager opens
// files on the device as user mode would. What the adapter's tests, corvane-probe and corvane-host
// run the driver on.

#include <memory>
#include <string>

#include "adapter/AdapterCommon.h"
#include "headset/Headset.h"
#include "kos/IoManager.h"
#include "kos/PnpManager.h"
#include "kernel/process.h"

class CAdapterRig {
 public:
  static const char16_t* const kService;
  static const char16_t* const kInstance;
  static const char16_t* const kHardwareId;

  explicit CAdapterRig(const sim::HeadsetConfig& config);
  // Removes the device (files still open are closed first) and unloads the driver.
  ~CAdapterRig();
  CAdapterRig(const CAdapterRig&) = delete;
  CAdapterRig& operator=(const CAdapterRig&) = delete;

  // Loads the driver (once) and lets the headset arrive: add-device, then start. A failed start is
  // followed by the removal, as the PnP manager does it.
  NTSTATUS Start();
  // Orderly removal; nothing when the device is not there.
  void Remove();
  // The headset leaves the bus: its requests fail from now on and the PnP manager sends the surprise
  // removal (the removal follows the last close).
  NTSTATUS Unplug();

  // The headset's device (the physical device object) and the driver's adapter device (NULL when the
  // device is not there).
  PDEVICE_OBJECT Pdo() const { return headset->DeviceObject(); }
  PDEVICE_OBJECT Fdo() const;
  // The started adapter (NULL before the start and after the removal).
  IAudioHal* Hal() const;
  CAdapterCommon* Adapter() const { return static_cast<CAdapterCommon*>(Hal()); }
  IStreamEngine* Engine(ULONG index) const;
  // The registered topology filter's port and its miniport (no references); NULL when none.
  PUNKNOWN TopologyPort() const;
  PUNKNOWN TopologyMiniport() const;

  // The instance's hardware key (where "FriendlyName" and "Mfg" go), and the driver key's "Settings".
  std::u16string HardwareKeyPath() const;
  std::u16string SettingsPath() const;

  // Declared first: the headset outlives the managers, which still send the removal down to it.
  std::unique_ptr<sim::Headset> headset;
  kos::CPnpManager pnp;
  kos::CIoManager io{pnp};
  // The user process the rig's clients open files in (attach with kprocess::CAttach); it ends, and
  // its handles close, before the device is removed.
  PEPROCESS client;
};
