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

// All or none: the outputs are written in order until one refuses; then each output that took the new
// mute before it is given back the mute it had (read before its write), the last written first, so
// that no press leaves the outputs split between muted and playing.
bool WriteMasterMute(IDriverInstance* driver, std::int32_t mute) {
  struct Written {
    std::int32_t kind;
    std::int32_t before;
  };
  std::array<Written, kMasterMuteWriteKinds.size()> written{};
  std::size_t count = 0;
  for (const std::int32_t kind : kMasterMuteWriteKinds) {
    std::int32_t before = 0;
    void* value = &before;
    const bool read =
        driver->GetPropertyOfKind(kind, kMuteKey, &value, kPropertyInt0, 0, nullptr, 0, 0, 1, 0) == 0;
    const std::int32_t result = driver->SetPropertyOfKind(kind, kMuteKey, &mute, kPropertyInt0, 0, nullptr, 0, 0);
    if (result == kResultNoDevice) continue;  // no output of the kind: no part
    if (result != 0) {
      while (count > 0) {
        const Written& output = written[--count];
        driver->SetPropertyOfKind(output.kind, kMuteKey, &output.before, kPropertyInt0, 0, nullptr, 0, 0);
      }
      return false;
    }
    if (read && before != mute) written[count++] = {kind, before};
  }
  return true;
}
