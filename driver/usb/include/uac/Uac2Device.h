#pragma once
// The USB Audio Class 2.0 device. It parses the AudioControl descriptors into clock, unit and terminal
// entities (Uac2Entities.h) and each AudioStreaming interface into a stream engine whose formats
// follow the rates of its clock, answers capability queries per engine, re-installs the engines
// whose endpoint type changed (pausing "UpdateMiniportDelay" milliseconds, at most ten seconds,
// between uninstallation and installation), and runs a status thread on the AudioControl interrupt
// pipe (6-byte messages) that also drains a bulk IN pipe of that interface when it has one.
//
// Outside input is checked: descriptors through the walker's Class 2 rules; a terminal's clock must
// be a clock source; a source cycle fails the parse; formats with no channels, no subslot, a rate of
// 0, more than eight channels or a resolution above their container are left out (with a debugger
// line); byte rates are computed in 64 bits; interrupt messages shorter than six bytes are ignored.

#include "uac/UacDevice.h"

class CUac2Device : public CUacDevice {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC2");
  static constexpr KPRIORITY kStatusPriority = 16;
  static constexpr ULONG kBulkBytes = 512;
  static constexpr ULONG kMaxMiniportDelayMs = 10000;

  CUac2Device(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);

  // ---- IAudioDeviceTopology ----
  NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) override;
  NTSTATUS ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) override;

  // ---- IAudioHal ----
  // The device's own capability record (from the product table), then both parses.
  NTSTATUS Start() override;
  // The status thread when the control interface has an interrupt IN pipe of 6-byte packets. Nothing
  // while the thread runs.
  NTSTATUS StartEntities() override;
  NTSTATUS StopEntities() override;
  NTSTATUS QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) override;

  // ---- parse steps of the Class 2 family ----
  // One format per rate of the clock node `clockNodeId` (Type I PCM or raw data, Type III
  // compressed), on the alternate setting.
  NTSTATUS AddClockFormats(CUsbStreamEngine* engine, ULONG clockNodeId, UCHAR formatType, ULONG formats,
                           UCHAR alternateSetting, const WAVEFORMATEXTENSIBLE& format);
  NTSTATUS CompleteStreamTopology(CUsbStreamEngine* engine) override;
  // An interrupt message of entity `usbId`: its entity re-reads the control; a unit's node is
  // broadcast in a change record; a terminal's connector change re-installs every engine.
  NTSTATUS OnStatusInterrupt(ULONG usbId, ULONG control, ULONG channel);

 protected:
  NTSTATUS CreateEntity(UCHAR* descriptor) override;
  NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) override;
  NTSTATUS AddFormats(StreamingState& state, const UCHAR* descriptor) override;
  void PauseBeforeInstall() override;
  // The first 6-byte interrupt IN pipe; the first bulk IN pipe is kept too. A second pipe of a kind
  // already taken ends the scan.
  UCHAR FindStatusPipe(const USBD_INTERFACE_INFORMATION& info) override;
  void StatusThread() override;
  KPRIORITY StatusThreadPriority() const override { return kStatusPriority; }

 private:
  NTSTATUS ClockNodeOf(CUacEntity* terminal, ULONG* clockNodeId);
  void OnInterruptMessage(const UCHAR* message, ULONG bytes);
  USBD_PIPE_HANDLE BulkPipe() const;
};

// Creates the device with one reference on its non-delegating IUnknown (aggregated into `outer`).
NTSTATUS CreateUac2Device(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
