#pragma once
// The generic USB Audio Class 1.0 device, base of the device variants. It decides its capability
// record from the product string and a few chip registers, parses the AudioControl descriptors into
// entities (Uac1Entities.h) and each AudioStreaming interface into a stream engine with its formats
// and path, answers capability queries per engine, and runs a status thread on the AudioControl
// interrupt pipe that turns jack and control changes into engine installation and change records.
//
// Outside input is checked: descriptors through the walker's Class 1 rules; a product string is cut
// inside its buffer at what both its length byte and the reply cover; formats with no channels, no
// sample size or a rate of 0 add nothing, and a byte rate that does not fit 32 bits fails the parse;
// a status transfer shorter than a status word is ignored.

#include "uac/UacDevice.h"

class CUac1Entity;

class CUac1Device : public CUacDevice {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC1");
  static constexpr ULONG kStringTag = MakeTag("temp");
  static constexpr KPRIORITY kStatusPriority = 24;
  static constexpr ULONG kProductStringBytes = 104;

  CUac1Device(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);

  // ---- IAudioDeviceTopology ----
  // The AudioControl interface descriptor and the bytes from it to the configuration's end.
  NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) override;
  // The configuration, its first AudioStreaming interface and the bytes from it to the end.
  NTSTATUS ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) override;

  // ---- IAudioHal ----
  NTSTATUS Start() override;
  // The status thread when the control interface has an interrupt IN pipe of 2-byte packets; then
  // the entities. Nothing while the thread runs.
  NTSTATUS StartEntities() override;
  NTSTATUS StopEntities() override;
  NTSTATUS QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) override;

  // ---- parse steps of the Class 1 family ----
  // One format per rate of a Type I or Type III descriptor, on the alternate setting.
  NTSTATUS AddTypeIFormats(CUsbStreamEngine* engine, const UCHAR* descriptor, USHORT formatTag, UCHAR alternateSetting,
                           const WAVEFORMATEXTENSIBLE& format);
  NTSTATUS CompleteStreamTopology(CUsbStreamEngine* engine);
  // A status word's originator: the entity reacts; terminals reinstall the engines, units broadcast
  // a change record per node.
  NTSTATUS OnStatusInterrupt(ULONG usbId);

 protected:
  UCHAR FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) override;
  void StatusThread() override;
  KPRIORITY StatusThreadPriority() const override { return kStatusPriority; }

  // ---- what the device variants replace ----
  // What the walk of one AudioStreaming interface has seen.
  struct StreamingState {
    UCHAR interfaceNumber;
    UCHAR alternateSetting;
    USHORT formatTag;
    CUsbStreamEngine* engine;  // held by the device's engine list
  };
  // The entity of one class-specific AudioControl descriptor; an unsupported subtype fails.
  virtual NTSTATUS CreateEntity(UCHAR* descriptor);
  // The stream object of an interface whose AS_GENERAL links `terminal` (not yet initialised).
  virtual NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine);
  // The formats of a FORMAT_TYPE descriptor on the current alternate setting.
  virtual NTSTATUS AddFormats(StreamingState& state, const UCHAR* descriptor);
  // After its creation (NULL: no memory): the entity takes its descriptor and joins the list; its
  // creation reference is dropped either way.
  NTSTATUS AdoptEntity(CUac1Entity* entity, UCHAR* descriptor);
  // The AudioControl walk: one entity per terminal or unit (CreateEntity), then source resolution.
  NTSTATUS ParseControlEntities(PVOID descriptor, ULONG length);
  // The Type I template of a FORMAT_TYPE descriptor with `channels` channels and `mask`.
  static WAVEFORMATEXTENSIBLE TypeIFormat(const UCHAR* descriptor, WORD channels, ULONG mask);
  // A capture format of fewer channels than this is offered a second time without a channel mask.
  static constexpr ULONG kCaptureMaskedChannels = 4;

 private:
  NTSTATUS ReadProductString(IUsbDeviceAccess* usb, UCHAR* buffer, ULONG* units);
  NTSTATUS ClassifyProduct(IUsbDeviceAccess* usb, const WCHAR* product, ULONG units);
  NTSTATUS ReadChipRegister(IUsbDeviceAccess* usb, UCHAR request, USHORT address, UCHAR* value);
  NTSTATUS CheckRequiredTerminals();
  NTSTATUS ParseStreamingInterface(StreamingState& state, const UCHAR* interface, ULONG length, const UCHAR** stop);
  NTSTATUS CreateStream(StreamingState& state, const UCHAR* general);
};

// Creates the device with one reference on its non-delegating IUnknown (aggregated into `outer`).
NTSTATUS CreateUac1Device(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);

// Creates a device class of the Class 1 family the same way: one reference on its non-delegating
// IUnknown, aggregated into `outer`; STATUS_INSUFFICIENT_RESOURCES without memory.
template <class Device>
NTSTATUS CreateUac1DeviceOf(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  if (unknown == nullptr) return STATUS_INVALID_PARAMETER;
  auto* device = new (NonPagedPool, Device::kObjectTag) Device(outer, vendorId, productId);
  *unknown = device != nullptr ? device->NonDelegatingUnknown() : nullptr;
  if (device == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  device->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}
