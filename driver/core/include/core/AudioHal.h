#pragma once
// The device-level base of the driver: the adapter-common object and every USB audio device class
// derive from it. It owns the device's entity graph (every entity, in creation order; a node's id is
// its position), its stream engines, the named callback object on which control changes are
// broadcast ("\Callback\AudioHalAddr%p") and the 8-DWORD capability record.

#include "common/DeviceModel.h"
#include "common/LinkedList.h"
#include "common/NodeInterfaces.h"

class AudioHal : public IAudioHal, public IAdapterPowerManagement, public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("HALB");
  static constexpr ULONG kNameTag = MakeTag("Temp");

  DECLARE_STD_UNKNOWN()
  explicit AudioHal(PUNKNOWN outerUnknown);
  ~AudioHal() override;
  // IUnknown and IAudioHal give the IAudioHal part, IAdapterPowerManagement the power part.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IAudioHal: the base behaviour ----
  NTSTATUS GetEngineCapabilities(ULONG engineIndex, ULONG* record) override;
  NTSTATUS GetComponentId(KSCOMPONENTID* componentId) override;
  ULONG GetEngineCount() override;
  NTSTATUS GetEngine(ULONG index, IStreamEngine** engine) override;
  ULONG GetEntityCount() override;
  NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) override;
  PDEVICE_OBJECT GetDeviceObject() override { return m_FunctionDevice; }
  // Creates the lists and the callback object, then runs the concrete class's Start and
  // RestoreSettings; on failure the lists are emptied again.
  NTSTATUS Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                      PDEVICE_OBJECT physicalDevice) override;
  NTSTATUS StartEntities() override;
  NTSTATUS StopEntities() override;
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
  NTSTATUS UnregisterCallback(PVOID handle) override;
  NTSTATUS CancelIdleRequest() override { return STATUS_SUCCESS; }
  NTSTATUS Start() override { return STATUS_NOT_IMPLEMENTED; }
  // Links every selector's single-source input chains to it, then re-applies every entity's settings.
  NTSTATUS RestoreSettings() override;
  NTSTATUS QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) override;

  // ---- IAdapterPowerManagement ----
  // Back to D0 re-applies every entity's settings; D1 to D3 are only stored.
  void PowerChangeState(POWER_STATE newState) override;
  NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
  NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) override;

  // ---- for the device classes ----
  // The last entity with that id; STATUS_UNSUCCESSFUL when none.
  NTSTATUS FindEntityById(ULONG id, IAudioEntity** entity);
  // Both take a reference.
  NTSTATUS AddEntity(IAudioEntity* entity);
  NTSTATUS AddEngine(IStreamEngine* engine);
  // ApplySettings of every entity in list order; the first failure ends it.
  NTSTATUS ApplyEntitySettings();
  PCALLBACK_OBJECT GetCallbackObject() const { return m_CallbackObject; }
  // The device behind an IAudioHal that a device class handed its entities (its own IAudioHal part),
  // so that they can add the nodes they build.
  static AudioHal* FromInterface(IAudioHal* hal) { return static_cast<AudioHal*>(hal); }
  DEVICE_POWER_STATE GetPowerState() const { return m_PowerState; }

 protected:
  PDEVICE_OBJECT m_FunctionDevice = nullptr;
  PDEVICE_OBJECT m_LowerDevice = nullptr;
  PDEVICE_OBJECT m_PhysicalDevice = nullptr;
  DEVICE_POWER_STATE m_PowerState = PowerDeviceUnspecified;
  ULONG m_Capabilities[kCapabilityDwords] = {};

 private:
  void FreeLists();
  void LinkSelectors();
  void LinkSelectorInput(ULONG input, ISelectorNode* selector, ULONG sourceId);

  PCALLBACK_OBJECT m_CallbackObject = nullptr;
  CLinkedList* m_Entities = nullptr;
  CLinkedList* m_Engines = nullptr;
};
