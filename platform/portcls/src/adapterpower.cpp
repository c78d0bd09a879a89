// The adapter's power management as the port-class library keeps it: one registration per device,
// called around the ports on every device power change.

#include <map>
#include <mutex>

#include "kernel/powerirp.h"
#include "port_internal.h"
#include "portcls/power.h"

namespace {

// Keeps the power interface that an adapter registers for its device and calls it on device power
// queries and changes. The map owns one reference per entry; callers take their own reference
// under the lock and make the call with the lock released. Changes arrive through the dispatcher
// or through the stack handler set at registration, and both end in SetDevicePower.
struct AdapterPower {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, IAdapterPowerManagement*> registrations;
};

AdapterPower& Adapters() {
  static auto* adapters = new AdapterPower();
  return *adapters;
}

// The registered interface with a reference of the caller's; NULL when none.
IAdapterPowerManagement* TakeAdapter(PDEVICE_OBJECT deviceObject) {
  std::lock_guard<std::mutex> guard(Adapters().lock);
  auto it = Adapters().registrations.find(deviceObject);
  if (it == Adapters().registrations.end()) return nullptr;
  // Added under the lock, so an unregistration on another thread cannot release the last reference
  // between the lookup and the caller's use.
  it->second->AddRef();
  return it->second;
}

void ChangeAdapterState(IAdapterPowerManagement* adapter, DEVICE_POWER_STATE state) {
  if (adapter == nullptr) return;
  POWER_STATE power{};
  power.DeviceState = state;
  adapter->PowerChangeState(power);
}

}  // namespace

NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN unknown, PDEVICE_OBJECT deviceObject) {
  if (unknown == nullptr || deviceObject == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = portcls_internal::g_failures.Take(kportcls::Call::RegisterAdapterPowerManagement);
  if (!NT_SUCCESS(status)) return status;
  IAdapterPowerManagement* power = nullptr;
  // The reference gained here passes to the map; no Release follows on success.
  status = unknown->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&power));
  if (!NT_SUCCESS(status)) return status;
  IAdapterPowerManagement* previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(Adapters().lock);
    auto [it, added] = Adapters().registrations.try_emplace(deviceObject, power);
    if (!added) {
      // A second registration for the same device replaces the first, whose reference is released
      // after the lock is dropped.
      previous = it->second;
      it->second = power;
    }
  }
  if (previous != nullptr) previous->Release();
  kpower::SetStackHandler(deviceObject, [deviceObject](DEVICE_POWER_STATE state) {
    kportcls::SetDevicePower(deviceObject, state);
    return STATUS_SUCCESS;
  });
  return STATUS_SUCCESS;
}

namespace portcls_internal {

void UnregisterAdapterPower(PDEVICE_OBJECT deviceObject) {
  IAdapterPowerManagement* power = nullptr;
  {
    std::lock_guard<std::mutex> guard(Adapters().lock);
    auto it = Adapters().registrations.find(deviceObject);
    if (it == Adapters().registrations.end()) return;
    power = it->second;
    Adapters().registrations.erase(it);
  }
  // Clears the handler after the entry is gone, so a change that still arrives in between reaches
  // the ports but no adapter.
  kpower::SetStackHandler(deviceObject, nullptr);
  power->Release();
}

NTSTATUS QueryAdapterPower(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state) {
  IAdapterPowerManagement* adapter = TakeAdapter(deviceObject);
  // A device without a registered adapter accepts every state.
  if (adapter == nullptr) return STATUS_SUCCESS;
  POWER_STATE power{};
  power.DeviceState = state;
  const NTSTATUS status = adapter->QueryPowerChangeState(power);
  adapter->Release();
  return status;
}

}  // namespace portcls_internal

namespace kportcls {

void SetDevicePower(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state) {
  IAdapterPowerManagement* adapter = TakeAdapter(deviceObject);
  // On the way up the adapter goes first, so the hardware has power before the ports resume. For
  // every other state the ports go first, while the hardware still answers.
  if (state == PowerDeviceD0) {
    ChangeAdapterState(adapter, state);
    portcls_internal::NotifyPorts(deviceObject, state);
  } else {
    portcls_internal::NotifyPorts(deviceObject, state);
    ChangeAdapterState(adapter, state);
  }
  if (adapter != nullptr) adapter->Release();
}

}  // namespace kportcls
