/*
 * Pins the property catalogue to known rows, so that a moved or retyped row fails a test. Lookup
 * goes through both the index functions and the key map, which have to agree on what exists. The
 * tests of rows and endpoint bits need no device, while the reset test enumerates a driver and
 * judges the reset by the writes in the simql log. That log is shared, so it is cleared before
 * each reset.
 */
#include <set>

#include "ProfileTestKit.h"
#include "profiles/ProfileCatalogue.h"

namespace {

TEST(ProfileCatalogue, LookupsByKeyTakeTheFirstRowOfTheKey) {
  const struct {
    std::u16string key;
    int index;
    std::int32_t valueType;
    std::u16string_view feature;
  } cases[] = {
      {u"VolumeControl", 2, kProfileValueFloat, u"Vol"},
      {u"DevChannelNumControl", 10, kProfileValueShort, u"Setting"},
      {u"EQ_Slider1", 24, kProfileValueInt, u"EQ"},
      {u"Enable_Channel_COPY_LFX", 11, kProfileValueInt, u"Setting"},  // not rows 54, 70 or 76
      {u"Enable_VELDAN_HPSPK_LFX", 67, kProfileValueInt, u"QuavSurroundHeadPhone"},
      {u"VELDAN_HPSPK_USEHP", 68, kProfileValueInt, u"QuavSurroundHeadPhone"},
      {u"EnableVirtualSurroundEffect", 112, kProfileValueInt, u"VirtualQuavSurroundHeadPhone"},
      {u"VirtualSurroundRoomSize", 114, kProfileValueInt, u"VirtualQuavSurroundHeadPhone"},
      {u"", 118, kProfileValueInt, u""},  // the empty rows
      {u"volumecontrol", -1, kProfileValueInt, u""},
      {u"NoSuchControl", -1, kProfileValueInt, u""},
  };
  const CatalogueKeyMap map = BuildCatalogueKeyMap();
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key));
    EXPECT_EQ(FindCatalogueIndex(c.key), c.index);
    EXPECT_EQ(GetCatalogueValueType(c.key), c.valueType);
    // The empty key finds row 118 and has a map entry, yet is no catalogue key, hence the upper
    // bound: index 114 expects true, 118 and -1 expect false.
    EXPECT_EQ(IsCatalogueKey(c.key), c.index >= 0 && c.index < 118);
    const auto entry = map.find(c.key);
    ASSERT_EQ(entry != map.end(), c.index >= 0);
    if (c.index >= 0) {
      EXPECT_EQ(entry->second.feature, c.feature);
    }
  }
  // 118 rows of 110 keys, and the empty rows as one entry.
  EXPECT_EQ(map.size(), 111u);
}

TEST(ProfileCatalogue, EveryEnablingKeyIsASwitchAndEveryEnabledValueIsKept) {
  for (const ProfilePropertyInfo& row : ProfilePropertyCatalogue) {
    // Looked up, an empty enabling key would find row 118, and the flags of an empty row would be
    // tested.
    if (row.enablingKey.empty()) continue;
    SCOPED_TRACE(Narrow(row.key));
    const int index = FindCatalogueIndex(row.enablingKey);
    // Ends the test before a -1 is cast to size_t and indexes far outside the array.
    ASSERT_GE(index, 0);
    const ProfilePropertyInfo& enabling = ProfilePropertyCatalogue[static_cast<std::size_t>(index)];
    EXPECT_NE(enabling.flags & kProfileFlagSwitch, 0);
    EXPECT_NE(row.flags & kProfileFlagKept, 0);
  }
}

TEST(ProfileCatalogue, EndpointBitsAndKinds) {
  // Pairs of kind and mask bit. The bits do not follow the order of the kinds: kind 7 has bit 2,
  // kind 2 has bit 16.
  const std::pair<std::int32_t, std::int32_t> kindBits[] = {{1, 1},  {7, 2},  {4, 4},    {104, 8},  {2, 16},
                                                            {3, 32}, {8, 64}, {10, 128}, {11, 256}, {12, 512}};
  for (const auto& [kind, bit] : kindBits) {
    EXPECT_EQ(ProfileBitOfKind(kind), bit) << kind;
    EXPECT_EQ(ProfileKindOfBit(bit), kind) << bit;
  }
  for (const std::int32_t other : {0, 5, 6, 9, -1}) EXPECT_EQ(ProfileBitOfKind(other), 1) << other;
  // None of these is one known bit: 0 has none, 3 is 1 + 2, and 1024 lies above the highest, 512.
  // The fallback is kind 1.
  for (const std::int32_t other : {0, 3, 1024}) EXPECT_EQ(ProfileKindOfBit(other), 1) << other;
}

using ProfileSwitches = ProfileEngineFixture;

TEST_F(ProfileSwitches, AResetWritesZeroToEverySwitchOfTheEndpoint) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  simql::ClearLog();
  ResetEffectSwitches(ProfileBitOfKind(kEndpointSpeaker), *driver);
  std::vector<std::string> keys;
  for (const simql::LogEntry& e : simql::Log()) {
    EXPECT_EQ(e.set, 1);
    EXPECT_EQ(e.device, Number(kEndpointSpeaker));
    keys.push_back(Narrow(e.key));
    // A write with another result still counts as a key below; only its value goes unchecked.
    if (e.result == 0) {
      EXPECT_TRUE(e.value == u"0" || e.value == u"0.000000") << keys.back();  // floats get 0.0f's bits
    }
  }
  EXPECT_EQ(keys.size(), 27u);
  // 27 writes reach 23 different keys, so four of them repeat a key already written.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 23u);
  for (const char* key : {"EXControl", "HWEQBassControl", "HWEQTrebleControl", "AGCControl"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;

  // The digital output has the equaliser and smart volume switches, not the extension (mask 515).
  simql::ClearLog();
  ResetEffectSwitches(ProfileBitOfKind(kEndpointSPDIFOut), *driver);
  std::set<std::string> digital;
  for (const simql::LogEntry& e : simql::Log()) {
    EXPECT_EQ(e.device, Number(kEndpointSPDIFOut));
    digital.insert(Narrow(e.key));
  }
  EXPECT_TRUE(digital.count("Enable_SMART_VOLUME_GFX") == 1 && digital.count("Enable_EQ_GFX") == 1);
  // 515 is 512 + 2 + 1, the bits of kinds 12, 7 and 1 in the table above.
  EXPECT_EQ(digital.count("EXControl"), 0u);
}

}  // namespace
