// Device variant A: start (chip identification, start flags, quirks, configuration rewrite), the
// register cache and its writer, the variant's parser choices and the polling thread.

#include "uac/Uac1DeviceA.h"

#include <cstring>
#include <type_traits>

#include "common/UsbDeviceAccess.h"
#include "core/Settings.h"
#include "stream/UsbCaptureStream.h"
#include "stream/UsbRenderStreamA.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1EntitiesA.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

// ---- chip registers and HID reports ----
struct RegisterDefault {
  USHORT value;
  USHORT flags;
};
// Row number and register number are the same. Start copies the rows to the cache, and
// InitRegisters sends registers 0 to 4 from there; register 5 ends its reset pulse at 0x3000, the
// value listed here.
constexpr RegisterDefault kInitialRegisters[CUac1DeviceA::kRegisterCount] = {
    {0x2004, 2}, {0x3002, 2}, {0xF800, 2}, {0x143F, 2}, {0x0000, 2}, {0x3000, 2}};
constexpr USHORT kFullMask = 0xFFFF;
constexpr ULONG kResetRegister = 5;
constexpr USHORT kResetBits = 0x3000;
constexpr LONGLONG kResetPulse = -10000;  // 1 ms, relative
constexpr USHORT kHidInterface = 3;
constexpr UCHAR kSetReport = 0x09;
constexpr UCHAR kGetReport = 0x01;
// A HID request carries the report type in the high byte of wValue, 2 for output and 1 for input,
// and the report id in the low byte.
constexpr USHORT kOutputReport = 0x0200;
constexpr USHORT kInputReport = 0x0100;
constexpr UCHAR kRegisterReportId = 0x20;
constexpr ULONG kRegisterReportBytes = 4;
constexpr ULONG kStatusReportBytes = 3;
constexpr UCHAR kStatusBit = 0x10;

// ---- chip identification and quirks ----
constexpr UCHAR kChipRequest = 0x81;
constexpr USHORT kChipByte9 = 9;
constexpr USHORT kChipByte8 = 8;
constexpr UCHAR kChipMatch9 = 0x9F;
constexpr UCHAR kChipMatch8 = 3;
constexpr ULONG kFeatures = 0;
constexpr ULONG kDefaultFeatures = 0x3FE08F;
constexpr ULONG kNoOutputTypes = 1u << kSupportHPOut | 1u << kSupportSpdifOut;

// Turns flag numbers into a mask with one bit per number: 1 and 3 give 0x0A. A flag number has to
// stay below 32.
constexpr ULONG Bits(std::initializer_list<VariantAFlag> flags) {
  ULONG bits = 0;
  for (VariantAFlag f : flags) bits |= 1u << f;
  return bits;
}

// One row of device-specific changes, used by ApplyQuirks. setFlags and clearFlags hold a bit per
// flag number.
struct Quirk {
  USHORT vendor;   // 0: any device
  USHORT product;
  bool needsChip;  // only with the chip identification bytes 0x9F, 3
  ULONG setFlags;
  ULONG clearFlags;
  bool polling;
  // Separate from features because 0 is a valid replacement, as in the second row.
  bool hasFeatures;
  ULONG features;
  USHORT register1;  // 0: the initial value stays
};
// ApplyQuirks stops at the first match, so the row for any device must stay last or it would hide
// the ones after it. A chip match is needed there too; a device that fits no row keeps the default
// features and its settings.
constexpr Quirk kQuirks[] = {
    {0xEA57, 0x9A64, true,
     Bits({kDisableLineInRecUnit, kDisableStereoMixRecUnit, kDisableSpdifInTerminal, kDisable4ChOutSupported,
           kDisable8ChOutSupported}),
     kNoOutputTypes, true, true, 0x3E0084, 0x3032},
    {0xEB62, 0xA713, true,
     Bits({kDisableStereoMixRecUnit, kDisableSpdifInTerminal, kDisable2ChOutSupported, kDisable4ChOutSupported,
           kDisable8ChOutSupported}),
     kNoOutputTypes, false, true, 0, 0},
    {0xEC74, 0xB829, false, Bits({kDisableLineInTerminal, kDisableSpdifInTerminal}), kNoOutputTypes, false, true,
     0x3E09F, 0},
    {0xE4B6, 0x3A0D, true, Bits({kDisableLineInTerminal, kDisableSpdifInTerminal, kDisable8ChOutSupported}),
     kNoOutputTypes, false, false, 0, 0},
    {0, 0, true, Bits({kDisable8ChOutSupported}), 0, false, false, 0, 0},
};

// The attenuated product and the products without the channel swap.
constexpr USHORT kPollingVendor = 0xEA57;
constexpr USHORT kPollingProduct = 0x9A64;
constexpr USHORT kNoSwapVendor = 0xEC74;
constexpr USHORT kNoSwapProduct = 0xB829;

constexpr UCHAR kOutputTerminalA = 3;
constexpr UCHAR kFeatureUnitA9 = 9;
constexpr UCHAR kFeatureUnitA13 = 13;
constexpr UCHAR kFeatureUnitA16 = 16;
constexpr UCHAR kFeatureUnitsA2[] = {2, 8, 15};
constexpr USHORT kA2V1Vendor = 0xE4B6;
constexpr USHORT kA2V1Product = 0x3A0D;

// A render stream that writes the device's format registers.
class CUsbRenderStreamOfA : public CUsbRenderStreamA {
 public:
  CUsbRenderStreamOfA(UCHAR interfaceNumber, IChipRegisters* device) : CUsbRenderStreamA(nullptr, interfaceNumber) {
    m_Device = device;
  }
};

void BuildHidRequest(PURB urb, bool in, UCHAR request, USHORT value, PVOID buffer, ULONG length) {
  // The poll thread reuses one URB, so what the last request left in it is wiped.
  std::memset(urb, 0, sizeof(URB));
  UsbBuildVendorRequest(urb, URB_FUNCTION_CLASS_INTERFACE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                        in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : USBD_TRANSFER_DIRECTION_OUT, 0,
                        request, value, kHidInterface, buffer, nullptr, length, nullptr);
}

}  // namespace

NTSTATUS CreateUac1DeviceA(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac1DeviceA>(unknown, outer, vendorId, productId);
}

CUac1DeviceA::CUac1DeviceA(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CUac1Device(outerUnknown, vendorId, productId) {
  // A synchronization timer resets after releasing one wait, so a tick gives one poll. The two
  // events stay set until StopPolling clears them.
  KeInitializeTimerEx(&m_PollTimer, SynchronizationTimer);
  KeInitializeEvent(&m_PollStop, NotificationEvent, FALSE);
  KeInitializeEvent(&m_PollDone, NotificationEvent, FALSE);
}

CUac1DeviceA::~CUac1DeviceA() {
  // The thread uses the attenuate client, so it ends before the client's reference is dropped.
  StopPolling();
  SetAttenuateClient(nullptr);
}

// ---- start ------------------------------------------------------------------------------------------

NTSTATUS CUac1DeviceA::Start() {
  // The cache is filled before ApplyQuirks, which may replace register 1, and is sent at the very
  // end by InitRegisters. Settings are read before the quirks so that a matching row overrides
  // them.
  for (ULONG i = 0; i < kRegisterCount; ++i) m_Registers[i] = {kInitialRegisters[i].value, kInitialRegisters[i].flags};
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  UCHAR byte9 = 0;
  UCHAR byte8 = 0;
  NTSTATUS status = ReadChipIdentification(&byte9, &byte8);
  if (!NT_SUCCESS(status)) return status;
  ReadFlags();
  ApplyQuirks(byte9 == kChipMatch9 && byte8 == kChipMatch8);
  PUSB_CONFIGURATION_DESCRIPTOR configuration = usb->GetConfigurationDescriptor();
  // Needs the final flags and has to come before the parsers, which are to see the rewritten
  // descriptors. A missing configuration ends the start.
  status = configuration == nullptr ? STATUS_UNSUCCESSFUL
                                    : RewriteVariantAConfiguration(reinterpret_cast<UCHAR*>(configuration),
                                                                   configuration->wTotalLength, m_Flags);
  if (NT_SUCCESS(status)) status = ParseControlInterface();
  if (NT_SUCCESS(status)) status = ParseStreamingInterfaces();
  if (NT_SUCCESS(status)) status = InitRegisters();
  return status;
}

// Byte 9, then byte 8: a failure of the first is ignored, one of the second ends the start.
NTSTATUS CUac1DeviceA::ReadChipIdentification(UCHAR* byte9, UCHAR* byte8) {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kObjectTag));
  if (urb == nullptr) return STATUS_SUCCESS;  // both bytes stay 0
  NTSTATUS status = STATUS_SUCCESS;
  // The index goes out as wIndex, with wValue 0. Each pass overwrites status, so the one returned
  // is that of byte 8.
  for (auto [index, byte] : {std::pair{kChipByte9, byte9}, std::pair{kChipByte8, byte8}}) {
    std::memset(urb, 0, sizeof(URB));
    UsbBuildVendorRequest(urb, URB_FUNCTION_VENDOR_OTHER, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, kChipRequest, 0, index, byte, nullptr,
                          1, nullptr);
    status = usb->SubmitUrbSync(urb);
  }
  ExFreePoolWithTag(urb, kObjectTag);
  return status;
}

void CUac1DeviceA::ReadFlags() {
  for (ULONG i = 0; i < kVariantAFlagCount; ++i) {
    ULONG value = kVariantAFlagSettings[i].defaultValue;
    if (!NT_SUCCESS(ReadWriteSettingByName(GetDeviceObject(), kSettingRead, &value, sizeof value,
                                           kVariantAFlagSettings[i].name)))
      value = kVariantAFlagSettings[i].defaultValue;
    m_Flags[i] = static_cast<UCHAR>(value);
  }
}

// The first row for the device (by ids and chip) applies; then Disable2ChOutSupported leaves the
// output terminal the speaker type alone.
void CUac1DeviceA::ApplyQuirks(bool chipMatch) {
  // Stands when no row matches or the row has no features of its own.
  m_Capabilities[kFeatures] = kDefaultFeatures;
  for (const Quirk& q : kQuirks) {
    if (q.vendor != 0 && (q.vendor != m_VendorId || q.product != m_ProductId)) continue;
    if (q.needsChip && !chipMatch) continue;
    for (ULONG i = 0; i < kVariantAFlagCount; ++i) {
      // The shift binds tighter than the &, so this tests bit i. A flag in both masks ends up
      // cleared.
      if (q.setFlags & 1u << i) m_Flags[i] = 1;
      if (q.clearFlags & 1u << i) m_Flags[i] = 0;
    }
    if (q.hasFeatures) m_Capabilities[kFeatures] = q.features;
    // Changes the cache alone; the device gets the value from InitRegisters. 0xEA57, 0x9A64 with a
    // matching chip thus starts with 0x3032 in register 1, not 0x3002.
    if (q.register1 != 0) m_Registers[1].value = q.register1;
    m_PollingEnabled = q.polling;
    break;
  }
  if (m_Flags[kDisable2ChOutSupported]) m_Flags[kSupportHPOut] = m_Flags[kSupportSpdifOut] = 0;
}

// ---- registers --------------------------------------------------------------------------------------

NTSTATUS CUac1DeviceA::WriteRegister(ULONG index, USHORT value, USHORT mask) {
  if (index >= kRegisterCount) return STATUS_UNSUCCESSFUL;
  if (mask == 0) return STATUS_SUCCESS;
  // Held from the merge to the cache update, or two writers of different bits could undo each
  // other's change.
  CMutexGuard guard(m_RegisterLock);
  Register& r = m_Registers[index];
  const USHORT written = mask == kFullMask ? value : static_cast<USHORT>((value & mask) | (r.value & ~mask));
  const NTSTATUS status = SendRegisterReport(index, written);
  // After a failed send the cache keeps the old value and the dirty flag is not cleared.
  if (NT_SUCCESS(status)) {
    r.value = written;
    r.flags &= ~kRegisterDirty;
  }
  return status;
}

NTSTATUS CUac1DeviceA::ReadRegisterCache(ULONG index, USHORT* value) {
  if (index >= kRegisterCount || value == nullptr) return STATUS_UNSUCCESSFUL;
  CMutexGuard guard(m_RegisterLock);
  *value = m_Registers[index].value;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1DeviceA::SendRegisterReport(ULONG index, USHORT value) {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kObjectTag));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Low byte first, index last: 0x143F for register 3 goes out as 0x20, 0x3F, 0x14, 0x03.
  UCHAR report[kRegisterReportBytes] = {kRegisterReportId, static_cast<UCHAR>(value), static_cast<UCHAR>(value >> 8),
                                        static_cast<UCHAR>(index)};
  BuildHidRequest(urb, false, kSetReport, kOutputReport, report, sizeof report);
  const NTSTATUS status = usb->SubmitUrbSync(urb);
  ExFreePoolWithTag(urb, kObjectTag);
  return status;
}

NTSTATUS CUac1DeviceA::InitRegisters() {
  // Takes bits 0x3000 low for 1 ms and sets them again before the other registers are written. The
  // result of this first write does not count; a failure of the second skips the rest.
  WriteRegister(kResetRegister, 0, kResetBits);
  LARGE_INTEGER pulse;
  pulse.QuadPart = kResetPulse;
  KeDelayExecutionThread(KernelMode, FALSE, &pulse);
  NTSTATUS status = WriteRegister(kResetRegister, kResetBits, kResetBits);
  // WriteRegister takes the same lock inside the loop, so it must allow a second entry by its
  // owner.
  CMutexGuard guard(m_RegisterLock);  // the values written are the cache's at that moment
  for (ULONG i = 0; i < kResetRegister && NT_SUCCESS(status); ++i)
    if ((m_Registers[i].flags & kRegisterInitialised) != 0) status = WriteRegister(i, m_Registers[i].value, kFullMask);
  return status;
}

// ---- reinstallation ----------------------------------------------------------------------------------

NTSTATUS CUac1DeviceA::ReinstallEngine(IStreamEngine* engine, ULONG terminalId) {
  // Uninstalls the engine under its lock and then runs OnStatusInterrupt for the terminal, which
  // leads to InstallEngines. The refresh is done after a failed uninstall as well, but the
  // uninstall's error is the one returned.
  NTSTATUS status = STATUS_SUCCESS;
  {
    EngineNameBuffer name;
    if (!name) return STATUS_UNSUCCESSFUL;
    CMutexGuard guard(Engine(engine)->InstallLock());  // let go before the status pass takes every engine's
    status = UninstallRenamed(engine, name.Get());
  }
  const NTSTATUS refreshed = OnStatusInterrupt(terminalId);
  return NT_SUCCESS(status) ? refreshed : status;
}

// ---- parsers ----------------------------------------------------------------------------------------

NTSTATUS CUac1DeviceA::ParseAudioControl(PVOID descriptor, ULONG length) {
  const NTSTATUS status = ParseControlDescriptors(descriptor, length, AUDIO_PROTOCOL_CLASS_1, kUac1ControlRules);
  // Needs the finished entity list, since unit 16 and the selectors can come in any order.
  if (NT_SUCCESS(status)) LinkSpdifMute();
  return status;
}

// Unit 16's software mute follows the selector whose input it feeds (none: nothing to follow).
void CUac1DeviceA::LinkSpdifMute() {
  CUacEntity* spdif = nullptr;
  IAudioEntity* mute = nullptr;
  if (!NT_SUCCESS(FindUacEntity(kFeatureUnitA16, &spdif)) || !NT_SUCCESS(spdif->GetNode(0, &mute))) return;
  CLinkedList::Position position = m_UacEntities->GetHeadPosition();
  CUacEntity* entity = nullptr;
  while (m_UacEntities->NextPointer(&position, &entity))  // every selector of the variant is a CSelectorUnitA
    if (entity->GetType() == AUDIO_AC_SELECTOR_UNIT) static_cast<CSelectorUnitA*>(entity)->AddFollower(mute, kFeatureUnitA16);
}

NTSTATUS CUac1DeviceA::CreateEntity(UCHAR* descriptor) {
  const ULONG id = m_UacEntities->GetCount();
  const UCHAR usbId = descriptor[3];
  CUac1Entity* entity = nullptr;
  switch (descriptor[2]) {
    case AUDIO_AC_INPUT_TERMINAL: entity = new (NonPagedPool, kObjectTag) CInputTerminalA(nullptr, id); break;
    case AUDIO_AC_OUTPUT_TERMINAL:
      // Output terminal 3 alone has a class of its own; the others are built by the base class.
      if (usbId != kOutputTerminalA) return CUac1Device::CreateEntity(descriptor);
      entity = new (NonPagedPool, kObjectTag) COutputTerminalA(nullptr, id, this);
      break;
    case AUDIO_AC_SELECTOR_UNIT: entity = new (NonPagedPool, kObjectTag) CSelectorUnitA(nullptr, id); break;
    case AUDIO_AC_FEATURE_UNIT: entity = NewFeatureUnit(usbId, id); break;
    default: return CUac1Device::CreateEntity(descriptor);
  }
  return AdoptEntity(entity, descriptor);
}

// Picks the class by unit id and then by product. Units 2, 8 and 15 have a general class and two
// product versions; an id not listed gets the plain Class 1 feature unit.
CUac1Entity* CUac1DeviceA::NewFeatureUnit(UCHAR usbId, ULONG id) {
  const bool polled = m_VendorId == kPollingVendor && m_ProductId == kPollingProduct;
  for (UCHAR a2 : kFeatureUnitsA2) {
    if (usbId != a2) continue;
    if (m_VendorId == kA2V1Vendor && m_ProductId == kA2V1Product)
      return new (NonPagedPool, kObjectTag) CFeatureUnitA2V1(nullptr, id);
    if (m_VendorId == kNoSwapVendor && m_ProductId == kNoSwapProduct)
      return new (NonPagedPool, kObjectTag) CFeatureUnitA2V2(nullptr, id, this);
    return new (NonPagedPool, kObjectTag) CFeatureUnitA2(nullptr, id);
  }
  // Must stand before the next test, which takes the same unit id for the other products.
  if (usbId == kForcedMuteUnit && polled) return new (NonPagedPool, kObjectTag) CFeatureUnitA11(nullptr, id);
  if (usbId == kFeatureUnitA9 || usbId == kForcedMuteUnit)
    return new (NonPagedPool, kObjectTag) CFeatureUnitA9(nullptr, id);
  if (usbId == kFeatureUnitA13) return new (NonPagedPool, kObjectTag) CFeatureUnitA13(nullptr, id, this);
  if (usbId == kFeatureUnitA16) return new (NonPagedPool, kObjectTag) CFeatureUnitA16(nullptr, id);
  return new (NonPagedPool, kObjectTag) CUac1FeatureUnit(nullptr, id);
}

NTSTATUS CUac1DeviceA::NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) {
  if (capture) return CUac1Device::NewStream(capture, interfaceNumber, terminal, engine);
  *engine = new (NonPagedPool, kObjectTag) CUsbRenderStreamOfA(interfaceNumber, this);
  return *engine != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS CUac1DeviceA::ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) {
  NTSTATUS status = CUac1Device::ParseAudioStreaming(configuration, descriptor, length);
  return NT_SUCCESS(status) ? AttachRenderClients() : status;
}

// The attenuator on the polled product's render streams (the device drives the last one made), the
// channel-pair swap on eight-channel products. A client that cannot be made is left out.
NTSTATUS CUac1DeviceA::AttachRenderClients() {
  const bool attenuate = m_VendorId == kPollingVendor && m_ProductId == kPollingProduct;
  const bool swap = m_VendorId != kNoSwapVendor && m_ProductId != kNoSwapProduct && !m_Flags[kDisable8ChOutSupported];
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    if (!NT_SUCCESS(GetEngine(i, &engine)) || engine->IsCapture()) continue;
    if (attenuate) AddRenderClient<CAttenuateClient>(Engine(engine), &status);
    if (swap) AddRenderClient<CChannelSwapClient>(Engine(engine), &status);
  }
  return status;
}

// The client joins the engine's processing clients and the engine's buffers are made again; an
// attenuate client becomes the device's.
template <class Client>
void CUac1DeviceA::AddRenderClient(StreamEngine* engine, NTSTATUS* status) {
  Client* client = NewProcessingClient<Client>();
  if (client == nullptr) return;
  client->Reset();
  engine->AddProcessingClient(client);
  if constexpr (std::is_same_v<Client, CAttenuateClient>) SetAttenuateClient(client);
  // Drops the reference from creation. For an attenuate client SetAttenuateClient has taken the
  // device's own, and the engine must hold one as well.
  client->Release();
  *status = engine->AllocateBuffers();
}

void CUac1DeviceA::SetAttenuateClient(CAttenuateClient* client) {
  CMutexGuard guard(m_ClientLock);
  // AddRef comes before Release, so passing the client already held does not destroy it in
  // between.
  if (client != nullptr) client->AddRef();
  if (m_AttenuateClient != nullptr) m_AttenuateClient->Release();
  m_AttenuateClient = client;
}

// ---- polling ----------------------------------------------------------------------------------------

NTSTATUS CUac1DeviceA::StartEntities() {
  CMutexGuard guard(m_DeviceLock);
  NTSTATUS status = CUac1Device::StartEntities();
  if (!NT_SUCCESS(status) || !m_PollingEnabled) return status;
  // A thread without its done event set is still polling and is left alone.
  if (m_PollThread != nullptr && KeReadStateEvent(&m_PollDone) == 0) return STATUS_SUCCESS;
  StopPolling();  // one that ended on a failed read is cleaned up and started again
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE handle = nullptr;
  status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, PollThreadStart, this);
  if (!NT_SUCCESS(status)) return status;
  // The handle is closed below, so StopPolling needs this reference to wait for the thread and
  // drops it afterwards.
  ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, PsThreadType, KernelMode,
                            reinterpret_cast<PVOID*>(&m_PollThread), nullptr);
  KeSetPriorityThread(m_PollThread, kPollPriority);
  ZwClose(handle);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1DeviceA::StopEntities() {
  CMutexGuard guard(m_DeviceLock);
  // Polling stops first, so that Decide does not set a mute while the base class stops the
  // entities.
  StopPolling();
  return CUac1Device::StopEntities();
}

// Without a thread there is nothing to do. The caller must not hold m_ClientLock, because the
// thread may be waiting for it and would not get to its end.
void CUac1DeviceA::StopPolling() {
  if (m_PollThread == nullptr) return;
  KeSetEvent(&m_PollStop, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(&m_PollDone, Executive, KernelMode, FALSE, nullptr);
  // m_PollDone is set a little before the thread exits; this second wait makes sure that none of
  // its code still runs when the object goes away.
  KeWaitForSingleObject(m_PollThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(m_PollThread);
  m_PollThread = nullptr;
  KeClearEvent(&m_PollStop);
  KeClearEvent(&m_PollDone);
}

void CUac1DeviceA::PollThreadStart(PVOID context) {
  auto* device = static_cast<CUac1DeviceA*>(context);
  device->PollThread();
  KeSetEvent(&device->m_PollDone, IO_NO_INCREMENT, FALSE);  // on every way out
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// Sample 1 when the status bit is clear.
NTSTATUS CUac1DeviceA::ReadStatusReport(PURB urb, UCHAR* sample) {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  UCHAR report[kStatusReportBytes] = {};
  BuildHidRequest(urb, true, kGetReport, kInputReport, report, sizeof report);
  const NTSTATUS status = usb->SubmitUrbSync(urb);
  // An empty answer would leave the report at 0 and count as a clear status bit, so it is treated
  // as a failure.
  if (NT_SUCCESS(status) && urb->UrbControlVendorClassRequest.TransferBufferLength == 0) return STATUS_UNSUCCESSFUL;
  *sample = (report[0] & kStatusBit) == 0 ? 1 : 0;
  return status;
}

// Reads the status bit once per period into a ring of kPollHistory samples and lets Decide judge
// the window each time. A failed read ends the thread, and the next StartEntities makes a new one.
void CUac1DeviceA::PollThread() {
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), kObjectTag));
  if (urb == nullptr) return;
  // Zero stands for a set bit, so unread slots agree with the starting state kPollPass.
  UCHAR history[kPollHistory] = {};
  if (NT_SUCCESS(ReadStatusReport(urb, &history[0]))) {
    ULONG position = 1;
    {
      CMutexGuard guard(m_ClientLock);
      m_PollState = kPollPass;
    }
    LARGE_INTEGER due;
    // Negative means relative, in units of 100 ns: 20 ms would be -200000. Later ticks follow from
    // the period given to KeSetTimerEx.
    due.QuadPart = -LONGLONG{kPollPeriodMs} * 10000;
    KeSetTimerEx(&m_PollTimer, due, kPollPeriodMs, nullptr);
    SetForcedMute(true);
    // The timer is index 0, so STATUS_WAIT_0 means a tick and the stop event ends the loop.
    PVOID objects[] = {&m_PollTimer, &m_PollStop};
    while (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr) ==
               STATUS_WAIT_0 &&
           NT_SUCCESS(ReadStatusReport(urb, &history[position]))) {
      position = (position + 1) % kPollHistory;
      Decide(history);
    }
    // The periodic timer would go on firing after the thread has ended.
    KeCancelTimer(&m_PollTimer);
  }
  ExFreePoolWithTag(urb, kObjectTag);
}

// The window's verdict: bit set throughout passes with unit 11 muted, clear throughout silences,
// mixed attenuates. Only with an attenuate client.
void CUac1DeviceA::Decide(const UCHAR* history) {
  // Counts samples with a clear bit. From pass, a first clear sample gives mixed, and a window
  // full of them gives silent. A set bit after that changes nothing until the whole window is set,
  // which gives pass again.
  ULONG clear = 0;
  for (ULONG i = 0; i < kPollHistory; ++i) clear += history[i];
  ULONG next = m_PollState;
  if (clear == 0 && m_PollState != kPollPass) next = kPollPass;
  else if (clear == kPollHistory && m_PollState != kPollSilent) next = kPollSilent;
  else if (clear != 0 && clear != kPollHistory && m_PollState == kPollPass) next = kPollMixed;
  if (next == m_PollState) return;
  CMutexGuard guard(m_ClientLock);
  // The state is not moved on here, so the change is tried again at the next sample.
  if (m_AttenuateClient == nullptr) return;
  m_PollState = next;
  // Enters m_ClientLock a second time on this thread, so that lock has to allow it.
  SetForcedMute(next == kPollPass);
  m_AttenuateClient->SetMode(next == kPollPass ? CAttenuateClient::kPass
                             : next == kPollSilent ? CAttenuateClient::kSilence : CAttenuateClient::kAttenuate);
}

ULONG CUac1DeviceA::PollStateForTest() {
  CMutexGuard guard(m_ClientLock);
  return m_PollState;
}

// Unit 11, found by its id; nothing when the device has none of the forced-mute kind.
void CUac1DeviceA::SetForcedMute(bool on) {
  {
    CMutexGuard guard(m_ClientLock);
    if (m_AttenuateClient == nullptr) return;
  }
  CUacEntity* entity = nullptr;
  if (!NT_SUCCESS(FindUacEntity(kForcedMuteUnit, &entity))) return;
  // Asked for by interface because NewFeatureUnit gives this id different classes on different
  // products; a unit without the interface is left alone.
  CInterface<IForcedMuteUnit> unit(static_cast<IAudioEntity*>(entity), IID_IForcedMuteUnit);
  if (unit) unit->SetForcedMute(on ? 1 : 0);
}
