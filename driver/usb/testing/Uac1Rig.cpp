/*
 * Sets up a simulated USB headset with an adapter and brings the driver's device object up against
 * it. The constructors all end in Create, which builds the simulated side; Start then creates and
 * initializes the device, and InstallFilters registers the topology and the engines' wave filters,
 * so they must be called in that order. Start stores the hal pointer that the lookup helpers
 * share, and they return null until it is set. The destructor takes everything down again, however
 * far the rig got.
 */
#include "Uac1Rig.h"

#include "common/AdapterExtension.h"
#include "common/EndpointNames.h"
#include "common/NodeInterfaces.h"
#include "ks/TopologyMiniport.h"
#include "ks/WaveCyclicMiniport.h"

namespace {

// In characters; the formatting call below is given the buffer's size in bytes.
constexpr ULONG kNameChars = 51;
// Positions of idVendor and idProduct in a standard USB device descriptor.
constexpr ULONG kVendorOffset = 8;
constexpr ULONG kProductOffset = 10;

// Reads little-endian, so 34 12 gives 0x1234. It returns 0 unless both bytes lie inside the
// vector.
USHORT Read16(const std::vector<UCHAR>& bytes, ULONG offset) {
  return offset + 1 < bytes.size() ? static_cast<USHORT>(bytes[offset] | (bytes[offset + 1] << 8)) : 0;
}

}  // namespace

Uac1Rig::Uac1Rig(const sim::DescriptorBuilder& builder, const Uac1RigOptions& options)
    : stack({u"USB\\VID_1234&PID_5678"}, u"USB\\VID_1234&PID_5678\\5&12AB&0&1", kAdapterDeviceExtensionSize) {
  Create(builder.DeviceDescriptor(), builder.Configuration(), options);
}

Uac1Rig::Uac1Rig(const std::vector<UCHAR>& deviceDescriptor, const std::vector<UCHAR>& configuration,
                 const Uac1RigOptions& options)
    : stack({u"USB\\VID_1234&PID_5678"}, u"USB\\VID_1234&PID_5678\\5&12AB&0&1", kAdapterDeviceExtensionSize) {
  Create(deviceDescriptor, configuration, options);
}

Uac1Rig::Uac1Rig(const sim::HeadsetModel& model, UacDeviceCreator create)
    : stack({u"USB\\VID_1234&PID_5678"}, u"USB\\VID_1234&PID_5678\\5&12AB&0&1", kAdapterDeviceExtensionSize) {
  Uac1RigOptions options;
  options.strings = model.config.strings;
  options.highSpeed = model.config.highSpeed;
  options.create = create;
  Create(model.config.deviceDescriptor, model.config.configuration, options);
  // Runs after Create because the model's hook needs the finished headset.
  if (model.setUp) model.setUp(*headset);
}

void Uac1Rig::Create(const std::vector<UCHAR>& deviceDescriptor, const std::vector<UCHAR>& configuration,
                     const Uac1RigOptions& options) {
  // The adapter extension holds the name counters that InstallFilters reads and advances.
  InitializeAdapterExtension(stack.Fdo());
  sim::HeadsetConfig config;
  config.deviceDescriptor = deviceDescriptor;
  config.configuration = configuration;
  config.highSpeed = options.highSpeed;
  config.strings = options.strings;
  headset = std::make_unique<sim::Headset>(config);
  adapter = CSimAdapter::Create(headset.get());
  m_Create = options.create;
  m_Vendor = Read16(deviceDescriptor, kVendorOffset);
  m_Product = Read16(deviceDescriptor, kProductOffset);
}

// Undoes the setup in dependency order. Entities stop and engines are uninstalled while the hal is
// still held, then the device and filters go, then the hal and the adapter. The null tests let a
// rig that was never started, or only partly, be destroyed too.
Uac1Rig::~Uac1Rig() {
  if (hal != nullptr) {
    hal->StopEntities();
    for (ULONG i = 0; i < hal->GetEngineCount(); ++i)
      if (IStreamEngine* engine = Engine(i)) engine->Uninstall(stack.Fdo(), nullptr, hal);
  }
  kportcls::RemoveDevice(stack.Fdo());
  if (topologyMiniport != nullptr) topologyMiniport->Release();
  if (topologyPort != nullptr) topologyPort->Release();
  if (hal != nullptr) hal->Release();
  if (adapter != nullptr) adapter->Release();
  // Last, because the adapter was created on the headset and the hal was initialized with its
  // device object.
  headset.reset();
}

NTSTATUS Uac1Rig::Start() {
  if (adapter == nullptr) return STATUS_UNSUCCESSFUL;
  PUNKNOWN unknown = nullptr;
  NTSTATUS status = m_Create(&unknown, adapter->Unknown(), m_Vendor, m_Product);
  if (!NT_SUCCESS(status)) return status;
  // The device has to be attached first, since the audio interface is then requested through the
  // adapter.
  adapter->AttachDevice(unknown);
  CInterface<IAudioHal> audioHal(adapter->Unknown(), IID_IAudioHal);
  if (!audioHal) return audioHal.Status();
  hal = audioHal.Get();
  // The local wrapper ends with this function, so the rig takes its own reference, which the
  // destructor releases.
  hal->AddRef();
  uacDevice = static_cast<CUacDevice*>(AudioHal::FromInterface(hal));
  // The cast is valid only for devices made by CreateUac1Device. With another creator this stays
  // null and tests have to work through uacDevice.
  device = m_Create == CreateUac1Device ? static_cast<CUac1Device*>(uacDevice) : nullptr;
  return hal->Initialize(nullptr, stack.Fdo(), headset->DeviceObject(), stack.Pdo());
}

// Needs a successful Start, as hal is used without a test. Each step runs only while the status is
// good, so the first failure is the one returned.
NTSTATUS Uac1Rig::InstallFilters() {
  NTSTATUS status = PcNewPort(&topologyPort, CLSID_PortTopology);
  if (NT_SUCCESS(status)) status = CreateMiniportTopology(&topologyMiniport, CLSID_PortTopology, nullptr, NonPagedPool);
  // The topology port is initialized and registered before the loop, because each engine is handed
  // it in SetTopology.
  if (NT_SUCCESS(status)) status = topologyPort->Init(stack.Fdo(), nullptr, topologyMiniport, hal, nullptr);
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(stack.Fdo(), u"Topology", topologyPort);
  ADAPTER_EXTENSION* extension = GetAdapterExtension(stack.Fdo());
  for (ULONG i = 0; NT_SUCCESS(status) && i < hal->GetEngineCount(); ++i) {
    IStreamEngine* engine = Engine(i);
    const ULONG type = engine->GetEndpointType();
    // A reference, so the increment below persists: a second engine of the same type and direction
    // gets the next number, while playback and capture are counted apart.
    UCHAR& counter = engine->IsCapture() ? extension->CaptureNameCounters[type] : extension->RenderNameCounters[type];
    WCHAR name[kNameChars];
    status = FormatEngineName(name, sizeof name, engine->IsCapture(), type, counter++);
    if (NT_SUCCESS(status)) status = engine->SetName(name);
    if (NT_SUCCESS(status)) status = engine->SetMiniportCreator(CreateMiniportWaveCyclic, CLSID_PortWaveCyclic);
    if (NT_SUCCESS(status)) status = engine->SetTopology(topologyPort, topologyMiniport);
    if (NT_SUCCESS(status)) status = engine->Install(stack.Fdo(), nullptr, hal);
  }
  // Entities start only after every engine has been installed.
  return NT_SUCCESS(status) ? hal->StartEntities() : status;
}

IAudioEntity* Uac1Rig::Entity(ULONG id) const {
  IAudioEntity* entity = nullptr;
  return hal != nullptr && NT_SUCCESS(hal->GetEntity(id, &entity)) ? entity : nullptr;
}

IStreamEngine* Uac1Rig::Engine(ULONG index) const {
  IStreamEngine* engine = nullptr;
  return hal != nullptr && NT_SUCCESS(hal->GetEngine(index, &engine)) ? engine : nullptr;
}

IAudioEntity* Uac1Rig::FindEntity(ULONG type, ULONG skip) const {
  for (ULONG i = 0; hal != nullptr && i < hal->GetEntityCount(); ++i) {
    IAudioEntity* entity = Entity(i);
    // The skip count drops only on a type match, since the second operand is evaluated only then.
    // With skip 1 the first match is passed over and the second returned.
    if (entity->GetType() == type && skip-- == 0) return entity;
  }
  return nullptr;
}

IAudioEntity* Uac1Rig::FindEffectNode(const GUID& name) const {
  // Each round searches again from the start for the next DSP node, and the loop ends when
  // FindEntity finds no more. Nodes without IDspNode or a name GUID are passed over.
  for (ULONG skip = 0; IAudioEntity* entity = FindEntity(kNodeDsp, skip); ++skip) {
    CInterface<IDspNode> node(entity, IID_IDspNode);
    GUID guid{};
    if (node && NT_SUCCESS(node->GetNameGuid(&guid)) && guid == name) return entity;
  }
  return nullptr;
}

std::u16string Uac1Rig::EngineName(ULONG index) const {
  // Zeroed so that a missing engine yields an empty string.
  WCHAR name[100] = {};
  if (IStreamEngine* engine = Engine(index)) engine->GetName(name);
  return name;
}
