/*
 * Drives the simulated button library as a client would: load the module, look up its exports,
 * then call them through function pointers. Each test starts with Install, which resets the shared
 * library state, and then binds the exports. Presses are queued from the test thread and arrive in
 * OnButton on the library's own thread, which records them and pushes a state back. The globals
 * have no lock, so the test reads them only after WaitForPresses has returned.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "buttons/SimButtons.h"
#include "win32/module.h"
#include "win32/testing.h"

namespace {

struct Seen {
  std::int32_t code;
  std::int32_t kind;
  bool onButtonThread;
};
std::vector<Seen> g_seen;
dvhid::PushFunction g_push = nullptr;

// As the panel's callback does: show the flipped state on the button.
void OnButton(dvhid::ButtonRecord* record) {
  // ButtonThread takes the library's lock, which works here because the library releases it around
  // the callback.
  g_seen.push_back({record->code, record->endpointKind, std::this_thread::get_id() == simbtn::ButtonThread()});
  // The size already counts this press, so three presses give the states 1, 0 and 1. It is set
  // before the push, which records the value it finds.
  record->state = static_cast<std::int32_t>(g_seen.size() % 2);
  if (record->pushFlag != 0 && g_push != nullptr) g_push(record, 0);
}

// Members initialize in declaration order, so module has to stay first: the lookups below use it.
struct Bound {
  HMODULE module = LoadLibraryW(simbtn::LibraryPath().c_str());
  dvhid::StartDeviceFn start = wmod::As<dvhid::StartDeviceFn>(GetProcAddress(module, dvhid::kStartDevice));
  dvhid::CloseDeviceFn close = wmod::As<dvhid::CloseDeviceFn>(GetProcAddress(module, dvhid::kCloseDevice));
  dvhid::GetButtonDescriptionFn describe =
      wmod::As<dvhid::GetButtonDescriptionFn>(GetProcAddress(module, dvhid::kGetButtonDescription));
  dvhid::GetCallBackFn getPush = wmod::As<dvhid::GetCallBackFn>(GetProcAddress(module, dvhid::kGetCallBack));
  ~Bound() {
    if (module != nullptr) FreeLibrary(module);
  }
};

TEST(SimButtons, DescribesOpensDeliversPressesOnItsThreadAndRecordsPushes) {
  simbtn::Install();
  Bound bound;
  ASSERT_NE(bound.module, nullptr);
  std::uint32_t bytes = 0;
  EXPECT_EQ(bound.describe(nullptr, &bytes), dvhid::kInvalidArg);
  // Three records of 32 bytes each.
  ASSERT_EQ(bytes, 96u);
  dvhid::ButtonRecord records[3];
  // Room for one record only. A separate variable keeps the 96 in bytes for the full call that
  // follows.
  std::uint32_t small = 32;
  EXPECT_EQ(bound.describe(records, &small), dvhid::kInvalidArg);
  EXPECT_EQ(bound.describe(records, &bytes), 0);
  EXPECT_EQ(records[0].code, dvhid::kButtonHeadphoneSurround);
  EXPECT_EQ(records[1].endpointKind, 2);
  EXPECT_EQ(records[1].flow, 1);
  EXPECT_EQ(records[2].code, simbtn::kButtonLighting);
  EXPECT_EQ(records[2].pushFlag, 1);

  EXPECT_EQ(bound.start(&OnButton, u"0X1234", simbtn::kHeadsetProduct), simbtn::kErrNoSuchDevice);
  EXPECT_EQ(bound.start(&OnButton, u"", u""), simbtn::kErrNoSuchDevice);
  // Neither refused start opened the device, so there is nothing to press yet.
  EXPECT_FALSE(simbtn::Press(dvhid::kButtonHeadphoneSurround));
  // The lowercase id is accepted, so the match ignores case.
  ASSERT_EQ(bound.start(&OnButton, u"0x3a7d", simbtn::kHeadsetProduct), 0);
  ASSERT_EQ(bound.getPush(&g_push), 0);
  g_seen.clear();
  EXPECT_TRUE(simbtn::Press(dvhid::kButtonHeadphoneSurround));
  EXPECT_TRUE(simbtn::Press(dvhid::kButtonNoiseCancellation));
  EXPECT_TRUE(simbtn::Press(simbtn::kButtonLighting));
  // No described button has code 101, so this press is refused and just three deliveries follow.
  EXPECT_FALSE(simbtn::Press(101));
  simbtn::WaitForPresses();
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[1].kind, 2);
  EXPECT_TRUE(g_seen[0].onButtonThread && g_seen[1].onButtonThread && g_seen[2].onButtonThread);
  const auto pushes = simbtn::Pushes();
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_EQ(pushes[0].state, 1);
  EXPECT_EQ(pushes[1].code, dvhid::kButtonNoiseCancellation);
  EXPECT_EQ(pushes[1].state, 0);
  EXPECT_EQ(pushes[2].code, simbtn::kButtonLighting);

  // Checked before close, because the report is empty once the device is closed.
  EXPECT_NE(wtesting::LiveReport().find("DVHID device still open"), std::string::npos);
  EXPECT_EQ(bound.close(), 0);
  EXPECT_FALSE(simbtn::IsOpen());
  EXPECT_EQ(simbtn::ButtonThread(), std::thread::id());
  EXPECT_FALSE(simbtn::Press(dvhid::kButtonHeadphoneSurround));
}

TEST(SimButtons, AChangedListIsSizedAsToldAndFilledOnlyWithWholeRecordsThatFit) {
  simbtn::Install();
  Bound bound;
  std::vector<dvhid::ButtonRecord> many(5, simbtn::Buttons()[0]);
  // Codes 200 to 204 tell the copies apart, so the check of records[1] shows that order is kept.
  for (size_t i = 0; i < many.size(); ++i) many[i].code = static_cast<std::int32_t>(200 + i);
  simbtn::DescribeButtons(many);
  // Deliberately not a multiple of 32, and less than the 160 bytes the five records need.
  simbtn::AnswerSizing(70);
  std::uint32_t bytes = 0;
  EXPECT_EQ(bound.describe(nullptr, &bytes), dvhid::kInvalidArg);
  EXPECT_EQ(bytes, 70u);
  // Two whole records fit 70 bytes; the rest of the buffer stays as it was; the real size is answered.
  dvhid::ButtonRecord records[3] = {};
  EXPECT_EQ(bound.describe(records, &bytes), dvhid::kInvalidArg);
  EXPECT_EQ(bytes, 160u);
  EXPECT_EQ(records[1].code, 201);
  EXPECT_EQ(records[2].code, 0);
  // Drops the custom list, so the three built-in buttons are described again.
  simbtn::Reset();
  EXPECT_EQ(simbtn::Buttons().size(), 3u);
}

TEST(SimButtons, MissingLibraryExportAndFailures) {
  simbtn::Install();
  // Has to come before Bound, which looks the exports up as it is constructed.
  simbtn::MissingExport(dvhid::kGetCallBack);
  Bound bound;
  EXPECT_EQ(bound.getPush, nullptr);
  // Failures are looked up at each call, so this one takes effect on a pointer that is already
  // bound.
  simbtn::FailExport(dvhid::kStartDevice, 0x77);
  EXPECT_EQ(bound.start(&OnButton, simbtn::kHeadsetVendor, simbtn::kHeadsetProduct), 0x77);
  simbtn::MissingLibrary();
  EXPECT_EQ(LoadLibraryW(simbtn::LibraryPath().c_str()), nullptr);
}

}  // namespace
