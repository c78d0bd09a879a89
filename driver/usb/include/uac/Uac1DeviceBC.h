#pragma once
// Device variants B and C: the generic Class 1 device for two chips of the maker, told apart by the
// part code in the product string ("2947": B, "2961": C). Each keeps the generic device's behaviour
// except its start, which fixes the capability record by the device's ids, its AudioControl parser,
// which gives some feature units (by unit id) the chip's own level law, and its terminals, which take
// their one endpoint type from the terminal type and read no jacks. Both chips are one class read
// from a profile (VariantProfile): the variants are rows of data, not copies of code.
//
// The variant feature units expose the master channel only for their switches, report a fixed volume
// range, and convert levels with the unit's law (LevelLaws.h). The devices answer IUnknown,
// IAudioHal and IAdapterPowerManagement only: an endpoint-type change asked of them fails and is
// undone.
//
// Outside input is checked as the generic device checks it; besides, a variant feature unit with a
// bControlSize of 0, or too short for its master's bitmap, is refused, and a level outside the unit's
// range is kept inside it before it is converted.

#include "uac/LevelLaws.h"
#include "uac/Uac1Device.h"
#include "uac/Uac1Entities.h"

// How a variant feature unit converts its levels: the law of its volume-like controls, the fixed
// range it reports (16.16 dB), and whether bass, mid and treble are one signed byte in 1/4 dB (as in
// the generic unit) rather than two bytes under the law.
struct VariantUnitLaw {
  const char* name;  // the unit's class, as tests and tools print it
  LONG maximum;
  LONG minimum;
  LONG step;
  const level_law::LevelTable* table;  // one of the two laws
  const level_law::LinearLaw* linear;
  bool toneBytes;
  bool toneRangeFromDevice;  // the tone controls' range is the device's, not the fixed one
};

// A feature unit of variant B or C: the generic unit's descriptor checks, channels and nodes, without
// the vendor block (no effect nodes). Switches are the master's only; levels go through the law.
class CVariantFeatureUnit : public CUac1FeatureUnit {
 public:
  CVariantFeatureUnit(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag, const VariantUnitLaw& law);

  // ---- IFeatureUnitControl: channel index 0 only, sent as the master ----
  NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) override;
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override;
  // Always 1.
  NTSTATUS GetControlChannelCount(ULONG control, ULONG* count) override;
  // ---- IFeatureUnitLevel: the law; channels are sent by their own numbers ----
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override;
  // The device's range is asked for (a refusal is returned) and the unit's fixed range answered;
  // tone controls of a unit that takes their range from the device answer the device's.
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override;

  const VariantUnitLaw& Law() const { return m_Law; }

 protected:
  NTSTATUS Prepare() override;

 private:
  bool IsToneByte(ULONG control) const;
  ULONG WireBytes(ULONG control) const;
  LONG LevelOf(ULONG control, const UCHAR* raw) const;
  USHORT WireOf(ULONG control, LONG level) const;

  const VariantUnitLaw& m_Law;
};

// Input terminal of variant B or C: one input terminal node, no jacks read.
class CVariantInputTerminal : public CUac1InputTerminal {
 public:
  CVariantInputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag);

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// Output terminal of variant B or C: one endpoint type from its terminal type, a type list of that
// one entry, no jacks and no endpoint-type node; no stored or chip-reported type is looked at.
class CVariantOutputTerminal : public CUac1OutputTerminal {
 public:
  CVariantOutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag);

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// The capability record of a variant by the device's ids.
struct VariantCapabilities {
  USHORT vendor;   // 0: any device
  USHORT product;
  ULONG features;   // DWORD 0
  ULONG features2;  // DWORD 4
};

// A feature unit id with its law; NULL law: the generic Class 1 feature unit.
struct VariantUnit {
  UCHAR unitId;
  const VariantUnitLaw* law;
};

struct VariantProfile {
  ULONG objectTag;  // the device and its entities
  ULONG nodeTag;    // the nodes its terminals and variant feature units build
  const VariantCapabilities* capabilities;
  ULONG capabilityCount;
  const VariantUnit* units;
  ULONG unitCount;
  // On this vendor's devices (0: none) an output terminal of this id that is a speaker is headphones.
  USHORT headphoneVendor;
  UCHAR headphoneTerminal;
};

extern const VariantProfile kVariantBProfile;
extern const VariantProfile kVariantCProfile;

class CUac1VariantDevice : public CUac1Device {
 public:
  CUac1VariantDevice(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, const VariantProfile& profile);
  // IUnknown, IAudioHal and IAdapterPowerManagement.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The capability record by the device's ids, then the AudioControl and AudioStreaming interfaces
  // and OnPowerUp.
  NTSTATUS Start() override;
  // The Class 1 walk with the variant's classes, then source resolution.
  NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) override;

 protected:
  NTSTATUS CreateEntity(UCHAR* descriptor) override;

 private:
  void FillCapabilities();
  const VariantUnitLaw* UnitLaw(UCHAR unitId) const;
  void ApplyHeadphoneQuirk(UCHAR* descriptor) const;

  const VariantProfile& m_Profile;
};

class CUac1DeviceB : public CUac1VariantDevice {
 public:
  static constexpr ULONG kObjectTag = MakeTag("2947");
  CUac1DeviceB(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
      : CUac1VariantDevice(outerUnknown, vendorId, productId, kVariantBProfile) {}
};

class CUac1DeviceC : public CUac1VariantDevice {
 public:
  static constexpr ULONG kObjectTag = MakeTag("2961");
  CUac1DeviceC(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
      : CUac1VariantDevice(outerUnknown, vendorId, productId, kVariantCProfile) {}
};

NTSTATUS CreateUac1DeviceB(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
NTSTATUS CreateUac1DeviceC(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
