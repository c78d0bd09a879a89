/*
 * Exercises property reads and writes made through the device-access object against a simulated
 * library, covering cache keys, the arguments and values sent, converted answers, write times,
 * local keys and buffer limits. The device tests list the endpoints first, then make calls and
 * compare the result code, the library's call log and the value cache. The log and the injected
 * faults belong to the simulated library and outlive a single call, so a test clears the log
 * before it relies on what one step sent.
 */
#include <cstring>
#include <variant>

#include "DeviceAccessFixture.h"

namespace {

using Properties = DeviceAccess;

// A key is the endpoint name, the property and, for some properties, a channel. The volume rows
// take -1 and above as a channel, so -1 gives ".-1" while -2 gives no suffix. VolumeScalarControl
// without a channel falls back to ".0", and AAVolumeControl ignores the channel it is given. Names
// containing DefaultDeviceControl, even in the middle, are filed under Render or Capture instead
// of the endpoint, and kind 5 yields "Unknown".
TEST(ValueCacheKeys, EndpointNamePropertyAndChannel) {
  const std::int32_t master = -1, zero = 0, below = -2, second = 1;
  const struct {
    std::int32_t kind;
    const char16_t* name;
    // Null means that no channel was passed, which differs from a pointer to 0.
    const std::int32_t* channel;
    const char16_t* key;
  } cases[] = {
      {1, u"Enable_EQ_GFX", nullptr, u"Speaker.Enable_EQ_GFX"},
      {1, u"VolumeControl", &master, u"Speaker.VolumeControl.-1"},
      {1, u"VolumeControl", &zero, u"Speaker.VolumeControl.0"},
      {1, u"VolumeControl", &below, u"Speaker.VolumeControl"},
      {7, u"VolumeScalarControl", &second, u"HeadPhone.VolumeScalarControl.1"},
      {7, u"VolumeScalarControl", nullptr, u"HeadPhone.VolumeScalarControl.0"},
      {2, u"AAVolumeControl", &second, u"MicIn.AAVolumeControl"},
      {7, u"DefaultDeviceControl", &zero, u"Render.DefaultDeviceControl"},
      {9, u"DefaultDeviceControl", nullptr, u"Render.DefaultDeviceControl"},
      {2, u"DefaultDeviceControl", nullptr, u"Capture.DefaultDeviceControl"},
      {104, u"XDefaultDeviceControlY", nullptr, u"Capture.XDefaultDeviceControlY"},
      {5, u"Enable_EQ_GFX", nullptr, u"Unknown.Enable_EQ_GFX"},
  };
  for (const auto& c : cases) EXPECT_EQ(CValueCache::MakeKey(c.kind, c.name, c.channel), c.key) << Narrow(c.key);
}

// One property call through the device-access object: what the library was sent and what the cache
// then holds.
TEST_F(Properties, CoresSendTheBlocksAndCacheTheValues) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);  // the headphone is current
  using Value = std::variant<std::int32_t, float, quenlink::DeviceFormatRecord>;
  // The table below keeps the addresses of these values as argument blocks, so they must live
  // until the loop ends.
  const std::int32_t master = -1, right = 1, role0 = 0;
  // The row using this block expects "{4,-1,0}" to be sent, so the caller's nines must not reach
  // the library.
  const quenlink::VirtualSurroundArgs foreign{9, 9, 9};
  const struct {
    std::int32_t kind;  // 0: the current device
    const char16_t* key;
    Value value;
    std::int32_t type, size;
    const void* args;
    std::int32_t argType, argSize;
    // A refusal by the library still has a sent key, because the call was made; kResultNoDevice
    // comes back without any call.
    std::int32_t result;
    // A null sentKey means the log must stay empty, and a null cacheKey skips the cache
    // comparison. An empty cacheText is stricter than null: the entry must exist and hold empty
    // text, as for the device format record.
    const char16_t *sentKey, *sentArgs, *sentValue, *cacheKey, *cacheText;
  } cases[] = {
      {0, u"Enable_EQ_GFX", 1, 1, 0, nullptr, 0, 0, 0, u"Enable_EQ_GFX", u"", u"1", u"HeadPhone.Enable_EQ_GFX", u"1"},
      {0, u"VolumeControl", -20.0f, 2, 0, &master, 1, 0, 0, u"VolumeControl", u"channel=-1", u"-20.000000",
       u"HeadPhone.VolumeControl.-1", u"-20.000000"},
      {0, u"VolumeScalarControl", 0.5f, 2, 4, &right, 0, 4, 0, u"VolumeScalarControl", u"channel=1", u"0.500000",
       u"HeadPhone.VolumeScalarControl.1", u"0.500000"},
      {0, u"EnableVirtualSurroundEffect", 1, 1, 0, &foreign, 4, 12, 0, u"VirtualSurroundEffectControl", u"{4,-1,0}",
       u"1", u"HeadPhone.EnableVirtualSurroundEffect", u"1"},
      {0, u"VirtualSurroundRoomSize", 2, 1, 0, nullptr, 0, 0, 0, u"VirtualSurroundEffectControl", u"{4,0,0}", u"2",
       u"HeadPhone.VirtualSurroundRoomSize", u"2"},
      {0, u"DevChannelNumControl", 6, 1, 2, nullptr, 0, 0, 0, u"DevChannelNumControl", u"", u"6",
       u"HeadPhone.DevChannelNumControl", u"6"},
      {0, u"DevFormatControl", quenlink::DeviceFormatRecord{96000, 24, 8}, 4, 12, nullptr, 0, 0, 0,
       u"DevFormatControl", u"", u"96000,24,8", u"HeadPhone.DevFormatControl", u""},
      {0, u"DefaultDeviceControl", 1, 1, 0, &role0, 1, 0, 0, u"DefaultDeviceControl", u"selector=0", u"1",
       u"Render.DefaultDeviceControl", u"1"},
      {2, u"DefaultDeviceControl", 1, 1, 0, &role0, 1, 0, 0, u"DefaultDeviceControl", u"selector=0", u"1",
       u"Capture.DefaultDeviceControl", u"1"},
      {2, u"Enable_ENC_LFX", 1, 0, 0, nullptr, 0, 0, 0, u"Enable_ENC_LFX", u"", u"1", u"MicIn.Enable_ENC_LFX", u"1"},
      {0, u"EQ_Slider1", 40, 1, 0, nullptr, 0, 0, simql::kErrOutOfRange, u"EQ_Slider1", u"", u"40", nullptr, nullptr},
      {0, u"GetDeviceID", 1, 1, 0, nullptr, 0, 0, simql::kErrReadOnly, u"GetDeviceID", u"", u"-", nullptr, nullptr},
      {9, u"MuteControl", 1, 1, 0, nullptr, 0, 0, kResultNoDevice, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key));
    // Without this, log[0] would be the call of an earlier row or of the enumeration.
    simql::ClearLog();
    // The lambda takes the alternative by reference, so the pointer leads into the row itself;
    // taking it by value would return the address of a dead copy.
    const void* value = std::visit([](const auto& v) -> const void* { return &v; }, c.value);
    const std::int32_t result =
        c.kind == 0 ? driver->SetProperty(c.key, value, c.type, c.size, c.args, c.argType, c.argSize)
                    : driver->SetPropertyOfKind(c.kind, c.key, value, c.type, c.size, c.args, c.argType, c.argSize);
    EXPECT_EQ(result, c.result);
    const auto log = simql::Log();
    // Has to stop the test on a mismatch, since log[0] is read next.
    ASSERT_EQ(log.size(), c.sentKey != nullptr ? 1u : 0u);
    if (c.sentKey != nullptr) {
      EXPECT_EQ(log[0].key, c.sentKey);
      EXPECT_EQ(log[0].set, 1);
      EXPECT_EQ(log[0].args, c.sentArgs);
      EXPECT_EQ(log[0].value, c.sentValue);
    }
    if (c.cacheKey != nullptr) {
      EXPECT_EQ(driver->GetValueCache().Lookup(c.cacheKey), std::u16string(c.cacheText));
    }
  }
  // A refused write creates no entry at all, which is why nullopt is expected here and not empty
  // text.
  EXPECT_EQ(driver->GetValueCache().Lookup(u"HeadPhone.EQ_Slider1"), std::nullopt);
  EXPECT_EQ(driver->GetValueCache().Lookup(u"HeadPhone.GetDeviceID"), u"");  // read at enumeration, raw type
}

TEST_F(Properties, ReadsConvertTheAnswerAndLeaveTheCallerAloneOnFailure) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // GetProperty takes the address of a pointer for both the value and the arguments, so the lambda
  // keeps local pointers for it. Without arguments it passes a plain null, not the address of a
  // null pointer.
  const auto read = [&](const std::u16string& key, void* value, std::int32_t type, std::int32_t size, void* args,
                        std::int32_t fromCache = 0) {
    void* valuePointer = value;
    void* argPointer = args;
    return driver->GetProperty(key, &valuePointer, type, size, args != nullptr ? &argPointer : nullptr, 1, 0, 1,
                               fromCache);
  };
  float level = 0;
  std::int32_t channel = -1;
  EXPECT_EQ(read(u"VolumeScalarControl", &level, 2, 0, &channel), 0);
  EXPECT_FLOAT_EQ(level, 0.75f);
  // The read also filled the cache, under the key of the channel it asked for.
  EXPECT_EQ(driver->GetValueCache().Lookup(u"HeadPhone.VolumeScalarControl.-1"), u"0.750000");
  std::int32_t number = 0;
  EXPECT_EQ(read(u"VolumeControl", &number, 1, 0, &channel), 0);  // "-15.000000" read as an integer
  EXPECT_EQ(number, -15);
  std::int16_t channels = 0;
  EXPECT_EQ(read(u"DevChannelNumControl", &channels, 1, 2, nullptr), 0);
  EXPECT_EQ(channels, 8);
  // The size is passed in bytes: 40 units are 80 bytes, enough for the 38 characters of the GUID
  // and a terminator.
  char16_t guid[40] = {};
  EXPECT_EQ(read(u"GetVirtualSurroundEffectGUID", guid, 3, sizeof guid, nullptr), 0);
  EXPECT_EQ(std::u16string(guid), u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}");
  EXPECT_EQ(simql::Log().back().args, u"{1,-1,0}");

  // A failed read changes neither the value nor the argument block.
  simql::FailKey(u"MuteControl", 0x4646);
  // 77 and 5 are marks that no answer here would produce, so any write to the caller's memory
  // shows.
  number = 77;
  std::int32_t block = 5;
  EXPECT_EQ(read(u"MuteControl", &number, 1, 0, &block), 0x4646);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(block, 5);
  // A value never cached answers 1 and leaves the caller's value; a stored raw value answers empty.
  EXPECT_EQ(read(u"AGCControl", &number, 1, 0, nullptr, 1), 1);
  EXPECT_EQ(number, 77);
  // Starts non-empty so that the check below proves a terminator was written.
  char16_t text[8] = {u'x'};
  EXPECT_EQ(read(u"GetDeviceID", text, 3, sizeof text, nullptr, 1), 0);
  EXPECT_EQ(text[0], 0);
  // A float written is cached as "%f" text and read back from the cache.
  const float half = 0.5f;
  ASSERT_EQ(driver->SetProperty(u"VolumeScalarControl", &half, 2, 0, &channel, 1, 0), 0);
  // Clearing the log and the level makes the next read conclusive: 0.5 can only come from the
  // cache if no call is logged.
  simql::ClearLog();
  level = 0;
  EXPECT_EQ(read(u"VolumeScalarControl", &level, 2, 0, &channel, 1), 0);
  EXPECT_FLOAT_EQ(level, 0.5f);
  EXPECT_TRUE(simql::Log().empty());
}

TEST_F(Properties, AFailedWriteLeavesTheCacheAndEveryWriteIsTimed) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // Enumeration reads properties but does not count as a write.
  EXPECT_EQ(driver->GetLastSetTime(), 0u);
  ticks = 1000;
  ASSERT_EQ(WriteInt(driver, kEndpointHeadPhone, u"Enable_EQ_GFX", 1), 0);
  EXPECT_EQ(driver->GetLastSetTime(), 1000u);
  ticks = 2000;
  // The refused write below still moves the time to 2000, while the cache keeps the "1" of the
  // last write that succeeded.
  simql::FailKey(u"Enable_EQ_GFX", 0x4747);
  EXPECT_EQ(WriteInt(driver, kEndpointHeadPhone, u"Enable_EQ_GFX", 0), 0x4747);
  EXPECT_EQ(driver->GetLastSetTime(), 2000u);
  EXPECT_EQ(driver->GetValueCache().Lookup(u"HeadPhone.Enable_EQ_GFX"), u"1");
  ticks = 3000;
  // A local key, which the library never sees, is timed like the others.
  EXPECT_EQ(WriteInt(driver, kEndpointHeadPhone, u"__Balance", 0), 0);
  EXPECT_EQ(driver->GetLastSetTime(), 3000u);
  // Without a current device no write reaches a device, whichever it names.
  ticks = 4000;
  driver->SelectCurrentDevice(u"SPDIFOutVol");  // none listed: the current device stays
  ASSERT_EQ(driver->SelectCurrentDevice(u"HeadPhoneVol"), 0);
  // Unplugging the headphone makes the next enumeration fall back to MicIn. Selecting the
  // headphone then returns 1 and leaves no current device, unlike the SPDIF name above, which
  // changed nothing.
  simql::SetState(simql::Endpoints()[0].number, quenlink::kStateUnplugged);
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"MicIn");
  EXPECT_EQ(driver->SelectCurrentDevice(u"HeadPhoneVol"), 1);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"");
  std::int32_t value = 1;
  void* pointer = &value;
  EXPECT_EQ(driver->SetProperty(u"MuteControl", &value, 1, 0, nullptr, 0, 0), kResultNoDevice);
  EXPECT_EQ(driver->GetProperty(u"MuteControl", &pointer, 1, 0, nullptr, 0, 0, 0, 0), kResultMissing);
  // MicIn is still listed, yet a write naming it is refused while a read naming it succeeds.
  EXPECT_EQ(WriteInt(driver, kEndpointMicIn, u"MuteControl", 1), kResultMissing);
  EXPECT_EQ(ReadInt(driver, kEndpointMicIn, u"MuteControl", &value), 0);
  // Still 3000 although the clock stands at 4000: writes turned away for want of a current device
  // are not timed.
  EXPECT_EQ(driver->GetLastSetTime(), 3000u);
}

TEST_F(Properties, LocalKeysNeverReachTheLibrary) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  const struct {
    std::int32_t kind;
    const char16_t* key;
    // A write of -1 means the row only reads. The same result is expected from the write and the
    // read, since a key is accepted or refused by the kind it is used with.
    std::int32_t write, result;
  } cases[] = {
      {1, u"__FrontBalance", 0, 0}, {12, u"__FrontBalance", -1, 0}, {2, u"__AABalance", 0, 0},
      {4, u"__AABalance", 0, -1},   {5, u"__Balance", 0, -1},       {7, u"__Manual", 1, 0},
      {104, u"__Balance", 0, 0},    {7, u"__", 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key) + " of " + std::to_string(c.kind));
    std::int32_t value = 0;
    if (c.write >= 0) {
      EXPECT_EQ(WriteInt(driver, c.kind, c.key, c.write), c.result);
    }
    EXPECT_EQ(ReadInt(driver, c.kind, c.key, &value), c.result);
    // Only an accepted write changes what is read: "__Manual" gives back 1, while the refused "__"
    // leaves the 0 the variable started with.
    EXPECT_EQ(value, c.result == 0 && c.write > 0 ? c.write : 0);
  }
  std::int32_t value = 0;
  EXPECT_EQ(ReadInt(driver, kEndpointSpeaker, u"_X", &value), simql::kErrUnknownKey);  // not local: sent
  EXPECT_EQ(ReadInt(driver, kEndpointSpeaker, u"_", &value), simql::kErrUnknownKey);
  EXPECT_EQ(simql::LocalKeyCalls(), 0);
  // Shows that a key which is sent does get counted, in contrast to the zero above.
  EXPECT_EQ(CallsOf(u"_X"), 1);
}

TEST_F(Properties, AnswersAreReadWithinTheirBuffers) {
  simql::Install(simql::Fixture::Headset);
  // Faults go in after the install and before the enumeration, because enumerating already reads
  // the device id.
  simql::SetAnswerFault(u"GetDeviceID", simql::Answer::Unterminated);
  simql::SetAnswerFault(u"MuteControl", simql::Answer::Garbage);
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  const auto list = driver->GetDeviceList();
  ASSERT_EQ(list.size(), 2u);
  // The 512-byte read holds 256 units of the unterminated answer, and nothing beyond them.
  EXPECT_EQ(list[0].deviceId.size(), 256u);
  EXPECT_TRUE(list[0].deviceId.starts_with(u"usb\\vid_3a7d"));
  EXPECT_EQ(list[0].deviceId.back(), u'x');
  // A larger buffer gets the 1024 bytes of the answer and is not written past them.
  std::vector<char16_t> big(1024, u'#');
  void* pointer = big.data();
  ASSERT_EQ(driver->GetProperty(u"GetDeviceID", &pointer, 3, 2048, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(big[511], u'x');
  EXPECT_EQ(big[512], u'#');
  // Starts at 9 so that the 0 below must have been written by the read.
  std::int32_t mute = 9;
  EXPECT_EQ(ReadInt(driver, kEndpointHeadPhone, u"MuteControl", &mute), 0);
  EXPECT_EQ(mute, 0);  // garbage has no digits
}

}  // namespace
