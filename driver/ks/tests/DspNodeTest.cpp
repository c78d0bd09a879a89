/*
 * Checks how CDspNode keeps one enable value in step across a recording unit, the stored settings
 * and its own state. The fixture gives the unit a byte control that reads 1 and a fake device
 * stack to store into. Each test calls Init first, then compares what the node returns, what the
 * unit logged and what lies under Unit09_. A small subclass opens up the change flags, which shows
 * the paths that raise them.
 */
#include <gtest/gtest.h>

#include "RecordingUnits.h"
#include "ks/DspNode.h"

namespace {

constexpr ULONG kVendorControl = 0x8B;

class DspNode : public testing::Test {
 protected:
  void SetUp() override { unit->bytes[{kVendorControl, 0}] = 1; }
  void TearDown() override {
    node->Release();
    unit->Release();
  }
  // The unit inherits several interfaces that each lead to IUnknown, so a direct conversion would
  // be ambiguous; the cast picks one path.
  PUNKNOWN Unit() const { return static_cast<IAudioEntity*>(unit); }

  TestDeviceStack device;
  RecordingUnit* unit = RecordingUnit::Create();
  CDspNode* node = MakeNode<CDspNode>(9u);
};

TEST_F(DspNode, InitTakesTheStoredEnableAndSendsNothing) {
  ASSERT_EQ(node->Init(Unit(), kVendorControl, device.Fdo()), STATUS_SUCCESS);
  BYTE enable = 9;
  ASSERT_EQ(node->GetEnable(&enable), STATUS_SUCCESS);
  EXPECT_EQ(enable, 1) << "the device's";
  EXPECT_EQ(node->GetSourceCount(), 1u);
  CDspNode* again = MakeNode<CDspNode>(9u);
  // The stored 0 differs from the unit's 1, so the value read back tells which source wins.
  device.PutSetting(u"Unit09_", REG_BINARY, {0});
  ASSERT_EQ(again->Init(Unit(), kVendorControl, device.Fdo()), STATUS_SUCCESS);
  again->GetEnable(&enable);
  EXPECT_EQ(enable, 0) << "the stored one";
  again->Release();
  EXPECT_TRUE(unit->Take().empty());
  EXPECT_EQ(node->GetEnable(nullptr), STATUS_INVALID_PARAMETER);
}

// Reads the change flags the effect chain latches.
class FlagReader : public CDspNode {
 public:
  FlagReader() : CDspNode(nullptr, 9) {}
  LONG Changed() const { return m_Changed; }
  LONG Pending() const { return m_PendingChanged; }
  void Latch() {
    m_Changed = 0;
    m_PendingChanged = 0;
  }
  const WAVEFORMATEXTENSIBLE& Format() const { return m_Format; }
};

TEST_F(DspNode, EnableChangesRaiseTheFlagsAndAreKeptWhenTheDeviceTakesThem) {
  auto* flags = new (NonPagedPool, kFakeTag) FlagReader();
  flags->AddRef();
  ASSERT_EQ(flags->Init(Unit(), kVendorControl, device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(flags->Changed(), 0);
  ASSERT_EQ(flags->SetEnable(0), STATUS_SUCCESS);
  EXPECT_EQ(unit->Take(), (std::vector<UnitRequest>{{UnitRequest::Byte, kVendorControl, 0, 0}}));
  EXPECT_EQ(flags->Changed(), 1);
  EXPECT_EQ(flags->Pending(), 1);
  EXPECT_EQ(device.Setting(u"Unit09_"), std::vector<UCHAR>{0});

  flags->Latch();
  // From here the unit refuses writes. The node must keep 0 in itself and in the settings,
  // although the changed flag still goes up.
  unit->setStatus = STATUS_DEVICE_NOT_READY;
  EXPECT_EQ(flags->SetEnable(1), STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(flags->Changed(), 1) << "raised whatever the device answered";
  BYTE enable = 9;
  flags->GetEnable(&enable);
  EXPECT_EQ(enable, 0);
  EXPECT_EQ(device.Setting(u"Unit09_"), std::vector<UCHAR>{0});

  flags->Latch();
  // Written straight into the table, so the node and the settings still hold 0 when ReadSettings
  // runs. Reads answer with getStatus, so the failing setStatus does not disturb them.
  unit->bytes[{kVendorControl, 0}] = 1;
  ASSERT_EQ(flags->ReadSettings(), STATUS_SUCCESS);
  EXPECT_EQ(flags->Changed(), 1);
  EXPECT_EQ(flags->Pending(), 0);
  flags->GetEnable(&enable);
  EXPECT_EQ(enable, 1);
  EXPECT_EQ(device.Setting(u"Unit09_"), std::vector<UCHAR>{1});
  unit->setStatus = STATUS_SUCCESS;
  ASSERT_EQ(flags->ApplySettings(), STATUS_SUCCESS);
  // The refused SetEnable(1) is still in the log, so just the last entry is compared.
  EXPECT_EQ(unit->Take().back().value, 1);

  const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16);
  ASSERT_EQ(flags->SetFormat(&format), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(&flags->Format(), &format, sizeof format), 0);
  flags->Release();
}

TEST_F(DspNode, AnswersProcessingAndNodeInterfaces) {
  ASSERT_EQ(node->Init(Unit(), kVendorControl, device.Fdo()), STATUS_SUCCESS);
  IProcessingClient* client = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IProcessingClient, reinterpret_cast<PVOID*>(&client)), STATUS_SUCCESS);
  EXPECT_EQ(client->Process(nullptr, nullptr, 0), STATUS_SUCCESS);
  client->Release();
  IDspNode* dsp = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IDspNode, reinterpret_cast<PVOID*>(&dsp)), STATUS_SUCCESS);
  ULONG values[1];
  EXPECT_EQ(dsp->SetParameters(0, 1, values), STATUS_INVALID_PARAMETER);
  dsp->Release();
  CDspNode* other = MakeNode<CDspNode>(3u);
  EXPECT_EQ(other->Init(nullptr, kVendorControl, device.Fdo()), STATUS_INVALID_PARAMETER);
  other->Release();
}

}  // namespace
