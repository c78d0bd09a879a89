#include <string>

#include "EngineFixture.h"

namespace {

using StreamEngineSetup = EngineFixture;

TEST_F(StreamEngineSetup, NameIsLimitedToFiftyCharacters) {
  WCHAR name[100];
  ASSERT_EQ(engine->SetName(u"HPOut00"), STATUS_SUCCESS);
  ASSERT_EQ(engine->GetName(name), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"HPOut00");
  const std::u16string fifty(50, u'x');
  EXPECT_EQ(engine->SetName(fifty.c_str()), STATUS_SUCCESS);
  EXPECT_EQ(engine->SetName((fifty + u"y").c_str()), STATUS_INVALID_PARAMETER);
  engine->GetName(name);
  EXPECT_EQ(std::u16string(name), fifty) << "a refused name leaves the old one";
  EXPECT_EQ(engine->GetName(nullptr), STATUS_INVALID_PARAMETER);
}

TEST_F(StreamEngineSetup, PlainFormatIsMatchedAndRewrittenFromTheList) {
  const WAVEFORMATEXTENSIBLE eight = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, 0x63F);
  const WAVEFORMATEXTENSIBLE two = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0x3);
  ASSERT_EQ(engine->AddFormat(&eight), STATUS_SUCCESS);
  ASSERT_EQ(engine->AddFormat(&two), STATUS_SUCCESS);
  EXPECT_EQ(engine->GetFormatCount(), 2u);

  WAVEFORMATEXTENSIBLE plain{};
  plain.Format = {WAVE_FORMAT_PCM, 2, 48000, 0, 0, 16, 0};
  ASSERT_EQ(engine->IsFormatSupported(&plain), STATUS_SUCCESS);
  EXPECT_EQ(plain.Format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(plain.Format.nBlockAlign, 4);
  EXPECT_EQ(plain.Format.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(plain.Format.cbSize, 0);

  WAVEFORMATEXTENSIBLE extensible = eight;
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_SUCCESS);
  extensible.dwChannelMask = 0x3F;
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_NO_MATCH);
  extensible.Format.cbSize = 0xFFFF;  // claims more bytes than any format holds
  EXPECT_EQ(engine->IsFormatSupported(&extensible), STATUS_NO_MATCH);

  WAVEFORMATEXTENSIBLE other{};
  other.Format = {WAVE_FORMAT_PCM, 2, 44100, 0, 0, 16, 0};
  EXPECT_EQ(engine->IsFormatSupported(&other), STATUS_NO_MATCH);
  EXPECT_EQ(other.Format.nBlockAlign, 0) << "unchanged when not supported";

  WAVEFORMATEXTENSIBLE out{};
  EXPECT_EQ(engine->GetFormat(1, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.Format.nChannels, 2);
  EXPECT_EQ(engine->GetFormat(2, &out), STATUS_INVALID_PARAMETER);
}

void CountNotification(PVOID context, PVOID, PVOID) { ++*static_cast<int*>(context); }

TEST_F(StreamEngineSetup, CallbackObjectIsNamedAfterTheEngine) {
  WCHAR expected[64];
  RtlStringCchPrintfW(expected, 64, u"\\Callback\\StreamEngineAddr%p", static_cast<IStreamEngine*>(engine));
  EXPECT_EQ(std::u16string(expected).size(), std::u16string(u"\\Callback\\StreamEngineAddr").size() + 16);
  int calls = 0;
  PVOID handle = nullptr;
  ASSERT_EQ(engine->RegisterCallback(CountNotification, &calls, &handle), STATUS_SUCCESS);
  EXPECT_EQ(kcallback::RegistrationCount(expected), 1u);
  ExNotifyCallback(engine->GetCallbackObject(), nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine->UnregisterCallback(handle), STATUS_SUCCESS);
  EXPECT_EQ(kcallback::RegistrationCount(expected), 0u);
}

TEST(StreamEngineLifetime, EveryAllocationFailureIsReportedAndLeavesNothing) {
  constexpr long long kInitializeAllocations = 9;  // eight lists and the name
  constexpr long long kBufferAllocations = 10;     // scratch, table and eight channel buffers
  for (long long n = 1; n <= kInitializeAllocations + kBufferAllocations; ++n) {
    auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 0);
    ASSERT_NE(engine, nullptr);
    engine->AddRef();
    kpool::FailNthAllocation(n);
    NTSTATUS status = engine->Initialize(1);
    if (NT_SUCCESS(status)) status = engine->AllocateBuffers();
    kpool::ClearFailures();
    EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES) << "allocation " << n;
    if (n > kInitializeAllocations) {
      EXPECT_EQ(engine->AllocateBuffers(), STATUS_SUCCESS) << "a later call completes the buffers";
    }
    engine->Release();
    EXPECT_EQ(kpool::LiveBlocks(StreamEngine::kPoolTag), 0);
    EXPECT_EQ(kpool::LiveBlocks(CLinkedList::kNodeTag), 0);
  }
}

TEST(StreamEngineLifetime, AnswersItsInterfacesAndAggregates) {
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 3);
  engine->AddRef();
  PVOID object = nullptr;
  EXPECT_EQ(engine->QueryInterface(IID_IStreamEngine, &object), STATUS_SUCCESS);
  EXPECT_EQ(object, static_cast<IStreamEngine*>(engine));
  EXPECT_EQ(engine->ReferenceCount(), 2);
  static_cast<IStreamEngine*>(object)->Release();
  EXPECT_EQ(engine->QueryInterface(IID_IProcessingClient, &object), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(engine->GetInterfaceNumber(), 3u);
  engine->Release();
}

}  // namespace
