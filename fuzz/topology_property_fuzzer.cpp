// Property requests from arbitrary bytes to the topology filter of a graph with a node of every
// type. Bytes 0-1: the value buffer's size (at most 4096); byte 2, bit 0: no value buffer at all;
// the rest: the request (a KSPROPERTY, KSP_PIN or KSP_NODE header and its instance). After every
// input: no pool block is left behind, and a request that succeeded wrote no more than the buffer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TopologyGraph.h"

namespace {

constexpr std::size_t kHeaderBytes = 3;
constexpr ULONG kMaxValueBytes = 4096;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "topology_property: %s\n", what);
  std::abort();
}

// The graph and its installed filter, for the life of the process.
struct Host {
  Host() : graph(every_type::EveryType()) {
    if (!NT_SUCCESS(graph.Install())) Fail("the fixture graph did not install");
    liveBlocks = kpool::LiveBlocksAll();
  }
  TopologyGraph graph;
  long long liveBlocks = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  if (size < kHeaderBytes) return 0;
  const ULONG valueSize = (data[0] | (static_cast<ULONG>(data[1]) << 8)) % (kMaxValueBytes + 1);
  const bool noValue = (data[2] & 1) != 0;
  std::vector<UCHAR> value(valueSize);
  ULONG replySize = valueSize;
  const NTSTATUS status =
      kportcls::Property(host.graph.port, data + kHeaderBytes, static_cast<ULONG>(size - kHeaderBytes),
                         noValue ? nullptr : value.data(), &replySize);
  if (NT_SUCCESS(status) && replySize > valueSize) Fail("a success that claims more than the buffer");
  kportcls::ClearGeneratedEvents(host.graph.port);
  if (kpool::LiveBlocksAll() != host.liveBlocks) Fail("pool blocks left behind");
  return 0;
}
