// The adapter's start: descriptors, configuration, bus interface, the device factory, the created
// device's start and the low-latency defaults.

#include <cstring>

#include "adapter/AdapterCommon.h"
#include "AdapterInternal.h"
#include "AsioInternal.h"
#include "adapter/DeviceClasses.h"
#include "common/StreamEngineInterface.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

using asio_internal::kLowLatencyDevices;
using asio_internal::LowLatencyDevice;

namespace {

// Offsets follow the standard USB device descriptor; the two ids are 16-bit fields, the two string
// indexes single bytes.
constexpr ULONG kDeviceDescriptorBytes = 18;
constexpr ULONG kVendorOffset = 8;
constexpr ULONG kProductOffset = 10;
constexpr ULONG kManufacturerIndexOffset = 14;
constexpr ULONG kProductIndexOffset = 15;
// bInterfaceNumber is one byte, so a walk over 0 to 255 meets every number an interface can have.
constexpr LONG kInterfaceNumbers = 256;
constexpr ULONG kNoTransferLimit = 0xFFFFFFFF;
constexpr UCHAR kProtocolClass2 = 0x20;
constexpr ULONG kSelectiveSuspendEnabled = 1;
constexpr ULONG kFlagsDword = 6;  // of the capability record

// Low-latency start-up values (the devices whose default sample type differs: AsioInternal.h).
constexpr ULONG kDefaultSampleType = 16;
constexpr ULONG kDefaultLatencyIndex = 4;
constexpr ULONG kDefaultSampleRate = 48000;

// USB descriptors are little-endian: bytes 0x34, 0x12 give 0x34 | 0x1200 = 0x1234. Reading byte by
// byte also avoids an unaligned access.
USHORT Read16(const UCHAR* bytes) { return static_cast<USHORT>(bytes[0] | bytes[1] << 8); }

}  // namespace

// The result is that of AudioHal::Initialize alone; a missing selective-suspend setting just
// leaves the feature off.
NTSTATUS CAdapterCommon::Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                                    PDEVICE_OBJECT physicalDevice) {
  WriteUCharRelease(&m_DevicePresent, 1);
  ImportIniSettings(functionDevice);  // any failure only skips the import
  const NTSTATUS status = AudioHal::Initialize(resources, functionDevice, lowerDevice, physicalDevice);
  // Starts at zero because the registry value may be shorter than four bytes: a one-byte value 1
  // fills only the low byte, and the rest must already be 0.
  ULONG enabled = 0;
  m_SelectiveSuspend = NT_SUCCESS(ReadSelectiveSuspendSetting(kSelectiveSuspendEnabled, sizeof enabled, &enabled)) &&
                       enabled != 0;
  m_IdleIrp = nullptr;
  m_IdlePending = 0;
  m_ActiveStreams = 0;
  // 1 is the resting value, not a hold: IsIdleAllowed wants exactly 1, and CancelIdleRequest
  // raises it to 2 while it waits, which keeps new idle requests out.
  m_IdleHold = 1;
  // Comes last because the timer's DPC reads the hold and stream counts set above.
  if (NT_SUCCESS(status) && m_SelectiveSuspend) StartIdleTimer();
  return status;
}

// Each step runs only if the one before succeeded, since it uses its results: the configuration
// descriptor feeds SelectConfiguration and CreateAudioDevice, and the latter sets m_DeviceHal,
// which is non-null whenever it succeeds.
NTSTATUS CAdapterCommon::Start() {
  m_IrpStackSize = static_cast<UCHAR>(m_FunctionDevice->StackSize + 1);
  NTSTATUS status = GetDeviceDescriptors();
  if (NT_SUCCESS(status)) status = SelectConfiguration();
  if (NT_SUCCESS(status)) status = QueryBusInterface();
  if (NT_SUCCESS(status)) status = CreateAudioDevice();
  if (NT_SUCCESS(status)) status = m_DeviceHal->Initialize(nullptr, m_FunctionDevice, m_LowerDevice, m_PhysicalDevice);
  if (!NT_SUCCESS(status)) return status;
  // Needs the ids and string indexes from GetDeviceDescriptors. It returns nothing, so a name that
  // can't be read or written doesn't stop the start.
  UpdateFriendlyName();
  status = AsioAllocateRings();
  if (NT_SUCCESS(status)) ReadLowLatencyDefaults();
  return status;
}

// ---- descriptors -----------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::GetDeviceDescriptors() {
  UCHAR device[kDeviceDescriptorBytes];
  ULONG received = 0;
  const NTSTATUS status = ReadDescriptorSync(*this, kUsbTag, USB_DEVICE_DESCRIPTOR_TYPE, device, sizeof device, &received);
  if (!NT_SUCCESS(status)) return status;
  // Both the byte count and the descriptor's own bLength must be 18; after a shorter reply the
  // fields below would be read from uninitialised stack.
  if (received != kDeviceDescriptorBytes || device[0] != kDeviceDescriptorBytes) return STATUS_UNSUCCESSFUL;
  m_VendorId = Read16(device + kVendorOffset);
  m_ProductId = Read16(device + kProductOffset);
  m_ManufacturerIndex = device[kManufacturerIndexOffset];
  m_ProductIndex = device[kProductIndexOffset];
  return ReadConfigurationDescriptor(*this, kUsbTag, &m_Configuration);
}

// ---- configuration ---------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::SelectConfiguration() {
  if (m_Configuration == nullptr || m_Configuration->bNumInterfaces == 0) return STATUS_UNSUCCESSFUL;
  const ULONG count = m_Configuration->bNumInterfaces;
  // One entry more than there are interfaces: the zeroed last one, with its null descriptor, ends
  // the list for USBD_CreateConfigurationRequestEx.
  const SIZE_T listBytes = (count + 1) * sizeof(USBD_INTERFACE_LIST_ENTRY);
  auto* list = static_cast<PUSBD_INTERFACE_LIST_ENTRY>(ExAllocatePoolWithTag(NonPagedPool, listBytes, kUsbTag));
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(list, 0, listBytes);
  ULONG found = 0;
  // Interface numbers may have gaps, so each is tried at alternate setting 0. With interfaces 0
  // and 2, count is 2: number 0 fills list[0], 1 finds nothing, 2 fills list[1] and the loop ends.
  // The test on found also keeps the terminator from being overwritten.
  for (LONG number = 0; number < kInterfaceNumbers && found < count; ++number) {
    PUSB_INTERFACE_DESCRIPTOR d =
        USBD_ParseConfigurationDescriptorEx(m_Configuration, m_Configuration, number, 0, -1, -1, -1);
    if (d != nullptr) list[found++].InterfaceDescriptor = d;
  }
  NTSTATUS status = found == count ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  PURB urb = NT_SUCCESS(status) ? USBD_CreateConfigurationRequestEx(m_Configuration, list) : nullptr;
  if (NT_SUCCESS(status) && urb == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  if (NT_SUCCESS(status)) {
    USBD_INTERFACE_INFORMATION& first = urb->UrbSelectConfiguration.Interface;
    for (ULONG p = 0; p < first.NumberOfPipes; ++p) {
      first.Pipes[p].MaximumTransferSize = kNoTransferLimit;
      first.Pipes[p].PipeFlags = 0;
    }
    status = SubmitUrbSync(urb);
  }
  // The interface blocks lie inside the URB, so they must be copied before it is freed.
  if (NT_SUCCESS(status)) status = CopyInterfaces(urb);
  // The USBD library allocated this URB, not this method, hence the free without kUsbTag.
  if (urb != nullptr) ExFreePool(urb);
  ExFreePoolWithTag(list, kUsbTag);
  return status;
}

// Copies each returned interface block from where the request put it, never past the URB's end.
NTSTATUS CAdapterCommon::CopyInterfaces(PURB urb) {
  const ULONG count = m_Configuration->bNumInterfaces;
  auto* copies =
      static_cast<PUSBD_INTERFACE_INFORMATION*>(ExAllocatePoolWithTag(NonPagedPool, count * sizeof(PVOID), kUsbTag));
  if (copies == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(copies, 0, count * sizeof(PVOID));
  // The members take the zeroed array before the loop, so when FreeResources is called part way
  // the slots not yet filled are null.
  m_Interfaces = copies;
  m_InterfaceCount = count;
  const auto* start = reinterpret_cast<const UCHAR*>(urb);
  const auto* end = start + urb->UrbHeader.Length;
  const auto* at = reinterpret_cast<const UCHAR*>(&urb->UrbSelectConfiguration.Interface);
  for (ULONG i = 0; i < count; ++i) {
    const auto* info = reinterpret_cast<const USBD_INTERFACE_INFORMATION*>(at);
    // Order matters: the space left must hold a block without pipes before Length may be read, and
    // only then is Length checked against both that minimum and the space left. With 40 bytes
    // left, a Length of 56 is refused.
    if (static_cast<SIZE_T>(end - at) < GET_USBD_INTERFACE_SIZE(0) || info->Length < GET_USBD_INTERFACE_SIZE(0) ||
        info->Length > static_cast<SIZE_T>(end - at)) {
      FreeResources();
      return STATUS_UNSUCCESSFUL;
    }
    copies[i] = static_cast<PUSBD_INTERFACE_INFORMATION>(ExAllocatePoolWithTag(NonPagedPool, info->Length, kUsbTag));
    if (copies[i] == nullptr) {
      FreeResources();
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memcpy(copies[i], info, info->Length);
    // Blocks follow one another without a gap, so each one's Length leads to the next.
    at += info->Length;
  }
  m_ConfigurationHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
  return STATUS_SUCCESS;
}

// ---- bus interface ---------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::QueryBusInterface() {
  const NTSTATUS status = QueryUsbBusInterface(*this, &m_Bus);
  if (NT_SUCCESS(status)) m_HighSpeed = BusIsHighSpeed(m_Bus);
  return status;
}

// ---- device factory --------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::CreateAudioDevice() {
  if (m_Configuration == nullptr) return STATUS_UNSUCCESSFUL;
  // -1 matches anything, so this finds the first audio-control interface whatever its number,
  // alternate setting or protocol.
  PUSB_INTERFACE_DESCRIPTOR control = USBD_ParseConfigurationDescriptorEx(
      m_Configuration, m_Configuration, -1, -1, USB_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, -1);
  if (control == nullptr) return STATUS_UNSUCCESSFUL;
  m_ControlInterface = control->bInterfaceNumber;
  // A first choice from the protocol alone. Protocol 0x20 and refused devices keep it; for others
  // the product string is read and the choice made again.
  DeviceClass deviceClass = ChooseDeviceClass(control->bInterfaceProtocol, nullptr);
  if (control->bInterfaceProtocol != kProtocolClass2 && deviceClass != DeviceClass::kRefused) {
    auto* product = static_cast<ProductString*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ProductString), kUsbTag));
    if (product == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS read = ReadProductString(this, product);
    // Only lack of memory ends the start here; after any other read failure the class is chosen
    // with a null product.
    if (read == STATUS_INSUFFICIENT_RESOURCES) {
      ExFreePoolWithTag(product, kUsbTag);
      return read;
    }
    deviceClass = ChooseDeviceClass(control->bInterfaceProtocol, NT_SUCCESS(read) ? product : nullptr);
    ExFreePoolWithTag(product, kUsbTag);
  }
  m_DeviceClass = deviceClass;
  PUNKNOWN device = nullptr;
  NTSTATUS status = CreateDeviceOfClass(deviceClass, &device, static_cast<IUsbDeviceAccess*>(this), m_VendorId,
                                        m_ProductId);
  if (!NT_SUCCESS(status)) return status;
  // Stored before the interface queries, so the member holds the device even if one of them fails.
  m_Device = device;
  return KeepDeviceInterfaces(device);
}

// The device's interfaces, kept without the adapter references their queries added (the device is
// aggregated: its references are the adapter's).
NTSTATUS CAdapterCommon::KeepDeviceInterfaces(PUNKNOWN device) {
  NTSTATUS status = device->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&m_DeviceHal));
  if (!NT_SUCCESS(status)) {
    m_DeviceHal = nullptr;
    return status;
  }
  // Called on the adapter itself: the query's reference was counted there, and the kept pointer
  // owns none.
  Release();
  // Topology is optional: a failure leaves a null pointer and doesn't touch status.
  if (NT_SUCCESS(device->QueryInterface(IID_IAudioDeviceTopology, reinterpret_cast<PVOID*>(&m_DeviceTopology))))
    Release();
  else
    m_DeviceTopology = nullptr;
  // This query's status is the method's result, so a device without power management fails the
  // start. The pointer is nulled because PowerChangeState tests it before each call.
  status = device->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&m_DevicePower));
  if (NT_SUCCESS(status))
    Release();
  else
    m_DevicePower = nullptr;
  return status;
}

// ---- low-latency defaults --------------------------------------------------------------------------------

void CAdapterCommon::ReadLowLatencyDefaults() {
  // Defaults go in first and the reads' results are ignored, so a read that stores nothing leaves
  // 16, 16, 4 and 48000.
  m_LowLatency = {kDefaultSampleType, kDefaultSampleType, kDefaultLatencyIndex, kDefaultSampleRate};
  ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &m_LowLatency.currentSampleType, sizeof(ULONG),
                         u"ASIOMLDataBitDepth");
  ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &m_LowLatency.defaultSampleType, sizeof(ULONG),
                         u"ASIOMLDataBitDepth");
  ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &m_LowLatency.latencyIndex, sizeof(ULONG),
                         u"ASIOMLDataLatency");
  ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &m_LowLatency.sampleRate, sizeof(ULONG), u"ASIOMLSampleRate");
  // Must follow the reads, as it may replace both sample types they filled.
  ApplyDeviceSampleType();
  AsioLoadDefaults();
}

// At the first engine that can serve the low-latency interface, a device without a stored sample
// type gets its own default.
void CAdapterCommon::ApplyDeviceSampleType() {
  // Engines without the low-latency flag are skipped; the first with it settles the matter, as
  // every path beyond that test returns.
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    ULONG record[kCapabilityDwords] = {};
    GetEngineCapabilities(i, record);
    if ((record[kFlagsDword] & kCapabilityDword6LowLatency) == 0) continue;
    ULONG stored = 0;
    // Only "not found" goes on. A stored value, or a read that failed otherwise, leaves the sample
    // types as they are.
    if (ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &stored, sizeof stored, u"ASIOMLDataBitDepth") !=
        STATUS_OBJECT_NAME_NOT_FOUND)
      return;
    for (const LowLatencyDevice& d : kLowLatencyDevices) {
      if (d.vendor != m_VendorId || d.product != m_ProductId) continue;
      ULONG type = d.sampleType;
      m_LowLatency.currentSampleType = m_LowLatency.defaultSampleType = type;
      // Once stored, the value is found at the next start, and the check above then returns before
      // this table is searched.
      ReadWriteSettingByName(m_FunctionDevice, kSettingWrite, &type, sizeof type, u"ASIOMLDataBitDepth");
      return;
    }
    // An unlisted device gets 16 in memory only; nothing is written, so the next start comes this
    // way again.
    m_LowLatency.currentSampleType = m_LowLatency.defaultSampleType = kDefaultSampleType;
    return;
  }
}
