#pragma once
// The adapter-common object: the one object that stands for the USB headset inside the driver. It
// owns the USB side of the device (descriptors, the selected configuration, the bus interface,
// synchronous URBs, port status, reset and cycle, selective suspend), picks and creates the USB
// audio device class that parses the descriptors (DeviceClasses.h) and acts as that device's outer
// object: every IAudioHal request about engines, entities and callbacks goes to the created device.
//
// Outside input is checked before use: the device descriptor must be 18 bytes; the configuration's
// header at least 9 bytes, of type 2, with a wTotalLength of at least 9, and the second read must
// bring exactly wTotalLength bytes; interface numbers are searched in 0-255 only, and each returned
// interface block is copied only when it lies inside the URB. String replies count only inside both
// their bLength and the bytes that arrived.
//
// It also carries the private low-latency interface (`IAsioPrivate`, AsioPrivate.h), served from the
// Asio*.cpp files: every operation holds the power lock; the low-latency spin lock guards the ring
// array and the buffer-switch event against the streams' notification path.
//
// Teardown with selective suspend running: a stopping flag that the idle timer's DPC, the work item
// and the idle completion check; the timer is cancelled, queued DPCs flushed, the work items counted
// out, the idle request cancelled and waited for, and only then the device released.

#include "adapter/AsioPrivate.h"
#include "adapter/DeviceClasses.h"
#include "common/MutexLock.h"
#include "common/UsbDeviceAccess.h"
#include "common/UsbSyncRequests.h"
#include "core/AudioHal.h"
#include "usb/usbbusif.h"

struct StreamClientRecord;
struct EngineNotification;
struct WAVEFORMATEXTENSIBLE;
struct IStreamEngine;
struct MDL;

class CAdapterCommon : public IUsbDeviceAccess, public IAsioPrivate, public AudioHal {
 public:
  static constexpr ULONG kObjectTag = MakeTag("PcCr");
  static constexpr ULONG kUsbTag = MakeTag("USBd");
  static constexpr LONG kIdlePeriodMs = 5000;
  static constexpr ULONG kSyncTimeoutMs = kUsbSyncTimeoutMs;
  static constexpr ULONG kFriendlyNameMaxChars = 49;

  DECLARE_STD_UNKNOWN()
  CAdapterCommon();
  ~CAdapterCommon() override;
  // IUnknown and IAudioHal: the IAudioHal part; IAdapterPowerManagement; IUsbDeviceAccess;
  // IAsioPrivate; IAudioDeviceTopology: the created device's (STATUS_INVALID_PARAMETER when it has none).
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IUsbDeviceAccess ----
  PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return m_Configuration; }
  USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return m_ConfigurationHandle; }
  UCHAR GetControlInterfaceNumber() override { return m_ControlInterface; }
  NTSTATUS SetDevicePresent(UCHAR present) override;
  BOOLEAN IsDevicePresent() override { return DevicePresent(); }
  NTSTATUS CallLowerDriver(PIRP irp) override { return IoCallDriver(m_LowerDevice, irp); }
  // Not sent once the device is gone; a request not done in 500 ms is cancelled.
  NTSTATUS SubmitUrbSync(PURB urb) override;
  NTSTATUS QueryCurrentFrame(ULONG* frame) override;
  PIRP AllocateIrp() override { return IoAllocateIrp(static_cast<CHAR>(m_IrpStackSize), FALSE); }
  NTSTATUS FreeIrp(PIRP irp) override;
  BOOLEAN IsHighSpeed() override { return m_HighSpeed; }
  BOOLEAN CheckPortStatus() override;
  BOOLEAN CyclePort() override;
  PDEVICE_OBJECT GetLowerDeviceObject() override { return m_LowerDevice; }
  LONG AddActiveStream() override { return InterlockedIncrement(&m_ActiveStreams); }
  LONG ReleaseActiveStream() override { return InterlockedDecrement(&m_ActiveStreams); }
  NTSTATUS CreateAudioDevice() override;

  // ---- IAudioHal: forwarded to the created device, or the adapter's own ----
  NTSTATUS GetEngineCapabilities(ULONG engineIndex, ULONG* record) override;
  NTSTATUS GetComponentId(KSCOMPONENTID* componentId) override;
  ULONG GetEngineCount() override;
  NTSTATUS GetEngine(ULONG index, IStreamEngine** engine) override;
  ULONG GetEntityCount() override;
  NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) override;
  NTSTATUS Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                      PDEVICE_OBJECT physicalDevice) override;
  NTSTATUS StartEntities() override;
  NTSTATUS StopEntities() override;
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
  NTSTATUS UnregisterCallback(PVOID handle) override;
  // Cancels an outstanding idle request and waits (500 ms at most each) for it and for a return to D0.
  NTSTATUS CancelIdleRequest() override;
  NTSTATUS Start() override;
  NTSTATUS RestoreSettings() override { return STATUS_SUCCESS; }

  // ---- IAdapterPowerManagement ----
  void PowerChangeState(POWER_STATE newState) override;
  NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }

  // ---- IAsioPrivate (AsioPrivate.cpp, AsioBuffers.cpp, AsioStreaming.cpp) ----
  NTSTATUS Open(PFILE_OBJECT file) override;
  NTSTATUS Reserved4() override { return STATUS_UNSUCCESSFUL; }
  NTSTATUS Close(PFILE_OBJECT file) override;
  NTSTATUS GetDeviceName(PFILE_OBJECT file, PVOID buffer, ULONG* length) override;
  NTSTATUS GetChannels(PFILE_OBJECT file, PVOID buffer, ULONG outLength) override;
  NTSTATUS GetChannelInfo(PFILE_OBJECT file, PVOID buffer, ULONG inLength, ULONG outLength) override;
  NTSTATUS SetNotifyEvent(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS ReleaseNotifyEvent(PFILE_OBJECT file) override;
  NTSTATUS QueryState(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS GetSampleTypes(PFILE_OBJECT file, PVOID buffer, ULONG* length) override;
  NTSTATUS GetLatencyTable(PFILE_OBJECT file, PVOID buffer, ULONG* length) override;
  NTSTATUS SetSampleType(PFILE_OBJECT file, ULONG type) override;
  NTSTATUS SetLatencyIndex(PFILE_OBJECT file, ULONG index) override;
  NTSTATUS GetLatencies(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS GetSampleRate(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS CanSampleRate(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS SetSampleRate(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS GetBufferSize(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS CreateBuffers(PFILE_OBJECT file, PVOID request, ULONG inLength, PVOID addresses, ULONG* outLength) override;
  NTSTATUS DisposeBuffers(PFILE_OBJECT file) override;
  NTSTATUS Start(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS Stop(PFILE_OBJECT file, PIRP irp) override;
  NTSTATUS CanDoIoFormat(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS SetIoFormat(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS GetIoFormat(PFILE_OBJECT file, PVOID buffer) override;
  NTSTATUS Cleanup(PFILE_OBJECT file) override;
  void DeviceRemoved() override;

  // ---- what tests and tools read ----
  struct LowLatencyDefaults {
    ULONG currentSampleType;
    ULONG defaultSampleType;  // persisted as "ASIOMLDataBitDepth"
    ULONG latencyIndex;
    ULONG sampleRate;
  };
  const LowLatencyDefaults& LowLatency() const { return m_LowLatency; }
  BOOLEAN DevicePresent() const { return ReadUCharAcquire(&m_DevicePresent); }
  bool SelectiveSuspendEnabled() const { return m_SelectiveSuspend; }
  USHORT VendorId() const { return m_VendorId; }
  USHORT ProductId() const { return m_ProductId; }
  ULONG InterfaceCount() const { return m_InterfaceCount; }
  const USBD_INTERFACE_INFORMATION* InterfaceInformation(ULONG index) const;
  // The created device's IAudioHal (no reference); NULL before the factory made one.
  IAudioHal* DeviceHal() const { return m_DeviceHal; }
  // The class the factory chose.
  DeviceClass DeviceClassChosen() const { return m_DeviceClass; }
  // Low-latency streaming runs (stopped at power-down, restarted at D0).
  bool AsioStreaming() const { return m_AsioStreaming; }
  // The kernel's own copy of engine `index`'s ring: what the shared header was last told.
  struct AsioRingView {
    bool exists;
    ULONG dataSize;
    ULONG position;
    ULONG start;
    ULONG span;
    ULONG periods;
  };
  AsioRingView AsioRing(ULONG index);

 protected:
  // Ends the selective-suspend machinery and releases the device while every part is alive.
  void OnFinalRelease() override;

 private:
  // ---- start ----
  NTSTATUS GetDeviceDescriptors();
  NTSTATUS SelectConfiguration();
  NTSTATUS CopyInterfaces(PURB urb);
  NTSTATUS QueryBusInterface();
  NTSTATUS KeepDeviceInterfaces(PUNKNOWN device);
  void ReadLowLatencyDefaults();
  void ApplyDeviceSampleType();
  // ---- registry ----
  void UpdateFriendlyName();
  // Reads string `index` and writes it as value `code` (8 "Mfg", 9 "FriendlyName").
  void WriteStringValue(UCHAR index, ULONG code, ULONG tag);
  NTSTATUS WriteHardwareValue(ULONG code, const WCHAR* text, ULONG bytes);
  NTSTATUS ReadSelectiveSuspendSetting(ULONG code, ULONG size, PVOID buffer);
  // ---- USB ----
  NTSTATUS PortRequest(ULONG code, PVOID argument);
  void ResetPort();
  // ---- selective suspend ----
  static void OnIdleTimer(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void OnIdleWork(PDEVICE_OBJECT device, PVOID context);
  static void OnIdleCallback(PVOID context);
  static NTSTATUS OnIdleIrpComplete(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  bool IsIdleAllowed() const;
  bool InD0() const;
  bool Stopping() const;
  void StartIdleTimer();
  NTSTATUS SubmitIdleIrp();
  void ReleaseIdleIrp(PIRP irp);
  void RequestD0();
  // Takes the idle request from under the completion and cancels it; drops the taker's reference.
  void CancelIdleIrp();
  void DropIdleIrpReference(PIRP irp);
  void WorkItemDone();
  void StopIdleMachinery();
  // ---- power ----
  void HoldTimerResolution(bool hold);
  void FreeResources();
  // ---- low-latency interface ----
  struct AsioOpenContext;
  struct AsioRingEntry;
  static constexpr ULONG kDeviceNameChars = 127;  // of a 256-byte string descriptor
  static constexpr ULONG kEngineNameChars = 100;  // what IStreamEngine::GetName writes at most
  // One zeroed ring entry per engine of the device.
  NTSTATUS AsioAllocateRings();
  // Stored values the engines cannot serve fall back to the defaults.
  void AsioLoadDefaults();
  void AsioFreeOpens();
  // At the end, while the device lives: streaming stopped, clients unregistered, blocks and opens freed.
  void AsioShutDown();
  AsioOpenContext* AsioFindContext(PFILE_OBJECT file);
  bool AsioCapable(ULONG engineIndex);
  ULONG AsioCapableCount();
  IStreamEngine* AsioEngine(ULONG engineIndex);
  ULONG AsioChannelCount(IStreamEngine* engine, ULONG ioFormat);
  ULONG AsioTotalChannels(ULONG ioFormat);
  ULONG AsioCollectSampleTypes(IStreamEngine* engine);
  bool AsioIsRateSupported(IStreamEngine* engine, ULONG rate, ULONG ioFormat);
  bool AsioEveryEngineOffers(ULONG rate, ULONG ioFormat);
  bool AsioHasFormatKind(IStreamEngine* engine, ULONG ioFormat);
  ULONG AsioRate(const AsioOpenContext* open) const;
  ULONG AsioFramesPerMs(const AsioOpenContext* open) const;
  void AsioSignalNotifyEvents();
  NTSTATUS AsioReferenceEvent(PVOID handleBuffer, PKEVENT* event);
  NTSTATUS AsioReadDeviceName(char* name, ULONG* chars);
  NTSTATUS ReadStringText(UCHAR index, ULONG tag, ULONG maxUnits, WCHAR* text, ULONG* units);
  // ---- low-latency buffers ----
  NTSTATUS AsioMakeBuffers(AsioOpenContext* open, ULONG bufferFrames, const asio::ChannelSelection* pairs,
                           ULONG count, PVOID addresses, ULONG replyRoom);
  NTSTATUS AsioMakeBlock(ULONG engineIndex, ULONG ioFormat, ULONG rate, ULONG* firstInput, ULONG* firstOutput);
  NTSTATUS AsioMapBlock(MDL* mdl, PVOID* user);
  bool AsioSelectChannel(const asio::ChannelSelection& pair);
  void AsioChooseSignallingBlock();
  void AsioFreeBlocks();
  void AsioDispose(AsioOpenContext* open);
  // ---- low-latency streaming ----
  NTSTATUS AsioBuildFormat(ULONG engineIndex, WAVEFORMATEXTENSIBLE* format);
  NTSTATUS AsioRegisterClients();
  void AsioUnregisterClients();
  NTSTATUS AsioStartStreaming();
  void AsioCloseClients(ULONG count);
  void AsioStopStreaming();
  void AsioDropStreaming(AsioOpenContext* open);
  void AsioSendStreamingRequest(USHORT value);
  void AsioResetRings(PKEVENT event);
  void AsioPlaceRender(AsioRingEntry& ring, ULONG container, ULONG perMs);
  PKEVENT AsioTakeSwitchEvent();
  void AsioPowerDown();
  void AsioPowerUp();
  NTSTATUS AsioHoldStop(PIRP irp);
  PIRP AsioTakeHeldStop();
  void AsioCompleteHeldStop();
  void AsioCompleteHeldStopOf(PFILE_OBJECT file, NTSTATUS status);
  static PFILE_OBJECT AsioFileOf(PIRP irp);
  static void AsioFinishIrp(PIRP irp, NTSTATUS status);
  static void AsioCancelHeldStop(PDEVICE_OBJECT device, PIRP irp);
  static void AsioOnEngineNotify(PVOID context, PVOID argument1, PVOID argument2);
  void AsioCopyFromRing(AsioRingEntry& ring, UCHAR* buffer, ULONG length);
  void AsioCopyToRing(AsioRingEntry& ring, const UCHAR* data, ULONG length);
  void AsioSignalBufferSwitch(AsioRingEntry& ring);

  // USB side.
  PUSB_CONFIGURATION_DESCRIPTOR m_Configuration = nullptr;
  USBD_CONFIGURATION_HANDLE m_ConfigurationHandle = nullptr;
  PUSBD_INTERFACE_INFORMATION* m_Interfaces = nullptr;
  ULONG m_InterfaceCount = 0;
  PUNKNOWN m_Device = nullptr;
  IAudioHal* m_DeviceHal = nullptr;
  IAdapterPowerManagement* m_DevicePower = nullptr;
  IAudioDeviceTopology* m_DeviceTopology = nullptr;
  DeviceClass m_DeviceClass = DeviceClass::kRefused;
  USHORT m_VendorId = 0;
  USHORT m_ProductId = 0;
  UCHAR m_ManufacturerIndex = 0;
  UCHAR m_ProductIndex = 0;
  volatile UCHAR m_DevicePresent = 0;
  UCHAR m_ControlInterface = 0;
  BOOLEAN m_HighSpeed = FALSE;
  USB_BUS_INTERFACE_USBDI_V1 m_Bus{};
  UCHAR m_IrpStackSize = 1;
  CMutexLock m_PowerLock;
  CMutexLock m_PortLock;
  LowLatencyDefaults m_LowLatency{};
  bool m_TimerResolutionHeld = false;
  volatile LONG m_CycleGuard = 0;

  // Low-latency interface (under the power lock; the rings and the switch event also under m_AsioLock).
  LIST_ENTRY m_AsioOpens;
  KSPIN_LOCK m_AsioLock;
  AsioOpenContext* m_AsioOwner = nullptr;
  ULONG m_AsioOwnerFlag = 0;
  ULONG m_AsioRingCount = 0;
  AsioRingEntry* m_AsioRings = nullptr;
  ULONG m_AsioBufferFrames = 0;
  ULONG m_AsioContainerBytes = 0;
  PKEVENT m_AsioSwitchEvent = nullptr;  // set on the signalling block's periods
  bool m_AsioStreaming = false;
  bool m_AsioSuspended = false;  // stopped by a power-down; the next Stop skips the stream stop
  PIRP m_AsioHeldStop = nullptr;

  // Selective suspend.
  PUSB_IDLE_CALLBACK_INFO m_IdleCallbackInfo = nullptr;
  PIRP m_IdleIrp = nullptr;
  volatile LONG m_IdlePending = 0;
  volatile LONG m_IdleIrpReferences = 0;
  KSPIN_LOCK m_IdleLock;
  KEVENT m_IdleDone;
  KEVENT m_D0Done;
  KEVENT m_WorkItemsDone;
  // Queued and running idle work items, plus one the machinery holds until it stops: only the stop
  // can bring the count to 0, so the work item that ends it sets the event while the stop waits.
  volatile LONG m_WorkItems = 1;
  KTIMER m_IdleTimer;
  KDPC m_IdleDpc;
  volatile LONG m_IdleHold = 1;
  volatile LONG m_ActiveStreams = 0;
  volatile LONG m_Stopping = 0;
  volatile LONG m_CurrentPower = PowerDeviceD0;
  bool m_SelectiveSuspend = false;
};

// Allocates and constructs the adapter and returns its IAudioHal with one reference.
NTSTATUS NewAdapterCommon(IAudioHal** adapter);
