// The headset's buttons through the device-access object and the simulated button library.

#include <atomic>
#include <mutex>

#include "DeviceAccessFixture.h"

namespace hid_buttons_test {

using HidButtons = DeviceAccess;

// OnButton fills g_keys on the button thread, while the test bodies clear and read it on their
// own.
std::mutex g_keysLock;
std::vector<std::u16string> g_keys;
// Atomic because the race test resets and reads it outside the lock that OnButton holds while
// adding to it.
std::atomic<int> g_delivered{0};

// The device-access part of the main dialog's button callback.
void OnButton(dvhid::ButtonRecord* record) {
  // The answer is the name of the property behind the pressed button, empty for the lighting
  // button; the new state goes out through the function in the slot.
  const std::u16string key = PeekDriverInstance()->HidButtonPress(record, &g_HidPushFunction);
  std::lock_guard<std::mutex> guard(g_keysLock);
  g_keys.push_back(key);
  // Counted only after HidButtonPress has returned, so each count stands for a press whose
  // handling is complete.
  ++g_delivered;
}

// The simulated library keeps every push since it was installed, so a test passes the number it
// has already checked: 3 after the starting pass over three buttons, 6 after three more presses.
// An index at or past the end gives an empty list.
std::vector<std::pair<std::int32_t, std::int32_t>> PushesSince(size_t first) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pushes;
  const auto all = simbtn::Pushes();
  for (size_t i = first; i < all.size(); ++i) pushes.emplace_back(all[i].code, all[i].state);
  return pushes;
}

using Pushes = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The braces zero the record, so the fields not set here hold 0 and not leftover memory.
dvhid::ButtonRecord Button(std::int32_t code, std::int32_t kind, std::int32_t flow) {
  dvhid::ButtonRecord record{};
  record.code = code;
  record.endpointKind = kind;
  record.flow = flow;
  record.pushFlag = 1;
  return record;
}

TEST_F(HidButtons, StartingPushesEveryButtonsStateAndAPressFlipsItsSwitch) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Remembered);  // both switches on
  const std::int32_t headphone = simql::Endpoints()[0].number;
  driver->StartHidDevice(&OnButton, &g_HidPushFunction);
  ASSERT_TRUE(simbtn::IsOpen());
  ASSERT_NE(g_HidPushFunction.load(), nullptr);
  // The lighting button has no property: it reads one with an empty name and shows what that read.
  EXPECT_EQ(PushesSince(0), (Pushes{{105, 1}, {108, 1}, {100, 0}}));

  g_keys.clear();
  // Drops the calls of the starting pass, whose own read with an empty name would otherwise be
  // counted below.
  simql::ClearLog();
  // Two presses of 105 take its switch from 1 to 0 and back to 1, so both pushes differ while the
  // final value equals the first; 100 has no switch to flip and pushes 0 again.
  for (std::int32_t code : {105, 105, 100}) ASSERT_TRUE(simbtn::Press(code));
  // Presses are handled on another thread; without this wait the keys, pushes and log could be
  // looked at half done.
  simbtn::WaitForPresses();
  EXPECT_EQ(g_keys, (std::vector<std::u16string>{u"Enable_VELDAN_HPSPK_LFX", u"Enable_VELDAN_HPSPK_LFX", u""}));
  EXPECT_EQ(PushesSince(3), (Pushes{{105, 0}, {105, 1}, {100, 0}}));
  EXPECT_EQ(simql::Value(headphone, u"Enable_VELDAN_HPSPK_LFX"), u"1");
  // The cached value must follow the flips too, or later lookups would disagree with the device.
  EXPECT_EQ(driver->GetValueCache().Lookup(u"HeadPhone.Enable_VELDAN_HPSPK_LFX"), u"1");
  long emptyReads = 0, emptyWrites = 0;
  for (const simql::LogEntry& entry : simql::Log()) {
    if (entry.exportName != quenlink::kPropertyControl || !entry.key.empty()) continue;
    (entry.set == 1 ? emptyWrites : emptyReads) += 1;
    EXPECT_NE(entry.thread, "main");  // on the button thread
  }
  // One read for the single press of 100, and no write: a button without a property must not set
  // one with an empty name.
  EXPECT_EQ(emptyReads, 1);
  EXPECT_EQ(emptyWrites, 0);

  // A pass again through the main dialog's slot; none with the slot cleared.
  driver->RefreshHidButtons();
  EXPECT_EQ(PushesSince(6), (Pushes{{105, 1}, {108, 1}, {100, 0}}));
  g_HidPushFunction = nullptr;
  driver->RefreshHidButtons();
  // 3 from the start, 3 from the presses and 3 from the first refresh; the refresh with the empty
  // slot adds none.
  EXPECT_EQ(simbtn::Pushes().size(), 9u);
  EXPECT_EQ(driver->CloseHidDevice(), 0);
  EXPECT_FALSE(simbtn::IsOpen());
}

TEST_F(HidButtons, ASwitchThatCannotBeReadIsWrittenOnAndAnInactiveDevicesIsNotTouched) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Fresh);  // the effect switches read nothing yet
  const std::int32_t mic = simql::Endpoints()[1].number;
  // 7 is neither on nor off, so a state that the call leaves alone can be told from one it sets.
  std::int32_t state = 7;
  driver->ReadHidButtonState(kEndpointMicIn, quenlink::kFlowCapture, u"Enable_ENC_LFX", state, 1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(simql::Value(mic, u"Enable_ENC_LFX"), u"1");

  driver->Release();
  driver = Enumerated(simql::Fixture::Full);  // its HDMI output is unplugged
  // Forgets the calls made while enumerating, so that the empty log at the end speaks for the two
  // reads below alone.
  simql::ClearLog();
  // The first row names an output that is unplugged, the second pairs the headphone with the
  // capture direction; both must leave the state at 7 and make no library call.
  const struct {
    std::int32_t kind, flow;
  } untouched[] = {{kEndpointHDMI, quenlink::kFlowRender}, {kEndpointHeadPhone, quenlink::kFlowCapture}};
  for (const auto& c : untouched) {
    state = 7;
    driver->ReadHidButtonState(c.kind, c.flow, u"Enable_EQ_GFX", state, 1);
    EXPECT_EQ(state, 7) << c.kind;
  }
  EXPECT_TRUE(simql::Log().empty());
}

// A press whose flip the device refuses pushes the switch as the device keeps it, so the headset does
// not show a state the device did not take.
TEST_F(HidButtons, APressTheDeviceRefusesPushesTheStateItKeeps) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Remembered);  // both switches on
  const std::int32_t headphone = simql::Endpoints()[0].number;
  driver->StartHidDevice(&OnButton, &g_HidPushFunction);
  ASSERT_EQ(PushesSince(0).size(), 3u);
  // Only writes fail, so the switch can still be read. The press tries 1 to 0, is refused, and
  // pushes the 1 that the device still holds.
  simql::FailKey(u"Enable_VELDAN_HPSPK_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  ASSERT_TRUE(simbtn::Press(105));
  simbtn::WaitForPresses();
  EXPECT_EQ(PushesSince(3), (Pushes{{105, 1}}));
  EXPECT_EQ(simql::Value(headphone, u"Enable_VELDAN_HPSPK_LFX"), u"1");
  std::int32_t state = 7;
  driver->ReadHidButtonState(kEndpointHeadPhone, quenlink::kFlowRender, u"Enable_VELDAN_HPSPK_LFX", state, 1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(driver->CloseHidDevice(), 0);
}

TEST_F(HidButtons, AButtonWhoseDeviceCannotBeReadShowsTheStateOfTheOneBefore) {
  // Set up by hand instead of through Enumerated, because the microphone must be disabled and the
  // button list replaced before the devices are enumerated and the start reads them.
  simql::Install(simql::Fixture::Remembered);
  simql::SetState(simql::Endpoints()[1].number, quenlink::kStateDisabled);
  simbtn::Install();
  simbtn::DescribeButtons({Button(105, kEndpointHeadPhone, 0), Button(108, kEndpointMicIn, 1),
                           Button(100, kEndpointLineIn, 1), Button(100, kEndpointHeadPhone, 0)});
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  driver->StartHidDevice(&OnButton, &g_HidPushFunction);
  // 105 reads 1, and 108 and the line-in button carry that 1 along. The two buttons with code 100
  // show the difference: the one on the headphone is really read and gives 0, the one on the
  // line-in keeps the 1 before it.
  EXPECT_EQ(PushesSince(0), (Pushes{{105, 1}, {108, 1}, {100, 1}, {100, 0}}));
}

TEST_F(HidButtons, TheIdsOfTheCurrentDeviceNameTheButtonDeviceAndTheAsioSection) {
  // A section is named by the four vendor digits followed by the four product digits in upper
  // case: vid_3a7d and pid_0c15 give 3A7D0C15.
  wtesting::HostWrite("Program Files/Varko/Lumet/ASIO.ini", "[3A7D0C15]\r\nGUID=headset\r\n[7A210B0C]\r\nGUID=card\r\n");
  const struct {
    const char16_t* id;
    const char16_t *vendor, *product;
    // The second row's ids are well formed, yet no button device opens for them; its ASIO section
    // is found all the same.
    bool opened;
    const char16_t* asio;
  } cases[] = {
      {u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1f2e3d4c&0&0000", u"0X3A7D", u"0X0C15", true, u"headset"},
      {u"hdaudio\\func_01&ven_7a21&dev_0b0c&subsys_7a210301", u"0X7A21", u"0X0B0C", false, u"card"},
      {u"usb\\vid_3a7d&mi_00", u"", u"", false, u""},  // a marker missing: both ids empty, no section
  };
  for (const auto& c : cases) {
    simql::Install(simql::Fixture::Headset);
    // The id has to be in place before the driver enumerates, since the button device is opened by
    // the ids taken from it.
    simql::SetAnswerText(u"GetDeviceID", c.id);
    simbtn::Install();
    CDriverInstance* driver = GetDriverInstance();
    driver->EnumerateDevices();
    driver->StartHidDevice(&OnButton, &g_HidPushFunction);
    EXPECT_EQ(simbtn::OpenedVendor(), c.vendor) << Narrow(c.id);
    EXPECT_EQ(simbtn::OpenedProduct(), c.product) << Narrow(c.id);
    EXPECT_EQ(simbtn::IsOpen(), c.opened) << Narrow(c.id);
    EXPECT_EQ(simbtn::Pushes().size(), c.opened ? 3u : 0u) << Narrow(c.id);
    EXPECT_EQ(driver->GetAsioGuid(), c.asio) << Narrow(c.id);
    driver->CloseHidDevice();
    driver->Release();
    // Starting publishes the push function in this global; clearing it keeps one row's function
    // from reaching the next.
    g_HidPushFunction = nullptr;
  }
}

// The expected counts follow from a record of 32 bytes: a size of 70 or 64 holds two whole records
// and 31 holds none. With 64 the headset's list still has three, but only the two that fit may be
// read.
TEST_F(HidButtons, ButtonListsAreReadWithinTheirAllocation) {
  const std::vector<dvhid::ButtonRecord> hundred(100, Button(100, kEndpointHeadPhone, 0));
  const struct {
    const char* name;
    std::vector<dvhid::ButtonRecord> described;  // empty: the headset's three
    // Wider than the 32-bit size it is cast to, so that -1 can mean no override while 0 stays a
    // usable size.
    std::int64_t sizing;                         // -1: the list's own size
    size_t pushes;
  } cases[] = {
      {"the headset", {}, -1, 3},
      {"a hundred records: the first 64", hundred, -1, 64},
      {"a size between two records: rounded down", {}, 70, 2},
      {"a list that grew after it was sized", {}, 64, 2},
      {"less than one record", {}, 31, 0},
  };
  for (const auto& c : cases) {
    simql::Install(simql::Fixture::Headset);
    simbtn::Install();
    if (!c.described.empty()) simbtn::DescribeButtons(c.described);
    if (c.sizing >= 0) simbtn::AnswerSizing(static_cast<std::uint32_t>(c.sizing));
    CDriverInstance* driver = GetDriverInstance();
    driver->EnumerateDevices();
    driver->StartHidDevice(&OnButton, &g_HidPushFunction);
    EXPECT_EQ(simbtn::Pushes().size(), c.pushes) << c.name;
    driver->CloseHidDevice();
    driver->Release();
    g_HidPushFunction = nullptr;
  }
}

// A missing export cannot be found at all, a failing one is there but answers an error. In the
// last two rows the device has already opened when the trouble comes, so it stays open but pushes
// nothing.
TEST_F(HidButtons, AMissingLibraryOrExportOrDeviceOrAFailingStartPushesNothing) {
  const struct {
    const char* name;
    simql::Fixture fixture;
    bool noLibrary;
    const char* missing;
    const char* failing;
    bool opened;
  } cases[] = {
      {"no library", simql::Fixture::Headset, true, nullptr, nullptr, false},
      {"no current device", simql::Fixture::Empty, false, nullptr, nullptr, false},
      {"StartDevice fails", simql::Fixture::Headset, false, nullptr, dvhid::kStartDevice, false},
      {"GetCallBack missing", simql::Fixture::Headset, false, dvhid::kGetCallBack, nullptr, true},
      {"GetButtonDescription fails", simql::Fixture::Headset, false, nullptr, dvhid::kGetButtonDescription, true},
  };
  for (const auto& c : cases) {
    simql::Install(c.fixture);
    simbtn::Install();
    if (c.noLibrary) simbtn::MissingLibrary();
    if (c.missing != nullptr) simbtn::MissingExport(c.missing);
    if (c.failing != nullptr) simbtn::FailExport(c.failing, 0x55);
    CDriverInstance* driver = GetDriverInstance();
    driver->EnumerateDevices();
    driver->StartHidDevice(&OnButton, &g_HidPushFunction);
    // A refresh after the unsuccessful start must push nothing either.
    driver->RefreshHidButtons();
    EXPECT_EQ(simbtn::IsOpen(), c.opened) << c.name;
    EXPECT_TRUE(simbtn::Pushes().empty()) << c.name;
    // Closing answers 0 even in the rows where no device was opened.
    EXPECT_EQ(driver->CloseHidDevice(), 0) << c.name;
    driver->Release();
    g_HidPushFunction = nullptr;
  }
}

// The push function is published on this thread while the button thread may read it for a press.
TEST_F(HidButtons, PressesRacingARestartOfTheDeviceFlipTheSwitchOncePerDeliveredPress) {
  constexpr int kRounds = 200;
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  const std::int32_t mic = simql::Endpoints()[1].number;
  driver->StartHidDevice(&OnButton, &g_HidPushFunction);
  // The counter is shared by all tests in the file, so presses of earlier ones must not count
  // towards the parity below.
  g_delivered = 0;
  for (int i = 0; i < kRounds; ++i) {
    simbtn::Press(dvhid::kButtonNoiseCancellation);
    // Even rounds restart the device and odd rounds refresh it, so the number of presses that
    // arrive varies from run to run; the checks use the delivered count and not kRounds.
    if (i % 2 == 0) driver->StartHidDevice(&OnButton, &g_HidPushFunction);  // closes first: queued presses drop
    else driver->RefreshHidButtons();
  }
  simbtn::WaitForPresses();
  EXPECT_EQ(driver->CloseHidDevice(), 0);
  // With no press delivered the parity check would prove nothing about flipping.
  EXPECT_GT(g_delivered.load(), 0);
  // The switch begins off, so an odd number of flips leaves it on: 137 delivered presses give 1,
  // 138 give 0. A lost or doubled flip would break the match.
  EXPECT_EQ(simql::Value(mic, u"Enable_ENC_LFX"), g_delivered.load() % 2 == 1 ? u"1" : u"0");
}

}  // namespace hid_buttons_test
