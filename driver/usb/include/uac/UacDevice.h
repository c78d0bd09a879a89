#pragma once
// What the USB audio device classes share (Audio Class 1 now, Class 2 and the device variants
// later): the list of descriptor-backed entities; the parse steps both descriptor families take (the
// AudioControl interface, the AudioStreaming interfaces, source resolution, the engine's path, the
// nodes a direct path gets, endpoint-type linking); per-engine capabilities; reinstallation of the
// engines whose endpoint type changed; the status thread's start and stop; and power.
//
// The device is aggregated into the adapter: IUnknown calls go to the adapter, which answers
// IUsbDeviceAccess and hands IAudioHal, IAudioDeviceTopology and IAdapterPowerManagement back here.
//
// Graphs from the device's descriptors are walked with care: a source that names no entity fails the
// parse, every source of a unit is resolved, walks upstream stop at a node they have visited, and the
// engine's path walk refuses a node whose sources do not fit its queue.

#include "common/MutexLock.h"
#include "core/AudioHal.h"
#include "core/UacEntity.h"
#include "stream/UsbStreamEngine.h"
#include "uac/DescriptorEntity.h"

class CUacDevice : public IAudioDeviceTopology, public AudioHal {
 public:
  static constexpr UCHAR kNoPipe = 0xFF;
  static constexpr ULONG kUrbTag = MakeTag("URB ");
  static constexpr ULONG kTempTag = MakeTag("Temp");
  static constexpr ULONG kPathQueueIds = 20;

  DECLARE_STD_UNKNOWN()
  // `objectTag`: the pool tag of the class's objects and lists.
  CUacDevice(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, ULONG objectTag);
  ~CUacDevice() override;
  // IUnknown and IAudioHal: the IAudioHal part; IAdapterPowerManagement; IAudioDeviceTopology.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IAudioDeviceTopology ----
  // Every engine whose endpoint-type node reports a change is reinstalled under the name of its new
  // type (ReinstallEngine), up to the first failure. No engine: STATUS_UNSUCCESSFUL; the device
  // left: STATUS_NO_SUCH_DEVICE.
  NTSTATUS ReinstallEngines(ULONG terminalId) override;
  NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callbackObject) override;
  NTSTATUS OnPowerUp() override { return STATUS_SUCCESS; }
  using AudioHal::GetCallbackObject;

  // ---- IAudioHal ----
  // The descriptor-entity list, then the base (Start, RestoreSettings).
  NTSTATUS Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                      PDEVICE_OBJECT physicalDevice) override;
  // The capabilities of the engine at that index (an index past the last: the last engine) by its
  // direction and endpoint type. No engine: STATUS_INVALID_PARAMETER and a zeroed record.
  NTSTATUS GetEngineCapabilities(ULONG engineIndex, ULONG* record) override;

  // ---- IAdapterPowerManagement ----
  // D0: OnPowerUp and every entity's settings again; every engine told (and on D0 installed); the
  // status thread started on D0 and stopped otherwise. Under the device lock.
  void PowerChangeState(POWER_STATE newState) override;

  // ---- the descriptor-backed entities ----
  // Takes a reference; newest first.
  NTSTATUS AddUacEntity(CUacEntity* entity);
  // The entity with that USB id (the one added first when several have it); STATUS_UNSUCCESSFUL when none.
  NTSTATUS FindUacEntity(ULONG usbId, CUacEntity** entity);
  void ClearUacEntities();

  // ---- parse steps ----
  // The AudioControl interface descriptor of `protocol` and the class-specific descriptors after it
  // (through the walker's `rules`): one entity per terminal, unit or clock (CreateEntity), then source
  // resolution. A wrong interface header: STATUS_INVALID_PARAMETER.
  NTSTATUS ParseControlDescriptors(PVOID descriptor, ULONG length, UCHAR protocol, const DescriptorRules& rules);
  // Every AudioStreaming interface of `protocol` from `descriptor` on (through `rules`): an engine at
  // each interface's first AS_GENERAL, formats at each FORMAT_TYPE, then its topology completed and
  // its buffers allocated; finally endpoint-type linking.
  NTSTATUS ParseStreamingDescriptors(PVOID configuration, PVOID descriptor, ULONG length, UCHAR protocol,
                                     const DescriptorRules& rules);
  // Finds the AudioControl interface, keeps its number and parses from it to the configuration's end.
  // No AudioControl interface: success, nothing parsed; no configuration: STATUS_UNSUCCESSFUL.
  NTSTATUS ParseControlInterface();
  // ParseAudioStreaming from the first AudioStreaming interface (none: success, no engine).
  NTSTATUS ParseStreamingInterfaces();
  // After its Init (`status`): the entity joins the descriptor-entity list; its creation reference
  // is dropped either way.
  NTSTATUS AdoptEntity(CDescriptorEntity* entity, const UCHAR* descriptor);
  // Fails with STATUS_UNSUCCESSFUL when the sources of the device's nodes form a cycle.
  NTSTATUS CheckAcyclic();
  // Each entity's source USB ids become the output node ids of their entities, fed to its head node.
  NTSTATUS ResolveSources();
  // Every switch and level node upstream of each endpoint-type node learns its endpoint type and
  // follows it.
  void LinkEndpointTypes();
  // The nodes on the engine's path: upstream of a capture engine's terminal node; for a render
  // engine, upstream of every output terminal node its terminal node feeds.
  NTSTATUS ConnectEngine(CUsbStreamEngine* engine, ULONG terminalNodeId);
  // Adds every node upstream of `startId` to the engine (not through sum nodes).
  NTSTATUS CollectUpstreamEntities(CUsbStreamEngine* engine, ULONG startId);
  // The engine's path is its two terminal nodes and nothing else (a path of an output terminal node
  // and the sum node of a mixer is not).
  static bool IsDirectPath(StreamEngine* engine);
  // An engine whose path is its two terminal nodes gets a software mute (and before Vista, on
  // capture, a selector) between them. Neither terminal node found: STATUS_UNSUCCESSFUL.
  NTSTATUS CompleteDirectStream(CUsbStreamEngine* engine);
  // Before Vista: a capture path with neither selector nor unit gets a selector in front of its
  // output terminal node.
  NTSTATUS InsertCaptureSelector(CUsbStreamEngine* engine);
  NTSTATUS CreateSoftMuteNode(ULONG id, ULONG sourceId, CUsbStreamEngine* engine);
  NTSTATUS CreateSelectorNode(ULONG id, ULONG sourceId, CUsbStreamEngine* engine);

  UCHAR ControlInterfaceNumber() const { return m_ControlInterface; }
  USHORT VendorId() const { return m_VendorId; }
  USHORT ProductId() const { return m_ProductId; }
  // A status thread was started and has not ended.
  bool StatusThreadRunning() { return m_StatusThread != nullptr && KeReadStateEvent(&m_ThreadExitEvent) == 0; }
  const ULONG* Capabilities() const { return m_Capabilities; }

 protected:
  // What the walk of one AudioStreaming interface has seen.
  struct StreamingState {
    UCHAR interfaceNumber;
    UCHAR alternateSetting;
    const UCHAR* general;      // the last AS_GENERAL of the interface (checked by the rules)
    CUsbStreamEngine* engine;  // held by the device's engine list
  };
  // The entity of one class-specific AudioControl descriptor; an unsupported subtype fails.
  virtual NTSTATUS CreateEntity(UCHAR* descriptor) = 0;
  // The stream object of an interface whose AS_GENERAL links `terminal` (not yet initialised).
  virtual NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) = 0;
  // The formats of a FORMAT_TYPE descriptor on the current alternate setting.
  virtual NTSTATUS AddFormats(StreamingState& state, const UCHAR* descriptor) = 0;
  // What the engine's path lacks once its interface is parsed.
  virtual NTSTATUS CompleteStreamTopology(CUsbStreamEngine* engine) = 0;
  // Between an engine's uninstallation and its installation under a new name.
  virtual void PauseBeforeInstall() {}
  // One engine whose endpoint type changed (`terminalId`: the terminal whose type was set):
  // uninstalled, named for its new type, paused for and installed again, under its install lock.
  virtual NTSTATUS ReinstallEngine(IStreamEngine* engine, ULONG terminalId);
  // The paged buffer an engine's new name is made in (tag 'Temp'), freed with it; empty without memory.
  class EngineNameBuffer {
   public:
    EngineNameBuffer();
    ~EngineNameBuffer();
    EngineNameBuffer(const EngineNameBuffer&) = delete;
    EngineNameBuffer& operator=(const EngineNameBuffer&) = delete;
    explicit operator bool() const { return m_Name != nullptr; }
    WCHAR* Get() const { return m_Name; }

   private:
    WCHAR* m_Name;
  };
  // With the engine's install lock held by the caller: Uninstall and, when that succeeded, the name of
  // its endpoint type with the number of the last wave filter of that type and direction, made in `name`.
  NTSTATUS UninstallRenamed(IStreamEngine* engine, WCHAR* name);
  // The status pipe's index among the control interface's pipes; kNoPipe when it has none.
  virtual UCHAR FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) = 0;
  virtual void StatusThread() = 0;
  virtual KPRIORITY StatusThreadPriority() const = 0;
  // Ends the status thread before any part of the device is destroyed: it calls into the class.
  void OnFinalRelease() override;
  // Selects the control interface, keeps its pipes and starts the status thread on the status pipe.
  // Nothing while the thread runs; no endpoint or status pipe: no thread.
  NTSTATUS StartStatusThread();
  // Ends the status thread and lets go of the pipes.
  void StopStatusThread();
  // The status thread's last act.
  void StatusThreadDone();
  bool StopRequested() { return KeReadStateEvent(&m_StopEvent) != 0; }
  PKEVENT StopEvent() { return &m_StopEvent; }
  USBD_PIPE_HANDLE StatusPipe() const;
  // Install on every engine in order, up to the first failure; none once the device left
  // (STATUS_NO_SUCH_DEVICE).
  NTSTATUS InstallEngines();
  // The output terminal entity whose output node is `outputNodeId` takes `sourceId` as the only
  // source of its head node.
  NTSTATUS FeedOutputTerminal(ULONG outputNodeId, ULONG sourceId);
  // The first path entity of the engine with that type; NULL when none.
  static IAudioEntity* PathEntity(StreamEngine* engine, ULONG type, ULONG maxEntities = ~0u);
  static StreamEngine* Engine(IStreamEngine* engine) { return static_cast<StreamEngine*>(engine); }

  USHORT m_VendorId;
  USHORT m_ProductId;
  ULONG m_ObjectTag;
  UCHAR m_ControlInterface = 0;
  PUSBD_INTERFACE_INFORMATION m_ControlInterfaceInfo = nullptr;
  UCHAR m_StatusPipe = kNoPipe;
  UCHAR m_BulkPipe = kNoPipe;  // a class that drains a bulk IN pipe of the control interface sets it
  PKTHREAD m_StatusThread = nullptr;
  KEVENT m_StopEvent;
  KEVENT m_ThreadExitEvent;
  CLinkedList* m_UacEntities = nullptr;
  // Serialises power changes and the status thread's start and stop.
  CMutexLock m_DeviceLock;

 private:
  static void StatusThreadStart(PVOID context);
  NTSTATUS SelectControlInterface(IUsbDeviceAccess* usb, PUSB_INTERFACE_DESCRIPTOR descriptor);
  bool IsEndpointTypeChanged(IStreamEngine* engine);
  // The device left (surprise removal, failed port): its filters stay down.
  bool DeviceLeft();
  NTSTATUS ParseStreamingInterface(StreamingState& state, const UCHAR* interface, ULONG length,
                                   const DescriptorRules& rules, const UCHAR** stop);
  NTSTATUS CreateStream(StreamingState& state, const UCHAR* general);
  NTSTATUS ResolveEntitySources(CUacEntity* entity);
  NTSTATUS AdoptPathNode(IAudioEntity* node, NTSTATUS status, CUsbStreamEngine* engine);
  NTSTATUS OutputReaches(ULONG outputNodeId, ULONG terminalNodeId, bool* reached);
  void LinkUpstream(IEndpointTypeNode* endpointTypeNode, ULONG firstSource, ULONG endpointType);
};

// Creates a device class with one reference on its non-delegating IUnknown (aggregated into
// `outer`); STATUS_INSUFFICIENT_RESOURCES without memory.
template <typename Device>
NTSTATUS CreateUacDevice(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  if (unknown == nullptr) return STATUS_INVALID_PARAMETER;
  auto* device = new (NonPagedPool, Device::kObjectTag) Device(outer, vendorId, productId);
  *unknown = device != nullptr ? device->NonDelegatingUnknown() : nullptr;
  if (device == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  device->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}
