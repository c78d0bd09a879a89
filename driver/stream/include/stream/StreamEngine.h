#pragma once
// The base of every audio stream: its formats, its processing clients and the processing pass that
// runs them over the device buffer in chunks of at most 512 frames.

#include "common/LinkedList.h"
#include "common/ProcessingClient.h"
#include "portcls/unknown.h"
#include "portcls/wavefmt.h"

// {3D64C291-9F42-43E5-A468-2C5DC9BB2353}
inline constexpr GUID IID_IStreamEngine = {0x3D64C291, 0x9F42, 0x43E5,
                                           {0xA4, 0x68, 0x2C, 0x5D, 0xC9, 0xBB, 0x23, 0x53}};

struct IStreamEngine : IUnknown {
  virtual ULONG IsCapture() = 0;
  // Index into the engine name table: what the terminals (or the endpoint-type node) on the path report.
  virtual ULONG GetEndpointType() = 0;
  virtual NTSTATUS SetName(const WCHAR* name) = 0;
  virtual NTSTATUS GetName(WCHAR* buffer) = 0;
  virtual ULONG GetFormatCount() = 0;
  virtual NTSTATUS GetFormat(ULONG index, WAVEFORMATEXTENSIBLE* format) = 0;
  virtual NTSTATUS IsFormatSupported(WAVEFORMATEXTENSIBLE* format) = 0;
  virtual NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) = 0;
  virtual NTSTATUS UnregisterCallback(PVOID handle) = 0;
  virtual NTSTATUS NotifyPowerState(ULONG devicePowerState) = 0;
  // The processing operations.
  virtual NTSTATUS ProcessAll(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS ProcessMain(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunMainClients(PVOID data, ULONG frames, ULONG mode) = 0;
  virtual NTSTATUS ProcessAux1(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunAux1Clients(ULONG frames) = 0;
  virtual NTSTATUS ProcessAux2(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunAux2Clients(ULONG frames) = 0;
  virtual NTSTATUS Initialize(ULONG isCapture) = 0;
};
using PSTREAMENGINE = IStreamEngine*;

class StreamEngine : public IStreamEngine, public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("Stre");
  static constexpr ULONG kScratchBytes = kProcessingChunkFrames * kProcessingMaxChannels * sizeof(float);
  static constexpr ULONG kChannelBufferBytes = kProcessingChunkFrames * sizeof(float);
  static constexpr ULONG kNameChars = 50;  // the name buffer holds 51 characters with its zero
  static constexpr ULONG kModeChannelTable = 1;
  static constexpr WORD kKindPcm = WAVE_FORMAT_PCM;

  DECLARE_STD_UNKNOWN()
  StreamEngine(PUNKNOWN outerUnknown, ULONG interfaceNumber);
  ~StreamEngine() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- set-up ----
  ULONG IsCapture() override { return m_IsCapture; }
  ULONG GetEndpointType() override;
  NTSTATUS SetName(const WCHAR* name) override;
  NTSTATUS GetName(WCHAR* buffer) override;
  ULONG GetFormatCount() override;
  NTSTATUS GetFormat(ULONG index, WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS IsFormatSupported(WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
  NTSTATUS UnregisterCallback(PVOID handle) override;
  NTSTATUS NotifyPowerState(ULONG devicePowerState) override;
  NTSTATUS Initialize(ULONG isCapture) override;

  NTSTATUS AddFormat(const WAVEFORMATEXTENSIBLE* format);
  NTSTATUS AddProcessingClient(IProcessingClient* client);
  NTSTATUS AllocateBuffers();
  ULONG GetInterfaceNumber() const { return m_InterfaceNumber; }
  PCALLBACK_OBJECT GetCallbackObject() const { return m_CallbackObject; }

  // ---- processing ----
  NTSTATUS ProcessAll(PVOID buffer, ULONG bytes) override;
  NTSTATUS ProcessMain(PVOID buffer, ULONG bytes) override;
  NTSTATUS RunMainClients(PVOID data, ULONG frames, ULONG mode) override;
  NTSTATUS ProcessAux1(PVOID buffer, ULONG bytes) override;
  NTSTATUS RunAux1Clients(ULONG frames) override;
  NTSTATUS ProcessAux2(PVOID buffer, ULONG bytes) override;
  NTSTATUS RunAux2Clients(ULONG frames) override;

  // Device PCM <-> the float channel buffers, for `frames` frames of m_CurrentWaveFormat.
  void ConvertToFloat(PVOID buffer, ULONG frames);
  void ConvertFromFloat(PVOID buffer, ULONG frames);

  NTSTATUS AddAux1Client(IProcessingClient* client);
  NTSTATUS AddAux2Client(IProcessingClient* client);
  NTSTATUS RemoveAux1Client(IProcessingClient* client);
  NTSTATUS RemoveAux2Client(IProcessingClient* client);
  void ReleaseAux1Clients();
  void ReleaseAux2Clients();

  // The format the device stream runs under; written when the device format changes.
  WAVEFORMATEXTENSIBLE m_CurrentWaveFormat{};

 protected:
  // Block alignment and channel checks of a processing pass; logs and answers the failure.
  NTSTATUS CheckPass(const char* method, ULONG bytes, ULONG* frames) const;
  WORD SampleKind() const { return WaveFormatKind(m_CurrentWaveFormat.Format); }
  float** ChannelTable() const { return m_ChannelBuffers; }

  ULONG m_IsCapture = 0;
  ULONG m_InterfaceNumber;
  WCHAR* m_Name = nullptr;
  CLinkedList* m_MainClients = nullptr;
  CLinkedList* m_Formats = nullptr;
  CLinkedList* m_RegisteredClients = nullptr;
  CLinkedList* m_OpenClients = nullptr;
  CLinkedList* m_RunningClients = nullptr;
  CLinkedList* m_Aux1Clients = nullptr;
  CLinkedList* m_Aux2Clients = nullptr;
  CLinkedList* m_TwoChannelFormats = nullptr;
  float* m_Scratch = nullptr;
  float** m_ChannelBuffers = nullptr;
  KSPIN_LOCK m_EngineLock{};
  PCALLBACK_OBJECT m_CallbackObject = nullptr;

 private:
  struct FloatSection;
  NTSTATUS RunList(CLinkedList* list, PVOID data, ULONG frames);
  NTSTATUS ProcessAux(CLinkedList* list, const char* method, PVOID buffer, ULONG bytes);
  NTSTATUS AddAuxClient(CLinkedList* list, IProcessingClient* client);
  NTSTATUS RemoveAuxClient(CLinkedList* list, IProcessingClient* client);
  void ReleaseAuxClients(CLinkedList* list);
  void FreeLists();
};
