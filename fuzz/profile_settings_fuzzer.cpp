// Bytes as a whole-device settings file, on the "full" simulated machine: first as a user profile of
// the Speaker (loaded, tested for applicability, applied and matched), then as "FactoryDefault.xml"
// (applied once per output terminal). Whatever the bytes, every write that reaches the library names a
// catalogue key, "DefaultDeviceControl", "DevFormatControl" or (factory defaults) the output terminal,
// no float written is infinite or not a number, and a file the check refuses writes nothing at all.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "profiles/ProfileChecks.h"
#include "profiles/ProfileEngine.h"
#include "quenlink/SimQuenlink.h"
#include "win32/file.h"

namespace {

constexpr const char16_t* kUserFolder = u"C:\\ProgramData\\Panorel\\Profile\\Speaker\\";
constexpr const char16_t* kFactoryFile = u"C:\\Program Files\\Varko\\Lumet\\FactoryDefault.xml";

[[noreturn]] void Fail(const char* what, const std::u16string& detail = u"") {
  std::fprintf(stderr, "profile_settings: %s %s\n", what, WideToAnsi(detail.c_str()).get());
  std::abort();
}

class QuietHost : public IProfileEngineHost {
 public:
  void StopVirtualSpeakerPanels() override {}
  void Refresh() override {}
  void CheckDevicePanel() override {}
  void PostOwnerMessage(UINT) override {}
  void RestoreAllEffects() override {}
  void EnableProfileItem(const std::u16string&, BOOL) override {}
};

// Whether the profile controller reads the file and the check accepts its tree.
class Verdict : public IProfileControllerListener {
 public:
  explicit Verdict(const std::u16string& path) {
    IProfileController* controller = GetProfileControl();
    controller->SetListener(this);
    controller->Load(path);
    controller->SetListener(nullptr);
  }
  void OnLoaded(IXmlObject* root) override {
    std::u16string reason;
    accepted = CheckProfileTree(root, &reason);
    root->Release();
  }
  void OnError(const std::u16string&) override {}
  bool accepted = false;
};

// The writes since the library's log was cleared, each checked; their number.
std::size_t CheckWrites(bool factory) {
  std::size_t writes = 0;
  for (const simql::LogEntry& entry : simql::Log()) {
    if (entry.set != 1) continue;
    ++writes;
    const std::u16string& key = entry.key;
    // The virtual-surround keys reach the library under their one name.
    const bool known = IsCatalogueKey(key) || key == u"DefaultDeviceControl" || key == u"DevFormatControl" ||
                       key == u"VirtualSurroundEffectControl" || (factory && key == u"OutputTerminalTypeControl");
    if (!known || key.starts_with(u"__")) Fail("a write of a key no profile names:", key);
    std::u16string value = entry.value;
    MakeUpperAscii(value);
    if (value.find(u"NAN") != std::u16string::npos || value.find(u"INF") != std::u16string::npos)
      Fail("a value that is not finite reached the library:", entry.value);
  }
  return writes;
}

void Stage(const std::u16string& path, const std::uint8_t* data, std::size_t size) {
  MakeSureDirectoryPathExists(WideToAnsi(path.c_str()).get());
  if (!wfile::WriteFileAtomically(path.c_str(), data, size)) Fail("the input file cannot be written", path);
}

void AsUserProfile(CProfileEngine& engine, IDriverInstance& driver, const std::uint8_t* data, std::size_t size) {
  const std::u16string path = std::u16string(kUserFolder) + u"Fuzz.profile";
  Stage(path, data, size);
  const bool accepted = Verdict(path).accepted;
  simql::ClearLog();
  engine.LoadProfileRecord(path, 0);
  const std::u16string key = u"Speaker_Fuzz";
  const ProfileRecord* record = engine.FindRecord(key);
  if ((record != nullptr) != accepted) Fail("a record that does not follow the check");
  if (record == nullptr) {
    if (engine.ApplyProfile(key) != 0) Fail("a refused file was applied");
    if (CheckWrites(false) != 0) Fail("a refused file wrote");
    return;
  }
  IsProfileApplicable(record->root.get(), key, driver);
  if (engine.ApplyProfile(key) != 1) Fail("a listed profile was not applied");
  engine.MatchesDevice(record);
  CheckWrites(false);
}

void AsFactoryDefaults(CProfileEngine& engine, const std::uint8_t* data, std::size_t size) {
  Stage(kFactoryFile, data, size);
  const bool accepted = Verdict(kFactoryFile).accepted;
  simql::ClearLog();
  const int result = engine.LoadFactoryDefault();
  const std::size_t writes = CheckWrites(true);
  if (!accepted && (result != 0 || writes != 0)) Fail("a refused factory file wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("lumet_profile_settings_fuzz");
  static CPanorelApp* app = [] {
    SetZmlLogSink([](const std::u16string&) {});  // refusals are expected here
    auto* made = new CPanorelApp();
    made->InitFolders();
    return made;
  }();
  simql::Install(simql::Fixture::Full);
  CDriverInstance* driver = GetDriverInstance();
  if (driver == nullptr) Fail("no device-access object");
  driver->EnumerateDevices();
  {
    QuietHost host;
    CProfileEngine engine(host, *driver, ProfileFolders::FromApp(*app));
    AsUserProfile(engine, *driver, data, size);
    AsFactoryDefaults(engine, data, size);
  }
  driver->Release();
  simql::Reset();
  if (wfile::LiveFileHandles() != 0) Fail("a file handle left open");
  return 0;
}
