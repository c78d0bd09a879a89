// Device variants B and C: their profiles (capability records, the feature units' laws by unit id,
// the headphone quirk), start and AudioControl parser.

#include "uac/Uac1DeviceBC.h"

#include <cstring>

#include "common/UsbDeviceAccess.h"
#include "uac/Uac1Descriptors.h"
#include "usb/usbaudio.h"

using namespace level_law;

namespace {

constexpr ULONG kFeatures = 0;
constexpr ULONG kFeatures2 = 4;

constexpr LONG Db(double decibels) { return static_cast<LONG>(decibels * 65536.0); }

// ---- the laws ---------------------------------------------------------------------------------------

// The first unit of chip B: attenuation in 1 dB device steps, reported on the chip's loudness curve.
constexpr LevelPair kB1Pairs[] = {
    {0, 0},          {-192, -256},    {-256, -512},    {-320, -768},    {-386, -1024},   {-455, -1280},
    {-527, -1536},   {-599, -1792},   {-676, -2048},   {-752, -2304},   {-835, -2560},   {-916, -2816},
    {-1006, -3072},  {-1096, -3328},  {-1193, -3584},  {-1290, -3840},  {-1395, -4096},  {-1503, -4352},
    {-1618, -4608},  {-1736, -4864},  {-1866, -5120},  {-1999, -5376},  {-2145, -5632},  {-2296, -5888},
    {-2465, -6144},  {-2637, -6400},  {-2816, -6656},  {-3046, -6912},  {-3277, -7168},  {-3533, -7424},
    {-3840, -7680},  {-4198, -7936},  {-4582, -8192},  {-5120, -8448},  {-5767, -8704},  {-6707, -8960},
    {-8294, -9216},  {-32768, -9472},
};
constexpr LevelTable kB1Table = {kB1Pairs, sizeof kB1Pairs / sizeof kB1Pairs[0]};

// Steps of 1.5 dB in the register's high byte: B2 has 0 dB at -4; B3 has -6 dB at -23 and 33 dB at 3.
constexpr LinearLaw kB2Linear = {8, 0, 1, Db(6.0), Db(1.5)};
constexpr LinearLaw kB3Linear = {8, 0, 1, Db(28.5), Db(1.5)};
// Whole decibels downwards from -16 (0 dB) by 192 register counts.
constexpr LinearLaw kC1Linear = {0, -16, -192, 0, -Db(1.0)};
// Steps of 1.5 dB by 384 register counts, 0 dB at 3456.
constexpr LinearLaw kC2Linear = {0, 3456, 384, 0, Db(1.5)};
// The register is in 1/256 dB.
constexpr LinearLaw kC3Linear = {0, 0, 1, 0, Db(1.0 / 256)};

constexpr VariantUnitLaw kB1 = {"CFeatureUnitB1", Db(0), Db(-33), Db(0.125), &kB1Table, nullptr, true, true};
constexpr VariantUnitLaw kB2 = {"CFeatureUnitB2", Db(22.5), Db(-36), Db(1.5), nullptr, &kB2Linear, true, true};
constexpr VariantUnitLaw kB3 = {"CFeatureUnitB3", Db(33), Db(-6), Db(1.5), nullptr, &kB3Linear, true, true};
constexpr VariantUnitLaw kC1 = {"CFeatureUnitC1", Db(0), Db(-37), Db(1), nullptr, &kC1Linear, false, false};
// The maximum is one 1/65536 step above 9 dB, as the chip's range has it.
constexpr VariantUnitLaw kC2 = {"CFeatureUnitC2", Db(9) + 1, Db(-13.5), Db(1.5), nullptr, &kC2Linear, false, false};
constexpr VariantUnitLaw kC3 = {"CFeatureUnitC3", Db(22.5), Db(0), Db(1.5), nullptr, &kC3Linear, true, false};

// ---- the profiles -----------------------------------------------------------------------------------

constexpr VariantCapabilities kBCapabilities[] = {{0, 0, 0x003FE02F, 12}};
constexpr VariantCapabilities kCCapabilities[] = {{0xE839, 0x7B54, 0x00000024, 0}, {0, 0, 0x0000000F, 0}};

constexpr VariantUnit kBUnits[] = {{9, &kB1}, {10, &kB3}, {11, &kB3}, {12, &kB3}, {13, &kB2}, {14, &kB2}};
constexpr VariantUnit kCUnits[] = {{9, &kC1}, {10, &kC3}, {13, &kC2}};

template <typename T, ULONG N>
constexpr ULONG Count(const T (&)[N]) { return N; }

}  // namespace

const VariantProfile kVariantBProfile = {
    CUac1DeviceB::kObjectTag, MakeTag("7492"), kBCapabilities, Count(kBCapabilities), kBUnits, Count(kBUnits), 0, 0};
const VariantProfile kVariantCProfile = {
    CUac1DeviceC::kObjectTag, CUac1DeviceC::kObjectTag, kCCapabilities, Count(kCCapabilities), kCUnits, Count(kCUnits),
    0xE839, 6};

NTSTATUS CreateUac1DeviceB(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac1DeviceB>(unknown, outer, vendorId, productId);
}

NTSTATUS CreateUac1DeviceC(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId) {
  return CreateUacDevice<CUac1DeviceC>(unknown, outer, vendorId, productId);
}

CUac1VariantDevice::CUac1VariantDevice(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId,
                                       const VariantProfile& profile)
    : CUac1Device(outerUnknown, vendorId, productId), m_Profile(profile) {}

// The generic device's answers without IAudioDeviceTopology.
NTSTATUS CUac1VariantDevice::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  return AudioHal::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac1VariantDevice::Start() {
  {
    CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
    if (!usb) return usb.Status();
  }
  FillCapabilities();
  NTSTATUS status = ParseControlInterface();
  if (NT_SUCCESS(status)) status = ParseStreamingInterfaces();
  if (NT_SUCCESS(status)) status = OnPowerUp();
  return status;
}

void CUac1VariantDevice::FillCapabilities() {
  std::memset(m_Capabilities, 0, sizeof m_Capabilities);
  for (ULONG i = 0; i < m_Profile.capabilityCount; ++i) {
    const VariantCapabilities& row = m_Profile.capabilities[i];
    if (row.vendor != 0 && (row.vendor != m_VendorId || row.product != m_ProductId)) continue;
    m_Capabilities[kFeatures] = row.features;
    m_Capabilities[kFeatures2] = row.features2;
    return;
  }
}

NTSTATUS CUac1VariantDevice::ParseAudioControl(PVOID descriptor, ULONG length) {
  return ParseControlDescriptors(descriptor, length, AUDIO_PROTOCOL_CLASS_1, kUac1ControlRules);
}

const VariantUnitLaw* CUac1VariantDevice::UnitLaw(UCHAR unitId) const {
  for (ULONG i = 0; i < m_Profile.unitCount; ++i)
    if (m_Profile.units[i].unitId == unitId) return m_Profile.units[i].law;
  return nullptr;
}

// The terminal's copy carries the new type: the descriptor is changed where it is walked.
void CUac1VariantDevice::ApplyHeadphoneQuirk(UCHAR* descriptor) const {
  auto* terminal = reinterpret_cast<AUDIO_OUTPUT_TERMINAL_DESCRIPTOR*>(descriptor);
  if (m_Profile.headphoneVendor != 0 && m_VendorId == m_Profile.headphoneVendor &&
      terminal->bTerminalID == m_Profile.headphoneTerminal && terminal->wTerminalType == AUDIO_TERMINAL_SPEAKER)
    terminal->wTerminalType = AUDIO_TERMINAL_HEADPHONES;
}

NTSTATUS CUac1VariantDevice::CreateEntity(UCHAR* descriptor) {
  const ULONG id = m_UacEntities->GetCount();  // provisional: the entity takes its USB id
  const ULONG tag = m_Profile.objectTag;
  CUac1Entity* entity = nullptr;
  switch (descriptor[2]) {
    case AUDIO_AC_INPUT_TERMINAL:
      entity = new (NonPagedPool, tag) CVariantInputTerminal(nullptr, id, m_Profile.nodeTag);
      break;
    case AUDIO_AC_OUTPUT_TERMINAL:
      ApplyHeadphoneQuirk(descriptor);
      entity = new (NonPagedPool, tag) CVariantOutputTerminal(nullptr, id, m_Profile.nodeTag);
      break;
    case AUDIO_AC_MIXER_UNIT: entity = new (NonPagedPool, tag) CUac1MixerUnit(nullptr, id); break;
    case AUDIO_AC_SELECTOR_UNIT: entity = new (NonPagedPool, tag) CUac1SelectorUnit(nullptr, id); break;
    case AUDIO_AC_FEATURE_UNIT: {
      const VariantUnitLaw* law = UnitLaw(descriptor[3]);
      entity = law != nullptr ? new (NonPagedPool, tag) CVariantFeatureUnit(nullptr, id, m_Profile.nodeTag, *law)
                              : new (NonPagedPool, tag) CUac1FeatureUnit(nullptr, id);
      break;
    }
    default: return STATUS_UNSUCCESSFUL;  // processing and extension units are not supported
  }
  return AdoptEntity(entity, descriptor);
}
