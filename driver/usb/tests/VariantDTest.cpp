// Device variant D: its capability record by sub-model, the feature unit that builds the render
// effect nodes, the eight-channel render stream, and the effect parameters through the node
// interface and the topology filter, kept across a restart of the driver.

#include "ClientBytes.h"
#include "Uac1Models.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "headset/VariantModels.h"
#include "ks/PrivateNodes.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"
#include "stream/RM7184Render.h"
#include "uac/Uac1DeviceD.h"

namespace {

using namespace uac1;
namespace vd = sim::variant_d;

// Returns the rig whatever Start gave: a mismatch is only recorded, because a fatal ASSERT cannot
// be used in a function that returns a value. Callers can therefore inspect a device whose start
// was refused.
std::unique_ptr<Uac1Rig> StartD(const sim::HeadsetModel& headset, NTSTATUS expected = STATUS_SUCCESS) {
  auto rig = std::make_unique<Uac1Rig>(headset, CreateUac1DeviceD);
  EXPECT_EQ(rig->Start(), expected);
  return rig;
}

// One row of expectations: the first four members after the name choose the simulated device and
// its start status, the rest are compared word by word with the record.
struct SubModelCase {
  const char* name;
  UCHAR subModel;
  USHORT vendor, product;
  NTSTATUS status;
  ULONG features, features2, flags;  // capability DWORDs 0, 4 and 6
};

// The two rows for sub-model 6 differ only in product id, and that changes two words: bit 0x1000
// is set in features only for the other product, and bit 0 of flags only for the listed one. The
// refused sub-model 4 must leave all three words zero.
const SubModelCase kSubModels[] = {
    {"SixOfTheListedProduct", 6, 0xED85, 0xC94D, STATUS_SUCCESS, 0x3E0084, 0, 0x41},
    {"SixOfAnotherProduct", 6, 0xED85, 0xC94E, STATUS_SUCCESS, 0x3E1084, 0, 0x40},
    {"Five", 5, vd::kVendor, vd::kProduct, STATUS_SUCCESS, 0x20006, 8, 0},
    {"AnotherCode", 4, vd::kVendor, vd::kProduct, STATUS_UNSUCCESSFUL, 0, 0, 0},
};

class VariantDStart : public ManualClockTest, public testing::WithParamInterface<SubModelCase> {};

TEST_P(VariantDStart, FillsTheCapabilityRecordBySubModel) {
  const SubModelCase& c = GetParam();
  // The row's status is the expected start result, so the refused sub-model runs through the same
  // record checks below.
  auto rig = StartD(sim::VariantDHeadset(c.subModel, true, c.vendor, c.product), c.status);
  const ULONG* record = rig->uacDevice->Capabilities();
  EXPECT_EQ(record[0], c.features);
  EXPECT_EQ(record[4], c.features2);
  EXPECT_EQ(record[6], c.flags);
}

// The generator makes the row name the test suffix, so names must be unique and hold only
// characters gtest allows in a test name.
INSTANTIATE_TEST_SUITE_P(SubModels, VariantDStart, testing::ValuesIn(kSubModels),
                         [](const testing::TestParamInfo<SubModelCase>& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, VariantDWithoutAProductStringDoesNotStart) {
  sim::HeadsetModel headset = sim::VariantDHeadset(6);
  // Only the strings go; sub-model 6 is otherwise the one that starts elsewhere in these tests, so
  // the refusal comes from their absence.
  headset.config.strings.clear();
  StartD(headset, STATUS_UNSUCCESSFUL);
}

TEST_F(ManualClockTest, VariantDBuildsTheEffectNodesIntoAnEightChannelRenderStream) {
  auto rig = StartD(sim::VariantDHeadset(6));
  IAudioEntity* multiTap = rig->FindEffectNode(KSNODE_MULTITAP_EFFECT);
  IAudioEntity* qsh = rig->FindEffectNode(KSNODE_QSH_EFFECT);
  ASSERT_NE(multiTap, nullptr);
  ASSERT_NE(qsh, nullptr);
  EXPECT_LT(multiTap->GetId(), qsh->GetId());
  EXPECT_TRUE(static_cast<CMultiTapEffectNode*>(multiTap)->SurroundFollows());
  EXPECT_NE(static_cast<CQshEffectNode*>(qsh)->Surround(), nullptr) << "initialised with its processing objects";

  IStreamEngine* render = rig->Engine(0);
  ASSERT_NE(render, nullptr);
  ASSERT_FALSE(render->IsCapture());
  EXPECT_NE(dynamic_cast<CRM7184Render*>(render), nullptr);
  const std::vector<ULONG> path = Path(render);
  // Gives the position of an id in the path, or path.size() when it is absent, so the "less than
  // size" checks below mean the stream runs through that node.
  const auto at = [&](ULONG id) { return std::find(path.begin(), path.end(), id) - path.begin(); };
  ASSERT_LT(at(multiTap->GetId()), static_cast<ptrdiff_t>(path.size()));
  ASSERT_LT(at(qsh->GetId()), static_cast<ptrdiff_t>(path.size()));

  for (const WAVEFORMATEXTENSIBLE& f : Formats(render)) {
    EXPECT_EQ(f.Format.nChannels, 8) << "a two-channel interface is announced with eight channels";
    EXPECT_EQ(f.dwChannelMask, static_cast<DWORD>(KSAUDIO_SPEAKER_7POINT1_SURROUND));
    // Eight channels of two bytes each make 16 bytes a frame; at 48000 Hz, for example, the next
    // check expects 768000 bytes per second.
    EXPECT_EQ(f.Format.nBlockAlign, 16);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, f.Format.nSamplesPerSec * 16);
  }
  IStreamEngine* capture = rig->Engine(1);
  ASSERT_NE(capture, nullptr);
  const std::vector<WAVEFORMATEXTENSIBLE> captureFormats = Formats(capture);
  // Fatal on purpose: the two lines after it index both entries.
  ASSERT_EQ(captureFormats.size(), 2u) << "mono, then mono without a mask";
  EXPECT_EQ(captureFormats[0].dwChannelMask, static_cast<DWORD>(KSAUDIO_SPEAKER_MONO));
  EXPECT_EQ(captureFormats[1].dwChannelMask, 0u);
}

TEST_F(ManualClockTest, VariantDWithoutTheVendorControlsHasNoEffectNodes) {
  // The start is still expected to succeed; lacking the controls costs the device its effect
  // nodes, not its start.
  auto rig = StartD(sim::VariantDHeadset(5, false));
  EXPECT_EQ(rig->FindEffectNode(KSNODE_MULTITAP_EFFECT), nullptr);
  EXPECT_EQ(rig->FindEffectNode(KSNODE_QSH_EFFECT), nullptr);
  EXPECT_EQ(rig->FindEntity(kNodeDsp), nullptr);
}

TEST_F(ManualClockTest, VariantDOffersNoDeviceTopologyInterface) {
  auto rig = StartD(sim::VariantDHeadset(6));
  // A non-null start value, so that the null check below proves the failed query cleared the
  // pointer.
  PVOID object = reinterpret_cast<PVOID>(1);
  EXPECT_EQ(rig->adapter->Unknown()->QueryInterface(IID_IAudioDeviceTopology, &object), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(object, nullptr);
  // The same object still answers for another interface, which shows the refusal above is specific
  // to the topology one.
  CInterface<IAdapterPowerManagement> power(rig->adapter->Unknown(), IID_IAdapterPowerManagement);
  EXPECT_TRUE(power);
}

// ---- parameters ------------------------------------------------------------------------------------

std::vector<ULONG> Parameters(IAudioEntity* qsh) {
  CInterface<IDspNode> node(qsh, IID_IDspNode);
  // Starts as zeros, so a failed read yields {0, 0} along with the recorded failure.
  std::vector<ULONG> values(2);
  EXPECT_EQ(node->GetParameters(0, 2, values.data()), STATUS_SUCCESS);
  return values;
}

// Builds the settings name from a two-digit node id and a one-digit index: id 12, index 0 gives
// "Unit12_0", id 7 gives "Unit07_0". It holds only for ids below 100 and indexes below 10.
std::u16string StoredName(IAudioEntity* qsh, ULONG index) {
  return u"Unit" + std::u16string(1, u'0' + qsh->GetId() / 10) + std::u16string(1, u'0' + qsh->GetId() % 10) + u"_" +
         std::u16string(1, u'0' + index);
}

TEST_F(ManualClockTest, QshParametersThroughTheNodeAreAppliedAgainAfterARestart) {
  // Kept outside the block because the first rig, and its node with it, is gone when the ids are
  // compared.
  ULONG id = 0;
  {
    auto rig = StartD(sim::VariantDHeadset(6));
    IAudioEntity* qsh = rig->FindEffectNode(KSNODE_QSH_EFFECT);
    ASSERT_NE(qsh, nullptr);
    id = qsh->GetId();
    CInterface<IDspNode> node(qsh, IID_IDspNode);
    const ULONG values[] = {0, 1};
    ASSERT_EQ(node->SetParameters(0, 2, values), STATUS_SUCCESS);
    // Each parameter is stored as its own four-byte value, low byte first.
    EXPECT_EQ(rig->stack.Setting(StoredName(qsh, 0)), (std::vector<UCHAR>{0, 0, 0, 0}));
    EXPECT_EQ(rig->stack.Setting(StoredName(qsh, 1)), (std::vector<UCHAR>{1, 0, 0, 0}));
  }
  auto rig = StartD(sim::VariantDHeadset(6));
  IAudioEntity* qsh = rig->FindEffectNode(KSNODE_QSH_EFFECT);
  ASSERT_NE(qsh, nullptr);
  // The id is part of the stored name, so a node numbered differently after the restart would look
  // for its values under another name.
  EXPECT_EQ(qsh->GetId(), id);
  EXPECT_EQ(Parameters(qsh), (std::vector<ULONG>{0, 1}));
  const CQshSurround* surround = static_cast<CQshEffectNode*>(qsh)->Surround();
  // Checks that the restored values reached the processing object and not just the node: the first
  // is the room size, the second sets both angle variants.
  EXPECT_EQ(surround->GetRoomSize(), 0);
  EXPECT_EQ(surround->GetAngleVariant(), 1);
  EXPECT_EQ(surround->GetCtcAngleVariant(), 1);
}

// The panel's way: the DSP property set of the topology filter, instance {index, count, values}.
TEST_F(ManualClockTest, QshParametersThroughTheTopologyFiltersDspSet) {
  auto rig = StartD(sim::VariantDHeadset(6));
  ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
  IAudioEntity* qsh = rig->FindEffectNode(KSNODE_QSH_EFFECT);
  ASSERT_NE(qsh, nullptr);
  CTopologyMiniport* topology = CTopologyMiniport::FromTarget(rig->topologyMiniport);
  ULONG node = ~0u;
  // The property request addresses a node by its index in the filter, not by entity id, so the
  // index is found by comparing entity pointers.
  for (ULONG n = 0; n < topology->NodeCount(); ++n) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(topology->FindNode(n, &entity)) && entity == qsh) node = n;
  }
  ASSERT_NE(node, ~0u);

  std::vector<UCHAR> set = Bytes(&PROPSETID_DspNode, sizeof(GUID));
  Append(set, kDspNodeParameters);
  Append(set, ULONG{KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY});
  Append(set, node);
  // The reserved word that ends a KSNODEPROPERTY; the instance data starts right after it.
  Append(set, ULONG{0});
  for (ULONG v : {1u, 2u, 2u, 1u}) Append(set, v);  // index 1, count 2 ... refused, then index 0
  ULONG none = 0;
  ULONG size = 0;
  // The call takes a writable buffer, so it gets a copy and the original stays intact for building
  // the next requests.
  std::vector<UCHAR> refused = set;
  ASSERT_EQ(kportcls::Property(rig->topologyPort, refused.data(), static_cast<ULONG>(refused.size()), &none, &size),
            STATUS_INVALID_PARAMETER);
  // Drops the last four ULONGs (16 bytes), keeping the header, then appends index 0, count 2 and
  // the values 2 and 1.
  std::vector<UCHAR> accepted(set.begin(), set.end() - 16);
  for (ULONG v : {0u, 2u, 2u, 1u}) Append(accepted, v);
  // The size is passed by address and may have been changed by the refused call.
  size = 0;
  ASSERT_EQ(kportcls::Property(rig->topologyPort, accepted.data(), static_cast<ULONG>(accepted.size()), &none, &size),
            STATUS_SUCCESS);
  EXPECT_EQ(Parameters(qsh), (std::vector<ULONG>{2, 1}));
  EXPECT_EQ(rig->stack.Setting(StoredName(qsh, 0)), (std::vector<UCHAR>{2, 0, 0, 0}));

  std::vector<UCHAR> get(set.begin(), set.begin() + sizeof(GUID) + sizeof(ULONG));  // set and item
  Append(get, ULONG{KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY});
  Append(get, node);
  Append(get, ULONG{0});
  // A get's instance is only index and count, here 0 and 2; the values come back in the reply.
  Append(get, ULONG{0});
  Append(get, ULONG{2});
  std::vector<UCHAR> reply(16);
  size = static_cast<ULONG>(reply.size());
  ASSERT_EQ(kportcls::Property(rig->topologyPort, get.data(), static_cast<ULONG>(get.size()), reply.data(), &size),
            STATUS_SUCCESS);
  // The reply opens with its total size and item count: two header words and two values of four
  // bytes make 16.
  EXPECT_EQ(Dword(reply, 0), 16u);
  EXPECT_EQ(Dword(reply, 1), 2u);
  EXPECT_EQ(Dword(reply, 2), 2u);
  EXPECT_EQ(Dword(reply, 3), 1u);
}

}  // namespace
