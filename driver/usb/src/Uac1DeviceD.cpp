// Device variant D: start by sub-model, the parsers' choices and the feature unit with the render
// effect nodes.

#include "uac/Uac1DeviceD.h"

#include <cstring>

#include "common/UsbDeviceAccess.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "stream/RM7184Render.h"
#include "uac/ProductString.h"
#include "uac/Uac1Descriptors.h"
#include "usb/usbaudio.h"

namespace {

// Brings up a device whose capability record depends on a sub-model code taken from its product
// string. Start fills that record first, then parses the control and streaming interfaces and
// powers up, stopping at the first failure. The class supplies its own output terminals, feature
// units and render streams and leaves the rest to the base class. The feature unit adds two effect
// nodes and links them once both exist.
constexpr ULONG kFeatures = 0;
constexpr ULONG kFeatures2 = 4;
constexpr ULONG kFlags = 6;

// The capability record by sub-model code; one vendor's product of sub-model 6 has its own.
struct SubModelRow {
  UCHAR subModel;
  USHORT vendor;   // 0: any device
  USHORT product;
  ULONG features;
  ULONG features2;
  ULONG flags;
};
// The first matching row wins, so the row with a vendor must stay above the general row of the
// same sub-model. Device 0xED85/0xC94D of sub-model 6 gets flags 0x41, any other device of
// sub-model 6 gets 0x40.
constexpr SubModelRow kSubModels[] = {
    {6, 0xED85, 0xC94D, 0x3E0084, 0, 0x41},
    {6, 0, 0, 0x3E1084, 0, 0x40},
    {5, 0, 0, 0x20006, 8, 0},
};

constexpr ULONG kRenderMask = KSAUDIO_SPEAKER_7POINT1_SURROUND;

}  // namespace

NTSTATUS CreateUac1DeviceD(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac1DeviceD>(unknown, outer, vendorId, productId);
}

// The generic device's answers without IAudioDeviceTopology.
NTSTATUS CUac1DeviceD::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  return AudioHal::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac1DeviceD::Start() {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  ProductString product{};
  const NTSTATUS read = ::ReadProductString(usb.Get(), &product);
  // A failed string read passes 0, which no row of kSubModels has, so the start ends here with
  // STATUS_UNSUCCESSFUL.
  NTSTATUS status = FillCapabilities(NT_SUCCESS(read) ? ProductSubModel(product) : 0);
  if (NT_SUCCESS(status)) status = ParseControlInterface();
  if (NT_SUCCESS(status)) status = ParseStreamingInterfaces();
  if (NT_SUCCESS(status)) status = OnPowerUp();
  return status;
}

NTSTATUS CUac1DeviceD::FillCapabilities(UCHAR subModel) {
  std::memset(m_Capabilities, 0, sizeof m_Capabilities);
  for (const SubModelRow& row : kSubModels) {
    if (row.subModel != subModel) continue;
    if (row.vendor != 0 && (row.vendor != m_VendorId || row.product != m_ProductId)) continue;
    m_Capabilities[kFeatures] = row.features;
    m_Capabilities[kFeatures2] = row.features2;
    m_Capabilities[kFlags] = row.flags;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS CUac1DeviceD::ParseAudioControl(PVOID descriptor, ULONG length) {
  return ParseControlDescriptors(descriptor, length, AUDIO_PROTOCOL_CLASS_1, kUac1ControlRules);
}

NTSTATUS CUac1DeviceD::CreateEntity(UCHAR* descriptor) {
  const ULONG id = m_UacEntities->GetCount();
  switch (descriptor[2]) {
    case AUDIO_AC_OUTPUT_TERMINAL:
      return AdoptEntity(new (NonPagedPool, kObjectTag) CUac1OutputTerminal(nullptr, id), descriptor);
    case AUDIO_AC_FEATURE_UNIT:
      return AdoptEntity(new (NonPagedPool, kObjectTag) CDspFeatureUnit(nullptr, id), descriptor);
    default: return CUac1Device::CreateEntity(descriptor);
  }
}

// Only render streams get the engine of this variant; the terminal is not used for them.
NTSTATUS CUac1DeviceD::NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) {
  if (capture) return CUac1Device::NewStream(capture, interfaceNumber, terminal, engine);
  *engine = new (NonPagedPool, kObjectTag) CRM7184Render(nullptr, interfaceNumber);
  return *engine != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CUac1DeviceD::AddFormats(StreamingState& state, const UCHAR* descriptor) {
  const auto* f = reinterpret_cast<const AUDIO_FORMAT_TYPE_I_DESCRIPTOR*>(descriptor);
  if (state.engine == nullptr || state.engine->IsCapture() != 0) return CUac1Device::AddFormats(state, descriptor);
  if (f->bFormatType != FORMAT_TYPE_I && f->bFormatType != FORMAT_TYPE_III) return STATUS_INVALID_PARAMETER;
  // A format without channels or sample bytes is skipped with success, so it does not end the
  // parse.
  if (f->bNrChannels == 0 || f->bSubframeSize == 0) return STATUS_SUCCESS;
  // The channel count and speaker mask passed on are fixed for render; the descriptor's own
  // channel count only serves the zero test above.
  const WAVEFORMATEXTENSIBLE format = TypeIFormat(descriptor, kRenderChannels, kRenderMask);
  return AddTypeIFormats(state.engine, descriptor, FormatTag(state), state.alternateSetting, format);
}

// ---- the feature unit with the effect nodes ----------------------------------------------------------

NTSTATUS CDspFeatureUnit::BuildNodes(IAudioHal* device) {
  // BuildEffectNode stores a pointer only for an adopted node, so after the base build null means
  // that the effect is absent.
  m_MultiTap = nullptr;
  m_Qsh = nullptr;
  const NTSTATUS status = CUac1FeatureUnit::BuildNodes(device);
  if (NT_SUCCESS(status) && m_MultiTap != nullptr && m_Qsh != nullptr) m_MultiTap->SetSurroundFollows(true);
  return status;
}

// Takes the two effect controls for itself and hands every other control number to the base class.
NTSTATUS CDspFeatureUnit::BuildControlNode(IAudioHal* device, ULONG control) {
  if (control == kDspControl1) return BuildEffectNode(device, &m_MultiTap);
  if (control == kDspControl2) return BuildEffectNode(device, &m_Qsh);
  return CUac1FeatureUnit::BuildControlNode(device, control);
}

// A node that cannot be allocated is left out; one whose initialisation fails ends the build.
template <typename Node>
NTSTATUS CDspFeatureUnit::BuildEffectNode(IAudioHal* device, Node** built) {
  auto* node = new (NonPagedPool, Node::kPoolTag) Node(nullptr, device->GetEntityCount());
  if (node == nullptr) return STATUS_SUCCESS;
  node->AddRef();
  // Initialize runs first, as an argument, so AdoptNode receives its outcome and its own result
  // decides whether the build goes on.
  const NTSTATUS status = AdoptNode(
      device, node, node->Initialize(static_cast<IFeatureUnitControl*>(this), Node::kControl, DeviceObject()));
  if (NT_SUCCESS(status)) *built = node;
  return status;
}
