/*
 * Runs the engine's processing passes over buffers in several formats and checks both what clients
 * receive and what is written back. In the full pass, PCM is cut into chunks of up to 512 frames,
 * converted to per-channel floats, shown to the main clients and then the auxiliary ones, and
 * converted back in place. Float and AC-3 streams reach the main clients as raw data. Results are
 * judged from the shared call log, the clients' counters and a comparison of the buffer with its
 * expected contents.
 */
#include <cmath>
#include <cstdint>

#include "EngineFixture.h"

namespace {

using StreamEngineProcessing = EngineFixture;

// Touches channels 0 and 1 without asking how many there are, so it suits only streams of at least
// two channels.
void Halve(float* const* channels, ULONG frames) {
  for (int ch = 0; ch < 2; ++ch)
    for (ULONG i = 0; i < frames; ++i) channels[ch][i] *= 0.5f;
}

TEST_F(StreamEngineProcessing, ChunksOf512CallEveryClientOncePerChunkInListOrder) {
  engine->AddProcessingClient(NewClient(1));
  engine->AddProcessingClient(NewClient(2));
  engine->AddAux1Client(NewClient(3));
  engine->AddAux2Client(NewClient(4));
  std::vector<int16_t> buffer(1200 * 2, 100);
  // At 4 bytes a frame this is 1200 frames: two full chunks of 512 and a last one of 176.
  ASSERT_EQ(ProcessAll(buffer.data(), 1200 * 4), STATUS_SUCCESS);
  std::vector<std::pair<int, ULONG>> calls;
  for (const ClientCall& call : log) calls.emplace_back(call.client, call.frames);
  const std::vector<std::pair<int, ULONG>> expected = {{1, 512}, {2, 512}, {3, 512}, {4, 512}, {1, 512}, {2, 512},
                                                       {3, 512}, {4, 512}, {1, 176}, {2, 176}, {3, 176}, {4, 176}};
  EXPECT_EQ(calls, expected);
  // Entries 0 and 2 are a main and an auxiliary client in the same chunk, so equal pointers mean
  // both lists work on the same data.
  EXPECT_EQ(log[0].data, static_cast<PVOID>(log[2].data)) << "every client gets the channel buffer table";
  EXPECT_EQ(clients[0]->irqlSeen, DISPATCH_LEVEL);
}

TEST_F(StreamEngineProcessing, WithoutClientsTheBufferIsBitIdentical) {
  for (const WORD bits : {16, 24, 32}) {
    SetFormat(WAVE_FORMAT_PCM, 8, bits);
    // 700 frames cross a chunk border (512 + 188) at each sample width.
    std::vector<uint8_t> buffer(8 * bits / 8 * 700);
    // Because 131 is odd, the pattern runs through all 256 byte values before it repeats, so a
    // swapped or dropped byte shows up.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<uint8_t> original = buffer;
    EXPECT_EQ(ProcessAll(buffer.data(), static_cast<ULONG>(buffer.size())), STATUS_SUCCESS);
    EXPECT_EQ(buffer, original) << bits << "-bit";
  }
}

TEST_F(StreamEngineProcessing, SixteenBitRoundTripThroughAClientIsExact) {
  engine->AddProcessingClient(NewClient(1));
  // The ramp covers the 16-bit range and wraps once. A float has 24 significant bits, so it holds
  // each of these samples exactly and the way back has nothing to round.
  std::vector<int16_t> buffer = Ramp<int16_t>(2 * 1000, 61, -32768);
  const std::vector<int16_t> original = buffer;
  ASSERT_EQ(ProcessAll(buffer.data(), 4000), STATUS_SUCCESS);
  EXPECT_EQ(buffer, original);
}

struct SaturationCase {
  WORD bits;
  float clientValue;
  int64_t expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of SaturationCase.
void PrintTo(const SaturationCase& c, std::ostream* os) {
  *os << c.bits << "-bit from " << c.clientValue << " to " << c.expected;
}

class ConversionTable : public EngineFixture, public testing::WithParamInterface<SaturationCase> {};

int64_t ReadSample(const std::vector<uint8_t>& buffer, WORD bits) {
  switch (bits) {
    case 16: return static_cast<int16_t>(buffer[0] | buffer[1] << 8);
    // Places the three bytes at the top of a 32-bit word, then shifts down by 8 to extend the
    // sign: 00 00 80 becomes 0x80000000 and then -8388608.
    case 24: return static_cast<int32_t>(static_cast<uint32_t>(buffer[0] << 8 | buffer[1] << 16 | buffer[2] << 24)) >> 8;
    default: return static_cast<int32_t>(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | static_cast<uint32_t>(buffer[3]) << 24);
  }
}

TEST_P(ConversionTable, ClientValueIsScaledRoundedAndSaturated) {
  const SaturationCase c = GetParam();
  SetFormat(WAVE_FORMAT_PCM, 1, c.bits);
  TestClient* client = NewClient(1);
  // Overwrites the single sample, so the result depends only on clientValue and not on the zero
  // input. Capturing by reference works because the client runs inside the ProcessAll call below.
  client->action = [&](float* const* channels, ULONG) { channels[0][0] = c.clientValue; };
  engine->AddProcessingClient(client);
  std::vector<uint8_t> buffer(c.bits / 8, 0);
  ASSERT_EQ(ProcessAll(buffer.data(), static_cast<ULONG>(buffer.size())), STATUS_SUCCESS);
  EXPECT_EQ(ReadSample(buffer, c.bits), c.expected);
}

// Full scale is 2^(bits-1), so 1.0 at 16 bits gives 32768, one past the top, and is held at 32767,
// while -1.0 fits exactly. Values just off zero tell the rounding apart: 1.7 steps become 1 at 16
// bits, but 1.6 steps become 2 at 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Saturation, ConversionTable,
    testing::Values(SaturationCase{16, 1.0f, 32767}, SaturationCase{16, -1.0f, -32768},
                    SaturationCase{16, 2.5f, 32767}, SaturationCase{16, -7.0f, -32768},
                    SaturationCase{16, 1.7f / 32768, 1}, SaturationCase{16, -1.7f / 32768, -1},  // toward zero
                    SaturationCase{24, 1.0f, 8388607}, SaturationCase{24, -1.0f, -8388608},
                    SaturationCase{24, 1.6f / 8388608, 2}, SaturationCase{24, -1.6f / 8388608, -2},  // nearest
                    SaturationCase{24, 0.5f, 4194304},
                    SaturationCase{32, 1.0f, 2147483647}, SaturationCase{32, -1.0f, -2147483647 - 1},
                    SaturationCase{32, 0.25f, 536870912}));

TEST_F(StreamEngineProcessing, InputConversionReachesFullScale) {
  // One frame of three 3-byte samples makes a block of 9 bytes, the length passed below.
  SetFormat(WAVE_FORMAT_PCM, 3, 24);
  std::vector<float> seen(3);
  TestClient* client = NewClient(1);
  client->action = [&](float* const* channels, ULONG) {
    for (int ch = 0; ch < 3; ++ch) seen[ch] = channels[ch][0];
  };
  engine->AddProcessingClient(client);
  // -8388608, +4194304 and -1 as packed little-endian 24-bit.
  std::vector<uint8_t> buffer = {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(ProcessAll(buffer.data(), 9), STATUS_SUCCESS);
  EXPECT_EQ(seen, (std::vector<float>{-1.0f, 0.5f, -1.0f / 8388608}));

  // The same client stays on the list, but in a mono frame only seen[0] is meaningful.
  SetFormat(WAVE_FORMAT_PCM, 1, 16);
  std::vector<int16_t> full = {-32768};
  ASSERT_EQ(ProcessAll(full.data(), 2), STATUS_SUCCESS);
  EXPECT_EQ(seen[0], -1.0f);
  EXPECT_EQ(full[0], -32768);
}

TEST_F(StreamEngineProcessing, FloatStreamGivesMainClientsRawDataAndSkipsAuxiliaryClients) {
  TestClient* main = NewClient(1);
  TestClient* aux = NewClient(2);
  engine->AddProcessingClient(main);
  engine->AddAux1Client(aux);
  for (const WORD kind : {WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_DOLBY_AC3_SPDIF}) {
    log.clear();
    SetFormat(kind, 2, 32);
    std::vector<float> buffer = Ramp<float>(2 * 600, 0.001f);
    const std::vector<float> original = buffer;
    ASSERT_EQ(ProcessAll(buffer.data(), 600 * 8), STATUS_SUCCESS);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].data, static_cast<PVOID>(buffer.data()));
    // The second chunk starts 512 frames of two samples further into the caller's own buffer and
    // holds the remaining 600 - 512 = 88 frames.
    EXPECT_EQ(log[1].data, static_cast<PVOID>(buffer.data() + 2 * 512));
    EXPECT_EQ(log[1].frames, 88u);
    EXPECT_EQ(aux->calls, 0);
    EXPECT_EQ(buffer, original);
  }
}

TEST_F(StreamEngineProcessing, EightBitPcmPassesUnchanged) {
  SetFormat(WAVE_FORMAT_PCM, 2, 8);
  TestClient* client = NewClient(1);
  // A client that changes its data makes the point: it is called once, yet its halved values do
  // not reach the 8-bit buffer.
  client->action = Halve;
  engine->AddProcessingClient(client);
  std::vector<uint8_t> buffer = Ramp<uint8_t>(2 * 100, 3);
  const std::vector<uint8_t> original = buffer;
  ASSERT_EQ(ProcessAll(buffer.data(), 200), STATUS_SUCCESS);
  EXPECT_EQ(buffer, original);
  EXPECT_EQ(client->calls, 1);
}

TEST_F(StreamEngineProcessing, LengthNotAMultipleOfTheBlockIsRefusedUntouched) {
  engine->AddProcessingClient(NewClient(1));
  // 1001 bytes are 250 blocks of 4 and one byte over.
  std::vector<uint8_t> buffer(1001, 0x55);
  EXPECT_EQ(ProcessAll(buffer.data(), 1001), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(kdbg::Contains("0 != lBufSize(1001) Div m_CurrentWaveFormat.Format.nBlockAlign(4) \n"));
  EXPECT_EQ(buffer, std::vector<uint8_t>(1001, 0x55));
  EXPECT_TRUE(log.empty());

  SetFormat(WAVE_FORMAT_PCM, 0, 16);  // no running format yet: no division by zero
  EXPECT_EQ(ProcessAll(buffer.data(), 1000), STATUS_UNSUCCESSFUL);
}

TEST_F(StreamEngineProcessing, FailingClientOnChunkTwoLeavesTheRestAsWritten) {
  TestClient* halver = NewClient(1);
  halver->action = Halve;
  TestClient* failer = NewClient(2);
  failer->failOnCall = 2;
  engine->AddProcessingClient(halver);
  engine->AddProcessingClient(failer);
  std::vector<int16_t> buffer(2 * 1200, 1000);
  EXPECT_EQ(ProcessAll(buffer.data(), 1200 * 4), STATUS_UNSUCCESSFUL);
  // Chunk one, samples 0 to 1023, was written back at half value. In chunk two the halver had
  // already run when the other client failed, but its floats were not converted back, and chunk
  // three was not started.
  for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], i < 2 * 512 ? 500 : 1000) << i;
  EXPECT_EQ(halver->calls, 2);
  EXPECT_EQ(failer->calls, 2);
}

TEST_F(StreamEngineProcessing, PcmWiderThanTheChannelTableIsRefused) {
  SetFormat(WAVE_FORMAT_PCM, 10, 16);
  engine->AddProcessingClient(NewClient(1));
  // 64 frames of 20 bytes are a whole number of blocks, so the refusal comes from the channel
  // count and not from the length.
  std::vector<int16_t> buffer(10 * 64, 7);
  EXPECT_EQ(ProcessAll(buffer.data(), 10 * 64 * 2), STATUS_NOT_SUPPORTED);
  EXPECT_TRUE(kdbg::Contains("PCM format of 10 channels exceeds the 8 channel buffers"));
  EXPECT_EQ(buffer, std::vector<int16_t>(10 * 64, 7));
  EXPECT_TRUE(log.empty());
}

TEST_F(StreamEngineProcessing, FloatingPointStateIsSetForClientsAndRestored) {
  TestClient* client = NewClient(1);
  engine->AddProcessingClient(client);
  const ULONG before = KeReadSseControl();
  KeWriteSseControl((before & ~SSE_FLUSH_TO_ZERO) | SSE_ROUNDING_MASK);  // caller: round toward zero, no FTZ
  // Read back after the write, so the final comparison uses the control word as the processor
  // holds it.
  const ULONG callers = KeReadSseControl();
  kfpu::FailSaves(1);
  std::vector<int16_t> buffer(2 * 10, 5);
  EXPECT_EQ(ProcessAll(buffer.data(), 40), STATUS_SUCCESS);
  EXPECT_TRUE(kdbg::Contains("Save FPU error\n"));
  EXPECT_EQ(client->calls, 1) << "processing goes on after a failed save";
  EXPECT_NE(client->sseControlSeen & SSE_FLUSH_TO_ZERO, 0u);
  EXPECT_EQ(client->sseControlSeen & SSE_ROUNDING_MASK, 0u);
  EXPECT_EQ(KeReadSseControl(), callers);
  // A failed save must not be paired with a restore, or the two would no longer balance.
  EXPECT_EQ(kfpu::OutstandingSaves(), 0);
  // The control word belongs to the thread and the fixture does not reset it, so later tests would
  // inherit the changed rounding.
  KeWriteSseControl(before);
}

TEST_F(StreamEngineProcessing, MainPassAndAuxiliaryPassesRunOnlyTheirLists) {
  TestClient* main = NewClient(1);
  TestClient* aux1 = NewClient(2);
  TestClient* aux2 = NewClient(3);
  main->action = Halve;
  engine->AddProcessingClient(main);
  engine->AddAux1Client(aux1);
  engine->AddAux2Client(aux2);
  std::vector<int16_t> buffer(2 * 1100, 800);
  EXPECT_EQ(engine->ProcessMain(buffer.data(), 1100 * 4), STATUS_SUCCESS);  // no engine lock: any level
  // 1100 frames make chunks of 512, 512 and 76.
  EXPECT_EQ(main->calls, 3);
  EXPECT_EQ(aux1->calls + aux2->calls, 0);
  // Sample 2198 is the first of the last frame, which shows that the short final chunk is written
  // back too.
  EXPECT_EQ(buffer[2 * 1099], 400);

  log.clear();
  EXPECT_EQ(engine->ProcessAux1(buffer.data(), 1100 * 4), STATUS_SUCCESS);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].client, 2);
  EXPECT_EQ(log[0].frames, 1100u) << "whole buffer, no chunking";
  EXPECT_EQ(log[0].data, static_cast<PVOID>(buffer.data())) << "raw interleaved data";
  EXPECT_EQ(engine->ProcessAux2(buffer.data(), 1101), STATUS_UNSUCCESSFUL);
  SetFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 32);
  // 2200 bytes are 275 whole blocks of 8, so the length is valid and the client is skipped because
  // of the format, still with success.
  EXPECT_EQ(engine->ProcessAux2(buffer.data(), 1100 * 4 / 2), STATUS_SUCCESS);
  EXPECT_EQ(aux2->calls, 0);
}

TEST_F(StreamEngineProcessing, AuxiliaryListsHoldReferencesAndReportAllocationFailure) {
  TestClient* client = NewClient(1);
  EXPECT_EQ(engine->AddAux1Client(client), STATUS_SUCCESS);
  // One reference from Create and one from the list.
  EXPECT_EQ(client->ReferenceCount(), 2);
  // The client is only on the first list; a failed removal from the other must leave its count
  // alone.
  EXPECT_EQ(engine->RemoveAux2Client(client), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(engine->RemoveAux1Client(client), STATUS_SUCCESS);
  EXPECT_EQ(client->ReferenceCount(), 1);
  // Makes the next list node allocation fail; the add must then report it without keeping a
  // reference.
  kpool::FailTag(CLinkedList::kNodeTag, 1);
  EXPECT_EQ(engine->AddAux2Client(client), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(client->ReferenceCount(), 1);
  // On both lists the client has three references, and each release call gives back just the one
  // its list held.
  engine->AddAux1Client(client);
  engine->AddAux2Client(client);
  engine->ReleaseAux1Clients();
  engine->ReleaseAux2Clients();
  EXPECT_EQ(client->ReferenceCount(), 1);
}

TEST_F(StreamEngineProcessing, ProcessAllAllocatesNothing) {
  SetFormat(WAVE_FORMAT_PCM, 8, 24);
  engine->AddProcessingClient(NewClient(1));
  engine->AddAux1Client(NewClient(2));
  std::vector<uint8_t> buffer(8 * 3 * 1500);
  // Taken after the clients are added, since their list nodes come from the pool. The 1500 frames
  // then cover two full chunks and one of 476.
  const long long before = kpool::TotalAllocations();
  ASSERT_EQ(ProcessAll(buffer.data(), static_cast<ULONG>(buffer.size())), STATUS_SUCCESS);
  EXPECT_EQ(kpool::TotalAllocations(), before);
  engine->ReleaseAux1Clients();
}

}  // namespace
