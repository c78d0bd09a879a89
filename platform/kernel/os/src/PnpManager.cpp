/*
 * Loads one function driver and takes devices through add, start, power changes and removal. A
 * Node in m_Nodes holds a device's state, power and open-file count; AddDevice creates it and
 * SendRemove ends it. SendPnp and SendPower build their requests through SendToStack, which runs
 * in the system process, and log the final status. The recursive m_Lock lets methods call one
 * another and lets CIoManager hold it across an open. The count kept by FileOpened and FileClosed
 * decides when a surprise-removed device gets its final removal.
 */
#include "kos/PnpManager.h"

#include <algorithm>

#include "Send.h"

namespace kos {

namespace {

constexpr const char16_t* kServicesPath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";

// Compares addresses along the driver's device list and does not look inside device.
bool DriverOwns(PDRIVER_OBJECT driver, PDEVICE_OBJECT device) {
  for (PDEVICE_OBJECT d = driver->DeviceObject; d != nullptr; d = d->NextDevice)
    if (d == device) return true;
  return false;
}

// The IRP for the top driver, filled by `prepare`, sent in the system process; its final status.
template <typename Prepare>
NTSTATUS SendToStack(PDEVICE_OBJECT pdo, Prepare prepare) {
  kprocess::CAttach system(PsInitialSystemProcess());
  // The reference keeps the top device's memory in place while the request runs, even if a removal
  // makes the driver delete that device.
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
  PIRP irp = detail::AllocateIrp(top);
  if (irp == nullptr) {
    ObDereferenceObject(top);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  prepare(irp, IoGetNextIrpStackLocation(irp));
  const NTSTATUS status = detail::CallAndWait(top, irp).Status;
  ObDereferenceObject(top);
  return status;
}

}  // namespace

std::u16string ServiceRegistryPath(const std::u16string& service) { return kServicesPath + service; }

// Needs files to be closed first: SurpriseRemove leaves a device with open files in
// SurpriseRemoved, and the next check stops on it. The three tests read the state afresh, so one
// node can pass through more than one step.
CPnpManager::~CPnpManager() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (Node& node : m_Nodes) {
    if (node.state == DeviceState::Started) SurpriseRemove(node.pdo);
    if (node.state == DeviceState::SurpriseRemoved && node.openFiles != 0)
      KeBugCheckEx("CPnpManager: a removed device still has open files at the manager's end");
    if (node.state == DeviceState::Added) SendRemove(node);
  }
  if (m_Driver != nullptr) UnloadDriver();
}

NTSTATUS CPnpManager::LoadDriver(const std::u16string& service, PDRIVER_INITIALIZE entry) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (m_Driver != nullptr) return STATUS_OBJECT_NAME_COLLISION;
  kprocess::CAttach system(PsInitialSystemProcess());
  // Kept in members because RtlInitUnicodeString below stores a pointer into the text and copies
  // nothing; m_RegistryPath needs the string to stay unchanged.
  m_DriverName = u"\\Driver\\" + service;
  m_RegistryPathText = ServiceRegistryPath(service);
  kregistry::CreateKeyPath(m_RegistryPathText);
  m_Driver = kdevice::CreateDriverObject(m_DriverName.c_str());
  if (m_Driver == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlInitUnicodeString(&m_RegistryPath, m_RegistryPathText.c_str());
  const NTSTATUS status = entry(m_Driver, &m_RegistryPath);
  if (!NT_SUCCESS(status)) {
    // A driver object with a device left on it cannot be deleted here, so a failing entry must
    // have undone its own devices.
    if (m_Driver->DeviceObject != nullptr) KeBugCheckEx("a failed driver entry left a device behind");
    kdevice::DeleteDriverObject(m_Driver);
    m_Driver = nullptr;
  }
  return status;
}

void CPnpManager::UnloadDriver() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (m_Driver == nullptr) return;
  // Removed nodes stay in the list as history; a node in another state still needs the driver.
  for (const Node& node : m_Nodes)
    if (node.state != DeviceState::Removed) KeBugCheckEx("CPnpManager::UnloadDriver: a device is still present");
  kprocess::CAttach system(PsInitialSystemProcess());
  if (m_Driver->DriverUnload != nullptr) m_Driver->DriverUnload(m_Driver);
  // The unload routine has had its chance to delete remaining devices, and the driver object is
  // about to go.
  if (m_Driver->DeviceObject != nullptr) KeBugCheckEx("the driver was unloaded with a device object left");
  kdevice::DeleteDriverObject(m_Driver);
  m_Driver = nullptr;
}

NTSTATUS CPnpManager::AddDevice(PDEVICE_OBJECT pdo, const std::u16string& instance,
                                const std::vector<std::u16string>& hardwareIds) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (m_Driver == nullptr || m_Driver->DriverExtension->AddDevice == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  // A device that was removed may be added again. Its old node is erased so that FindNode meets a
  // single node per PDO.
  if (Node* old = FindNode(pdo); old != nullptr && old->state != DeviceState::Removed)
    return STATUS_OBJECT_NAME_COLLISION;
  std::erase_if(m_Nodes, [pdo](const Node& n) { return n.pdo == pdo; });
  // Bound before the driver's add-device routine runs, so that routine finds the device's instance
  // and hardware IDs in place.
  NTSTATUS status = kregistry::BindDevice(pdo, instance, hardwareIds);
  if (!NT_SUCCESS(status)) return status;
  {
    kprocess::CAttach system(PsInitialSystemProcess());
    status = m_Driver->DriverExtension->AddDevice(m_Driver, pdo);
  }
  if (!NT_SUCCESS(status)) {
    if (pdo->AttachedDevice != nullptr) KeBugCheckEx("a failed add-device left a device attached to the stack");
    // No node exists yet, so State reports Absent after a failed add, whereas a failed start
    // leaves a node in Removed.
    return status;
  }
  if (pdo->AttachedDevice == nullptr) KeBugCheckEx("add-device succeeded without attaching a device");
  // The driver's add-device has finished, so the newly attached top device may now receive
  // requests.
  IoGetAttachedDevice(pdo)->Flags &= ~DO_DEVICE_INITIALIZING;
  m_Nodes.push_back({pdo, DeviceState::Added, PowerDeviceD3, 0});
  // Points into the vector: it holds only while m_Nodes neither grows nor loses an element, which
  // is true up to the end of this method.
  Node& node = m_Nodes.back();
  status = SendPnp(node, IRP_MN_START_DEVICE);
  if (NT_SUCCESS(status)) {
    node.state = DeviceState::Started;
    node.power = PowerDeviceD0;
  } else {
    SendRemove(node);  // a failed start is followed by the removal
  }
  return status;
}

// The status starts as STATUS_NOT_SUPPORTED, so a request that no driver handles comes back with
// that and not as a success.
NTSTATUS CPnpManager::SendPnp(Node& node, UCHAR minor) {
  const NTSTATUS status = SendToStack(node.pdo, [minor](PIRP irp, PIO_STACK_LOCATION next) {
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = minor;
  });
  m_Log.push_back({node.pdo, IRP_MJ_PNP, minor, status});
  return status;
}

NTSTATUS CPnpManager::SendPower(Node& node, UCHAR minor, DEVICE_POWER_STATE state) {
  const NTSTATUS status = SendToStack(node.pdo, [minor, state](PIRP irp, PIO_STACK_LOCATION next) {
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    next->MajorFunction = IRP_MJ_POWER;
    next->MinorFunction = minor;
    next->Parameters.Power.Type = DevicePowerState;
    next->Parameters.Power.State.DeviceState = state;
  });
  m_Log.push_back({node.pdo, IRP_MJ_POWER, minor, status});
  return status;
}

// The removal; afterwards the driver's device must be gone from the stack and from the driver.
void CPnpManager::SendRemove(Node& node) {
  // Held across the removal so that the address cannot be reused before DriverOwns looks for it in
  // the driver's list.
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(node.pdo);
  SendPnp(node, IRP_MN_REMOVE_DEVICE);
  // The status of the removal is logged but does not matter here: the device counts as removed
  // either way.
  node.state = DeviceState::Removed;
  // Two ways to fail: something is still attached to the PDO, or the old top was detached but
  // still belongs to the driver. If top was the PDO itself, there was no driver device to look
  // for.
  const bool left = node.pdo->AttachedDevice != nullptr || (top != node.pdo && DriverOwns(m_Driver, top));
  ObDereferenceObject(top);
  if (left) KeBugCheckEx("after IRP_MN_REMOVE_DEVICE the driver's device is still attached or not deleted");
}

NTSTATUS CPnpManager::SetDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  Node* node = FindNode(pdo);
  if (node == nullptr || node->state != DeviceState::Started) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = SendPower(*node, IRP_MN_SET_POWER, state);
  // A failed request keeps the recorded power state; QueryDevicePower below does not change it in
  // either case.
  if (NT_SUCCESS(status)) node->power = state;
  return status;
}

NTSTATUS CPnpManager::QueryDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  Node* node = FindNode(pdo);
  if (node == nullptr || node->state != DeviceState::Started) return STATUS_INVALID_DEVICE_STATE;
  return SendPower(*node, IRP_MN_QUERY_POWER, state);
}

// The device is treated as gone whatever the driver answers. Without open files the removal
// follows at once; otherwise FileClosed sends it after the last close. The result is the status of
// the surprise-removal request.
NTSTATUS CPnpManager::SurpriseRemove(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  Node* node = FindNode(pdo);
  if (node == nullptr || node->state != DeviceState::Started) return STATUS_INVALID_DEVICE_STATE;
  const NTSTATUS status = SendPnp(*node, IRP_MN_SURPRISE_REMOVAL);
  node->state = DeviceState::SurpriseRemoved;
  if (node->openFiles == 0) SendRemove(*node);
  return status;
}

NTSTATUS CPnpManager::Remove(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  Node* node = FindNode(pdo);
  if (node == nullptr || (node->state != DeviceState::Started && node->state != DeviceState::Added))
    return STATUS_INVALID_DEVICE_STATE;
  // Refused before the driver is asked, so it sees no query for a device in use.
  if (node->openFiles != 0) return STATUS_DEVICE_BUSY;
  const NTSTATUS status = SendPnp(*node, IRP_MN_QUERY_REMOVE_DEVICE);
  if (!NT_SUCCESS(status)) {
    // The driver may have prepared for removal during the query; the cancel tells it to carry on,
    // and the node keeps its state.
    SendPnp(*node, IRP_MN_CANCEL_REMOVE_DEVICE);
    return status;
  }
  SendRemove(*node);
  return STATUS_SUCCESS;
}

DeviceState CPnpManager::State(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const Node* node = FindNode(pdo);
  // Absent means no node was recorded; Removed means one was and has ended.
  return node != nullptr ? node->state : DeviceState::Absent;
}

PDEVICE_OBJECT CPnpManager::TopOfStack(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const Node* node = FindNode(pdo);
  // The returned pointer carries no reference, so the caller must not keep it past a removal.
  return node != nullptr && node->state != DeviceState::Removed ? IoGetAttachedDevice(pdo) : nullptr;
}

DEVICE_POWER_STATE CPnpManager::PowerState(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const Node* node = FindNode(pdo);
  // After a removal this still gives the last recorded power state, since SendRemove does not
  // reset it.
  return node != nullptr ? node->power : PowerDeviceUnspecified;
}

std::vector<CPnpManager::Sent> CPnpManager::Log() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_Log;
}

bool CPnpManager::CanOpen(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const Node* node = FindNode(pdo);
  return node != nullptr && node->state == DeviceState::Started;
}

void CPnpManager::FileOpened(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (Node* node = FindNode(pdo)) ++node->openFiles;
}

void CPnpManager::FileClosed(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  Node* node = FindNode(pdo);
  if (node == nullptr || node->openFiles == 0) KeBugCheckEx("CPnpManager::FileClosed: no file was open");
  // The last close of a surprise-removed device triggers the removal that SurpriseRemove put off.
  // With two files open, the first close takes the count to 1 and does nothing more.
  if (--node->openFiles == 0 && node->state == DeviceState::SurpriseRemoved) SendRemove(*node);
}

ULONG CPnpManager::OpenFiles(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const Node* node = FindNode(pdo);
  return node != nullptr ? node->openFiles : 0;
}

CPnpManager::Node* CPnpManager::FindNode(PDEVICE_OBJECT pdo) {
  auto it = std::find_if(m_Nodes.begin(), m_Nodes.end(), [pdo](const Node& n) { return n.pdo == pdo; });
  // The pointer goes stale when AddDevice changes m_Nodes, so callers use it under m_Lock and do
  // not store it.
  return it != m_Nodes.end() ? &*it : nullptr;
}

const CPnpManager::Node* CPnpManager::FindNode(PDEVICE_OBJECT pdo) const {
  auto it = std::find_if(m_Nodes.begin(), m_Nodes.end(), [pdo](const Node& n) { return n.pdo == pdo; });
  return it != m_Nodes.end() ? &*it : nullptr;
}

}  // namespace kos
