// The generic Class 1 device: creation, start (product string, chip registers, capabilities),
// capability queries, the status thread and what a status word does.

#include "uac/Uac1Device.h"

#include <cstring>

#include "common/UsbDeviceAccess.h"
#include "core/AudioEntity.h"
#include "uac/StatusTransfer.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"
#include "uac/ProductString.h"

namespace {


// Capability words of the record (DWORDs 0, 4 and 6 are the device's).
constexpr ULONG kFeatures = 0;
constexpr ULONG kFeatures2 = 4;
constexpr ULONG kFlags = 6;

// Chip registers read with vendor requests to the "other" recipient: (bRequest, wValue).
struct ChipRegister {
  UCHAR request;
  USHORT address;
};
constexpr ChipRegister kModelRegister = {2, 0x0051};
constexpr ChipRegister kConfigRegisterA = {0, 0x001A};
constexpr ChipRegister kConfigRegisterB = {0, 0x0020};
constexpr UCHAR kModelWithFeatures = 0x1F;

// Devices that start without a product string, with the record they get.
struct StringlessDevice {
  USHORT vendor;
  USHORT product;
  ULONG features;
  ULONG features2;
};
constexpr StringlessDevice kStringlessDevices[] = {
    {0xE839, 0x7B52, 0x24, 0},
    {0xE94E, 0x8C3E, 0x3C0264, 12},
};

// "2975" chips with register 0x51 = 0x1F.
constexpr ULONG kChipFeatures = 0x3E10A0;
constexpr ULONG kChipFeaturesVariant = 0x3E00A5;
constexpr ULONG kChipFlags = 0x41;
constexpr USHORT kVariantVendor = 0xE72D;
constexpr USHORT kVariantProducts[] = {0x6E41, 0x6E42, 0x6E43};
constexpr USHORT kReducedVendor = 0xE4B6;
constexpr USHORT kReducedProduct = 0x3A1F;
constexpr ULONG kReducedFeatureBit = 0x1000;
// "DVR843" chips by registers 0x1A (bits 1-3) and 0x20 (bit 1 clear).
constexpr UCHAR kConfigAMask = 0x0E;
constexpr UCHAR kConfigAPlain = 0x08;
constexpr UCHAR kConfigALowLatency = 0x0E;
constexpr UCHAR kConfigBBlocked = 0x02;
constexpr ULONG kDvrFeatures = 0x3E087;
constexpr ULONG kDvrLowLatencyFlags = 0x2;
// One device reports a microphone capture engine with an extra feature bit and no second word.
constexpr USHORT kMicVendor = 0xE4B6;
constexpr USHORT kMicProduct = 0x3A15;
constexpr ULONG kMicCaptureBit = 0x800000;

}  // namespace

CUac1Device::CUac1Device(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CUacDevice(outerUnknown, vendorId, productId, kObjectTag) {}

NTSTATUS CreateUac1Device(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac1Device>(unknown, outer, vendorId, productId);
}

// ---- start ----------------------------------------------------------------------------------------------

NTSTATUS CUac1Device::Start() {
  // The product string decides the capability words, then the control interface is parsed and, if
  // that worked, the streaming ones.
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  auto* product = static_cast<ProductString*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ProductString), kStringTag));
  if (product == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = ReadProductString(usb.Get(), product);
  // ClassifyProduct sets the words a product needs and no others, so the rest have to be 0 here,
  // also on a second start.
  std::memset(m_Capabilities, 0, sizeof m_Capabilities);
  if (NT_SUCCESS(status)) {
    status = ClassifyProduct(usb.Get(), *product);
  } else if (status != STATUS_INSUFFICIENT_RESOURCES) {
    // status still holds the failed string read. A listed device turns it into success, as 0xE94E,
    // 0x8C3E does with features 0x3C0264 and 12; for another device the start ends with that
    // failure.
    for (const StringlessDevice& d : kStringlessDevices) {
      if (d.vendor != m_VendorId || d.product != m_ProductId) continue;
      m_Capabilities[kFeatures] = d.features;
      m_Capabilities[kFeatures2] = d.features2;
      status = STATUS_SUCCESS;
    }
  }
  ExFreePoolWithTag(product, kStringTag);
  if (NT_SUCCESS(status)) status = ParseControlInterface();
  if (NT_SUCCESS(status)) status = ParseStreamingInterfaces();
  return status;
}

NTSTATUS CUac1Device::ReadChipRegister(IUsbDeviceAccess* usb, UCHAR request, USHORT address, UCHAR* value) {
  *value = 0;
  // The URB and the one-byte target live on the stack, so SubmitUrbSync must be done with both
  // when it returns.
  URB urb{};
  UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                        USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, request, address, 0, value, nullptr, 1,
                        nullptr);
  return usb->SubmitUrbSync(&urb);
}

NTSTATUS CUac1Device::ClassifyProduct(IUsbDeviceAccess* usb, const ProductString& product) {
  UCHAR a = 0;
  UCHAR b = 0;
  if (ProductStartsWith(product, u"2975")) {
    NTSTATUS status = ReadChipRegister(usb, kModelRegister.request, kModelRegister.address, &a);
    // A failed read ends the start, but another model value returns success with the record left
    // at 0.
    if (!NT_SUCCESS(status) || a != kModelWithFeatures) return status;
    m_Capabilities[kFeatures] = kChipFeatures;
    for (USHORT p : kVariantProducts)
      if (m_VendorId == kVariantVendor && m_ProductId == p) m_Capabilities[kFeatures] = kChipFeaturesVariant;
    // 0x3E10A0 without bit 0x1000 is 0x3E00A0.
    if (m_VendorId == kReducedVendor && m_ProductId == kReducedProduct) m_Capabilities[kFeatures] &= ~kReducedFeatureBit;
    m_Capabilities[kFlags] = kChipFlags;
    return STATUS_SUCCESS;
  }
  if (!ProductStartsWith(product, u"DVR843")) return STATUS_SUCCESS;
  NTSTATUS status = ReadChipRegister(usb, kConfigRegisterA.request, kConfigRegisterA.address, &a);
  if (NT_SUCCESS(status)) status = ReadChipRegister(usb, kConfigRegisterB.request, kConfigRegisterB.address, &b);
  if (!NT_SUCCESS(status)) return status;
  // Bits 1 to 3 pick the model: 0x09 gives 0x08, plain, and 0x0F gives 0x0E, low latency. Another
  // value, or bit 1 set in the second register, makes the start fail.
  const UCHAR model = a & kConfigAMask;
  if ((b & kConfigBBlocked) != 0 || (model != kConfigAPlain && model != kConfigALowLatency)) return STATUS_UNSUCCESSFUL;
  m_Capabilities[kFeatures] = kDvrFeatures;
  if (model == kConfigALowLatency) m_Capabilities[kFlags] = kDvrLowLatencyFlags;
  return STATUS_SUCCESS;
}

// record needs room for kCapabilityDwords words, which are cleared first. The microphone product
// is tested before the endpoint type, so it gets its words for S/PDIF too; on other products
// S/PDIF gets zeros and still success.
NTSTATUS CUac1Device::QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) {
  if (record == nullptr) return STATUS_UNSUCCESSFUL;
  std::memset(record, 0, kCapabilityDwords * sizeof(ULONG));
  if (m_VendorId == kMicVendor && m_ProductId == kMicProduct) {
    record[kFeatures] = m_Capabilities[kFeatures] | (isCapture && endpointType == kEndpointMic ? kMicCaptureBit : 0);
    record[kFlags] = m_Capabilities[kFlags];
  } else if (endpointType != kEndpointSpdif) {
    record[kFeatures] = m_Capabilities[kFeatures];
    record[kFeatures2] = m_Capabilities[kFeatures2];
    record[kFlags] = m_Capabilities[kFlags];
  }
  return STATUS_SUCCESS;
}

// ---- status thread ----------------------------------------------------------------------------------------

NTSTATUS CUac1Device::StartEntities() {
  // CUac1DeviceA calls this with m_DeviceLock already held, so the lock must let the same thread
  // in twice.
  CMutexGuard guard(m_DeviceLock);
  if (StatusThreadRunning()) return STATUS_SUCCESS;
  const NTSTATUS status = StartStatusThread();
  return NT_SUCCESS(status) ? AudioHal::StartEntities() : status;
}

NTSTATUS CUac1Device::StopEntities() {
  CMutexGuard guard(m_DeviceLock);
  AudioHal::StopEntities();
  StopStatusThread();
  return STATUS_SUCCESS;
}

// The first interrupt IN pipe of status-word packets.
UCHAR CUac1Device::FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) {
  // kNoPipe bounds the index as well, so a found pipe can't be mistaken for the not-found value.
  for (ULONG i = 0; i < info.NumberOfPipes && i < kNoPipe; ++i) {
    const USBD_PIPE_INFORMATION& pipe = info.Pipes[i];
    if (USB_ENDPOINT_DIRECTION_IN(pipe.EndpointAddress) && pipe.PipeType == UsbdPipeTypeInterrupt &&
        pipe.MaximumPacketSize == AUDIO_STATUS_WORD_BYTES)
      return static_cast<UCHAR>(i);
  }
  return kNoPipe;
}

void CUac1Device::StatusThread() {
  {
    // PsTerminateSystemThread does not return, so a transfer declared outside this block would not
    // be destroyed. The block also ends its IRP before StatusThreadDone reports the end.
    CStatusTransfer transfer(GetOuterUnknown(), kObjectTag, AUDIO_STATUS_WORD_BYTES);
    NTSTATUS status = transfer.Ready() ? transfer.Send(StatusPipe()) : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status)) {
      // With the first transfer out, each entity is treated once as if it had reported a change,
      // which brings its state up to date.
      CLinkedList::Position position = m_UacEntities->GetHeadPosition();
      CUacEntity* entity = nullptr;
      while (m_UacEntities->NextPointer(&position, &entity)) OnStatusInterrupt(entity->GetId());
    }
    PVOID objects[] = {transfer.Event(), StopEvent()};
    while (NT_SUCCESS(status)) {
      // Index 0 is the transfer; the stop event or a failed wait leaves the loop.
      if (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr) != STATUS_WAIT_0)
        break;
      status = transfer.Complete();
      if (!NT_SUCCESS(status)) break;
      const UCHAR* word = transfer.Data();
      // Both bytes must have arrived and the word must come from the audio control interface; its
      // second byte is the id of the entity that changed.
      if (transfer.Received() >= AUDIO_STATUS_WORD_BYTES &&
          (word[0] & AUDIO_STATUS_ORIGINATOR_MASK) == AUDIO_STATUS_ORIGINATOR_AC)
        OnStatusInterrupt(word[1]);
      // The word has to be used up before this, since Send clears the buffer.
      status = transfer.Send(StatusPipe());
    }
  }  // the transfer is cancelled when still out, waited for and freed
  StatusThreadDone();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// Passes a change on by the kind of entity. A terminal leads to InstallEngines; for another unit
// its nodes read their settings again and listeners are told. The status thread calls it for a
// received word, and CUac1DeviceA when it reinstalls an engine.
NTSTATUS CUac1Device::OnStatusInterrupt(ULONG usbId) {
  CUacEntity* entity = nullptr;
  NTSTATUS status = FindUacEntity(usbId, &entity);
  ULONG nodeId = 0;
  if (NT_SUCCESS(status)) status = entity->OnInterrupt(0, 0, &nodeId);
  if (!NT_SUCCESS(status)) return status;
  const ULONG type = entity->GetType();
  if (type == AUDIO_AC_INPUT_TERMINAL || type == AUDIO_AC_OUTPUT_TERMINAL) return InstallEngines();
  ULONG count = 0;
  entity->GetNodeCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* node = nullptr;
    if (!NT_SUCCESS(entity->GetNode(i, &node))) continue;
    // Read before the broadcast, so a listener that asks the node at once finds the new value.
    node->ReadSettings();
    BroadcastEntityChange(AudioHal::GetCallbackObject(), node->GetId());
  }
  return STATUS_SUCCESS;
}
