#include "framework/MasterMute.h"

#include "framework/DriverInstance.h"

namespace {
constexpr const char16_t* kMuteKey = u"MuteControl";
}  // namespace

bool AreAllOutputsMuted(IDriverInstance* driver) {
  bool answered = false;
  for (const std::int32_t kind : kMasterOutputKinds) {
    std::int32_t muted = 0;
    void* value = &muted;
    const std::int32_t result = driver->GetPropertyOfKind(kind, kMuteKey, &value, kPropertyInt0, 0, nullptr, 0, 0, 1, 0);
    if (result == kResultMissing) muted = 1;  // no library: the output cannot be heard either
    else if (result != 0) continue;           // no such output: it does not take part
    if (muted == 0) return false;
    answered = true;
  }
  return answered;
}

bool WriteMasterMute(IDriverInstance* driver, std::int32_t mute) {
  bool taken = true;
  for (const std::int32_t kind : kMasterMuteWriteKinds) {
    const std::int32_t result = driver->SetPropertyOfKind(kind, kMuteKey, &mute, kPropertyInt0, 0, nullptr, 0, 0);
    if (result != 0 && result != kResultNoDevice) taken = false;  // no output of the kind: no part
  }
  return taken;
}
