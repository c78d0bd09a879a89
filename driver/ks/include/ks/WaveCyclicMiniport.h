#pragma once
// The wave filter of one stream engine. At Init it finds its engine through the adapter, turns the
// engine's formats into audio data ranges (one per sub-format, PCM first), builds a descriptor with
// one streaming pin, one bridge pin and one converter node, and names itself after the engine. It
// answers data-range intersection with one of the engine's own formats, creates at most one
// CWaveCyclicStream at a time, and serves the engine's capability record.

#include "common/DeviceModel.h"
#include "common/StreamEngineInterface.h"
#include "portcls/miniport.h"
#include "stream/WaveCyclicStream.h"

// The sub-format of the formats only the low-latency interface uses: no data range offers them.
inline constexpr GUID kLowLatencySubFormat = MakeWaveSubFormat(0xE4B6);

class CWaveCyclicMiniport : public IMiniportWaveCyclic,
                            public IMiniportAudioSignalProcessing,
                            public ISubdeviceInfo,
                            public IPowerNotify,
                            public IWaveCyclicStreamOwner,
                            public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("WAVC");
  static constexpr ULONG kNameBytes = 102;
  static constexpr ULONG kFormatBytes = 104;  // a data format header and a WAVEFORMATEXTENSIBLE

  DECLARE_STD_UNKNOWN()
  CWaveCyclicMiniport(PUNKNOWN outerUnknown, ULONG engineIndex);
  ~CWaveCyclicMiniport() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IMiniportWaveCyclic ----
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG outputLength,
                                 PVOID resultFormat, ULONG* resultLength) override;
  NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTWAVECYCLIC port) override;
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pinId,
                     BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                     PSERVICEGROUP* serviceGroup) override;

  // ---- IMiniportAudioSignalProcessing ----
  NTSTATUS GetModes(ULONG pin, GUID* modes, ULONG* count) override;

  // ---- ISubdeviceInfo ----
  // The engine's USB streaming terminal; else the engine's own terminal node; else STATUS_NOT_FOUND.
  NTSTATUS GetTerminalId(ULONG* id) override;
  NTSTATUS GetSubdeviceName(WCHAR** name) override;

  // ---- IPowerNotify ----
  void PowerChangeNotify(POWER_STATE powerState) override;

  // ---- IWaveCyclicStreamOwner ----
  NTSTATUS ValidateFormat(PKSDATAFORMAT dataFormat, PWAVEFORMATEX* waveFormat) override;
  PPORTWAVECYCLIC Port() override { return m_Port; }
  void StreamCreated() override;
  void StreamDestroyed() override;

  // The filter's capability property (PROPSETID_DeviceControl id 1).
  static NTSTATUS PropertyHandlerCapabilities(PPCPROPERTY_REQUEST request);

  ULONG PowerState() const { return m_PowerState; }
  ULONG DataRangeCount() const { return m_RangeCount; }
  LONG StreamCount() const { return m_StreamCount; }

 private:
  struct DescriptorParts;

  NTSTATUS BuildDataRanges();
  NTSTATUS AddFormatToRanges(const WAVEFORMATEXTENSIBLE& format);
  NTSTATUS BuildDescriptor();
  NTSTATUS CheckAttributes(PKSDATAFORMAT dataFormat);
  NTSTATUS IntersectWildcard(PKSDATARANGE ownRange, WAVEFORMATEXTENSIBLE* wave, KSDATAFORMAT* header);
  NTSTATUS IntersectSpecified(PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG rangeSize,
                              WAVEFORMATEXTENSIBLE* wave, KSDATAFORMAT* header);
  // The engine format with the channels, rate, valid bits and sub-format of `wave`, copied over it.
  NTSTATUS MatchEngineFormat(WAVEFORMATEXTENSIBLE* wave);
  void FreeAll();

  ULONG m_EngineIndex;
  PPORTWAVECYCLIC m_Port = nullptr;
  ULONG m_PowerState = PowerDeviceD0;
  IAudioHal* m_AudioHal = nullptr;
  IStreamEngine* m_Engine = nullptr;
  DescriptorParts* m_Parts = nullptr;
  KSDATARANGE_AUDIO* m_Ranges = nullptr;
  PKSDATARANGE* m_RangePointers = nullptr;
  ULONG m_RangeCount = 0;
  WCHAR* m_Name = nullptr;
  volatile LONG m_StreamMark = 0;
  volatile LONG m_StreamCount = 0;
  KEVENT m_NoStreamEvent;
};

// Creates the miniport of engine `engineIndex` (from `poolType`, tag 'WAVC') and returns its
// non-delegating IUnknown with one reference.
NTSTATUS CreateMiniportWaveCyclic(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                                  ULONG engineIndex);
