// The roles bound to the user's gesture: what a gesture reads and writes reaches the devices its
// controls showed when it began.

#include <algorithm>
#include <mutex>

#include "framework/DriverInstance.h"
#include "framework/ShownValues.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Being per thread, it leaves other threads with the live roles while a gesture is bound.
thread_local int t_gestureInput = 0;  // the gesture's input passing on this thread (nested)

// The same device as it was: the same endpoint, flow and state.
bool SameDevice(const DeviceIdentity& a, const DeviceIdentity& b) {
  return a.deviceNumber == b.deviceNumber && a.endpointKind == b.endpointKind && a.flow == b.flow &&
         a.state == b.state;
}

}  // namespace

void CDriverInstance::GestureWatch::OnGestureBegin() {
  Guard guard(m_Driver.m_DeviceListLock);
  m_Driver.m_Binding = m_Driver.BindRoles();
}

void CDriverInstance::GestureWatch::OnGestureEnd() {
  Guard guard(m_Driver.m_DeviceListLock);
  m_Driver.m_Binding.reset();
}

// Entering and leaving must come in pairs on the same thread, or the count never returns to zero.
void CDriverInstance::GestureWatch::OnGestureInput(bool entering) { t_gestureInput += entering ? 1 : -1; }

// The order must match DeviceRole, whose values RoleDevice uses as indexes.
std::array<DeviceRecord*, kDeviceRoles> CDriverInstance::RoleHolders() const {
  return {m_pCurrentDevice, m_pDefaultRender, m_pDefaultCapture, m_pPrimaryRender,
          m_pPrimarySpeaker, m_pMicInDevice,   m_pLineInDevice,   m_pAuxInDevice};
}

// Keeps identities instead of record pointers, so a later lookup goes through Listed and a device
// that has left the list gives null, not a stale pointer.
CDriverInstance::RoleBinding CDriverInstance::BindRoles() {
  RoleBinding binding;
  const std::array<DeviceRecord*, kDeviceRoles> holders = RoleHolders();
  for (std::size_t role = 0; role < kDeviceRoles; ++role)
    if (holders[role] != nullptr) binding.roles[role] = holders[role]->identity;
  // Keeps a record only if it is the one FirstOfKind picks, so each kind has at most one entry.
  for (const auto& record : m_DeviceList)
    if (FirstOfKind(record->identity.endpointKind, quenlink::kStateActive, quenlink::kStateActive) == record.get())
      binding.activeOfKind.push_back(record->identity);
  return binding;
}

// While values are being recorded the live roles are used, even inside gesture input.
bool CDriverInstance::IsBound() const { return t_gestureInput > 0 && m_Binding.has_value() && !shown::IsRecording(); }

DeviceRecord* CDriverInstance::Listed(const DeviceIdentity& identity) const {
  const auto found = std::find_if(m_DeviceList.begin(), m_DeviceList.end(),
                                  [&](const auto& record) { return SameDevice(record->identity, identity); });
  return found != m_DeviceList.end() ? found->get() : nullptr;
}

// A role that was empty when bound stays null, even if a device has taken it since.
DeviceRecord* CDriverInstance::RoleDevice(DeviceRole role) {
  const auto index = static_cast<std::size_t>(role);
  if (!IsBound()) return RoleHolders()[index];
  const std::optional<DeviceIdentity>& bound = m_Binding->roles[index];
  return bound ? Listed(*bound) : nullptr;
}

DeviceRecord* CDriverInstance::ActiveOfKind(std::int32_t kind) {
  if (!IsBound()) return FirstOfKind(kind, quenlink::kStateActive, quenlink::kStateActive);
  const auto bound = std::find_if(m_Binding->activeOfKind.begin(), m_Binding->activeOfKind.end(),
                                  [kind](const DeviceIdentity& identity) { return identity.endpointKind == kind; });
  return bound != m_Binding->activeOfKind.end() ? Listed(*bound) : nullptr;
}

// Rebinds only when the change comes from the gesture's own input on this thread; changes made
// elsewhere leave the binding as it was.
void CDriverInstance::RolesChanged() {
  if (t_gestureInput > 0 && m_Binding) m_Binding = BindRoles();
}
