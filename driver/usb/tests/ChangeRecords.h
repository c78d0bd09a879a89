#pragma once
// The change records a device broadcasts on its callback object, as a test sees them.

#include <mutex>
#include <vector>

#include "common/DeviceModel.h"

// Change records broadcast on the device's callback object.
class ChangeRecords {
 public:
  explicit ChangeRecords(IAudioHal* hal) : m_Hal(hal) { hal->RegisterCallback(OnChange, this, &m_Handle); }
  ~ChangeRecords() { m_Hal->UnregisterCallback(m_Handle); }
  std::vector<ULONG> Nodes() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Nodes;
  }

 private:
  static void OnChange(PVOID context, PVOID argument1, PVOID) {
    auto* self = static_cast<ChangeRecords*>(context);
    const auto* record = static_cast<const EntityChangeRecord*>(argument1);
    std::lock_guard<std::mutex> guard(self->m_Lock);
    self->m_Nodes.push_back(record->EntityId);
  }
  IAudioHal* m_Hal;
  PVOID m_Handle = nullptr;
  std::mutex m_Lock;
  std::vector<ULONG> m_Nodes;
};
