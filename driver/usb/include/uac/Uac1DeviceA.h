#pragma once
// Device variant A: the generic Class 1 device for the chip whose configuration descriptor has one
// fixed layout and whose six 16-bit registers are written through 4-byte HID output reports on
// interface 3. Its start reads two chip identification bytes and fourteen start flags, applies the
// quirks of its products, rewrites the configuration descriptor (VariantAConfiguration.h) so that
// what a product does not offer never reaches the parsers, parses it with its own entity classes
// (Uac1EntitiesA.h) and writes the chip registers. One product polls a HID status report every 50 ms
// and from it attenuates its render streams and forces the mute of unit 11.
//
// The register cache has one lock around each read-modify-write and its report: start, power,
// property requests, the render stream and the polling thread all write.

#include "common/ChipRegisters.h"
#include "uac/Uac1Device.h"
#include "uac/VariantAConfiguration.h"

class CAttenuateClient;
class CUac1Entity;

class CUac1DeviceA : public IChipRegisters, public CUac1Device {
 public:
  static constexpr ULONG kObjectTag = kVariantAPoolTag;
  static constexpr ULONG kRegisterCount = 6;
  static constexpr USHORT kRegisterInitialised = 0x0002;  // register initialisation writes it
  static constexpr USHORT kRegisterDirty = 0x0001;        // cleared by a successful write
  static constexpr KPRIORITY kPollPriority = 16;
  static constexpr LONG kPollPeriodMs = 50;
  static constexpr ULONG kPollHistory = 30;
  static constexpr UCHAR kForcedMuteUnit = 11;
  // The poll state: the status bit set throughout the window, mixed, clear throughout.
  enum PollState : ULONG { kPollPass = 0, kPollMixed = 1, kPollSilent = 2 };

  CUac1DeviceA(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);
  ~CUac1DeviceA() override;

  // ---- IAudioDeviceTopology ----
  // Register initialisation: on start and on every return to D0.
  NTSTATUS OnPowerUp() override { return InitRegisters(); }
  // The Class 1 walk with the variant's entity classes; a source that names no entity fails.
  NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) override;
  // The Class 1 walk with the variant's render streams, then the processing clients.
  NTSTATUS ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) override;

  // ---- IAudioHal ----
  NTSTATUS Start() override;
  // The Class 1 device's (entities), then the polling thread when the product polls.
  NTSTATUS StartEntities() override;
  NTSTATUS StopEntities() override;

  // ---- IChipRegisters ----
  // Index 0-5 (else STATUS_UNSUCCESSFUL); mask 0: nothing; 0xFFFF: the value; another: the masked
  // bits over the cached value. The cache takes what was written when the report succeeds.
  NTSTATUS WriteRegister(ULONG index, USHORT value, USHORT mask) override;
  NTSTATUS ReadRegisterCache(ULONG index, USHORT* value);
  // Register 5 pulsed, then every register marked for initialisation, stopping at a failure.
  NTSTATUS InitRegisters();

  const VariantAFlags& Flags() const { return m_Flags; }
  bool PollingRunning() const { return m_PollThread != nullptr; }
  // What the polling thread decided last (for the device's tests), read under the client lock.
  ULONG PollStateForTest();
  // Stores the client (one reference) as the one the polling thread drives, releasing the previous.
  void SetAttenuateClient(CAttenuateClient* client);

 protected:
  NTSTATUS CreateEntity(UCHAR* descriptor) override;
  NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) override;
  // Uninstalled and named for its new type; then the terminal's status pass (the terminal refreshes
  // and every engine is installed again), even when the engine's step failed, so that an engine
  // taken down is brought back. No pause. Without a name buffer: STATUS_UNSUCCESSFUL, nothing done.
  // The engine's failure comes first, then the status pass's.
  NTSTATUS ReinstallEngine(IStreamEngine* engine, ULONG terminalId) override;

 private:
  struct Register {
    USHORT value;
    USHORT flags;
  };
  NTSTATUS ReadChipIdentification(UCHAR* byte9, UCHAR* byte8);
  void ReadFlags();
  void ApplyQuirks(bool chipMatch);
  NTSTATUS SendRegisterReport(ULONG index, USHORT value);
  CUac1Entity* NewFeatureUnit(UCHAR usbId, ULONG id);
  void LinkSpdifMute();
  NTSTATUS AttachRenderClients();
  template <class Client>
  void AddRenderClient(StreamEngine* engine, NTSTATUS* status);
  // ---- polling ----
  static void PollThreadStart(PVOID context);
  void PollThread();
  NTSTATUS ReadStatusReport(PURB urb, UCHAR* sample);
  void Decide(const UCHAR* history);
  void SetForcedMute(bool on);
  void StopPolling();

  Register m_Registers[kRegisterCount] = {};
  CMutexLock m_RegisterLock;
  VariantAFlags m_Flags;
  bool m_PollingEnabled = false;
  PKTHREAD m_PollThread = nullptr;
  KTIMER m_PollTimer;
  KEVENT m_PollStop;
  KEVENT m_PollDone;
  ULONG m_PollState = kPollPass;                  // the polling thread's; written under m_ClientLock
  CAttenuateClient* m_AttenuateClient = nullptr;  // one reference
  CMutexLock m_ClientLock;                        // the client pointer, between start and the thread
};

NTSTATUS CreateUac1DeviceA(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
