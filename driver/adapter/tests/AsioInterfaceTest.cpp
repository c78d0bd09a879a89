// The private low-latency interface through the I/O manager, as a user-mode peer reaches it: the
// control codes with their input and output checks, the negotiation, the shared buffers and their
// lifetimes.

#include <gtest/gtest.h>

#include "LowLatencyTestSupport.h"

namespace {

using lltest::AllStereo;
using lltest::CreateRequest;
using lltest::CUserOpen;
using lltest::StartedRig;

// Words that still hold this value after a call were not written, which is how the sample types
// row shows that a 16-byte buffer receives only 12 bytes.
constexpr ULONG kFill = 0xEEEEEEEE;
constexpr ULONG kUnassignedCode = 0x1D6100;  // device type 0x1D, read access, no operation

// One request and what it must give: the status, the Information and the first words of the reply.
struct Exchange {
  // For a size query, information is the size needed, not a count of bytes copied. Only the words
  // listed in reply are compared, so an empty list checks none, and a list must not be longer than
  // the output buffer.
  const char* what;
  ULONG code;
  std::vector<ULONG> input;
  ULONG outLength;
  NTSTATUS status;
  ULONG information;
  std::vector<ULONG> reply;
};

// The requests run in order on one open, so what one row sets the following rows see. Moving a row
// can change what later rows should expect.
void Exchanges(CUserOpen& user, const std::vector<Exchange>& exchanges) {
  for (const Exchange& e : exchanges) {
    // The extra word keeps the buffer from being empty and gives room for lengths that are not a
    // multiple of four: for 2 bytes the division gives 0 and the vector still has one word.
    std::vector<ULONG> out(e.outLength / sizeof(ULONG) + 1, kFill);
    // Starting from all ones shows that the call itself wrote the count, even where 0 is expected.
    ULONG returned = ~0u;
    const NTSTATUS status = user.Control(e.code, e.input.empty() ? nullptr : e.input.data(),
                                         static_cast<ULONG>(e.input.size() * sizeof(ULONG)),
                                         e.outLength != 0 ? out.data() : nullptr, e.outLength, &returned);
    EXPECT_EQ(status, e.status) << e.what;
    EXPECT_EQ(returned, e.information) << e.what;
    for (size_t i = 0; i < e.reply.size(); ++i) EXPECT_EQ(out[i], e.reply[i]) << e.what << ", word " << i;
  }
}

ULONG Setting(const CAdapterRig& rig, const std::u16string& name) {
  std::vector<UCHAR> data;
  // An absent value or one of the wrong size comes back as all ones, which matches none of the
  // settings expected here, so a missing value fails the comparison.
  ULONG value = ~0u;
  if (kregistry::GetValue(rig.SettingsPath(), name, nullptr, &data) && data.size() == sizeof value)
    std::memcpy(&value, data.data(), sizeof value);
  return value;
}

// Replies of variable size answer a zero length with STATUS_BUFFER_OVERFLOW and the size needed,
// and a short buffer with STATUS_BUFFER_TOO_SMALL and 0. Several fixed-size requests behave
// differently: with a wrong length, such as 20 bytes for the channels or 4 for the latencies, they
// succeed and return 0 bytes.
TEST(LowLatencyInterface, EveryCodeWithItsChecksOnTheClass1Headset) {
  auto rig = StartedRig("lowlatency");
  CUserOpen user(rig->io);
  ASSERT_EQ(user.Open(), STATUS_SUCCESS);
  // sizeof counts the terminating zero, so this is 30 for 29 characters.
  const ULONG nameSize = sizeof "DVR843 Corvane Studio Headset";
  // The latency table starts with the current index and the number of entries, then lists
  // milliseconds. Index 4 is 10 ms, which at 48000 Hz gives 480 frames, and the second latency is
  // twice that. Index 2 is 6 ms, hence 288 and 576. The buffer limits 96 and 2400 are the 2 ms and
  // 50 ms entries at the same rate.
  Exchanges(user, {
      {"name size", asio::kGetDeviceName, {}, 0, STATUS_BUFFER_OVERFLOW, nameSize, {}},
      {"name, too small", asio::kGetDeviceName, {}, 8, STATUS_BUFFER_TOO_SMALL, 0, {}},
      {"channels", asio::kGetChannels, {}, 16, STATUS_SUCCESS, 16, {2, 0, 2, 2}},
      {"channels, not 16 bytes", asio::kGetChannels, {}, 20, STATUS_SUCCESS, 0, {}},
      {"sample types size", asio::kGetSampleTypes, {}, 0, STATUS_BUFFER_OVERFLOW, 12, {}},
      {"sample types, short", asio::kGetSampleTypes, {}, 8, STATUS_BUFFER_TOO_SMALL, 0, {}},
      {"sample types", asio::kGetSampleTypes, {}, 16, STATUS_SUCCESS, 12, {16, 1, 16, kFill}},
      {"latency table size", asio::kGetLatencyTable, {}, 0, STATUS_BUFFER_OVERFLOW, 44, {}},
      {"latency table, short", asio::kGetLatencyTable, {}, 40, STATUS_BUFFER_TOO_SMALL, 0, {}},
      {"latency table", asio::kGetLatencyTable, {}, 44, STATUS_SUCCESS, 44, {4, 9, 2, 4, 6, 8, 10, 20, 30, 40, 50}},
      {"state size", asio::kQueryState, {}, 0, STATUS_BUFFER_OVERFLOW, 4, {}},
      {"state, short", asio::kQueryState, {}, 2, STATUS_BUFFER_TOO_SMALL, 0, {}},
      {"state", asio::kQueryState, {}, 4, STATUS_SUCCESS, 4, {0}},
      {"latencies", asio::kGetLatencies, {}, 8, STATUS_SUCCESS, 8, {480, 960}},
      {"latencies, short", asio::kGetLatencies, {}, 4, STATUS_SUCCESS, 0, {}},
      {"buffer sizes", asio::kGetBufferSize, {}, 16, STATUS_SUCCESS, 16, {96, 2400, 480, 1}},
      {"rate", asio::kGetSampleRate, {}, 4, STATUS_SUCCESS, 4, {48000}},
      {"I/O format", asio::kGetIoFormat, {}, 4, STATUS_SUCCESS, 4, {0}},
      {"latency index 2 with the latencies", asio::kSetLatencyIndex, {2}, 8, STATUS_SUCCESS, 8, {288, 576}},
      {"latency index 9", asio::kSetLatencyIndex, {9}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"latency index without input", asio::kSetLatencyIndex, {}, 0, STATUS_SUCCESS, 0, {}},
      {"sample type DSD", asio::kSetSampleType, {asio::kDsd}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"sample type 19", asio::kSetSampleType, {19}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"sample type 16", asio::kSetSampleType, {asio::kInt16}, 0, STATUS_SUCCESS, 0, {}},
      {"rate 0", asio::kSetSampleRate, {0}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"rate not offered", asio::kSetSampleRate, {96000}, 0, STATUS_UNSUCCESSFUL, 0, {}},
      {"DSD rate in PCM", asio::kSetSampleRate, {2822400}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"can 22050", asio::kCanSampleRate, {22050}, 0, STATUS_UNSUCCESSFUL, 0, {}},
      {"can 44100", asio::kCanSampleRate, {44100}, 0, STATUS_SUCCESS, 0, {}},
      {"rate 44100", asio::kSetSampleRate, {44100}, 0, STATUS_SUCCESS, 0, {}},
      {"rate read back", asio::kGetSampleRate, {}, 4, STATUS_SUCCESS, 4, {44100}},
      {"DSD without DSD formats", asio::kSetIoFormat, {asio::kIoFormatDsd}, 0, STATUS_UNSUCCESSFUL, 0, {}},
      {"format 2", asio::kCanDoIoFormat, {2}, 0, STATUS_UNSUCCESSFUL, 0, {}},
      {"can do PCM", asio::kCanDoIoFormat, {asio::kIoFormatPcm}, 0, STATUS_SUCCESS, 0, {}},
      {"notify event of 4 bytes", asio::kSetNotifyEvent, {7}, 0, STATUS_SUCCESS, 0, {}},
      {"notify event, no such handle", asio::kSetNotifyEvent, {0x777, 0}, 0, STATUS_INVALID_HANDLE, 0, {}},
      {"release without an event", asio::kReleaseNotifyEvent, {}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"dispose without buffers", asio::kDisposeBuffers, {}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"start without buffers", asio::kStart, {0, 0}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"stop without a start", asio::kStop, {}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"unassigned code", kUnassignedCode, {}, 4, STATUS_NOT_SUPPORTED, 0, {}},
  });
  // Accepted values are stored at once, and the refused ones tried around them, index 9 and the
  // rates 0, 96000 and 2822400, leave no trace in the registry.
  EXPECT_EQ(Setting(*rig, u"ASIOMLDataLatency"), 2u);
  EXPECT_EQ(Setting(*rig, u"ASIOMLSampleRate"), 44100u);
}

// The row that asks whether DSD is possible also switches to it, so all rows after it, and the
// channel info below, run in DSD and accept only DSD rates.
TEST(LowLatencyInterface, DsdNegotiationOnTheDsdHeadset) {
  auto rig = StartedRig("dsd");
  CUserOpen user(rig->io);
  ASSERT_EQ(user.Open(), STATUS_SUCCESS);
  // Sizes count one-bit samples: at 3072000 Hz, 10 ms is 30720 and the 50 ms limit is 153600.
  // Index 0 is accepted but works as index 1, so the preferred size becomes 4 ms, or 12288, equal
  // to the minimum.
  Exchanges(user, {
      {"PCM types: 24 bits in 32, the product's default", asio::kGetSampleTypes, {}, 12, STATUS_SUCCESS, 12,
       {asio::kInt32Lsb24, 1, asio::kInt32Lsb24}},
      {"can do DSD: sets it", asio::kCanDoIoFormat, {asio::kIoFormatDsd}, 0, STATUS_SUCCESS, 0, {}},
      {"I/O format", asio::kGetIoFormat, {}, 4, STATUS_SUCCESS, 4, {asio::kIoFormatDsd}},
      {"a PCM rate in DSD", asio::kSetSampleRate, {96000}, 0, STATUS_INVALID_PARAMETER, 0, {}},
      {"DSD64 of 44.1 kHz", asio::kCanSampleRate, {2822400}, 0, STATUS_SUCCESS, 0, {}},
      {"DSD128 not offered", asio::kSetSampleRate, {5644800}, 0, STATUS_UNSUCCESSFUL, 0, {}},
      {"DSD64 of 48 kHz", asio::kSetSampleRate, {3072000}, 0, STATUS_SUCCESS, 0, {}},
      {"latencies in DSD samples", asio::kGetLatencies, {}, 8, STATUS_SUCCESS, 8, {30720, 61440}},
      {"buffer sizes", asio::kGetBufferSize, {}, 16, STATUS_SUCCESS, 16, {12288, 153600, 30720, 64}},
      {"index 0 counts as 1", asio::kSetLatencyIndex, {0}, 0, STATUS_SUCCESS, 0, {}},
      {"buffer sizes at index 0", asio::kGetBufferSize, {}, 16, STATUS_SUCCESS, 16, {12288, 153600, 12288, 64}},
  });
  asio::ChannelInfo info{};
  info.isInput = 1;
  // The input length of 8 covers just channel and isInput, the two fields that form the request;
  // the same structure then receives the whole reply.
  ASSERT_EQ(user.Control(asio::kGetChannelInfo, &info, 8, &info, sizeof info), STATUS_SUCCESS);
  EXPECT_EQ(info.sampleType, asio::kDsd);
  EXPECT_STREQ(info.name, "MicIn00_00 ch");
}

TEST(LowLatencyInterface, Class2HeadsetGetsItsProductsDefaultType) {
  auto rig = StartedRig("lowlatency2");
  // This is read before any open is made, so the value can only come from the start of the
  // adapter.
  EXPECT_EQ(Setting(*rig, u"ASIOMLDataBitDepth"), asio::kInt24) << "written at the start for this product";
  CUserOpen user(rig->io);
  ASSERT_EQ(user.Open(), STATUS_SUCCESS);
  // The latencies follow the rate set one row earlier: 10 ms at 96000 Hz is 960 frames, and the
  // second value is again double.
  Exchanges(user, {
      {"24-bit packed only", asio::kGetSampleTypes, {}, 12, STATUS_SUCCESS, 12, {asio::kInt24, 1, asio::kInt24}},
      {"channels", asio::kGetChannels, {}, 16, STATUS_SUCCESS, 16, {2, 0, 2, 2}},
      {"96 kHz offered by the clock", asio::kSetSampleRate, {96000}, 0, STATUS_SUCCESS, 0, {}},
      {"latencies", asio::kGetLatencies, {}, 8, STATUS_SUCCESS, 8, {960, 1920}},
  });
}

TEST(LowLatencyInterface, DeviceNameFromTheProductStringOrTheFixedName) {
  struct Case {
    const char* what;
    bool productIndex;
    ULONG outLength;
    NTSTATUS status;
    ULONG information;
    std::string name;
  };
  // Sizes include the terminating zero, 30 for the product string and 23 for the fixed name. The
  // fixed name is cut to fit and still terminated: 10 bytes hold 9 characters and the zero. The
  // product string is not cut; a buffer too small for it is refused, as the first test shows with
  // 8 bytes.
  const Case cases[] = {
      {"product string", true, 64, STATUS_SUCCESS, 30, "DVR843 Corvane Studio Headset"},
      {"product string, exact", true, 30, STATUS_SUCCESS, 30, "DVR843 Corvane Studio Headset"},
      {"fixed name", false, 64, STATUS_SUCCESS, 23, "Dravin USB ASIO Device"},
      {"fixed name, cut to the buffer", false, 10, STATUS_SUCCESS, 10, "Dravin US"},
      {"fixed name size", false, 0, STATUS_BUFFER_OVERFLOW, 23, ""},
  };
  for (const Case& c : cases) {
    sim::HeadsetModel model = adaptertest::Model("lowlatency");
    // An index of 0 in the device descriptor means that there is no product string. It has to be
    // cleared before the rig is built, since the rig takes the configuration in its constructor.
    if (!c.productIndex) model.config.deviceDescriptor[15] = 0;  // iProduct
    kclock::SetMode(kclock::Mode::Manual);
    auto rig = adaptertest::RigFor(model);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS) << c.what;
    CUserOpen user(rig->io);
    ASSERT_EQ(user.Open(), STATUS_SUCCESS);
    // The filler has no zero in it, so the string comparison succeeds only if the driver
    // terminates the name itself.
    std::vector<char> name(64, 'x');
    ULONG returned = 0;
    EXPECT_EQ(user.Control(asio::kGetDeviceName, nullptr, 0, c.outLength ? name.data() : nullptr, c.outLength, &returned),
              c.status)
        << c.what;
    EXPECT_EQ(returned, c.information) << c.what;
    // The size query passes no buffer, so there is no name to compare.
    if (!c.name.empty()) {
      EXPECT_STREQ(name.data(), c.name.c_str()) << c.what;
    }
  }
}

TEST(LowLatencyInterface, ChannelInfoNamesTheEngineAndZeroesWhatItDoesNotFill) {
  auto rig = StartedRig("lowlatency");
  CUserOpen user(rig->io);
  ASSERT_EQ(user.Open(), STATUS_SUCCESS);
  struct Case {
    ULONG channel;
    ULONG isInput;
    ULONG inLength;
    ULONG information;
    const char* name;
  };
  // The full 52 bytes are accepted as input as well as the 8 that are needed. With 4 bytes the
  // call still succeeds but returns nothing, and the null name marks that row so that the field
  // checks are skipped.
  const Case cases[] = {
      {1, 0, 8, 52, "HPOut00_01 ch"},
      {0, 1, 52, 52, "MicIn00_00 ch"},
      {2, 0, 8, 52, ""},  // beyond the outputs: only the request stays
      {0, 0, 4, 0, nullptr},  // no isInput: the request is not served
  };
  for (const Case& c : cases) {
    asio::ChannelInfo info;
    // The pattern makes a leftover visible: a reply field that the driver neither fills nor zeroes
    // would read 0x5A5A5A5A.
    std::memset(&info, 0x5A, sizeof info);
    info.channel = c.channel;
    info.isInput = c.isInput;
    ULONG returned = ~0u;
    ASSERT_EQ(user.Control(asio::kGetChannelInfo, &info, c.inLength, &info, sizeof info, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, c.information) << c.channel;
    if (c.name == nullptr) continue;
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.channel, c.channel);
    EXPECT_EQ(info.isActive, 0u);
    EXPECT_EQ(info.channelGroup, 0u);
    // A channel beyond the engine's range has an empty name and also a type of 0.
    EXPECT_EQ(info.sampleType, *c.name != 0 ? asio::kInt16 : 0u);
    const size_t used = std::strlen(info.name);
    // The name's tail must be zero up to its last byte, not just at the terminator, so nothing of
    // the caller's pattern or of older memory comes back.
    for (size_t i = used; i < sizeof info.name; ++i) EXPECT_EQ(info.name[i], 0) << c.name << " byte " << i;
  }
}

TEST(LowLatencyInterface, StoredSettingsAreCheckedWhenLoaded) {
  struct Case {
    const char* what;
    ULONG rate;
    ULONG sampleType;
    ULONG latency;
    std::vector<ULONG> sampleTypes;  // reply of GetSampleTypes: current, count, types
    ULONG expectedRate;
    ULONG expectedLatency;
  };
  // Each setting is checked separately. A rate that is not offered, or 0, becomes 48000, type 99
  // becomes 16, and index 12 becomes 4. Index 0 is kept as it is, and so is type 27, a known type,
  // although the headset's own list holds only 16.
  const Case cases[] = {
      {"valid values kept", 44100, asio::kInt16, 2, {16, 1, 16}, 44100, 2},
      {"rate not offered, type not listed, index above 8", 12345, 99, 12, {16, 1, 16}, 48000, 4},
      {"zero rate", 0, asio::kInt32Lsb24, 0, {27, 1, 16}, 48000, 0},
  };
  for (const Case& c : cases) {
    // A first start makes the driver key; the values are read at the next.
    auto rig = StartedRig("lowlatency");
    rig->Remove();
    // The value is stored as four raw bytes under REG_DWORD, the size that Setting also insists
    // on.
    auto put = [&](const char16_t* name, ULONG value) {
      std::vector<UCHAR> data(sizeof value);
      std::memcpy(data.data(), &value, sizeof value);
      kregistry::SetValue(rig->SettingsPath(), name, REG_DWORD, data);
    };
    put(u"ASIOMLSampleRate", c.rate);
    put(u"ASIOMLDataBitDepth", c.sampleType);
    put(u"ASIOMLDataLatency", c.latency);
    // The same rig is started again, so it finds the driver key of the first start with the values
    // just written.
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS) << c.what;
    CUserOpen user(rig->io);
    ASSERT_EQ(user.Open(), STATUS_SUCCESS);
    std::vector<ULONG> types(3);
    ULONG rate = 0;
    asio::LatencyTable table{};
    EXPECT_EQ(user.Control(asio::kGetSampleTypes, nullptr, 0, types.data(), 12), STATUS_SUCCESS);
    EXPECT_EQ(user.Control(asio::kGetSampleRate, nullptr, 0, &rate, 4), STATUS_SUCCESS);
    EXPECT_EQ(user.Control(asio::kGetLatencyTable, nullptr, 0, &table, sizeof table), STATUS_SUCCESS);
    EXPECT_EQ(types, c.sampleTypes) << c.what;
    EXPECT_EQ(rate, c.expectedRate) << c.what;
    EXPECT_EQ(table.index, c.expectedLatency) << c.what;
  }
}

// ---- shared buffers --------------------------------------------------------------------------------------

class Buffers : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = StartedRig("lowlatency");
    user = std::make_unique<CUserOpen>(rig->io);
    ASSERT_EQ(user->Open(), STATUS_SUCCESS);
  }
  // The open works through the rig's I/O manager, so it has to go first.
  void TearDown() override {
    user.reset();
    rig.reset();
  }
  // The input length is passed apart from the vector so that a test can claim fewer bytes than it
  // holds. Each call replaces the address list, so addresses from an earlier create are lost, even
  // when the new one fails. Without a given open, the fixture's own is used.
  NTSTATUS Create(const std::vector<ULONG>& request, ULONG inBytes, ULONG outLength, ULONG* returned = nullptr,
                  CUserOpen* who = nullptr) {
    addresses.assign(outLength / sizeof(PVOID) + 1, nullptr);
    return (who != nullptr ? who : user.get())
        ->Control(asio::kCreateBuffers, request.data(), inBytes, addresses.data(), outLength, returned);
  }
  NTSTATUS Create(const std::vector<ULONG>& request) {
    // The reply is one address for each engine, 16 bytes with 64-bit pointers.
    return Create(request, static_cast<ULONG>(request.size() * sizeof(ULONG)), 2 * sizeof(PVOID));
  }
  ULONG State() {
    // A failed query leaves all ones, which can be confused neither with 0, no buffers, nor with
    // 1, buffers created.
    ULONG state = ~0u;
    user->Control(asio::kQueryState, nullptr, 0, &state, sizeof state);
    return state;
  }
  // Engine 0 is the output and 1 the input. The reference is valid only after a successful Create
  // and until the buffers are disposed of or their open is closed.
  const asio::ChannelBlockHeader& Header(ULONG engine) const {
    return *static_cast<const asio::ChannelBlockHeader*>(addresses[engine]);
  }

  std::unique_ptr<CAdapterRig> rig;
  std::unique_ptr<CUserOpen> user;
  std::vector<PVOID> addresses;
};

// Word 1 of a request is its number of pairs. A request with two pairs takes 28 bytes: 12 before
// the pairs and 8 for each pair, so the 8 bytes of the first case end inside the header.
TEST_F(Buffers, CreateChecksItsRequestBeforeAllocatingAnything) {
  const std::vector<ULONG> good = CreateRequest(480, AllStereo());
  const ULONG goodBytes = static_cast<ULONG>(good.size() * sizeof(ULONG));
  struct Case {
    const char* what;
    std::vector<ULONG> request;
    ULONG inBytes;
    ULONG outLength;
  };
  std::vector<ULONG> tooMany = good;
  tooMany[1] = 5;  // more pairs than the input holds
  std::vector<ULONG> allChannelsTwice = CreateRequest(480, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}});
  // The output length must be exactly two 64-bit addresses: 8 and 24 bytes are both refused, where
  // 16 is accepted.
  const Case cases[] = {
      {"shorter than the header", good, 8, 16},
      {"more pairs than the input holds", tooMany, goodBytes, 16},
      {"more pairs than channels", allChannelsTwice, static_cast<ULONG>(allChannelsTwice.size() * 4), 16},
      {"no frames", CreateRequest(0, AllStereo()), goodBytes, 16},
      {"a channel of no block", CreateRequest(480, {{0, 0}, {1, 7}}), 28, 16},
      {"an address area of 32-bit addresses", good, goodBytes, 8},
      {"an address area too large", good, goodBytes, 24},
  };
  // Every refusal must leave no byte count, no state and no mapping behind; otherwise the valid
  // create after the loop would be refused as a second one.
  for (const Case& c : cases) {
    ULONG returned = ~0u;
    EXPECT_EQ(Create(c.request, c.inBytes, c.outLength, &returned), STATUS_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(returned, 0u) << c.what;
    EXPECT_EQ(State(), 0u) << c.what;
    EXPECT_EQ(kmdl::LiveMappings(user->Process()), 0) << c.what;
  }
  ULONG returned = 0;
  ASSERT_EQ(Create(good, goodBytes, 16, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, 16u);
  EXPECT_EQ(State(), 1u);
  // The two mappings are the blocks of the two engines in the peer's process.
  EXPECT_EQ(kmdl::LiveMappings(user->Process()), 2);
  EXPECT_EQ(Create(good), STATUS_INVALID_PARAMETER) << "a second create while buffers exist";
}

TEST_F(Buffers, BlocksDescribeTheirEngines) {
  // Just one channel of each engine is asked for, yet each block still describes both channels
  // starting from 0.
  ASSERT_EQ(Create(CreateRequest(480, {{0, 1}, {1, 0}})), STATUS_SUCCESS);
  // 40 ms at 48000 Hz is 1920 frames, and with two channels of two bytes each that makes 7680
  // bytes.
  constexpr ULONG kDataSize = 48000 * 40 / 1000 * 2 * 2;  // 40 ms of 16-bit stereo
  struct Expected {
    ULONG selected, input, channels, first, dataSize, signalling;
  };
  // Only the input block is marked as signalling when both engines are in use.
  const Expected expected[] = {{1, 0, 2, 0, kDataSize, 0}, {1, 1, 2, 0, kDataSize, 1}};
  for (ULONG e = 0; e < 2; ++e) {
    const asio::ChannelBlockHeader& h = Header(e);
    EXPECT_EQ(h.selected, expected[e].selected);
    EXPECT_EQ(h.input, expected[e].input);
    EXPECT_EQ(h.channels, expected[e].channels);
    EXPECT_EQ(h.firstChannel, expected[e].first);
    EXPECT_EQ(h.dataSize, expected[e].dataSize);
    EXPECT_EQ(h.signalling, expected[e].signalling);
    // One sum checks that all four counters of a new block start at 0.
    EXPECT_EQ(h.position + h.start + h.span + h.periods, 0u);
  }
}

TEST_F(Buffers, OnlyOneOpenOwnsBuffersAndTheLastCloseRestoresTheDefaultType) {
  CUserOpen second(rig->io);
  ASSERT_EQ(second.Open(), STATUS_SUCCESS);
  ASSERT_EQ(Create(CreateRequest(480, AllStereo())), STATUS_SUCCESS);
  std::vector<ULONG> request = CreateRequest(480, AllStereo());
  // Buffers belong to the open that created them: another open can neither create its own nor
  // dispose of these.
  EXPECT_EQ(Create(request, static_cast<ULONG>(request.size() * 4), 16, nullptr, &second), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(second.Control(asio::kDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_INVALID_PARAMETER);
  // This moves the type away from the product's default, so that the restore after the close can
  // be seen.
  EXPECT_EQ(user->Set(asio::kSetSampleType, asio::kInt32Lsb24), STATUS_SUCCESS);
  user->Close();  // cleanup unmaps in the peer's process, then the close gives up the ownership
  EXPECT_EQ(kmdl::LiveMappings(), 0);
  // The second open is still there at this point, so the default type comes back when the owner
  // closes, in the registry as well as in the reply that the second open reads.
  EXPECT_EQ(Setting(*rig, u"ASIOMLDataBitDepth"), asio::kInt16);
  std::vector<ULONG> types(3);
  EXPECT_EQ(second.Control(asio::kGetSampleTypes, nullptr, 0, types.data(), 12), STATUS_SUCCESS);
  EXPECT_EQ(types[0], asio::kInt16);
  // The close has given up the ownership, so the request that was refused before now succeeds.
  EXPECT_EQ(Create(request, static_cast<ULONG>(request.size() * 4), 16, nullptr, &second), STATUS_SUCCESS);
}

TEST_F(Buffers, NotifyEventIsSetWhenTheSettingsChange) {
  const HANDLE event = user->NewEvent();
  ASSERT_EQ(user->Control(asio::kSetNotifyEvent, &event, sizeof event, nullptr, 0), STATUS_SUCCESS);
  // Only one event can be registered at a time; even the same handle is refused until the first is
  // released.
  EXPECT_EQ(user->Control(asio::kSetNotifyEvent, &event, sizeof event, nullptr, 0), STATUS_INVALID_PARAMETER);
  // The type is already 16 here and no buffers exist, yet the event is set. A new rate, in
  // contrast, sets it only while buffers exist.
  EXPECT_EQ(user->Set(asio::kSetSampleType, asio::kInt16), STATUS_SUCCESS);
  // The check must also clear the event, because the next one expects to find it unset.
  EXPECT_TRUE(user->Signalled(event));
  EXPECT_EQ(user->Set(asio::kSetSampleRate, 44100), STATUS_SUCCESS);
  EXPECT_FALSE(user->Signalled(event)) << "no buffers: nothing to rebuild";
  ASSERT_EQ(Create(CreateRequest(480, AllStereo())), STATUS_SUCCESS);
  EXPECT_EQ(user->Set(asio::kSetSampleRate, 48000), STATUS_SUCCESS);
  EXPECT_TRUE(user->Signalled(event)) << "the peer must rebuild its buffers";
  EXPECT_EQ(user->Control(asio::kReleaseNotifyEvent, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
}

TEST_F(Buffers, AnEventHandleWithoutModifyAccessIsRefused) {
  // The handle is valid but may only be queried. Setting an event needs EVENT_MODIFY_STATE, so the
  // refusal comes when the handle is registered, not at the first signal.
  const HANDLE event = kprocess::CreateEvent(user->Process(), false, false, EVENT_QUERY_STATE);
  EXPECT_EQ(user->Control(asio::kSetNotifyEvent, &event, sizeof event, nullptr, 0), STATUS_ACCESS_DENIED);
  // A refused handle still belongs to the peer, so the test closes it.
  kprocess::CloseHandle(user->Process(), event);
}

}  // namespace
