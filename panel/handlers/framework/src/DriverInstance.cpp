// The device-access object's life: binding the two libraries, initialising the configuration
// library, the local store's file, shut-down.

#include "framework/DriverInstance.h"

#include <chrono>
#include <exception>
#include <type_traits>

#include "Internal.h"
#include "app/PanorelApp.h"
#include "panel/Format.h"
#include "win32/module.h"
#include "win32/system.h"

namespace {

// Creates, shares and tears down the one CDriverInstance that the process uses. Construction loads
// two libraries from the program folder, looks their functions up by name into m_Config and m_Hid,
// initialises the configuration library and then loads the local store. A library that does not
// load does not stop construction, so code that calls through the tables tests the entry first.
// Destruction runs the other way: whatever can still reach the object or the library is stopped
// before the libraries are freed.
constexpr bool kWideBuild = sizeof(void*) == 8;

std::atomic<CDriverInstance*> g_instance{nullptr};

DWORD SteadyTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
std::atomic<CDriverInstance::TickSource> g_tickSource{&SteadyTicks};

// The trailing backslash stays: "C:\App\x.exe" gives "C:\App\". Without a backslash, npos + 1
// wraps to 0 and the result is empty.
std::u16string ModuleFolder() {
  char16_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder = path;
  folder.erase(folder.find_last_of(u'\\') + 1);
  return folder;
}

// The data folder and the Vista flag of the application object (the program folder and Vista
// without one).
std::u16string DataFolder() {
  const CPanorelApp* app = GetPanorelApp();
  return app != nullptr && !app->GetDataFolder().empty() ? app->GetDataFolder() : ModuleFolder();
}
bool IsVista() {
  const CPanorelApp* app = GetPanorelApp();
  // The null test must come first, since the later terms dereference app. The application's own
  // answer counts only once its program folder is set.
  return app == nullptr || app->GetProgramFolder().empty() || app->IsVistaOrLater() != FALSE;
}

// Fn is deduced from the table field, so the cast follows the field's declared type.
// GetProcAddress yields null for an export the library lacks.
template <typename Fn>
void Bind(HMODULE module, const char* name, Fn* entry) {
  *entry = wmod::As<Fn>(GetProcAddress(module, name));
}

}  // namespace

const quenlink::Guid CDriverInstance::kCallerGuid = {0x5A3C9E21, 0x7B44, 0x4F0D, {0x9C, 0x2E, 0x1D, 0x6B, 0x8A, 0x4F, 0x3E, 0x70}};

CDriverInstance::CDriverInstance()
    : m_DeviceInfoSetting(DataFolder()),
      m_VirtualSurroundKeys{{u"GetVirtualSurroundEffectGUID", {1, -1, 0}},
                            {u"EnableVirtualSurroundEffect", {4, -1, 0}},
                            {u"VirtualSurroundMode", {4, 1, 0}},
                            {u"VirtualSurroundRoomSize", {4, 0, 0}}},
      m_ProgramFolder(framework_detail::ProgramFolder()),
      m_Vista(IsVista()) {
  // A step that throws (memory running out) must not leave the libraries loaded and initialised: the
  // destructor does not run for an object whose construction failed.
  try {
    BindConfigLibrary();
    // Only one of the two initialisers runs, the GUID form first. It gets a local copy because
    // kCallerGuid is const.
    if (m_Config.initWithGuid != nullptr) {
      quenlink::Guid caller = kCallerGuid;
      m_Config.initWithGuid(&caller);
    } else if (m_Config.init != nullptr) {
      m_Config.init();
    }
    BindHidLibrary();
    if (m_DeviceInfoSetting.Load() == 0) m_DeviceInfoSetting.Save();  // a missing or broken file gets the defaults
  } catch (...) {
    UnbindLibraries();
    throw;
  }
  m_LastSetTime = 0;
  // Comes after the steps that may throw, so a failed construction leaves no observer pointing
  // into a dead object.
  skin::SetGestureObserver(&m_GestureWatch);
}

CDriverInstance::~CDriverInstance() {
  skin::SetGestureObserver(nullptr);
  WaitForDirectXWorker();  // the worker reads through this object and the library
  shown::Forget();
  {
    // The inner block releases the lock before UnbindLibraries, which waits for callbacks to
    // finish.
    std::lock_guard<std::recursive_mutex> guard(m_DeviceListLock);
    ClearDeviceList();
  }
  UnbindLibraries();
}

// Serves both the destructor and a constructor that failed midway, so each handle and entry may
// still be null.
void CDriverInstance::UnbindLibraries() {
  // Shut-down joins the library's event thread: no callback runs after it returned. No lock is held
  // here, so a callback still running can finish.
  if (m_Config.uninit != nullptr) m_Config.uninit();
  if (m_hConfigLibrary != nullptr) FreeLibrary(m_hConfigLibrary);
  if (m_hHidLibrary != nullptr) FreeLibrary(m_hHidLibrary);
  // Emptying the tables makes later null tests fail instead of letting a call jump into unloaded
  // code.
  m_Config = {};
  m_Hid = {};
  m_hConfigLibrary = m_hHidLibrary = nullptr;
}

void CDriverInstance::BindConfigLibrary() {
  // The Vista flag and the pointer size pick one of four files; a process can load only a library
  // of its own bitness.
  const char16_t* relative = m_Vista ? (kWideBuild ? quenlink::kLibraryVista64 : quenlink::kLibraryVista32)
                                     : (kWideBuild ? quenlink::kLibraryXp64 : quenlink::kLibraryXp32);
  std::u16string path;
  // Nothing is inserted between the two parts, so the separator must already be in one of them.
  m_hConfigLibrary = LoadLibraryW(FormatString(path, u"%s%s", m_ProgramFolder, relative).c_str());
  if (m_hConfigLibrary == nullptr) return;
  HMODULE module = m_hConfigLibrary;
  Bind(module, quenlink::kVantrelInit, &m_Config.init);
  Bind(module, quenlink::kVantrelInitWithGUID, &m_Config.initWithGuid);
  Bind(module, quenlink::kGetDeviceById, &m_Config.getDeviceById);
  Bind(module, quenlink::kPropertyControl, &m_Config.propertyControl);
  Bind(module, quenlink::kRegisterCallbackFunction, &m_Config.registerCallback);
  Bind(module, quenlink::kGetDeviceCount, &m_Config.getDeviceCount);
  Bind(module, quenlink::kCreateDeviceList, &m_Config.createDeviceList);
  Bind(module, quenlink::kPlayTestSound, &m_Config.playTestSound);
  Bind(module, quenlink::kStopTestSound, &m_Config.stopTestSound);
  Bind(module, quenlink::kCloseTestSound, &m_Config.closeTestSound);
  Bind(module, quenlink::kShowAsioPanel, &m_Config.showAsioPanel);
  Bind(module, quenlink::kStopListen2Device, &m_Config.stopListen);
  Bind(module, quenlink::kRunListen2Device, &m_Config.runListen);
  Bind(module, quenlink::kVantrelUnInit, &m_Config.uninit);
}

void CDriverInstance::BindHidLibrary() {
  std::u16string path;
  const char16_t* relative = kWideBuild ? dvhid::kLibrary64 : dvhid::kLibrary32;
  m_hHidLibrary = LoadLibraryW(FormatString(path, u"%s%s", m_ProgramFolder, relative).c_str());
  if (m_hHidLibrary == nullptr) return;
  Bind(m_hHidLibrary, dvhid::kStartDevice, &m_Hid.startDevice);
  Bind(m_hHidLibrary, dvhid::kCloseDevice, &m_Hid.closeDevice);
  Bind(m_hHidLibrary, dvhid::kGetButtonDescription, &m_Hid.getButtonDescription);
  Bind(m_hHidLibrary, dvhid::kGetCallBack, &m_Hid.getCallBack);
}

// Devices are counted only when the required entries are bound, because && stops early. The HID
// library plays no part in the result.
int CDriverInstance::IsReady() {
  const bool bound = m_hConfigLibrary != nullptr && m_Config.init != nullptr && m_Config.getDeviceById != nullptr &&
                     m_Config.getDeviceCount != nullptr && m_Config.createDeviceList != nullptr &&
                     m_Config.propertyControl != nullptr;
  return bound && CountActiveDevices() > 0 ? 1 : 0;
}

std::int32_t CDriverInstance::RegisterEventCallback(quenlink::EventCallback callback) {
  return m_Config.registerCallback != nullptr ? m_Config.registerCallback(callback, nullptr) : 0;
}

// Null brings back the steady clock, so CurrentTicks always has a function to call.
void CDriverInstance::SetTickSource(TickSource source) { g_tickSource = source != nullptr ? source : &SteadyTicks; }

void CDriverInstance::Release() {
  CDriverInstance* self = this;
  // Clears the shared pointer only if it still refers to this object, and before the delete, so
  // later lookups do not return it. A failed exchange overwrites its first argument, hence the
  // local copy.
  g_instance.compare_exchange_strong(self, nullptr);
  delete this;
}

// Callers must be ready for null. Only std::exception is caught here; anything else passes
// through.
CDriverInstance* GetDriverInstance() {
  CDriverInstance* instance = g_instance.load();
  if (instance == nullptr) {
    try {
      instance = new CDriverInstance();
    } catch (const std::exception&) {
      return nullptr;  // not made: the next call tries again
    }
    g_instance = instance;
  }
  return instance;
}

// Unlike GetDriverInstance, this never creates the object, so it suits code that must not trigger
// library loading.
CDriverInstance* PeekDriverInstance() { return g_instance.load(); }

DWORD framework_detail::CurrentTicks() { return g_tickSource.load()(); }

std::u16string framework_detail::ProgramFolder() {
  const CPanorelApp* app = GetPanorelApp();
  return app != nullptr && !app->GetProgramFolder().empty() ? app->GetProgramFolder() : ModuleFolder();
}

CSettingFile* framework_detail::Settings() {
  CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetSettings() : nullptr;
}
