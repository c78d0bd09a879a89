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
// Teardown with selective suspend running: a stopping flag that the idle timer's DPC, the work item
// and the idle completion check; the timer is cancelled, queued DPCs flushed, the work items counted
// out, the idle request cancelled and waited for, and only then the device released.

#include "adapter/DeviceClasses.h"
#include "common/MutexLock.h"
#include "common/UsbDeviceAccess.h"
#include "core/AudioHal.h"
#include "usb/usbbusif.h"

class CAdapterCommon : public IUsbDeviceAccess, public AudioHal {
 public:
  static constexpr ULONG kObjectTag = MakeTag("PcCr");
  static constexpr ULONG kUsbTag = MakeTag("USBd");
  static constexpr LONG kIdlePeriodMs = 5000;
  static constexpr ULONG kSyncTimeoutMs = 500;
  static constexpr ULONG kFriendlyNameMaxChars = 49;

  DECLARE_STD_UNKNOWN()
  CAdapterCommon();
  ~CAdapterCommon() override;
  // IUnknown and IAudioHal: the IAudioHal part; IAdapterPowerManagement; IUsbDeviceAccess;
  // IAudioDeviceTopology: the created device's (STATUS_INVALID_PARAMETER when it has none).
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IUsbDeviceAccess ----
  PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return m_Configuration; }
  USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return m_ConfigurationHandle; }
  UCHAR GetControlInterfaceNumber() override { return m_ControlInterface; }
  NTSTATUS SetDevicePresent(UCHAR present) override;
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

  // ---- what tests and tools read ----
  struct LowLatencyDefaults {
    ULONG inputSampleType;
    ULONG outputSampleType;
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

 protected:
  // Ends the selective-suspend machinery and releases the device while every part is alive.
  void OnFinalRelease() override;

 private:
  // ---- start ----
  NTSTATUS GetDeviceDescriptors();
  NTSTATUS ReadDescriptor(UCHAR type, PVOID buffer, ULONG length, ULONG* received);
  NTSTATUS SelectConfiguration();
  NTSTATUS CopyInterfaces(PURB urb);
  NTSTATUS QueryBusInterface();
  NTSTATUS KeepDeviceInterfaces(PUNKNOWN device);
  void ReadLowLatencyDefaults();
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

  // Selective suspend.
  PUSB_IDLE_CALLBACK_INFO m_IdleCallbackInfo = nullptr;
  PIRP m_IdleIrp = nullptr;
  volatile LONG m_IdlePending = 0;
  volatile LONG m_IdleIrpReferences = 0;
  KSPIN_LOCK m_IdleLock;
  KEVENT m_IdleDone;
  KEVENT m_D0Done;
  KEVENT m_WorkItemsDone;
  volatile LONG m_WorkItems = 0;  // queued and running idle work items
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
