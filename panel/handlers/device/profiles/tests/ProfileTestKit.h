#pragma once
// The profile engine on a simulated machine: the device-access fixture of the framework's tests, a
// host that records the engine's calls, the log of what reached the library, small settings and item
// files written where the panel reads them, and a default render endpoint that is not there.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceAccessFixture.h"
#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "profiles/ProfileEngine.h"
#include "win32/file.h"

class RecordingHost : public IProfileEngineHost {
 public:
  void StopVirtualSpeakerPanels() override { calls.push_back("StopVirtualSpeakerPanels"); }
  void Refresh() override { calls.push_back("Refresh"); }
  void CheckDevicePanel() override { calls.push_back("CheckDevicePanel"); }
  void PostOwnerMessage(UINT message) override { calls.push_back("post " + std::to_string(message)); }
  void RestoreAllEffects() override {
    calls.push_back("RestoreAllEffects");
    if (onRestore) onRestore();
  }
  void EnableProfileItem(const std::u16string& key, BOOL enable) override {
    calls.push_back("EnableProfileItem " + Narrow(key) + " " + std::to_string(enable));
  }
  std::vector<std::string> calls;
  std::function<void()> onRestore;
};

// One "Property" of a settings file: key and value, written with "Name" (or, when `ui`, with "UIName").
struct PropertyLine {
  std::string key;
  std::string value;
  bool ui = false;
};
// One "Endpoint": row name, data flow and its properties (all under one "ApoEffect").
struct EndpointBlock {
  std::string name;
  std::string dataFlow;
  std::vector<PropertyLine> properties;
};

inline std::string SettingsText(const std::vector<EndpointBlock>& endpoints) {
  std::string text = "<Profile Name=\"UserDefine\">\n";
  for (const EndpointBlock& endpoint : endpoints) {
    text += "  <Endpoint Name=\"" + endpoint.name + "\" DataFlow=\"" + endpoint.dataFlow + "\">\n    <ApoEffect>\n";
    for (const PropertyLine& p : endpoint.properties) {
      const std::string name = p.ui ? "" : p.key, uiName = p.ui ? p.key : "";
      text += "      <Property Name=\"" + name + "\" Value=\"" + p.value + "\" UIName=\"" + uiName + "\" />\n";
    }
    text += "    </ApoEffect>\n  </Endpoint>\n";
  }
  return text + "</Profile>\n";
}

// A file written where the panel reads it, its folders made.
inline void WriteProfileFile(const std::u16string& path, const std::string& text) {
  MakeSureDirectoryPathExists(WideToAnsi(path.c_str()).get());
  ASSERT_TRUE(wfile::WriteFileAtomically(path.c_str(), text.data(), text.size())) << Narrow(path);
}

// The first endpoint of the kind unplugged and yet made the default of every role (as the user may
// choose it), and the device list enumerated again: a default render endpoint that is not there.
inline void UnplugAsDefault(CDriverInstance& driver, std::int32_t kind) {
  for (const simql::EndpointInfo& e : simql::Endpoints()) {
    if (e.kind != kind) continue;
    simql::SetState(e.number, quenlink::kStateUnplugged);
    for (const std::int32_t role : {quenlink::kRoleConsole, quenlink::kRoleMultimedia}) simql::SetDefault(e.number, role);
    break;
  }
  simql::WaitForEvents();
  driver.EnumerateDevices();
}

class ProfileEngineFixture : public DeviceAccess {
 protected:
  static constexpr const char16_t* kProgram = u"C:\\Program Files\\Varko\\Lumet\\";
  static constexpr const char16_t* kDefaults = u"C:\\Program Files\\Varko\\Lumet\\profile\\default\\";
  static inline const std::u16string kUserSpeaker = u"C:\\ProgramData\\Panorel\\Profile\\Speaker\\";

  void SetUp() override {
    DeviceAccess::SetUp();
    SetZmlLogSink([this](const std::u16string& line) { log.push_back(Narrow(line)); });
  }
  void TearDown() override {
    engine_.reset();
    SetZmlLogSink({});
    DeviceAccess::TearDown();
  }

  CProfileEngine& Engine(simql::Fixture fixture) {
    engine_.reset();
    if (driver_ != nullptr) {  // a machine of its own for each call
      driver_->Release();
      simbtn::Reset();
      simql::Reset();
      host.calls.clear();
    }
    driver_ = Enumerated(fixture);
    engine_ = std::make_unique<CProfileEngine>(host, *driver_, ProfileFolders::FromApp(*app_));
    simql::ClearLog();
    return *engine_;
  }

  static void Write(const std::u16string& path, const std::string& text) { WriteProfileFile(path, text); }
  // A default profile: its item file (any content) and its settings file.
  static void WriteDefault(const std::string& name, const std::string& settings) {
    const std::u16string base = std::u16string(kDefaults) + wtext::FromUtf8(name);
    Write(base + u".zml", "<RadioButton />");
    Write(base + u".profile", settings);
  }

  // The writes that reached the library since the last call, as "Kind#key=value" ("!code" when refused).
  static std::vector<std::string> TakeWrites() {
    std::vector<std::string> writes;
    for (const simql::LogEntry& e : simql::Log()) {
      if (e.set != 1) continue;
      std::string line = Narrow(e.key) + "=" + Narrow(e.value);
      if (e.result != 0) line += " !" + std::to_string(e.result);
      writes.push_back(line);
    }
    simql::ClearLog();
    return writes;
  }

  // Writes a settings file and loads it as a default profile: its key is the name with "*".
  std::u16string LoadDefault(const std::string& name, const std::string& settings) {
    const std::u16string path = std::u16string(kDefaults) + wtext::FromUtf8(name) + u".profile";
    Write(path, settings);
    engine_->LoadProfileRecord(path, 1);
    return wtext::FromUtf8(name) + u"*";
  }

  // The writes of these keys only.
  static std::vector<std::string> Only(const std::vector<std::string>& writes,
                                       std::initializer_list<const char*> keys) {
    std::vector<std::string> kept;
    for (const std::string& write : writes)
      for (const char* key : keys)
        if (write.rfind(std::string(key) + "=", 0) == 0) kept.push_back(write);
    return kept;
  }

  // The first endpoint number of a library kind.
  static std::int32_t Number(std::int32_t kind) {
    for (const simql::EndpointInfo& e : simql::Endpoints())
      if (e.kind == kind) return e.number;
    return 0;
  }

  RecordingHost host;
  std::vector<std::string> log;
  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<CProfileEngine> engine_;
};

// A tree loaded through the profile controller; null when the file cannot be read.
class LoadedTree : public IProfileControllerListener {
 public:
  explicit LoadedTree(const std::u16string& path) {
    IProfileController* controller = GetProfileControl();
    controller->SetListener(this);
    controller->Load(path);
    controller->SetListener(nullptr);
  }
  ~LoadedTree() override {
    if (root != nullptr) root->Release();
  }
  void OnLoaded(IXmlObject* loaded) override { root = loaded; }
  void OnError(const std::u16string&) override {}
  IXmlObject* root = nullptr;
};
