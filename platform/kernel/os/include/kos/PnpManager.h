#pragma once
// A Plug and Play and power manager for tests and tools, keeping the operating system's promises to
// a function driver:
// - the driver is loaded once (its entry gets the driver object and the service's registry path),
//   and unloaded only after its last device is gone;
// - a device arrives as a physical device object from its bus (here the lower USB driver's device,
//   for example the simulated headset's), bound to its registry instance; the driver's add-device
//   routine runs, then IRP_MN_START_DEVICE goes to the top of the stack; a failed start is
//   followed by IRP_MN_REMOVE_DEVICE;
// - PnP and power requests of a device are serialised (one at a time, each completed before the
//   next), run in the system process at PASSIVE_LEVEL, and power requests come only while the
//   device is started;
// - after IRP_MN_SURPRISE_REMOVAL, IRP_MN_REMOVE_DEVICE comes only once the last open file of the
//   device is closed (the I/O manager reports closes); an orderly removal is refused while files
//   are open;
// - a failed add-device must leave nothing attached to the physical device, and after
//   IRP_MN_REMOVE_DEVICE the driver's device must be detached and deleted: otherwise the manager
//   stops the process with a bug-check message.

#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace kos {

using PDRIVER_INITIALIZE = NTSTATUS (*)(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);

// "\Registry\Machine\System\CurrentControlSet\Services\" + service.
std::u16string ServiceRegistryPath(const std::u16string& service);

enum class DeviceState {
  Absent,          // not known to the manager (never added, or gone)
  Added,           // add-device ran; not started
  Started,
  SurpriseRemoved, // waiting for its files to close before the removal
  Removed,
};

class CPnpManager {
 public:
  CPnpManager() = default;
  // Removes every device still present (surprise removal, then removal: their files must be
  // closed) and unloads the driver.
  ~CPnpManager();
  CPnpManager(const CPnpManager&) = delete;
  CPnpManager& operator=(const CPnpManager&) = delete;

  // Creates "\Driver\<service>" and runs `entry`; a failing entry deletes the driver object and
  // returns its status. One driver per manager.
  NTSTATUS LoadDriver(const std::u16string& service, PDRIVER_INITIALIZE entry);
  // Runs the driver's unload routine and deletes the driver object; every device must be gone.
  void UnloadDriver();
  PDRIVER_OBJECT Driver() const { return m_Driver; }

  // A device arrives: `pdo` is bound to `instance` with `hardwareIds`, the add-device routine runs,
  // then the start. Returns the add-device failure or the start's status.
  NTSTATUS AddDevice(PDEVICE_OBJECT pdo, const std::u16string& instance,
                     const std::vector<std::u16string>& hardwareIds);
  // IRP_MN_SET_POWER (DevicePowerState) to the top of the stack. A device that is not started:
  // STATUS_INVALID_DEVICE_STATE, nothing sent.
  NTSTATUS SetDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state);
  // IRP_MN_QUERY_POWER (DevicePowerState).
  NTSTATUS QueryDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state);
  // The device was pulled: IRP_MN_SURPRISE_REMOVAL now, IRP_MN_REMOVE_DEVICE at the last close (at
  // once when no file is open).
  NTSTATUS SurpriseRemove(PDEVICE_OBJECT pdo);
  // Orderly removal: STATUS_DEVICE_BUSY while files are open (nothing sent); else
  // IRP_MN_QUERY_REMOVE_DEVICE and, when it succeeds, IRP_MN_REMOVE_DEVICE (a refused query is
  // followed by IRP_MN_CANCEL_REMOVE_DEVICE and its status returned).
  NTSTATUS Remove(PDEVICE_OBJECT pdo);

  DeviceState State(PDEVICE_OBJECT pdo) const;
  // The top of the device's stack (the driver's device once added); NULL when absent.
  PDEVICE_OBJECT TopOfStack(PDEVICE_OBJECT pdo) const;
  // The device state the last successful set-power request gave (D0 after the start).
  DEVICE_POWER_STATE PowerState(PDEVICE_OBJECT pdo) const;

  struct Sent {
    PDEVICE_OBJECT pdo;
    UCHAR majorFunction;  // IRP_MJ_PNP or IRP_MJ_POWER
    UCHAR minorFunction;
    NTSTATUS status;
  };
  // Every PnP and power request sent, in order.
  std::vector<Sent> Log() const;

  // ---- for the I/O manager ----
  // Whether a new open may go to the device (started, not removed); the count of open files.
  bool CanOpen(PDEVICE_OBJECT pdo) const;
  void FileOpened(PDEVICE_OBJECT pdo);
  // The last close of a surprise-removed device sends its removal here.
  void FileClosed(PDEVICE_OBJECT pdo);
  ULONG OpenFiles(PDEVICE_OBJECT pdo) const;

 private:
  struct Node {
    PDEVICE_OBJECT pdo;
    DeviceState state;
    DEVICE_POWER_STATE power;
    ULONG openFiles;
  };
  Node* FindNode(PDEVICE_OBJECT pdo);
  const Node* FindNode(PDEVICE_OBJECT pdo) const;
  NTSTATUS SendPnp(Node& node, UCHAR minor);
  NTSTATUS SendPower(Node& node, UCHAR minor, DEVICE_POWER_STATE state);
  void SendRemove(Node& node);

  friend class CIoManager;
  mutable std::recursive_mutex m_Lock;  // serialises every request; held while one is in the driver
  PDRIVER_OBJECT m_Driver = nullptr;
  std::u16string m_DriverName;
  UNICODE_STRING m_RegistryPath{};
  std::u16string m_RegistryPathText;
  std::vector<Node> m_Nodes;
  std::vector<Sent> m_Log;
};
}  // namespace kos
