/*
 * Exercises the setup and teardown of a StreamEngine: its name, format list, callback object,
 * entity path, endpoint type and the registration of its wave filter with the port class. Tests on
 * the shared fixture use the engine it supplies, while the lifetime and endpoint tests build their
 * own so that they can choose the direction or leave Initialize out. For installation, an engine
 * needs a terminal on its path, a place in a device, a miniport creator and a topology before
 * Install can succeed. The global g_wave steers what the creator returns and records the index it
 * was given. Outcomes are read back from the engine, the simulated port class and the pool
 * counters.
 */
#include <chrono>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "PathEntities.h"
#include "device_stack.h"

namespace {

using StreamEngineSetup = EngineFixture;

TEST_F(StreamEngineSetup, NameIsLimitedToFiftyCharacters) {
  // Twice the longest accepted name, so the 50 characters and their terminator fit with room to
  // spare.
  WCHAR name[100];
  ASSERT_EQ(engine->SetName(u"HPOut00"), STATUS_SUCCESS);
  ASSERT_EQ(engine->GetName(name), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"HPOut00");
  // Fifty characters is the last accepted length; appending one more makes 51 and must be refused.
  const std::u16string fifty(50, u'x');
  EXPECT_EQ(engine->SetName(fifty.c_str()), STATUS_SUCCESS);
  EXPECT_EQ(engine->SetName((fifty + u"y").c_str()), STATUS_INVALID_PARAMETER);
  engine->GetName(name);
  EXPECT_EQ(std::u16string(name), fifty) << "a refused name leaves the old one";
  EXPECT_EQ(engine->GetName(nullptr), STATUS_INVALID_PARAMETER);
}

// The list holds extensible formats, yet a caller may ask with a bare WAVEFORMATEX. A match then
// fills in the derived fields of the caller's structure, while a mismatch leaves them alone.
TEST_F(StreamEngineSetup, PlainFormatIsMatchedAndRewrittenFromTheList) {
  const WAVEFORMATEXTENSIBLE eight = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, 0x63F);
  const WAVEFORMATEXTENSIBLE two = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0x3);
  ASSERT_EQ(engine->AddFormat(&eight), STATUS_SUCCESS);
  ASSERT_EQ(engine->AddFormat(&two), STATUS_SUCCESS);
  EXPECT_EQ(engine->GetFormatCount(), 2u);

  WAVEFORMATEXTENSIBLE plain{};
  // Block alignment and byte rate are passed as zero, so the values checked below must come from
  // the engine: 2 channels * 16 bits / 8 = 4 bytes per frame, and 48000 * 4 = 192000 bytes per
  // second.
  plain.Format = {WAVE_FORMAT_PCM, 2, 48000, 0, 0, 16, 0};
  ASSERT_EQ(engine->IsFormatSupported(&plain), STATUS_SUCCESS);
  EXPECT_EQ(plain.Format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(plain.Format.nBlockAlign, 4);
  EXPECT_EQ(plain.Format.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(plain.Format.cbSize, 0);

  WAVEFORMATEXTENSIBLE extensible = eight;
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_SUCCESS);
  // The speaker mask takes part in an extensible comparison: 0x3F names six speakers where the
  // listed format has the eight of 0x63F, so one changed field is enough to lose the match.
  extensible.dwChannelMask = 0x3F;
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_NO_MATCH);
  extensible.Format.cbSize = 0xFFFF;  // claims more bytes than any format holds
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_NO_MATCH);

  WAVEFORMATEXTENSIBLE other{};
  // Differs from the listed stereo format in the sample rate alone.
  other.Format = {WAVE_FORMAT_PCM, 2, 44100, 0, 0, 16, 0};
  EXPECT_EQ(engine->IsFormatSupported(&other), STATUS_NO_MATCH);
  EXPECT_EQ(other.Format.nBlockAlign, 0) << "unchanged when not supported";

  // Indices are zero-based and follow the order of AddFormat, so 1 is the stereo format and 2,
  // equal to the count, is already out of range.
  WAVEFORMATEXTENSIBLE out{};
  EXPECT_EQ(engine->GetFormat(1, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.Format.nChannels, 2);
  EXPECT_EQ(engine->GetFormat(2, &out), STATUS_INVALID_PARAMETER);
}

// The context pointer carries the test's counter; the two notification arguments are not used.
void CountNotification(PVOID context, PVOID, PVOID) { ++*static_cast<int*>(context); }

TEST_F(StreamEngineSetup, CallbackObjectIsNamedAfterTheEngine) {
  WCHAR expected[64];
  // The name contains the address of the IStreamEngine interface, so the cast matters: a pointer
  // to another base of the same object could print differently. On a 64-bit target %p gives 16
  // hexadecimal digits, which is the length checked next.
  RtlStringCchPrintfW(expected, 64, u"\\Callback\\StreamEngineAddr%p", static_cast<IStreamEngine*>(engine));
  EXPECT_EQ(std::u16string(expected).size(), std::u16string(u"\\Callback\\StreamEngineAddr").size() + 16);
  int calls = 0;
  PVOID handle = nullptr;
  ASSERT_EQ(engine->RegisterCallback(CountNotification, &calls, &handle), STATUS_SUCCESS);
  // Looking the registration up by the expected name proves that the callback object was created
  // under exactly that name, not just that some object exists.
  EXPECT_EQ(kcallback::RegistrationCount(expected), 1u);
  ExNotifyCallback(engine->GetCallbackObject(), nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine->UnregisterCallback(handle), STATUS_SUCCESS);
  EXPECT_EQ(kcallback::RegistrationCount(expected), 0u);
}

// Fails the first allocation, then the second and so on, each time on a fresh engine. For n = 1 to
// 10 Initialize fails and AllocateBuffers is skipped; for n = 11 to 20 Initialize succeeds and one
// of the buffer allocations fails. An added allocation in either method has to be reflected in the
// two constants, or the n > kInitializeAllocations test below picks the wrong phase.
TEST(StreamEngineLifetime, EveryAllocationFailureIsReportedAndLeavesNothing) {
  constexpr long long kInitializeAllocations = 10;  // nine lists and the name
  constexpr long long kBufferAllocations = 10;     // scratch, table and eight channel buffers
  for (long long n = 1; n <= kInitializeAllocations + kBufferAllocations; ++n) {
    auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 0);
    ASSERT_NE(engine, nullptr);
    engine->AddRef();
    // Armed after the engine object itself exists, so n counts from the first allocation inside
    // Initialize.
    kpool::FailNthAllocation(n);
    NTSTATUS status = engine->Initialize(1);
    if (NT_SUCCESS(status)) status = engine->AllocateBuffers();
    // Cleared before the retry below, which must run with a working pool.
    kpool::ClearFailures();
    EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES) << "allocation " << n;
    if (n > kInitializeAllocations) {
      // A partly failed AllocateBuffers must leave a state from which the same call can be
      // repeated.
      EXPECT_EQ(engine->AllocateBuffers(), STATUS_SUCCESS) << "a later call completes the buffers";
    }
    // Drops the sole reference and destroys the engine, so from here a remaining block under
    // either tag is a leak, including list nodes from a half-finished Initialize.
    engine->Release();
    EXPECT_EQ(kpool::LiveBlocks(StreamEngine::kPoolTag), 0);
    EXPECT_EQ(kpool::LiveBlocks(CLinkedList::kNodeTag), 0);
  }
}

TEST(StreamEngineLifetime, AnswersItsInterfacesAndAggregates) {
  // A new engine starts with a count of zero: AddRef makes it 1, and the successful QueryInterface
  // below makes it 2.
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 3);
  engine->AddRef();
  PVOID object = nullptr;
  EXPECT_EQ(engine->QueryInterface(IID_IStreamEngine, &object), STATUS_SUCCESS);
  EXPECT_EQ(object, static_cast<IStreamEngine*>(engine));
  EXPECT_EQ(engine->ReferenceCount(), 2);
  static_cast<IStreamEngine*>(object)->Release();
  EXPECT_EQ(engine->QueryInterface(IID_IProcessingClient, &object), STATUS_INVALID_PARAMETER);
  // A refused query clears the output, which still held the released pointer from the first query.
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(engine->GetInterfaceNumber(), 3u);
  engine->Release();
}

// ---- endpoint type and formats ---------------------------------------------------------------------

struct PathEntity {
  // Input and Output become terminals of that direction, while Selected becomes an entity that
  // reports an endpoint type of its own. The number in endpoint is what the created entity
  // reports.
  enum Kind { Input, Output, Selected } kind;
  ULONG endpoint;
};

// An engine of the given direction whose path holds the entities described, in order.
StreamEngine* EngineWithPath(ULONG isCapture, std::initializer_list<PathEntity> path) {
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 1);
  // The caller receives this reference and has to Release the engine.
  engine->AddRef();
  engine->Initialize(isCapture);
  // Ids count up from 0, because an entity whose id is already on the path would not be added
  // again.
  ULONG id = 0;
  for (const PathEntity& e : path) {
    IAudioEntity* entity = e.kind == PathEntity::Selected
                               ? static_cast<IAudioEntity*>(FakeEndpointType::Create(id, e.endpoint))
                               : FakeTerminal::Create(id, e.kind == PathEntity::Input ? kNodeInputTerminal
                                                                                   : kNodeOutputTerminal,
                                                      e.endpoint);
    engine->AddEntity(entity);
    // The path keeps its own reference, so the entity lives on until the engine lets go of it.
    entity->Release();
    ++id;
  }
  return engine;
}

// Terminals count only in the engine's own direction, and zero is the answer when none of them
// gives a type. For capture, an untyped input beside a 7 yields 7, but two typed inputs, 7 and 6,
// yield the general recording type. For render, outputs 1 and 2 yield the later one, 2, and a
// selected type of 2 wins even over an output terminal of type 6 behind it.
TEST(StreamEngineEndpoint, TerminalsOnThePathGiveTheEndpointType) {
  using K = PathEntity;
  const struct {
    ULONG isCapture;
    std::initializer_list<PathEntity> path;
    ULONG expected;
  } cases[] = {
      {1, {{K::Input, 0}, {K::Input, 7}}, 7},
      {1, {{K::Input, 7}, {K::Input, 6}}, kEndpointRecording},
      {1, {{K::Input, 0}, {K::Output, 1}}, 0},
      {1, {}, 0},
      {0, {{K::Output, 1}, {K::Output, 2}}, 2},
      {0, {{K::Output, 1}, {K::Selected, 2}, {K::Output, 6}}, 2},
      {0, {{K::Input, 7}}, 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    StreamEngine* engine = EngineWithPath(c.isCapture, c.path);
    EXPECT_EQ(engine->GetEndpointType(), c.expected) << "row " << row++;
    engine->Release();
  }
  // Initialize is left out on purpose, so the engine has no lists at all and these getters must
  // cope with that instead of following a null list.
  auto* bare = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 1);
  bare->AddRef();
  EXPECT_EQ(bare->GetEndpointType(), kEndpointStream) << "no entity list";
  WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16);
  EXPECT_EQ(bare->IsFormatSupported(&format), STATUS_NO_MATCH);
  EXPECT_EQ(bare->GetFormat(0, &format), STATUS_UNSUCCESSFUL);
  bare->Release();
}

// On a render engine with a headphone, headset, front headphone or S/PDIF endpoint, the count and
// GetFormat work on a filtered view that leaves out the eight-channel format. Speaker and line
// endpoints show both, and so does a capture engine even with the headphone type.
TEST(StreamEngineEndpoint, TwoChannelEndpointsOfferOnlyTheirStereoFormats) {
  const WAVEFORMATEXTENSIBLE eight = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, 0x63F);
  const WAVEFORMATEXTENSIBLE two = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0x3);
  const struct {
    ULONG isCapture;
    ULONG endpoint;
    ULONG offered;
  } cases[] = {{0, kEndpointSpeaker, 2}, {0, kEndpointHeadphone, 1}, {0, kEndpointSpdif, 1},
               {0, kEndpointHeadset, 1}, {0, kEndpointFrontHeadphone, 1}, {0, kEndpointLine, 2},
               {1, kEndpointHeadphone, 2}};
  for (const auto& c : cases) {
    StreamEngine* engine =
        EngineWithPath(c.isCapture, {{c.isCapture ? PathEntity::Input : PathEntity::Output, c.endpoint}});
    engine->AddFormat(&eight);
    engine->AddFormat(&two);
    EXPECT_EQ(engine->GetFormatCount(), c.offered) << c.endpoint;
    WAVEFORMATEXTENSIBLE out{};
    // The index runs over the offered formats, not the stored ones. For a headphone one format is
    // offered, and index 0 gives the stereo format although it was added second; for a speaker
    // index 1 gives it.
    ASSERT_EQ(engine->GetFormat(c.offered - 1, &out), STATUS_SUCCESS);
    EXPECT_EQ(out.Format.nChannels, 2);
    EXPECT_EQ(engine->GetFormat(c.offered, &out), STATUS_INVALID_PARAMETER);
    WAVEFORMATEXTENSIBLE probe = eight;
    EXPECT_EQ(engine->IsFormatSupported(&probe), STATUS_SUCCESS) << "the full list decides support";
    engine->Release();
  }
}

// A plain probe carries just its tag, which must select the list entry with the corresponding
// subformat. Stereo 32-bit float is found and gets 2 * 32 / 8 = 8 bytes per frame, whereas 16-bit
// float fails although 16-bit PCM with the same channels and rate is listed.
TEST_F(StreamEngineSetup, FormatSupportByTagAndSubFormat) {
  const WAVEFORMATEXTENSIBLE pcm = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0x3);
  const WAVEFORMATEXTENSIBLE floats = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 32, 0x3);
  ASSERT_EQ(engine->AddFormat(&pcm), STATUS_SUCCESS);
  ASSERT_EQ(engine->AddFormat(&floats), STATUS_SUCCESS);
  const struct {
    WAVEFORMATEX probe;
    NTSTATUS status;
    WORD blockAlign;  // after the call
  } cases[] = {
      {{WAVE_FORMAT_PCM, 2, 48000, 0, 0, 16, 0}, STATUS_SUCCESS, 4},
      {{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 0, 0, 32, 0}, STATUS_SUCCESS, 8},
      {{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 0, 0, 16, 0}, STATUS_NO_MATCH, 0},
      {{WAVE_FORMAT_PCM, 1, 48000, 0, 0, 16, 0}, STATUS_NO_MATCH, 0},
      {{WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 48000, 0, 0, 16, 0}, STATUS_NO_MATCH, 0},
  };
  for (const auto& c : cases) {
    WAVEFORMATEXTENSIBLE probe{};
    probe.Format = c.probe;
    // An odd extra size acts as a marker: a match must reset it to 0, and a refusal must leave the
    // 7 in place.
    probe.Format.cbSize = 7;
    EXPECT_EQ(engine->IsFormatSupported(&probe), c.status) << c.probe.wFormatTag << "/" << c.probe.wBitsPerSample;
    EXPECT_EQ(probe.Format.nBlockAlign, c.blockAlign);
    EXPECT_EQ(probe.Format.wFormatTag, c.probe.wFormatTag);
    EXPECT_EQ(probe.Format.cbSize, NT_SUCCESS(c.status) ? 0 : 7);
  }
  EXPECT_EQ(engine->IsFormatSupported(nullptr), STATUS_INVALID_PARAMETER);
}

// Identity on the path goes by entity id, not by pointer. Adding a second object with id 4, or the
// same object again, succeeds without changing the path, and the first object stays.
TEST_F(StreamEngineSetup, EntityOfTheSameIdJoinsThePathOnce) {
  FakeProcessingNode* node = FakeProcessingNode::Create(4);
  FakeProcessingNode* sameId = FakeProcessingNode::Create(4);
  ASSERT_EQ(engine->AddEntity(node), STATUS_SUCCESS);
  ASSERT_EQ(engine->AddEntity(sameId), STATUS_SUCCESS);
  ASSERT_EQ(engine->AddEntity(node), STATUS_SUCCESS);
  EXPECT_EQ(engine->GetEntityCount(), 1u);
  IAudioEntity* entity = nullptr;
  ASSERT_EQ(engine->GetEntity(0, &entity), STATUS_SUCCESS);
  EXPECT_EQ(entity, static_cast<IAudioEntity*>(node));
  EXPECT_EQ(engine->GetEntity(1, &entity), STATUS_INVALID_PARAMETER);
  // The failed call clears the output, which still pointed at the node from the lookup before.
  EXPECT_EQ(entity, nullptr);
  EXPECT_EQ(engine->AddEntity(nullptr), STATUS_INVALID_PARAMETER);

  // Sends data through the engine, since an entity wrongly added twice might show in the
  // processing clients and not in the count.
  std::vector<short> pcm(2 * 64, 100);
  ASSERT_EQ(ProcessAll(pcm.data(), static_cast<ULONG>(pcm.size() * sizeof(short))), STATUS_SUCCESS);
  EXPECT_EQ(node->processed, 1) << "one processing client";
  EXPECT_EQ(sameId->processed, 0);
  node->Release();
  sameId->Release();
}

// ---- installation -----------------------------------------------------------------------------------

struct WaveMiniportPlan {
  const WCHAR* name = u"HPOut00";
  ULONG terminalId = 7;
  NTSTATUS status = STATUS_SUCCESS;
  // All bits set is no valid position, so it tells a creator that was not called from one that was
  // given index 0.
  ULONG engineIndex = ~0u;
  bool answersInfo = true;
};
// The creator is a plain function without a context argument, so a test passes its wishes and
// reads the index back through this global. SetUp resets it for each test.
WaveMiniportPlan g_wave;

NTSTATUS CreateWaveMiniport(PUNKNOWN* miniport, REFCLSID classId, PUNKNOWN outer, POOL_TYPE, ULONG engineIndex) {
  EXPECT_EQ(classId, CLSID_PortWaveCyclic);
  EXPECT_EQ(outer, nullptr);
  // Recorded before the planned failure is returned, so the index can be read in either case.
  g_wave.engineIndex = engineIndex;
  if (!NT_SUCCESS(g_wave.status)) return g_wave.status;
  FakeMiniport* created = FakeMiniport::Create(g_wave.name, g_wave.terminalId, FakeMiniport::kWave);
  created->answersInfo = g_wave.answersInfo;
  *miniport = created->NonDelegatingUnknown();
  return STATUS_SUCCESS;
}

// An engine with one terminal on its path, its device (second engine of two) and a topology filter
// whose pin 3 stands for the terminal entity 7.
class Installation : public testing::Test {
 protected:
  // The other engine joins the device first, which gives the engine under test index 1. The
  // topology port is initialized here because SetTopology and the filter connection later rely on
  // it.
  void SetUp() override {
    g_wave = WaveMiniportPlan();
    device = EngineDevice::Create();
    other = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 0);
    other->AddRef();
    device->AddEngine(other);
    ASSERT_EQ(PcNewPort(&topologyPort, CLSID_PortTopology), STATUS_SUCCESS);
    topologyMiniport = FakeMiniport::Create(u"Topology", 7, 3);
    ASSERT_EQ(topologyPort->Init(stack.Fdo(), nullptr, topologyMiniport->NonDelegatingUnknown(), Adapter(), nullptr),
              STATUS_SUCCESS);
  }
  void TearDown() override {
    // Null when a test did not call MakeEngine.
    if (engine != nullptr) engine->Release();
    kportcls::RemoveDevice(stack.Fdo());
    // A failure that was armed but not consumed would otherwise hit the next test.
    kportcls::ClearFailures();
    topologyMiniport->Release();
    topologyPort->Release();
    other->Release();
    device->Release();
  }
  // Prepares everything Install asks for, without calling it. Each number in jacks is the
  // connected state of one jack, so {0, 0} means two empty jacks and the default is one connected
  // jack.
  void MakeEngine(ULONG isCapture, std::vector<ULONG> jacks = {1}) {
    engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 2);
    engine->AddRef();
    ASSERT_EQ(engine->Initialize(isCapture), STATUS_SUCCESS);
    // Id 7 ties three things together: this terminal, the topology's pin 3 and the terminal id in
    // the wave miniport's plan. If one of them differs, the pin lookup fails.
    terminal = FakeTerminal::Create(7, isCapture ? kNodeInputTerminal : kNodeOutputTerminal, kEndpointHeadphone, jacks);
    engine->AddEntity(terminal);
    // The member pointer stays usable for tests that change the jacks, as long as the engine keeps
    // the terminal on its path.
    terminal->Release();
    device->AddEngine(engine);
    ASSERT_EQ(engine->SetMiniportCreator(CreateWaveMiniport, CLSID_PortWaveCyclic), STATUS_SUCCESS);
    ASSERT_EQ(engine->SetTopology(topologyPort, topologyMiniport->NonDelegatingUnknown()), STATUS_SUCCESS);
  }
  NTSTATUS Install() { return engine->Install(stack.Fdo(), nullptr, Adapter()); }
  PUNKNOWN Adapter() const { return static_cast<IAudioHal*>(device); }
  // Looks at the wave port and the registered filter but not at the connection, so it is also true
  // when only the connection step failed.
  bool Installed() const {
    return engine->GetWavePort() != nullptr && kportcls::Subdevices(stack.Fdo()).size() == 1;
  }

  TestDeviceStack stack;
  EngineDevice* device = nullptr;
  StreamEngine* other = nullptr;
  StreamEngine* engine = nullptr;
  FakeTerminal* terminal = nullptr;
  PPORT topologyPort = nullptr;
  FakeMiniport* topologyMiniport = nullptr;
};

// For render the data flows from pin 1 of the wave filter to pin 3 of the topology. A second
// Install must keep the same port and add no second connection, and Uninstall must remove both the
// connection and the filter, after which repeating it is harmless.
TEST_F(Installation, RenderEngineRegistersItsWaveFilterAndConnectsItToTheTopology) {
  MakeEngine(0);
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_EQ(g_wave.engineIndex, 1u) << "the engine's place in its device";
  const auto subdevices = kportcls::Subdevices(stack.Fdo());
  ASSERT_EQ(subdevices.size(), 1u);
  EXPECT_EQ(subdevices[0].name, u"HPOut00");
  EXPECT_EQ(subdevices[0].unknown, engine->GetWavePort());
  kportcls::PortInit init{};
  ASSERT_TRUE(kportcls::GetPortInit(engine->GetWavePort(), &init));
  EXPECT_EQ(init.classId, CLSID_PortWaveCyclic);
  EXPECT_EQ(init.adapter, static_cast<PUNKNOWN>(static_cast<IAudioHal*>(device)));
  const auto connections = kportcls::Connections(stack.Fdo());
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].from, engine->GetWavePort());
  EXPECT_EQ(connections[0].fromPin, 1u);
  EXPECT_EQ(connections[0].toPin, 3u);
  EXPECT_EQ(engine->GetTopologyPin(), 3u);

  const PUNKNOWN port = engine->GetWavePort();
  EXPECT_EQ(Install(), STATUS_SUCCESS) << "installed and connected: nothing to do";
  EXPECT_EQ(engine->GetWavePort(), port);
  EXPECT_EQ(kportcls::Connections(stack.Fdo()).size(), 1u);

  ASSERT_EQ(engine->Uninstall(stack.Fdo(), nullptr, Adapter()), STATUS_SUCCESS);
  EXPECT_EQ(engine->GetWavePort(), nullptr);
  EXPECT_TRUE(kportcls::Subdevices(stack.Fdo()).empty());
  EXPECT_TRUE(kportcls::Connections(stack.Fdo()).empty());
  EXPECT_EQ(engine->Uninstall(stack.Fdo(), nullptr, Adapter()), STATUS_SUCCESS) << "not installed: nothing to do";
}

// For capture the connection is turned round: the topology's pin 3 is the source and pin 1 of the
// wave filter the destination.
TEST_F(Installation, CaptureEngineIsConnectedFromTheTopology) {
  MakeEngine(1);
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  const auto connections = kportcls::Connections(stack.Fdo());
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].fromPin, 3u);
  EXPECT_EQ(connections[0].to, engine->GetWavePort());
  EXPECT_EQ(connections[0].toPin, 1u);
  ASSERT_EQ(engine->Uninstall(stack.Fdo(), nullptr, Adapter()), STATUS_SUCCESS);
  EXPECT_TRUE(kportcls::Connections(stack.Fdo()).empty());
}

// Install is also the way to follow a jack change: it reads the current state and then installs,
// does nothing or uninstalls. Returning success therefore does not mean that the filter is there,
// so each step checks Installed as well.
TEST_F(Installation, JackStateDecidesWhetherTheFilterIsThere) {
  MakeEngine(0, {0, 0});
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_FALSE(Installed()) << "no jack connected";
  // One connected jack out of two is enough.
  terminal->jacks[1].Connected = 1;
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_TRUE(Installed());
  terminal->jacks[1].Connected = 0;
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_FALSE(Installed()) << "the jack was pulled: Install uninstalls";
  EXPECT_TRUE(kportcls::Connections(stack.Fdo()).empty());
  terminal->jacks.clear();
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_TRUE(Installed()) << "a terminal without jack records counts as connected";
  // Removed first, so that the next check shows Install declining to install and not merely
  // leaving an old filter alone.
  ASSERT_EQ(engine->Uninstall(stack.Fdo(), nullptr, Adapter()), STATUS_SUCCESS);
  terminal->endpoint = kEndpointStream;
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_FALSE(Installed()) << "a streaming terminal is not an endpoint";
  terminal->endpoint = kEndpointHeadphone;
  // A single blank record has no connection, so the filter must stay away whatever the inflated
  // count says.
  terminal->jacks.assign(1, JackRecord{});
  terminal->jackCount = 1000000;  // more than any terminal holds: only the first records are read
  ASSERT_EQ(Install(), STATUS_SUCCESS);
  EXPECT_FALSE(Installed());
}

// Fails the steps in the order in which Install reaches them. In the first three rows nothing
// stays registered; a failed connection comes after the filter is registered, so the filter
// remains until Uninstall.
TEST_F(Installation, FailureOnTheWayLeavesTheEngineUninstalled) {
  const struct {
    kportcls::Call call;
    bool installed;
  } cases[] = {{kportcls::Call::NewPort, false},
               {kportcls::Call::PortInit, false},
               {kportcls::Call::RegisterSubdevice, false},
               {kportcls::Call::RegisterConnection, true}};
  MakeEngine(0);
  for (const auto& c : cases) {
    // Arms a single failure, so the Uninstall below and the next row start with working calls.
    kportcls::FailNext(c.call, STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(Install(), STATUS_DEVICE_NOT_READY) << static_cast<int>(c.call);
    EXPECT_EQ(Installed(), c.installed) << static_cast<int>(c.call);
    // Must succeed from each of these states, whether or not a filter was left behind.
    EXPECT_EQ(engine->Uninstall(stack.Fdo(), nullptr, Adapter()), STATUS_SUCCESS);
    EXPECT_TRUE(kportcls::Subdevices(stack.Fdo()).empty());
  }
  g_wave.status = STATUS_INSUFFICIENT_RESOURCES;
  EXPECT_EQ(Install(), STATUS_INSUFFICIENT_RESOURCES);
  g_wave.status = STATUS_SUCCESS;
  g_wave.answersInfo = false;
  EXPECT_EQ(Install(), STATUS_INVALID_PARAMETER) << "a miniport without subdevice information";
  g_wave.answersInfo = true;
  g_wave.terminalId = 8;
  // The plan now names terminal 8 while the topology only knows 7, so no pin can be found for the
  // connection.
  EXPECT_EQ(Install(), STATUS_UNSUCCESSFUL) << "the topology has no pin for that terminal";
  EXPECT_FALSE(Installed());
}

// Supplies the prerequisites one at a time, creator, then device, then topology, and tries Install
// after each. The status is the same for each missing piece, so the order of the steps is what
// tells the causes apart.
TEST_F(Installation, InstallNeedsItsCreatorTopologyAndDevice) {
  auto* lone = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 3);
  lone->AddRef();
  ASSERT_EQ(lone->Initialize(0), STATUS_SUCCESS);
  FakeTerminal* speaker = FakeTerminal::Create(7, kNodeOutputTerminal, kEndpointSpeaker);
  lone->AddEntity(speaker);
  speaker->Release();
  EXPECT_EQ(lone->Install(stack.Fdo(), nullptr, Adapter()), STATUS_UNSUCCESSFUL) << "no miniport creator";
  EXPECT_EQ(lone->SetMiniportCreator(nullptr, CLSID_PortWaveCyclic), STATUS_NO_SUCH_DEVICE);
  ASSERT_EQ(lone->SetMiniportCreator(CreateWaveMiniport, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  EXPECT_EQ(lone->Install(stack.Fdo(), nullptr, Adapter()), STATUS_UNSUCCESSFUL) << "not one of the device's engines";
  device->AddEngine(lone);
  EXPECT_EQ(lone->Install(stack.Fdo(), nullptr, Adapter()), STATUS_UNSUCCESSFUL) << "no topology";
  EXPECT_EQ(lone->SetTopology(nullptr, topologyMiniport->NonDelegatingUnknown()), STATUS_NO_SUCH_DEVICE);
  // Without subdevice information SetTopology is refused, so the engine still has no topology when
  // Install is tried again below.
  topologyMiniport->answersInfo = false;
  EXPECT_EQ(lone->SetTopology(topologyPort, topologyMiniport->NonDelegatingUnknown()), STATUS_INVALID_PARAMETER);
  topologyMiniport->answersInfo = true;
  EXPECT_EQ(lone->Install(stack.Fdo(), nullptr, Adapter()), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(kportcls::Subdevices(stack.Fdo()).empty());
  lone->Release();
}

// Opens up the inherited client list and its lock, so a test can act as a stream client without a
// real stream.
class ClientListEngine : public StreamEngine {
 public:
  ClientListEngine() : StreamEngine(nullptr, 0) {}
  CLinkedList* Registered() { return m_RegisteredClients; }
  KSPIN_LOCK* EngineLock() { return &m_EngineLock; }
};

// The final Release must block until the registered client list is empty. The thread takes the
// entry out after 80 ms, and it uses the list and the lock inside the engine, so both have to stay
// valid until then.
TEST(StreamEngineLifetime, DestructionWaitsForStreamClientsToLeave) {
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) ClientListEngine();
  engine->AddRef();
  ASSERT_EQ(engine->Initialize(0), STATUS_SUCCESS);
  CLinkedList* registered = engine->Registered();
  KSPIN_LOCK* lock = engine->EngineLock();
  registered->AddTail(0x1234);
  // The client leaves as the USB streams' clients do: under the engine spin lock.
  std::thread client([registered, lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    KIRQL irql;
    KeAcquireSpinLock(lock, &irql);
    ULONG_PTR ignored;
    registered->RemoveHead(&ignored);
    KeReleaseSpinLock(lock, irql);
  });
  // Started after the thread, so part of the 80 ms may already have passed; the lower bound of 50
  // ms allows for that.
  const auto start = std::chrono::steady_clock::now();
  engine->Release();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  client.join();
}

}  // namespace
