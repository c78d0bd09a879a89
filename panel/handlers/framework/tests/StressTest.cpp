// The user-interface thread writes while the library's event thread refreshes a panel by reading,
// and the button thread toggles a switch, all through one device-access object; and the device list
// is rebuilt while the event thread and another thread read.

#include <atomic>
#include <thread>

#include "DeviceAccessFixture.h"
#include "win32/module.h"

namespace {

constexpr int kIterations = 10000;

std::atomic<int> g_refreshes{0};
std::atomic<int> g_presses{0};
dvhid::PushFunction g_push = nullptr;

// A device panel refreshed on the library's thread, as the boost and gain-control events do.
void RefreshOnEvent(void*, const quenlink::DeviceIdentity*, std::int32_t type, std::int32_t) {
  if (type != quenlink::kEventAgc) return;
  CDriverInstance* driver = PeekDriverInstance();
  std::int32_t value = 0;
  float level = 0;
  std::int32_t channel = -1;
  void* valuePointer = &value;
  void* levelPointer = &level;
  void* channelPointer = &channel;
  driver->GetPropertyOfKind(kEndpointMicIn, u"AGCControl", &valuePointer, 1, 0, nullptr, 0, 0, 1, 0);
  driver->GetPropertyOfKind(kEndpointMicIn, u"AGCControl", &valuePointer, 1, 0, nullptr, 0, 0, 0, 1);
  driver->GetProperty(u"EQ_Slider1", &valuePointer, 1, 0, nullptr, 0, 0, 1, 0);
  driver->GetProperty(u"VolumeScalarControl", &levelPointer, 2, 0, &channelPointer, 1, 0, 1, 0);
  driver->IsFeatureSupported(u"MicInAGC");
  ++g_refreshes;
}

// The button path: the switch of the button's endpoint is read, flipped and pushed to the headset.
void ToggleOnPress(dvhid::ButtonRecord* record) {
  CDriverInstance* driver = PeekDriverInstance();
  const std::u16string key = u"Enable_ENC_LFX";
  std::int32_t value = 0;
  void* pointer = &value;
  driver->GetPropertyOfKind(record->endpointKind, key, &pointer, 1, 0, nullptr, 0, 0, 1, 0);
  value = value == 1 ? 0 : 1;
  driver->SetPropertyOfKind(record->endpointKind, key, &value, 1, 0, nullptr, 0, 0);
  record->state = value;
  g_push(record, 0);
  ++g_presses;
}

TEST_F(DeviceAccess, WritesRefreshesAndButtonTogglesAtOnce) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  ASSERT_EQ(driver->RegisterEventCallback(&RefreshOnEvent), 0);
  HMODULE buttons = LoadLibraryW(simbtn::LibraryPath().c_str());
  const auto start = wmod::As<dvhid::StartDeviceFn>(GetProcAddress(buttons, dvhid::kStartDevice));
  const auto getPush = wmod::As<dvhid::GetCallBackFn>(GetProcAddress(buttons, dvhid::kGetCallBack));
  const auto close = wmod::As<dvhid::CloseDeviceFn>(GetProcAddress(buttons, dvhid::kCloseDevice));
  ASSERT_EQ(start(&ToggleOnPress, simbtn::kHeadsetVendor, simbtn::kHeadsetProduct), 0);
  ASSERT_EQ(getPush(&g_push), 0);
  const std::int32_t mic = simql::Endpoints()[1].number;
  g_refreshes = g_presses = 0;

  for (int i = 0; i < kIterations; ++i) {
    const std::int32_t band = i % 25 - 12;
    const float level = static_cast<float>(i % 100) / 100.0f;
    const std::int32_t channel = -1;
    ASSERT_EQ(driver->SetProperty(u"EQ_Slider1", &band, 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(driver->SetProperty(u"VolumeScalarControl", &level, 2, 0, &channel, 1, 0), 0);
    simql::ExternalChange(mic, u"AGCControl", 0, i % 2 == 0 ? u"1" : u"0");
    simbtn::Press(dvhid::kButtonNoiseCancellation);
  }
  simql::WaitForEvents();
  simbtn::WaitForPresses();
  EXPECT_EQ(g_refreshes.load(), kIterations);
  EXPECT_EQ(g_presses.load(), kIterations);
  EXPECT_EQ(simql::Value(mic, u"Enable_ENC_LFX"), kIterations % 2 == 0 ? u"0" : u"1");
  EXPECT_EQ(driver->GetValueCache().Lookup(u"MicIn.Enable_ENC_LFX"), kIterations % 2 == 0 ? u"0" : u"1");
  EXPECT_EQ(simql::Value(simql::Endpoints()[0].number, u"EQ_Slider1"), u"12");  // (9999 % 25) - 12
  EXPECT_EQ(simbtn::Pushes().size(), static_cast<size_t>(kIterations));
  EXPECT_EQ(close(), 0);
  FreeLibrary(buttons);
}

constexpr int kEnumerations = 100;
constexpr int kListReads = 300;

// Every kind of look at the list and its roles that a panel makes.
void ReadTheList(CDriverInstance* driver) {
  std::int32_t value = 0;
  void* pointer = &value;
  driver->GetProperty(u"EQ_Slider1", &pointer, 1, 0, nullptr, 0, 0, 1, 0);
  driver->GetPropertyOfKind(kEndpointMicIn, u"MuteControl", &pointer, 1, 0, nullptr, 0, 0, 1, 0);
  driver->GetPropertyOfDefaultRender(u"DevChannelNumControl", &pointer, 1, 2, nullptr, 0, 0, 1, 0);
  driver->GetPropertyOfPrimaryRender(u"MuteControl", &pointer, 1, 0, nullptr, 0, 0, 0, 1);
  driver->IsFeatureSupported(u"SpeakerGravelo");
  driver->IsFeatureSupported(u"AGC");
  driver->GetMaxChannels(0);
  driver->GetEndpointState(u"HDMI");
  driver->GetVolumePanelName(u"HeadPhone");
  driver->GetCurrentDeviceName();
  driver->GetPrimarySpeakerName();
  driver->CountListedActiveDevices();
  DeviceIdentity identity{};
  driver->GetDeviceIdentity(identity, kEndpointHeadPhone);
}

std::atomic<int> g_eventReads{0};

void ReadTheListOnEvent(void*, const quenlink::DeviceIdentity*, std::int32_t type, std::int32_t) {
  if (type != quenlink::kEventPropertyChange) return;
  ReadTheList(PeekDriverInstance());
  ++g_eventReads;
}

// Each read looks at the list under its lock, so none meets a record the rebuild has freed.
TEST_F(DeviceAccess, TheListIsRebuiltWhileTheEventThreadAndAnotherThreadRead) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  ASSERT_EQ(driver->RegisterEventCallback(&ReadTheListOnEvent), 0);
  const std::int32_t speaker = simql::Endpoints()[0].number;
  g_eventReads = 0;
  std::thread reader([driver] {
    for (int i = 0; i < kListReads; ++i) ReadTheList(driver);
  });
  for (int i = 0; i < kEnumerations; ++i) {
    simql::ExternalChange(speaker, u"EQ_Slider1", 0, i % 2 == 0 ? u"1" : u"2");
    driver->EnumerateDevices();
  }
  reader.join();
  simql::WaitForEvents();
  EXPECT_EQ(g_eventReads.load(), kEnumerations);
  EXPECT_EQ(driver->GetDeviceListSize(), 13);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"Speaker");
}

}  // namespace
