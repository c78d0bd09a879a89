// The adapter's power changes: the created device follows them, a device that left its port is not
// told, the system timer resolution is held only in D0, and low-latency streaming stops on the way
// down and restarts at D0, where a Stop held meanwhile completes.

#include "adapter/AdapterCommon.h"

void CAdapterCommon::PowerChangeState(POWER_STATE newState) {
  const DEVICE_POWER_STATE state = newState.DeviceState;
  if (state == static_cast<DEVICE_POWER_STATE>(ReadAcquire(&m_CurrentPower))) return;
  if (state < PowerDeviceD0 || state > PowerDeviceD3) return;
  {
    CMutexGuard guard(m_PowerLock);
    if (state == PowerDeviceD0) {
      if (m_DevicePower != nullptr) m_DevicePower->PowerChangeState(newState);
      HoldTimerResolution(true);
      AsioPowerUp();
    } else {
      if (!CheckPortStatus() && m_DevicePower != nullptr) m_DevicePower->PowerChangeState(newState);
      AsioPowerDown();
      HoldTimerResolution(false);
    }
    m_PowerState = state;
    InterlockedExchange(&m_CurrentPower, state);
  }
  if (state == PowerDeviceD0) AsioCompleteHeldStop();
}
