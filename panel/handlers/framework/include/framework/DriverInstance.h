#pragma once
// CDriverInstance: the control panel's one door to the headset. It binds the configuration library
// ("Quenlink") and the button library ("DVHID") at run time, keeps the list of audio endpoint devices
// the library reports and their roles (current, default render and capture, primary render and
// speaker, the three capture inputs that can be monitored), answers questions about endpoints by
// name, and reads and writes named device properties with the value cache and the local store.
//
// Results of the property operations: 0 success; 100 the variant found no device; -1 the library or
// its PropertyControl export is missing, or no device in the read and write cores; any other value is
// the library's own code (1 for a value missing from the cache).
//
// Locks, always in this order: the device-list lock (re-entrant; every operation that looks at the
// list or a role takes it), then the write lock or the read lock (never both), then the value cache's
// and the local store's own locks. A read and a write may run at once on different threads.
//
// A write belongs to the device its control showed when the user's gesture began: while a skinned
// window passes the input of a gesture (a slider dragged, a button held; skin/Gesture.h) outside a
// panel's refresh, the property reads and writes of a role (the current device, a default or primary
// device, the first active device of a kind) reach the device that held the role when the gesture
// began, and none, answering 100, when that device has left the list or is no longer as it was (an
// unplugged device). Roles the gesture itself changes (a tile clicked) are the gesture's from then on;
// another program's changes, a device leaving, a panel shown meanwhile are not.
//
// Threads besides the user-interface thread: the button library's thread (HidButtonPress), the
// configuration library's event thread (property reads of a refreshed panel) and the worker that
// reads the DirectX version after the start-up restore (the read core only). No lock is held while
// the button library is opened or closed, so a press in flight can finish.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contract/ButtonApi.h"
#include "contract/QuenlinkApi.h"
#include "framework/DeviceInfoSetting.h"
#include "framework/EndpointKinds.h"
#include "framework/ShownValues.h"
#include "framework/ValueCache.h"
#include "skin/Gesture.h"
#include "win32/types.h"

using quenlink::DeviceIdentity;

// Where the button library's push function is kept: written on the user-interface thread by
// StartHidDevice, read once per push on the button thread.
using HidPushSlot = std::atomic<dvhid::PushFunction>;
// The main dialog's push slot: it passes its address to StartHidDevice and clears it when it is
// destroyed; RefreshHidButtons pushes through it.
extern HidPushSlot g_HidPushFunction;

// The properties the headset's buttons stand for, by their row in the button table (0 the headphone
// surround switch, 1 noise cancellation): the main dialog posts a press as the row. -1 for a key that
// is not in the table; "" for a row outside it.
int HidButtonKeyRow(std::u16string_view key);
std::u16string HidButtonKeyOfRow(int row);

// One listed endpoint device. Created zeroed; owned by the device list.
struct DeviceRecord {
  DeviceIdentity identity{};  // its flow rewritten to the flow it was listed under
  std::int32_t reportedFlow = 0;  // the flow the library reported, which decides its default role
  std::u16string deviceId;
  std::int32_t featureWord0 = 0;
  std::int32_t featureWord1 = 0;
  std::int32_t featureWord2 = 0;
  std::int32_t supportsDolbyDigitalLive = 0;
  std::int32_t supportsDTSInteractive = 0;
  std::int32_t supportsQuavSurround71 = 0;
  std::int32_t supportsHWEQ = 0;
  std::int32_t supportsBoost = 0;
  std::int32_t supportsAGC = 0;
  std::u16string panelName;
  std::int32_t maxChannels = 0;
};

// The roles a listed device can hold.
enum class DeviceRole { Current, DefaultRender, DefaultCapture, PrimaryRender, PrimarySpeaker, MicIn, LineIn, AuxIn };
inline constexpr std::size_t kDeviceRoles = 8;

// Property value types: 0 and 1 int32, 2 float32, 3 and above raw bytes (texts UTF-16).
enum PropertyType : std::int32_t { kPropertyInt0 = 0, kPropertyInt = 1, kPropertyFloat = 2, kPropertyText = 3, kPropertyBlock = 4 };

inline constexpr std::int32_t kResultNoDevice = 100;
inline constexpr std::int32_t kResultMissing = -1;

class IDriverInstance {
 public:
  virtual int IsReady() = 0;
  virtual std::int32_t IsDevicePresentButInactive() = 0;
  virtual void EnumerateDevices() = 0;
  virtual int RefreshDefaultDevices() = 0;
  virtual std::int32_t RegisterEventCallback(quenlink::EventCallback callback) = 0;
  virtual void StartHidDevice(dvhid::ButtonCallback callback, HidPushSlot* pushSlot) = 0;
  virtual void ReadHidButtonState(std::int32_t kind, std::int32_t flow, std::u16string key, std::int32_t& state,
                                  std::int32_t toggle) = 0;
  virtual void MapHidButton(const dvhid::ButtonRecord& record, std::int32_t& kind, std::int32_t& flow,
                            std::u16string& key) = 0;
  virtual void RefreshHidButtons() = 0;
  virtual std::int32_t CloseHidDevice() = 0;
  virtual std::int32_t SetProperty(const std::u16string& key, const void* value, std::int32_t type, std::int32_t size,
                                   const void* args, std::int32_t argType, std::int32_t argSize) = 0;
  virtual std::int32_t SetPropertyOfKind(std::int32_t kind, const std::u16string& key, const void* value,
                                         std::int32_t type, std::int32_t size, const void* args, std::int32_t argType,
                                         std::int32_t argSize) = 0;
  virtual std::int32_t SetPropertyOfPrimaryRender(const std::u16string& key, const void* value, std::int32_t type,
                                                  std::int32_t size, const void* args, std::int32_t argType,
                                                  std::int32_t argSize) = 0;
  virtual std::vector<std::int32_t> AppendDefaultRenderKind(std::vector<std::int32_t> kinds) = 0;
  virtual std::int32_t GetProperty(const std::u16string& key, void** value, std::int32_t type, std::int32_t size,
                                   void** args, std::int32_t argType, std::int32_t argSize, std::int32_t updateCache,
                                   std::int32_t fromCache) = 0;
  virtual std::int32_t GetPropertyOfKind(std::int32_t kind, const std::u16string& key, void** value, std::int32_t type,
                                         std::int32_t size, void** args, std::int32_t argType, std::int32_t argSize,
                                         std::int32_t updateCache, std::int32_t fromCache) = 0;
  virtual std::int32_t GetPropertyOfPrimaryRender(const std::u16string& key, void** value, std::int32_t type,
                                                  std::int32_t size, void** args, std::int32_t argType,
                                                  std::int32_t argSize, std::int32_t updateCache,
                                                  std::int32_t fromCache) = 0;
  virtual std::int32_t GetPropertyOfDefaultRender(const std::u16string& key, void** value, std::int32_t type,
                                                  std::int32_t size, void** args, std::int32_t argType,
                                                  std::int32_t argSize, std::int32_t updateCache,
                                                  std::int32_t fromCache) = 0;
  virtual std::int32_t GetPropertyOfDefaultCapture(const std::u16string& key, void** value, std::int32_t type,
                                                   std::int32_t size, void** args, std::int32_t argType,
                                                   std::int32_t argSize, std::int32_t updateCache,
                                                   std::int32_t fromCache) = 0;
  virtual std::int32_t GetEndpointState(const std::u16string& name) = 0;
  virtual std::int32_t IsFeatureSupported(const std::u16string& name) = 0;
  virtual std::int32_t IsAsioSupported() = 0;
  virtual int SetDefaultRender(const std::u16string& name) = 0;
  virtual int SetDefaultCapture(const std::u16string& name) = 0;
  virtual int SelectCurrentDevice(const std::u16string& panelName) = 0;
  // The current device as SelectCurrentDevice makes it, without that device taking the panel's name
  // (the one GetVolumePanelName gives for it): for a panel whose load may still fail.
  virtual int MakeCurrentDevice(const std::u16string& panelName) = 0;
  virtual int HasPrimaryRender() = 0;
  virtual int HasPrimarySpeaker() = 0;
  virtual int PlayChannelSound(const std::u16string& path, std::int32_t channel) = 0;
  virtual int StopChannelSound() = 0;
  virtual int CloseChannelSound() = 0;
  virtual std::u16string GetDefaultRenderName() = 0;
  virtual std::u16string GetDefaultCaptureName() = 0;
  virtual std::u16string GetCurrentDeviceName() = 0;
  virtual std::u16string GetPrimaryRenderName() = 0;
  virtual std::u16string GetPrimarySpeakerName() = 0;
  virtual std::int32_t GetMaxChannels(std::int32_t useCurrent) = 0;
  virtual std::u16string GetVolumePanelName(const std::u16string& endpointName) = 0;
  virtual void OpenAsioPanel() = 0;
  virtual std::int32_t StartListen(DeviceRecord* device) = 0;
  virtual std::int32_t StopListen(DeviceRecord* device) = 0;
  virtual void RestoreListenStates() = 0;
  virtual void StopAllListen(std::int32_t force) = 0;
  virtual int SetListen(std::int32_t kind, std::int32_t on) = 0;
  virtual void GetDeviceIdentity(DeviceIdentity& identity, std::int32_t kind) = 0;
  virtual std::int32_t EndpointKindFromName(const std::u16string& name) = 0;
  virtual std::int32_t EndpointKindFromPrefix(const std::u16string& name) = 0;
  virtual std::u16string EndpointKindName(std::int32_t kind) = 0;
  virtual DWORD GetLastSetTime() = 0;
  virtual int RestoreAllEffects() = 0;
  virtual std::int32_t CountActiveDevices() = 0;
  virtual std::int32_t GetDeviceListSize() = 0;
  virtual std::int32_t CountListedActiveDevices() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IDriverInstance() = default;
};

class CDriverInstance : public IDriverInstance {
 public:
  // The caller identity the panel gives the library at initialisation (a constant of the program).
  static const quenlink::Guid kCallerGuid;

  // Binds the libraries, initialises the configuration library and loads (or writes) Profile.xml.
  // Reports no failure: IsReady tells.
  CDriverInstance();
  CDriverInstance(const CDriverInstance&) = delete;
  CDriverInstance& operator=(const CDriverInstance&) = delete;

  int IsReady() override;
  std::int32_t IsDevicePresentButInactive() override { return m_PresentButInactive; }
  void EnumerateDevices() override;
  int RefreshDefaultDevices() override;
  std::int32_t RegisterEventCallback(quenlink::EventCallback callback) override;
  // Opens the headset's button device (closing it first), publishes the library's push function into
  // the slot and pushes every button's state.
  void StartHidDevice(dvhid::ButtonCallback callback, HidPushSlot* pushSlot) override;
  // The switch `key` of the first listed device of the kind and flow, when that device is active:
  // read into `state`, with `toggle` flipped and written first (a button without a property, whose
  // key is empty, flips nothing).
  void ReadHidButtonState(std::int32_t kind, std::int32_t flow, std::u16string key, std::int32_t& state,
                          std::int32_t toggle) override;
  // The endpoint and the property a button stands for; `key` is left as it is for a button without one.
  void MapHidButton(const dvhid::ButtonRecord& record, std::int32_t& kind, std::int32_t& flow,
                    std::u16string& key) override;
  void RefreshHidButtons() override;
  std::int32_t CloseHidDevice() override;
  std::int32_t SetProperty(const std::u16string& key, const void* value, std::int32_t type, std::int32_t size,
                           const void* args, std::int32_t argType, std::int32_t argSize) override;
  std::int32_t SetPropertyOfKind(std::int32_t kind, const std::u16string& key, const void* value, std::int32_t type,
                                 std::int32_t size, const void* args, std::int32_t argType, std::int32_t argSize) override;
  std::int32_t SetPropertyOfPrimaryRender(const std::u16string& key, const void* value, std::int32_t type,
                                          std::int32_t size, const void* args, std::int32_t argType,
                                          std::int32_t argSize) override;
  std::vector<std::int32_t> AppendDefaultRenderKind(std::vector<std::int32_t> kinds) override;
  std::int32_t GetProperty(const std::u16string& key, void** value, std::int32_t type, std::int32_t size, void** args,
                           std::int32_t argType, std::int32_t argSize, std::int32_t updateCache,
                           std::int32_t fromCache) override;
  std::int32_t GetPropertyOfKind(std::int32_t kind, const std::u16string& key, void** value, std::int32_t type,
                                 std::int32_t size, void** args, std::int32_t argType, std::int32_t argSize,
                                 std::int32_t updateCache, std::int32_t fromCache) override;
  std::int32_t GetPropertyOfPrimaryRender(const std::u16string& key, void** value, std::int32_t type, std::int32_t size,
                                          void** args, std::int32_t argType, std::int32_t argSize,
                                          std::int32_t updateCache, std::int32_t fromCache) override;
  std::int32_t GetPropertyOfDefaultRender(const std::u16string& key, void** value, std::int32_t type, std::int32_t size,
                                          void** args, std::int32_t argType, std::int32_t argSize,
                                          std::int32_t updateCache, std::int32_t fromCache) override;
  std::int32_t GetPropertyOfDefaultCapture(const std::u16string& key, void** value, std::int32_t type,
                                           std::int32_t size, void** args, std::int32_t argType, std::int32_t argSize,
                                           std::int32_t updateCache, std::int32_t fromCache) override;
  std::int32_t GetEndpointState(const std::u16string& name) override;
  std::int32_t IsFeatureSupported(const std::u16string& name) override;
  std::int32_t IsAsioSupported() override;
  int SetDefaultRender(const std::u16string& name) override;
  int SetDefaultCapture(const std::u16string& name) override;
  int SelectCurrentDevice(const std::u16string& panelName) override;
  int MakeCurrentDevice(const std::u16string& panelName) override;
  int HasPrimaryRender() override;
  int HasPrimarySpeaker() override;
  // The wave file on one speaker of the current device: 1 when the library started it.
  int PlayChannelSound(const std::u16string& path, std::int32_t channel) override;
  int StopChannelSound() override;
  int CloseChannelSound() override;
  std::u16string GetDefaultRenderName() override;
  std::u16string GetDefaultCaptureName() override;
  std::u16string GetCurrentDeviceName() override;
  std::u16string GetPrimaryRenderName() override;
  std::u16string GetPrimarySpeakerName() override;
  std::int32_t GetMaxChannels(std::int32_t useCurrent) override;
  std::u16string GetVolumePanelName(const std::u16string& endpointName) override;
  // The device's ASIO panel, by the GUID "ASIO.ini" holds for it (nothing without one).
  void OpenAsioPanel() override;
  // Monitoring of a listed capture device: the library's answer, 0 without the export.
  std::int32_t StartListen(DeviceRecord* device) override;
  std::int32_t StopListen(DeviceRecord* device) override;
  // Monitoring of each capture input whose listen setting is 1 is started again.
  void RestoreListenStates() override;
  void StopAllListen(std::int32_t force) override;
  // Monitoring of the capture input of the kind (2 and 10 the microphone, 3 the line input, 5 the
  // aux input) restarted (on non-zero) or stopped: 1 on success, 0 for another kind or no device.
  int SetListen(std::int32_t kind, std::int32_t on) override;
  void GetDeviceIdentity(DeviceIdentity& identity, std::int32_t kind) override;
  std::int32_t EndpointKindFromName(const std::u16string& name) override;
  std::int32_t EndpointKindFromPrefix(const std::u16string& name) override;
  std::u16string EndpointKindName(std::int32_t kind) override;
  DWORD GetLastSetTime() override { return m_LastSetTime.load(); }
  // Every registered effect family writes its defaults to each listed device that supports it, then a
  // worker reads the DirectX version: 1 when that worker was started, 0 when one still runs or it
  // could not be started.
  int RestoreAllEffects() override;
  std::int32_t CountActiveDevices() override;
  std::int32_t GetDeviceListSize() override;
  std::int32_t CountListedActiveDevices() override;
  // Waits for a running DirectX worker, shuts the library down and deletes the object (the button
  // device is the caller's to close first).
  void Release() override;

  // The two property cores; the enumeration, the start-up restore and the button path call them with
  // a listed record (or a record of their own) directly.
  std::int32_t DriverSetProperty(DeviceRecord* device, const std::u16string& key, const void* value, std::int32_t type,
                                 std::int32_t size, const void* args, std::int32_t argType, std::int32_t argSize);
  std::int32_t DriverGetProperty(DeviceRecord* device, const std::u16string& key, void** value, std::int32_t type,
                                 std::int32_t size, void** args, std::int32_t argType, std::int32_t argSize,
                                 std::int32_t updateCache, std::int32_t fromCache);
  // A read a refresh made, asked again as it was asked (the value cache left alone): its result, and its
  // answer's text in `answer` ("" when it fails).
  std::int32_t ReadAgain(const shown::Read& read, std::u16string* answer);

  // A copy of the list, for tools and tests; the index in it of the device holding a role (-1: none).
  std::vector<DeviceRecord> GetDeviceList();
  std::int32_t GetRoleIndex(DeviceRole role);
  // The feature names IsFeatureSupported knows, in table order.
  static std::vector<std::u16string> FeatureNames();
  const CValueCache& GetValueCache() const { return m_ValueCache; }
  std::u16string GetAsioGuid();
  bool IsHidLibraryBound() const { return m_hHidLibrary != nullptr; }
  // The listen flag of the capture input of the kind (1 stopped, 0 monitoring), -1 for another kind.
  std::int32_t GetListenIdle(std::int32_t kind);

  // The button callback's work with the device for one press: the button's switch flipped and, when
  // the record asks for it, its new state pushed to the headset through the slot. Runs on the button
  // library's thread; answers the property key (empty for a button without one).
  std::u16string HidButtonPress(dvhid::ButtonRecord* record, HidPushSlot* pushSlot);

  // The DirectX version the restore's worker read ("" until it has); any thread.
  std::u16string GetDirectXVersion();
  // Returns once no DirectX worker runs.
  void WaitForDirectXWorker();

  // Until the shared clock exists the write time comes from this source (default: a steady
  // millisecond count); the window layer will set GetTickCount.
  using TickSource = DWORD (*)();
  static void SetTickSource(TickSource source);

  std::atomic<std::int32_t> m_HPAmplifierPresent{0};

 private:
  struct VirtualSurroundKey {
    std::u16string name;
    quenlink::VirtualSurroundArgs args;
  };
  struct ConfigEntries {
    quenlink::VantrelInitFn init = nullptr;
    quenlink::VantrelInitWithGUIDFn initWithGuid = nullptr;
    quenlink::GetDeviceByIdFn getDeviceById = nullptr;
    quenlink::PropertyControlFn propertyControl = nullptr;
    quenlink::RegisterCallbackFunctionFn registerCallback = nullptr;
    quenlink::GetDeviceCountFn getDeviceCount = nullptr;
    quenlink::CreateDeviceListFn createDeviceList = nullptr;
    quenlink::PlayTestSoundFn playTestSound = nullptr;
    quenlink::StopTestSoundFn stopTestSound = nullptr;
    quenlink::CloseTestSoundFn closeTestSound = nullptr;
    quenlink::ShowAsioPanelFn showAsioPanel = nullptr;
    quenlink::StopListen2DeviceFn stopListen = nullptr;
    quenlink::RunListen2DeviceFn runListen = nullptr;
    quenlink::VantrelUnInitFn uninit = nullptr;
  };
  struct HidEntries {
    dvhid::StartDeviceFn startDevice = nullptr;
    dvhid::CloseDeviceFn closeDevice = nullptr;
    dvhid::GetButtonDescriptionFn getButtonDescription = nullptr;
    dvhid::GetCallBackFn getCallBack = nullptr;
  };
  using Buffer = std::array<unsigned char, quenlink::kPropertyBufferBytes>;
  // The devices that held the roles when the user's gesture began, by their identities.
  struct RoleBinding {
    std::array<std::optional<DeviceIdentity>, kDeviceRoles> roles;
    std::vector<DeviceIdentity> activeOfKind;  // the first active device of each kind listed
  };
  // Hears the skinned windows' gestures and binds the roles to them.
  class GestureWatch : public skin::IGestureObserver {
   public:
    explicit GestureWatch(CDriverInstance& driver) : m_Driver(driver) {}
    void OnGestureBegin() override;
    void OnGestureEnd() override;
    void OnGestureInput(bool entering) override;

   private:
    CDriverInstance& m_Driver;
  };

  ~CDriverInstance() override;

  void BindConfigLibrary();
  void BindHidLibrary();
  // Shuts the configuration library down and frees both libraries.
  void UnbindLibraries();
  bool CanEnumerate() const;
  std::uint32_t DeviceCount(std::int32_t flow);
  bool ReadDeviceInfo(DeviceRecord& record, bool lenient);
  std::unique_ptr<DeviceRecord> ListDevice(std::int32_t flow, std::uint32_t index);
  void AssignRoles(DeviceRecord* record);
  void ProbeCapabilities(DeviceRecord& record, std::int32_t flow);
  void SelectCurrentAfterEnumeration();
  void StoreFriendlyName();
  void LoadAsioGuid();
  void ClearDeviceList();
  int SelectDefaultAsCurrent();
  int SelectCurrentOfKind(std::int32_t kind);
  int SetDefaultOfKind(std::int32_t kind, bool render);
  std::int32_t ProbeMaxChannels(DeviceRecord* record);
  bool IsUsbDevice(const DeviceRecord& record) const;
  DeviceRecord* FirstOfKind(std::int32_t kind, std::int32_t minState, std::int32_t maxState);
  std::u16string NameOf(const DeviceRecord* record) const;
  bool ReadValue(DeviceRecord* device, const char16_t* key, std::int32_t type, const std::int32_t* arg,
                 std::int32_t argType, bool updateCache, void* value);
  bool ReadText(DeviceRecord* device, const char16_t* key, std::u16string* text);
  std::int32_t FeatureAnswer(DeviceRecord& device, std::size_t row);
  std::int32_t IsSettingSupported(DeviceRecord& device);
  std::int32_t IsVirtualSurroundGuid(DeviceRecord& device, const char16_t* guid);
  const VirtualSurroundKey* FindVirtualSurroundKey(const std::u16string& key) const;
  void PushButtonStates(HidPushSlot* pushSlot);
  bool ListenRole(std::int32_t kind, DeviceRecord** device, std::int32_t** idle);
  void RestoreDevice(std::int32_t kind, std::int32_t flow);
  static DWORD ReadDirectXVersionThread(LPVOID driver);
  void ReadDirectXVersion();
  std::int32_t WriteLocked(DeviceRecord* device, const std::u16string& key, const void* value, std::int32_t type,
                           std::int32_t size, const void* args, std::int32_t argType, std::int32_t argSize);
  std::int32_t ObtainAnswer(const DeviceIdentity& device, const std::u16string& key, const void* block,
                            std::int32_t argType, std::int32_t argSize, std::int32_t type, std::int32_t size,
                            std::int32_t fromCache);
  void NoteShownRead(const DeviceIdentity& device, const std::u16string& key, const void* block, std::int32_t argType,
                     std::int32_t argSize, std::int32_t type, std::int32_t size, std::int32_t fromCache,
                     std::int32_t result);
  // Under the device-list lock: the records holding each role, in DeviceRole's order.
  std::array<DeviceRecord*, kDeviceRoles> RoleHolders() const;
  RoleBinding BindRoles();
  // The gesture's binding applies now: a gesture's input passes on this thread, outside a refresh.
  bool IsBound() const;
  // The listed record of that identity and state, or null.
  DeviceRecord* Listed(const DeviceIdentity& identity) const;
  // The device of the role for a property access: the holder now, or the one bound to the gesture.
  DeviceRecord* RoleDevice(DeviceRole role);
  DeviceRecord* ActiveOfKind(std::int32_t kind);
  // After a role change: made by the gesture's own input, it becomes the gesture's binding.
  void RolesChanged();

  HMODULE m_hConfigLibrary = nullptr;
  HMODULE m_hHidLibrary = nullptr;
  DeviceRecord* m_pCurrentDevice = nullptr;
  DeviceRecord* m_pDefaultRender = nullptr;
  DeviceRecord* m_pDefaultCapture = nullptr;
  DeviceRecord* m_pPrimaryRender = nullptr;
  DeviceRecord* m_pPrimarySpeaker = nullptr;
  DeviceRecord* m_pMicInDevice = nullptr;
  DeviceRecord* m_pLineInDevice = nullptr;
  DeviceRecord* m_pAuxInDevice = nullptr;
  std::vector<std::unique_ptr<DeviceRecord>> m_DeviceList;
  alignas(8) Buffer m_ReadValueBuffer{};
  alignas(8) Buffer m_ReadArgBuffer{};
  std::recursive_mutex m_ReadLock;
  alignas(8) Buffer m_WriteValueBuffer{};
  alignas(8) Buffer m_WriteArgBuffer{};
  std::recursive_mutex m_WriteLock;
  CDeviceInfoSetting m_DeviceInfoSetting;
  std::atomic<DWORD> m_LastSetTime{0};
  std::recursive_mutex m_DeviceListLock;
  std::int32_t m_PresentButInactive = 0;
  std::u16string m_AsioGuid;
  std::int32_t m_MicListenIdle = 1;
  std::int32_t m_LineListenIdle = 1;
  std::int32_t m_AuxListenIdle = 1;
  std::vector<VirtualSurroundKey> m_VirtualSurroundKeys;
  // Written by the DirectX worker, read by the information dialog.
  std::mutex m_DirectXLock;
  std::u16string m_DirectXVersion;
  // The worker (null when none was started since the last wait) and the device it reads from, a copy
  // of the current device's record taken when it was started (none without a current device).
  HANDLE m_hDirectXWorker = nullptr;
  std::unique_ptr<DeviceRecord> m_DirectXDevice;

  std::u16string m_ProgramFolder;
  bool m_Vista = true;
  std::optional<RoleBinding> m_Binding;  // under m_DeviceListLock, while a gesture is held
  GestureWatch m_GestureWatch{*this};
  ConfigEntries m_Config;
  HidEntries m_Hid;
  CValueCache m_ValueCache;
};

// The vendor and product codes of a hardware id: the 4 characters after "vid_" (else "ven_") and
// after "pid_" (else "dev_"), searched case-sensitively and read no further than the id; false when
// a marker is missing.
bool FindHardwareIdCodes(std::u16string_view id, std::u16string* vendor, std::u16string* product);

// A GUID text in the registry form ("{8-4-4-4-12}" hexadecimal digits) or, without braces, the plain
// form; false for any other text.
bool ParseGuidText(std::u16string_view text, bool braces, quenlink::Guid* guid);

// The process-wide instance, made on the first call; null when it cannot be made (its allocation or
// construction failed).
CDriverInstance* GetDriverInstance();
// The instance when one exists (without making one).
CDriverInstance* PeekDriverInstance();
