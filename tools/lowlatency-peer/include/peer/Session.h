#pragma once
// One whole session of the peer on a started rig: open, negotiate, create buffers, start, stream for
// a number of simulated seconds (one buffer-switch service per frame, in manual time), stop and
// close, with the headset's render OUT packets checked against the peer's ramp.

#include "AdapterRig.h"
#include "peer/LowLatencyPeer.h"

namespace peer {

struct SessionResult {
  NTSTATUS status = STATUS_SUCCESS;  // the first failure, or the stop's status
  const char* failedStep = nullptr;  // what failed; NULL when every step succeeded
  Device device;
  Statistics stats;
  ULONGLONG rampSamples = 0;
  ULONGLONG rampErrors = 0;
  ULONGLONG firstErrorAt = 0;  // sample index and value of the first break of the ramp
  ULONGLONG firstErrorValue = 0;
};

SessionResult StreamOnRig(CAdapterRig& rig, const Settings& settings, ULONG seconds);

}  // namespace peer
