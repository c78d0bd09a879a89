// The start-up restore: the registered effect families write their defaults to every listed device
// that supports them, then a worker reads the DirectX version the information dialog shows.

#include "framework/EffectRestore.h"

#include <array>
#include <bitset>
#include <mutex>

#include "Internal.h"
#include "framework/DriverInstance.h"
#include "markup/ZmlServices.h"
#include "win32/sync.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The feature names, in the order of RestoreFamily.
constexpr std::array<const char16_t*, kRestoreFamilyCount> kFamilyNames = {
    u"Virtual",        u"Karaoke",         u"Karaoke",          u"Setting",          u"EQ",
    u"EM",             u"DTSSS",           u"DTSNeoPC",         u"DolbyPLIIx",       u"DolbyHPVS",
    u"BeamForming",    u"AEC",             u"ENC",              u"NoiseReduction",   u"Boost",
    u"Gravelo",        u"QuavSmartVolume", u"QuavDynamicBass",  u"QuavAudioSheenor", u"QuavVoiceClarity",
    u"QuavSurroundHeadPhone", u"QuavSurroundSpeakers"};

// Restored after the virtual and karaoke families, each when the device supports its feature.
constexpr RestoreFamily kFirstFeatureFamily = RestoreFamily::Setting;

struct Registry {
  std::mutex lock;
  std::array<RestoreFunction, kRestoreFamilyCount> functions{};
  CaptureKaraokeRestore captureKaraoke = nullptr;
  std::bitset<kRestoreFamilyCount> reported;  // missing families already named in the log
};

Registry& Families() {
  static Registry* registry = new Registry();
  return *registry;
}

int Index(RestoreFamily family) { return static_cast<int>(family); }

// The lock is held. Names a missing family once.
void ReportMissing(Registry& registry, RestoreFamily family) {
  if (registry.reported.test(Index(family))) return;
  registry.reported.set(Index(family));
  const char16_t* flow = family == RestoreFamily::RenderKaraoke    ? u"render "
                         : family == RestoreFamily::CaptureKaraoke ? u"capture "
                                                                   : u"";
  ZmlLog(u"start-up restore: no " + std::u16string(flow) + kFamilyNames[Index(family)] +
         u" family is registered; it is skipped");
}

constexpr std::int32_t kVersionBytes = 512;

}  // namespace

bool RegisterRestoreFamily(RestoreFamily family, RestoreFunction function) {
  if (family == RestoreFamily::CaptureKaraoke) return false;
  Registry& registry = Families();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.functions[Index(family)] = function;
  return true;
}

bool RegisterRestoreFamily(RestoreFamily family, CaptureKaraokeRestore function) {
  if (family != RestoreFamily::CaptureKaraoke) return false;
  Registry& registry = Families();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.captureKaraoke = function;
  return true;
}

void ClearRestoreFamilies() {
  Registry& registry = Families();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.functions.fill(nullptr);
  registry.captureKaraoke = nullptr;
  registry.reported.reset();
}

std::u16string RestoreFamilyName(RestoreFamily family) { return kFamilyNames[Index(family)]; }

RestoreFunction RegisteredRestore(RestoreFamily family) {
  Registry& registry = Families();
  std::lock_guard<std::mutex> guard(registry.lock);
  const RestoreFunction function = registry.functions[Index(family)];
  if (function == nullptr) ReportMissing(registry, family);
  return function;
}

CaptureKaraokeRestore RegisteredCaptureKaraokeRestore() {
  Registry& registry = Families();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (registry.captureKaraoke == nullptr) ReportMissing(registry, RestoreFamily::CaptureKaraoke);
  return registry.captureKaraoke;
}

int CDriverInstance::RestoreAllEffects() {
  struct Listed {
    std::int32_t kind, flow;
  };
  std::vector<Listed> listed;
  {
    Guard guard(m_DeviceListLock);
    for (const auto& record : m_DeviceList) listed.push_back({record->identity.endpointKind, record->identity.flow});
  }
  for (const Listed& device : listed) RestoreDevice(device.kind, device.flow);

  // At most one worker: while one still reads, the version it reads is the same text.
  if (m_hDirectXWorker != nullptr) {
    if (WaitForSingleObject(m_hDirectXWorker, 0) == WAIT_TIMEOUT) return 0;
    WaitForDirectXWorker();
  }
  {
    Guard guard(m_DeviceListLock);
    m_DirectXDevice = m_pCurrentDevice != nullptr ? std::make_unique<DeviceRecord>(*m_pCurrentDevice) : nullptr;
  }
  m_hDirectXWorker = CreateThread(nullptr, 0, &CDriverInstance::ReadDirectXVersionThread, this, 0, nullptr);
  return m_hDirectXWorker != nullptr ? 1 : 0;
}

// Each family whose feature the first usable device of the kind supports. A kind without an endpoint
// name composes names that match no feature, so nothing is restored for it.
void CDriverInstance::RestoreDevice(std::int32_t kind, std::int32_t flow) {
  const std::u16string name = ::EndpointKindName(kind);
  const auto supports = [&](const char16_t* feature) { return IsFeatureSupported(name + feature); };
  const auto restore = [&](RestoreFamily family) {
    if (const RestoreFunction function = RegisteredRestore(family)) function(kind);
  };
  if (supports(u"Virtual") != 0) restore(RestoreFamily::Virtual);
  if (flow == quenlink::kFlowCapture) {
    const std::int32_t echo = supports(u"Karaoke");
    const std::int32_t voice = supports(u"QuavMorphel");
    if (echo != 0 || voice != 0)
      if (const CaptureKaraokeRestore function = RegisteredCaptureKaraokeRestore()) function(kind, echo, voice);
  } else if (supports(u"Karaoke") != 0) {
    restore(RestoreFamily::RenderKaraoke);
  }
  for (int family = Index(kFirstFeatureFamily); family < kRestoreFamilyCount; ++family)
    if (supports(kFamilyNames[family]) != 0) restore(static_cast<RestoreFamily>(family));
}

DWORD CDriverInstance::ReadDirectXVersionThread(LPVOID driver) {
  if (driver != nullptr) static_cast<CDriverInstance*>(driver)->ReadDirectXVersion();
  return 0;
}

// Through the read core only, with the copy of the device taken when the worker was started.
void CDriverInstance::ReadDirectXVersion() {
  if (!m_DirectXDevice) return;
  char16_t text[kVersionBytes / sizeof(char16_t)] = {};
  void* pointer = text;
  if (DriverGetProperty(m_DirectXDevice.get(), u"GetDirectXVer", &pointer, kPropertyText, kVersionBytes, nullptr, 0, 0,
                        1, 0) != 0)
    return;
  std::lock_guard<std::mutex> guard(m_DirectXLock);
  m_DirectXVersion = framework_detail::BufferText(text, sizeof text);
}

std::u16string CDriverInstance::GetDirectXVersion() {
  std::lock_guard<std::mutex> guard(m_DirectXLock);
  return m_DirectXVersion;
}

void CDriverInstance::WaitForDirectXWorker() {
  if (m_hDirectXWorker == nullptr) return;
  WaitForSingleObject(m_hDirectXWorker, INFINITE);
  CloseHandle(m_hDirectXWorker);
  m_hDirectXWorker = nullptr;
}
