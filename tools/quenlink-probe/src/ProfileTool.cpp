/*
 * Runs profile commands (save, list, apply, factory, set, check) against the simulated device and
 * prints what the profile engine does. RunProfileCommands sets up the application folders and the
 * driver, then hands each command to one session that keeps the engine and its records between
 * commands. Engine callbacks and property writes are printed as they happen: the write lines
 * waiting in the library's log are flushed ahead of other output, so the text keeps the order of
 * events.
 */
#include "ProfileTool.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "LogLines.h"
#include "app/PanorelApp.h"
#include "buttons/SimButtons.h"
#include "framework/DriverInstance.h"
#include "xml/ProfileParser.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "profiles/ProfileChecks.h"
#include "profiles/ProfileEngine.h"
#include "quenlink/SimQuenlink.h"
#include "win32/file.h"
#include "win32/text.h"

namespace {

constexpr const char16_t* kCheckFolder = u"C:\\Windows\\Temp\\";

std::string U8(std::u16string_view text) { return wtext::ToUtf8(text); }
std::u16string U16(const std::string& text) { return wtext::FromUtf8(text); }

void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }
// Writes that reached the library come before whatever is printed next.
void Flush() { Print(lumetdata::TakeWriteLines()); }

// The engine's calls to the panel and the main handler, printed as lumet logs them.
class PrintingHost : public IProfileEngineHost {
 public:
  void StopVirtualSpeakerPanels() override { Report("StopVirtualSpeakerPanels"); }
  void Refresh() override { Report("Refresh"); }
  void CheckDevicePanel() override { Report("CheckDevicePanel"); }
  void PostOwnerMessage(UINT message) override { Report("post " + std::to_string(message)); }
  void RestoreAllEffects() override { Report("RestoreAllEffects"); }
  void EnableProfileItem(const std::u16string& key, BOOL enable) override {
    Report("EnableProfileItem " + U8(key) + " " + std::to_string(enable));
  }

 private:
  // Writes made before the callback are flushed first, so the report line stands after them in the
  // output.
  static void Report(const std::string& call) {
    Flush();
    Print("report " + call + "\n");
  }
};

// The items the list is filled with.
class ItemList : public IProfileItemSink {
 public:
  void AddProfileItem(const std::u16string& path, const std::u16string& name) override {
    items.push_back("item " + U8(name) + " " + U8(path) + "\n");
  }
  std::vector<std::string> items;
};

// Receives one loaded tree.
class TreeHolder : public IProfileControllerListener {
 public:
  // The loaded root is kept without adding a reference, so the one handed over belongs to this
  // object and is given back here. No root arrives when a load fails, hence the null test.
  ~TreeHolder() override {
    if (root != nullptr) root->Release();
  }
  void OnLoaded(IXmlObject* loaded) override { root = loaded; }
  void OnError(const std::u16string& text) override { message = text; }
  IXmlObject* root = nullptr;
  std::u16string message;
};

// The engine is constructed with the host, so the host has to be declared before it. The engine
// and the item list stay alive between commands, so a "set" after an "apply" works on the same
// records.
class Session {
 public:
  Session(CPanorelApp& app, CDriverInstance& driver)
      : app_(app), driver_(driver), engine_(host_, driver, ProfileFolders::FromApp(app)) {}

  bool Run(const ProfileCommand& command) {
    Flush();
    if (command.name == "save") return Save(command.args[0]);
    if (command.name == "list") return List();
    if (command.name == "apply") return Apply(command.args[0]);
    if (command.name == "factory") return Factory();
    if (command.name == "set") return Set(command.args[0], command.args[1], command.args[2]);
    // Every other name is taken as "check". The argument counts are not tested here, so the caller
    // has to supply three for "set", none for "list" and "factory", and one for the rest.
    return Check(command.args[0]);
  }

 private:
  // The list filled once, laid out for the default render endpoint and its current profile selected,
  // as the profile panel does when it is first shown.
  void Fill() {
    // Every command that needs the list calls this; a result of 0 skips the layout and the
    // selection.
    if (engine_.FillProfileRecords(&items_) == 0) return;
    const std::u16string renderName = driver_.GetDefaultRenderName();
    const std::int32_t renderBit = ProfileBitOfKind(EndpointKindFromPrefix(renderName));
    // The records are walked through a read-only view, so the change goes through FindRecord.
    // Without a default render endpoint the visible flags stay as the engine set them; otherwise a
    // record is shown when its bits share the endpoint's bit.
    for (const auto& [key, record] : engine_.Records())
      if (!renderName.empty()) engine_.FindRecord(key)->visible = (record.endpointBits & renderBit) != 0 ? 1 : 0;
    engine_.SelectCurrentProfile();
    Flush();
  }

  bool Save(const std::string& name) {
    const std::u16string renderName = driver_.GetDefaultRenderName();
    if (renderName.empty()) return Fail("no default render endpoint to save");
    if (!CanSaveProfileOf(driver_, renderName)) return Fail("the default render endpoint is not there to save");
    if (!wfile::IsValidFileName(U16(name))) return Fail(name + " is not a file name");
    const std::u16string folder = UserProfileFolder(app_.GetDataFolder(), renderName);
    // Folder and name are joined without a separator, so the folder has to end with a backslash;
    // the call that makes the folders needs that too, or it would take the last part for a file
    // name.
    const std::u16string path = folder + U16(name) + u".profile";
    MakeSureDirectoryPathExists(WideToAnsi(folder.c_str()).get());
    std::string bytes;
    // The saved file is read back through the file layer, so the printed bytes are those on the
    // drive. The read is skipped when the save failed.
    if (SaveProfile(path, driver_) == 0 || !wfile::ReadWholeFile(path.c_str(), CXmlReader::kMaxFileBytes, &bytes))
      return Fail("cannot write " + U8(path));
    Flush();
    Print(bytes);
    return true;
  }

  bool List() {
    Print("list\n");
    Fill();
    for (const std::string& item : items_.items) Print(item);
    for (const auto& [key, record] : engine_.Records()) {
      Print(
          "record " + U8(key) +
          FormatLine(" bits 0x%x applicable %d visible %d\n", record.endpointBits, record.applicable, record.visible));
      for (const auto& [entryKey, entry] : record.entries)
        Print("  " + U8(entryKey) + " = " + U8(entry.value) +
              FormatLine(" (type %d, active %d)\n", entry.valueType, entry.active));
    }
    Print("matching " + U8(engine_.FindMatchingProfile()) + "\n");
    Flush();
    return true;
  }

  bool Apply(const std::string& key) {
    Print("apply " + key + "\n");
    Fill();
    const BOOL applied = engine_.ApplyProfile(U16(key));
    Flush();
    Print(FormatLine("applied %d, current %s\n", applied, U8(engine_.GetCurrentProfileKey()).c_str()));
    // True even when the engine applied nothing: that outcome is part of the printed result and
    // does not stop the commands that follow.
    return true;
  }

  bool Factory() {
    Print("factory\n");
    const int result = engine_.LoadFactoryDefault();
    Flush();
    Print(FormatLine("factory result %d\n", result));
    return true;
  }

  bool Set(const std::string& kindName, const std::string& key, const std::string& value) {
    const std::int32_t number = EndpointNumber(EndpointKindFromName(U16(kindName)));
    // 0 stands for "no such endpoint", so the command ends before anything is printed or changed.
    if (number == 0) return Fail("no " + kindName + " endpoint");
    Print("set " + kindName + "#" + std::to_string(number) + " " + key + " " + value + "\n");
    // The records are filled before the change, so the engine has a state from which it can tell
    // what changed.
    Fill();
    if (!simql::ExternalChange(number, U16(key), 0, U16(value)))
      return Fail("the library refuses " + key + " = " + value + " on " + kindName);
    // The change's own events have to be through before the engine is asked to look at the
    // property.
    simql::WaitForEvents();
    // The engine is told by hand, with the kind and key joined by a dot, as in
    // "Speaker.EQ_Slider1".
    const BOOL changed = engine_.OnPropertyChanged(U16(kindName + "." + key));
    Flush();
    Print(FormatLine("changed %d, current %s\n", changed, U8(engine_.GetCurrentProfileKey()).c_str()));
    return true;
  }

  // The library's number of the first endpoint of the panel's kind; 0 when there is none.
  static std::int32_t EndpointNumber(std::int32_t kind) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints()) {
      // An S/PDIF input is reported with the output's kind or the RCA input's; the panel lists it as SPDIFIn.
      const bool digitalInput = endpoint.flow == quenlink::kFlowCapture &&
                                (endpoint.kind == kEndpointSPDIFOut || endpoint.kind == kEndpointSPDIFInRCA);
      // An input reported with kind 4 thus matches a search for SPDIFIn and not one for SPDIFOut.
      // The first match wins.
      if ((digitalInput ? kEndpointSPDIFIn : endpoint.kind) == kind) return endpoint.number;
    }
    return 0;
  }

  bool Check(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("cannot read " + file);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string extension = std::filesystem::path(file).extension().string();
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127. ".ZML" becomes ".zml".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Anything but ".zml" is checked as a whole profile tree, whatever its extension.
    const bool item = extension == ".zml";
    // The file where the panel reads files, under a name the file layer takes.
    const std::u16string path = std::u16string(kCheckFolder) + (item ? u"check.zml" : u"check.profile");
    MakeSureDirectoryPathExists(WideToAnsi(kCheckFolder).get());
    if (!wfile::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) return Fail("cannot stage " + file);
    std::u16string reason;
    const bool accepted = item ? CheckProfileItemFile(path, app_.GetSkinFolder(), &reason) : CheckTree(path, &reason);
    // The staged copy goes before the verdict is printed, so it is removed for accepted and
    // refused files alike.
    DeleteFileW(path.c_str());
    Print(accepted ? "ok\n" : "refused: " + U8(reason) + "\n");
    // A refused file counts as a failed command, so the run stops here with status 1.
    return accepted;
  }

  static bool CheckTree(const std::u16string& path, std::u16string* reason) {
    IProfileController* controller = GetProfileControl();
    if (controller == nullptr) return false;
    TreeHolder tree;
    controller->SetListener(&tree);
    // The outcome is read right after this call, so the load has to answer through the listener
    // before it returns.
    controller->Load(path);
    // The listener is a local object and must not stay registered after this function.
    controller->SetListener(nullptr);
    if (tree.root == nullptr) {
      *reason = tree.message;
      return false;
    }
    return CheckProfileTree(tree.root, reason);
  }

  static bool Fail(const std::string& why) {
    // Failures go to stderr, which leaves stdout to the commands' results.
    std::fprintf(stderr, "lumet-profile: %s\n", why.c_str());
    return false;
  }

  template <typename... Args>
  static std::string FormatLine(const char* format, Args... args) {
    // Longer text is cut at 255 characters, so most callers append keys and values outside the
    // format.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
  }

  CPanorelApp& app_;
  CDriverInstance& driver_;
  PrintingHost host_;
  CProfileEngine engine_;
  ItemList items_;
};

}  // namespace

int RunProfileCommands(const std::vector<ProfileCommand>& commands) {
  CPanorelApp app;
  app.InitFolders();
  // The settings file is built from the data folder, so the folders have to be initialised first.
  app.SetSettings(std::make_unique<CSettingFile>(app.GetDataFolder()));
  CDriverInstance* driver = GetDriverInstance();
  if (driver == nullptr) return 1;
  driver->EnumerateDevices();
  // Drops what the enumeration logged, so the first flush shows only writes the commands caused.
  simql::ClearLog();
  int status = 0;
  {
    // The inner scope destroys the engine, which uses the driver, before the driver is released.
    Session session(app, *driver);
    for (const ProfileCommand& command : commands) {
      // The first failure ends the run, since later commands may build on the state the failed one
      // should have left.
      if (!session.Run(command)) {
        status = 1;
        break;
      }
    }
  }
  driver->Release();
  if (IProfileController* controller = GetProfileControl()) controller->Release();
  return status;
}
