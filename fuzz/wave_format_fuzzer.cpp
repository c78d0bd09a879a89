// Pin creation and data intersection from arbitrary bytes on the wave filter of a fixed engine.
// Byte 0, bit 0 clear: the rest is a pin creation request (KSPIN_CONNECT and the data format with
// its attribute list). Bit 0 set: byte 1 is the pin, bytes 2-3 the output length (at most 256), the
// rest the client's data range. After every input: no pool block is left behind, a created pin is
// closed again, and an intersection that succeeded gives 104 bytes holding one of the engine's
// formats.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TopologyGraph.h"
#include "ks/WaveCyclicMiniport.h"
#include "stream/StreamEngine.h"

namespace {

constexpr ULONG kMaxOutput = 256;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "wave_format: %s\n", what);
  std::abort();
}

const WAVEFORMATEXTENSIBLE kFormats[] = {
    MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16, 16, KSAUDIO_SPEAKER_STEREO),
    MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 24, 24, KSAUDIO_SPEAKER_STEREO),
    MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, KSAUDIO_SPEAKER_7POINT1_SURROUND),
    MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32, 32, KSAUDIO_SPEAKER_STEREO),
    MakeWaveFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 48000, 16, 16, KSAUDIO_SPEAKER_STEREO),
};

// A render engine with the formats above in a device, and its wave filter, for the life of the process.
struct Host {
  Host() {
    device = new (NonPagedPool, kGraphTag) CGraphDevice();
    device->AddRef();
    device->Initialize(nullptr, stack.Fdo(), nullptr, stack.Pdo());
    engine = new (NonPagedPool, kGraphTag) StreamEngine(nullptr, 1);
    engine->AddRef();
    engine->Initialize(0);
    engine->SetName(u"SPKOut00");
    for (const auto& format : kFormats) engine->AddFormat(&format);
    device->AddEngine(engine);
    PUNKNOWN miniport = nullptr;
    NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
    if (NT_SUCCESS(status)) status = CreateMiniportWaveCyclic(&miniport, CLSID_PortWaveCyclic, nullptr, NonPagedPool, 0);
    if (NT_SUCCESS(status)) status = port->Init(stack.Fdo(), nullptr, miniport, static_cast<IAudioHal*>(device), nullptr);
    if (!NT_SUCCESS(status)) Fail("the fixture filter did not install");
    miniport->Release();
    liveBlocks = kpool::LiveBlocksAll();
  }
  TestDeviceStack stack;
  CGraphDevice* device = nullptr;
  StreamEngine* engine = nullptr;
  PPORT port = nullptr;
  long long liveBlocks = 0;
};

bool IsEngineFormat(const UCHAR* wave) {
  for (const auto& format : kFormats)
    if (std::memcmp(wave, &format, sizeof(format)) == 0) return true;
  return false;
}

void Intersect(Host& host, const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  const ULONG outputLength = (data[2] | (static_cast<ULONG>(data[3]) << 8)) % (kMaxOutput + 1);
  std::vector<UCHAR> result(outputLength);
  ULONG length = 0;
  const NTSTATUS status = kportcls::DataIntersection(host.port, data[1], data + 4, static_cast<ULONG>(size - 4),
                                                     outputLength != 0 ? result.data() : nullptr, outputLength, &length);
  if (!NT_SUCCESS(status)) return;
  if (length != CWaveCyclicMiniport::kFormatBytes || outputLength < length) Fail("an intersection of another size");
  if (!IsEngineFormat(result.data() + sizeof(KSDATAFORMAT))) Fail("an intersection that is no engine format");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  if (size < 1) return 0;
  if ((data[0] & 1) != 0) {
    Intersect(host, data, size);
  } else {
    PUNKNOWN pin = nullptr;
    if (NT_SUCCESS(kportcls::CreatePin(host.port, data + 1, static_cast<ULONG>(size - 1), &pin))) pin->Release();
  }
  if (kpool::LiveBlocksAll() != host.liveBlocks) Fail("pool blocks left behind");
  return 0;
}
