#pragma once
// An adapter for tests, tools and benchmarks: the device's USB side (IUsbDeviceAccess) over a
// simulated headset, and the small part of the device (IAudioHal) the streams ask for: the device
// object and the entity list. It reads the configuration (through the adapter's own function, so it
// refuses what the adapter refuses), selects it and takes the bus interface as the real adapter does
// at start.
//
// A USB audio device class can be aggregated into it (AttachDevice): queries for IAudioHal,
// IAudioDeviceTopology and IAdapterPowerManagement then go to that device, as they go from the
// adapter to the device it created, and GetControlInterfaceNumber is the configuration's.

#include <functional>
#include <memory>
#include <vector>

#include "common/DeviceModel.h"
#include "common/StreamEngineInterface.h"
#include "common/UsbDeviceAccess.h"
#include "headset/Headset.h"
#include "usb/usbbusif.h"

class CSimAdapter : public IUsbDeviceAccess, public IAudioHal, public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("SimA");

  // With one reference; NULL when the headset cannot be started.
  static CSimAdapter* Create(sim::Headset* headset);

  DECLARE_STD_UNKNOWN()
  ~CSimAdapter() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IUsbDeviceAccess ----
  PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() override { return m_Configuration; }
  USBD_CONFIGURATION_HANDLE GetConfigurationHandle() override { return m_ConfigurationHandle; }
  UCHAR GetControlInterfaceNumber() override { return m_ControlInterface; }
  NTSTATUS SetDevicePresent(UCHAR present) override;
  BOOLEAN IsDevicePresent() override { return m_Present; }
  NTSTATUS CallLowerDriver(PIRP irp) override {
    if (beforeCallDown) beforeCallDown(irp);
    return IoCallDriver(m_Lower, irp);
  }
  NTSTATUS SubmitUrbSync(PURB urb) override;
  NTSTATUS QueryCurrentFrame(ULONG* frame) override;
  PIRP AllocateIrp() override { return IoAllocateIrp(static_cast<CHAR>(m_Fdo->StackSize + 1), FALSE); }
  NTSTATUS FreeIrp(PIRP irp) override;
  BOOLEAN IsHighSpeed() override { return m_HighSpeed; }
  BOOLEAN CheckPortStatus() override;
  BOOLEAN CyclePort() override;
  PDEVICE_OBJECT GetLowerDeviceObject() override { return m_Lower; }
  LONG AddActiveStream() override { return InterlockedIncrement(&m_ActiveStreams); }
  LONG ReleaseActiveStream() override { return InterlockedDecrement(&m_ActiveStreams); }
  NTSTATUS CreateAudioDevice() override { return STATUS_NOT_IMPLEMENTED; }

  // ---- IAudioHal: the device object and the entities ----
  NTSTATUS GetEngineCapabilities(ULONG engineIndex, ULONG* record) override;
  NTSTATUS GetComponentId(KSCOMPONENTID*) override { return STATUS_NOT_IMPLEMENTED; }
  ULONG GetEngineCount() override { return static_cast<ULONG>(m_Engines.size()); }
  NTSTATUS GetEngine(ULONG index, IStreamEngine** engine) override;
  ULONG GetEntityCount() override { return static_cast<ULONG>(m_Entities.size()); }
  NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) override;
  PDEVICE_OBJECT GetDeviceObject() override { return m_Fdo; }
  NTSTATUS Initialize(PRESOURCELIST, PDEVICE_OBJECT, PDEVICE_OBJECT, PDEVICE_OBJECT) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS StartEntities() override { return STATUS_SUCCESS; }
  NTSTATUS StopEntities() override { return STATUS_SUCCESS; }
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION, PVOID, PVOID*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS UnregisterCallback(PVOID) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CancelIdleRequest() override { return STATUS_SUCCESS; }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  NTSTATUS RestoreSettings() override { return STATUS_SUCCESS; }
  NTSTATUS QueryCapabilities(ULONG, ULONG, ULONG*) override { return STATUS_NOT_IMPLEMENTED; }

  // ---- test controls ----
  // Aggregates a device: `device` is its non-delegating IUnknown, whose reference the adapter keeps
  // and releases first when it goes.
  void AttachDevice(PUNKNOWN device);
  // Entities the device holds (referenced until the adapter goes).
  void AddEntity(IAudioEntity* entity);
  // Engines the device holds (referenced until the adapter goes), and the capability record every
  // engine reports.
  void AddEngine(IStreamEngine* engine);
  ULONG capabilities[kCapabilityDwords] = {};
  // Called with every IRP the streams send down, before the call (set it while no stream runs).
  std::function<void(PIRP)> beforeCallDown;
  // The adapter as the streams keep it.
  PUNKNOWN Unknown() { return static_cast<IUsbDeviceAccess*>(this); }
  LONG ActiveStreams() const { return m_ActiveStreams; }
  ULONG PortCycles() const { return static_cast<ULONG>(ReadAcquire(&m_PortCycles)); }
  BOOLEAN DevicePresent() const { return m_Present; }
  sim::Headset* Headset() const { return m_Headset; }

 private:
  explicit CSimAdapter(sim::Headset* headset);
  NTSTATUS StartDevice();
  NTSTATUS SelectConfiguration();
  NTSTATUS QueryBusInterface();
  NTSTATUS PortRequest(ULONG code, ULONG* portStatus);

  sim::Headset* m_Headset;
  PDRIVER_OBJECT m_Driver = nullptr;
  PDEVICE_OBJECT m_Fdo = nullptr;
  PDEVICE_OBJECT m_Lower = nullptr;
  PUSB_CONFIGURATION_DESCRIPTOR m_Configuration = nullptr;
  USBD_CONFIGURATION_HANDLE m_ConfigurationHandle = nullptr;
  USB_BUS_INTERFACE_USBDI_V1 m_Bus{};
  BOOLEAN m_HighSpeed = FALSE;
  volatile BOOLEAN m_Present = TRUE;
  volatile LONG m_CycleGuard = 0;
  volatile LONG m_PortCycles = 0;
  volatile LONG m_ActiveStreams = 0;
  UCHAR m_ControlInterface = 0;
  PUNKNOWN m_Device = nullptr;
  std::vector<IAudioEntity*> m_Entities;
  std::vector<IStreamEngine*> m_Engines;
};
