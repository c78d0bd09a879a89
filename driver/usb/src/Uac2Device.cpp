// The Class 2 device: creation, start, capabilities, the status thread with its interrupt and bulk
// transfers and what an interrupt message does, and the pause of engine reinstallation.

#include "uac/Uac2Device.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/UsbDeviceAccess.h"
#include "core/AudioEntity.h"
#include "core/Settings.h"
#include "uac/StatusTransfer.h"
#include "usb/usbaudio.h"

namespace {

// Capability words of the record.
constexpr ULONG kFeatures = 0;
constexpr ULONG kFeatures2 = 4;
constexpr ULONG kFlags = 6;

// The device's own capability record by product: the products that can serve the low-latency
// interface; every other device's record is zero.
struct ProductCapabilities {
  USHORT vendor;
  USHORT product;
  ULONG features;
  ULONG flags;
};
constexpr ProductCapabilities kProductCapabilities[] = {
    {0xE5C3, 0x4C61, 0, kCapabilityDword6LowLatency}, {0xE5C3, 0x4C16, 0, kCapabilityDword6LowLatency},
    {0xE5C3, 0x4C3B, 0, kCapabilityDword6LowLatency}, {0xE61A, 0x5D27, 0, kCapabilityDword6LowLatency},
    {0xE61A, 0x5D26, 0, kCapabilityDword6LowLatency},
};

// One product answers per endpoint type whatever the direction.
constexpr USHORT kFixedVendor = 0xE5C3;
constexpr USHORT kFixedProduct = 0x4C1F;
struct FixedRecord {
  ULONG endpointType;
  ULONG features;
  ULONG flags;
};
constexpr FixedRecord kFixedRecords[] = {{kEndpointHeadphone, 0x603F, 3}, {kEndpointMic, 0x29000, 0}};

constexpr ULONG kCaptureMicFeatures = 0x28000;
constexpr ULONG kCaptureFlags = 18;
constexpr ULONG kRenderFeatures = 0x3FE0FF;
constexpr LONGLONG kHundredNsPerMs = 10'000;

// Interrupt message fields.
constexpr ULONG kInfo = 0;
constexpr ULONG kAttribute = 1;
constexpr ULONG kChannel = 2;
constexpr ULONG kControl = 3;
constexpr ULONG kInterface = 4;
constexpr ULONG kEntity = 5;
constexpr ULONG kNoNode = ~0u;

}  // namespace

CUac2Device::CUac2Device(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CUacDevice(outerUnknown, vendorId, productId, kObjectTag) {}

NTSTATUS CreateUac2Device(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac2Device>(unknown, outer, vendorId, productId);
}

NTSTATUS CUac2Device::Start() {
  std::memset(m_Capabilities, 0, sizeof m_Capabilities);
  for (const ProductCapabilities& p : kProductCapabilities) {
    if (p.vendor != m_VendorId || p.product != m_ProductId) continue;
    m_Capabilities[kFeatures] = p.features;
    m_Capabilities[kFlags] = p.flags;
  }
  NTSTATUS status = ParseControlInterface();
  if (NT_SUCCESS(status)) status = ParseStreamingInterfaces();
  return status;
}

NTSTATUS CUac2Device::QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) {
  if (record == nullptr) return STATUS_UNSUCCESSFUL;
  std::memset(record, 0, kCapabilityDwords * sizeof(ULONG));
  if (m_VendorId == kFixedVendor && m_ProductId == kFixedProduct) {
    for (const FixedRecord& r : kFixedRecords) {
      if (r.endpointType != endpointType) continue;
      record[kFeatures] = r.features;
      record[kFlags] = r.flags;
    }
    return STATUS_SUCCESS;
  }
  if (isCapture != 0) {
    const bool microphone = endpointType == kEndpointMic || endpointType == kEndpointFrontMic ||
                            endpointType == kEndpointRecording;
    record[kFeatures] = microphone ? m_Capabilities[kFeatures] & kCaptureMicFeatures : 0;
    record[kFlags] = endpointType == kEndpointSpdif ? 0 : kCaptureFlags;
  } else if (endpointType == kEndpointSpdif) {
    record[kFlags] = GetEngineCount() == 1 ? m_Capabilities[kFlags] : 0;
  } else {
    record[kFeatures] = m_Capabilities[kFeatures] & kRenderFeatures;
    record[kFlags] = m_Capabilities[kFlags];
  }
  record[kFeatures2] = 0;
  return STATUS_SUCCESS;
}

// ---- reinstallation ----------------------------------------------------------------------------------

// "UpdateMiniportDelay" milliseconds, at most kMaxMiniportDelayMs; no value, no pause.
void CUac2Device::PauseBeforeInstall() {
  ULONG delay = 0;
  if (!NT_SUCCESS(ReadWriteSettingByName(m_FunctionDevice, kSettingRead, &delay, sizeof delay, u"UpdateMiniportDelay")))
    return;
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(std::min(delay, kMaxMiniportDelayMs)) * kHundredNsPerMs;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// ---- the status thread ----------------------------------------------------------------------------------

NTSTATUS CUac2Device::StartEntities() {
  CMutexGuard guard(m_DeviceLock);
  return StartStatusThread();
}

NTSTATUS CUac2Device::StopEntities() {
  CMutexGuard guard(m_DeviceLock);
  StopStatusThread();
  return STATUS_SUCCESS;
}

UCHAR CUac2Device::FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) {
  UCHAR interrupt = kNoPipe;
  m_BulkPipe = kNoPipe;
  for (ULONG i = 0; i < info.NumberOfPipes && i < kNoPipe; ++i) {
    const USBD_PIPE_INFORMATION& pipe = info.Pipes[i];
    if (!USB_ENDPOINT_DIRECTION_IN(pipe.EndpointAddress)) continue;
    const bool isInterrupt = pipe.PipeType == UsbdPipeTypeInterrupt && pipe.MaximumPacketSize == AUDIO2_INTERRUPT_BYTES;
    const bool isBulk = pipe.PipeType == UsbdPipeTypeBulk;
    if ((isInterrupt && interrupt != kNoPipe) || (isBulk && m_BulkPipe != kNoPipe)) break;
    if (isInterrupt) interrupt = static_cast<UCHAR>(i);
    if (isBulk) m_BulkPipe = static_cast<UCHAR>(i);
  }
  return interrupt;
}

USBD_PIPE_HANDLE CUac2Device::BulkPipe() const { return m_ControlInterfaceInfo->Pipes[m_BulkPipe].PipeHandle; }

// The interrupt transfer and, when the interface has one, a bulk read whose data is not used, both
// sent again as they come back; a failure on either ends the thread. Whichever way it ends, both are
// cancelled while still out and waited for before they are freed.
void CUac2Device::StatusThread() {
  {
    CStatusTransfer interrupt(GetOuterUnknown(), kObjectTag, AUDIO2_INTERRUPT_BYTES);
    std::optional<CStatusTransfer> bulk;
    if (m_BulkPipe != kNoPipe) bulk.emplace(GetOuterUnknown(), kObjectTag, kBulkBytes);
    const bool ready = interrupt.Ready() && (!bulk || bulk->Ready());
    NTSTATUS status = ready ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status) && bulk) status = bulk->Send(BulkPipe());
    if (NT_SUCCESS(status)) status = interrupt.Send(StatusPipe());
    PVOID objects[] = {interrupt.Event(), StopEvent(), bulk ? bulk->Event() : nullptr};
    const ULONG count = bulk ? 3 : 2;
    while (NT_SUCCESS(status)) {
      const NTSTATUS wait = KeWaitForMultipleObjects(count, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
      if (wait == STATUS_WAIT_0) {
        status = interrupt.Complete();
        if (NT_SUCCESS(status)) OnInterruptMessage(interrupt.Data(), interrupt.Received());
        if (NT_SUCCESS(status)) status = interrupt.Send(StatusPipe());
      } else if (wait == STATUS_WAIT_0 + 2) {
        status = bulk->Complete();
        if (NT_SUCCESS(status)) status = bulk->Send(BulkPipe());
      } else {
        break;  // stop
      }
    }
  }
  StatusThreadDone();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// Class-specific interface messages of this AudioControl interface that report a CUR change; the
// others (vendor-specific, endpoint, another attribute or interface, cut short) are dropped.
void CUac2Device::OnInterruptMessage(const UCHAR* message, ULONG bytes) {
  if (bytes < AUDIO2_INTERRUPT_BYTES || (message[kInfo] & (AUDIO2_INTERRUPT_VENDOR | AUDIO2_INTERRUPT_ENDPOINT)) != 0 ||
      message[kAttribute] != AUDIO2_INTERRUPT_CUR || message[kInterface] != m_ControlInterface)
    return;
  OnStatusInterrupt(message[kEntity], message[kControl], message[kChannel]);
}

NTSTATUS CUac2Device::OnStatusInterrupt(ULONG usbId, ULONG control, ULONG channel) {
  CUacEntity* entity = nullptr;
  NTSTATUS status = FindUacEntity(usbId, &entity);
  ULONG nodeId = kNoNode;
  if (NT_SUCCESS(status)) status = entity->OnInterrupt(control, channel, &nodeId);
  if (!NT_SUCCESS(status)) return status;
  const ULONG type = entity->GetType();
  if (type == AUDIO_AC_INPUT_TERMINAL || type == AUDIO_AC_OUTPUT_TERMINAL)
    return control == AUDIO2_TE_CONNECTOR ? InstallEngines() : STATUS_SUCCESS;
  if (nodeId != kNoNode) BroadcastEntityChange(AudioHal::GetCallbackObject(), nodeId);
  return STATUS_SUCCESS;
}
