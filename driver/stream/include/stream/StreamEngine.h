#pragma once
// The base of every audio stream: its identity (direction, interface, name, endpoint type), the
// entities on its path, its formats, its installation as a wave subdevice connected to the topology
// filter, its processing clients and the processing pass that runs them over the device buffer in
// chunks of at most 512 frames.

#include "common/DeviceModel.h"
#include "common/StreamEngineInterface.h"
#include "common/LinkedList.h"
#include "common/MutexLock.h"
#include "common/ProcessingClient.h"
#include "portcls/unknown.h"
#include "portcls/wavefmt.h"

class CDspLimiter;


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
  ULONG GetEntityCount() override;
  NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) override;
  NTSTATUS SetMiniportCreator(PFNCREATEWAVEMINIPORT creator, REFCLSID classId) override;
  NTSTATUS SetTopology(PPORT topologyPort, PUNKNOWN topologyMiniport) override;
  NTSTATUS Install(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) override;
  NTSTATUS Uninstall(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) override;
  NTSTATUS IsFormatSupported(WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
  NTSTATUS UnregisterCallback(PVOID handle) override;
  NTSTATUS NotifyPowerState(ULONG devicePowerState) override;
  NTSTATUS Initialize(ULONG isCapture) override;

  NTSTATUS AddFormat(const WAVEFORMATEXTENSIBLE* format);
  // Adds an entity of the engine's path (once per id); one that answers IProcessingClient also
  // becomes a main processing client.
  NTSTATUS AddEntity(IAudioEntity* entity);
  NTSTATUS AddProcessingClient(IProcessingClient* client);
  NTSTATUS AllocateBuffers();
  ULONG GetInterfaceNumber() const { return m_InterfaceNumber; }
  PCALLBACK_OBJECT GetCallbackObject() const { return m_CallbackObject; }
  // The installed wave port (NULL while not installed) and the topology pin it is connected to.
  PUNKNOWN GetWavePort() const { return m_WavePort; }
  ULONG GetTopologyPin() const { return m_TopologyPin; }
  // The lock Install and Uninstall take (a kernel mutex, which its owner may take again): a caller
  // that uninstalls, renames and installs the engine holds it across the three, so that no other
  // thread's Install comes between them.
  CMutexLock& InstallLock() { return m_InstallLock; }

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
  // The limiter over `frames` frames of the buffer in place, in chunks through the channel buffers,
  // under the engine spin lock, in its own floating-point section. At DISPATCH_LEVEL.
  void LimitPass(PVOID buffer, ULONG frames, CDspLimiter* limiter);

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
  CLinkedList* m_Entities = nullptr;
  // Serialises the pageable methods of the USB stream classes.
  CMutexLock m_SetupLock;

 private:
  NTSTATUS RunList(CLinkedList* list, PVOID data, ULONG frames);
  NTSTATUS ProcessAux(CLinkedList* list, const char* method, PVOID buffer, ULONG bytes);
  NTSTATUS AddAuxClient(CLinkedList* list, IProcessingClient* client);
  NTSTATUS RemoveAuxClient(CLinkedList* list, IProcessingClient* client);
  void ReleaseAuxClients(CLinkedList* list);
  void FreeLists();

  CLinkedList* ClientFormats();
  bool HasEntity(ULONG id) const;
  bool IsTerminalConnected();
  NTSTATUS CreateWaveSubdevice(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter);
  NTSTATUS RegisterConnection(PDEVICE_OBJECT deviceObject);
  NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT deviceObject);
  void WaitForStreamClients();

  PUNKNOWN m_WavePort = nullptr;
  CLSID m_MiniportClassId{};
  PFNCREATEWAVEMINIPORT m_MiniportCreator = nullptr;
  PPORT m_TopologyPort = nullptr;
  ISubdeviceInfo* m_TopologyInfo = nullptr;  // not referenced: the topology port holds its miniport
  ULONG m_TopologyPin = 0;
  CMutexLock m_InstallLock;  // Install and Uninstall come from several threads
};
