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

#include "uac/ProductString.h"
#include "uac/UacDevice.h"

class CUac1Device : public CUacDevice {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC1");
  static constexpr ULONG kStringTag = MakeTag("temp");
  static constexpr KPRIORITY kStatusPriority = 24;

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
  NTSTATUS CompleteStreamTopology(CUsbStreamEngine* engine) override;
  // A status word's originator: the entity reacts; terminals reinstall the engines, units broadcast
  // a change record per node.
  NTSTATUS OnStatusInterrupt(ULONG usbId);

 protected:
  UCHAR FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) override;
  void StatusThread() override;
  KPRIORITY StatusThreadPriority() const override { return kStatusPriority; }
  NTSTATUS CreateEntity(UCHAR* descriptor) override;
  NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) override;
  NTSTATUS AddFormats(StreamingState& state, const UCHAR* descriptor) override;

  // ---- shared with the device variants ----
  // The Type I template of a FORMAT_TYPE descriptor with `channels` channels and `mask`.
  static WAVEFORMATEXTENSIBLE TypeIFormat(const UCHAR* descriptor, WORD channels, ULONG mask);
  // The format tag of the interface's AS_GENERAL descriptor.
  static USHORT FormatTag(const StreamingState& state);

 private:
  NTSTATUS ClassifyProduct(IUsbDeviceAccess* usb, const ProductString& product);
  NTSTATUS ReadChipRegister(IUsbDeviceAccess* usb, UCHAR request, USHORT address, UCHAR* value);
  NTSTATUS CheckRequiredTerminals();
};

// Creates the device with one reference on its non-delegating IUnknown (aggregated into `outer`).
NTSTATUS CreateUac1Device(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
