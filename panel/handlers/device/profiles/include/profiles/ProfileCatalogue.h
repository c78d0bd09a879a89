#pragma once
// The profile property catalogue: every device property a whole-device profile knows, the endpoints
// it exists on (profile endpoint bits), the feature (effect panel) it belongs to, the switch that
// enables it, how its value is read and compared, and its role in profiles. A constant table; lookups
// by key take the first row of a key that several rows share, loops visit every row.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class IDriverInstance;

// Flags of a catalogue row.
inline constexpr std::int32_t kProfileFlagSwitch = 0x1;  // an effect switch: reset before applying, "0" when unnamed
inline constexpr std::int32_t kProfileFlagNamed = 0x2;   // written to settings files as "Name", else as "UIName"
inline constexpr std::int32_t kProfileFlagKept = 0x4;    // kept in listed profiles and compared when matching

// Value types: 32-bit integer, 32-bit float (compared within kProfileFloatTolerance), and a 16-bit
// integer read with property type 1 and 2 bytes when the cache is primed or changes are looked for
// (a 32-bit integer when applied or matched).
inline constexpr std::int32_t kProfileValueInt = 0;
inline constexpr std::int32_t kProfileValueFloat = 2;
inline constexpr std::int32_t kProfileValueShort = 5;
inline constexpr float kProfileFloatTolerance = 0.03f;

struct ProfilePropertyInfo {
  std::u16string_view key;
  std::int32_t endpointMask;
  std::u16string_view feature;
  std::u16string_view enablingKey;
  std::int32_t reservedMask;
  std::int32_t valueType;
  std::int32_t flags;
};

inline constexpr std::size_t kProfileCatalogueRows = 150;
// Rows 0 to 117 are defined; the rest are empty (empty key, zero numbers).
inline constexpr std::size_t kProfileCatalogueDefinedRows = 118;
extern const std::array<ProfilePropertyInfo, kProfileCatalogueRows> ProfilePropertyCatalogue;

// The profile endpoint bits in loop order, and the kinds they stand for.
inline constexpr std::array<std::int32_t, 10> kProfileEndpointBits = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

// The index of the first row of the key (whole, case-sensitive), -1 when none; "" finds row 118.
int FindCatalogueIndex(std::u16string_view key);
// Key -> a copy of the first row of that key (the empty rows collapse into one entry under "").
using CatalogueKeyMap = std::map<std::u16string, ProfilePropertyInfo, std::less<>>;
CatalogueKeyMap BuildCatalogueKeyMap();
// The value type of the key's first row; 0 for a key not in the catalogue.
std::int32_t GetCatalogueValueType(std::u16string_view key);
// Whether the key is one of the defined rows' keys (the empty rows' key "" is not).
bool IsCatalogueKey(std::u16string_view key);

// Kind -> bit: 1 Speaker, 2 HeadPhone, 4 SPDIFOut, 8 SPDIFIn, 16 MicIn, 32 LineIn, 64 StereoMix,
// 128 DesktopMic, 256 SPDIFInRCA, 512 SpeakerQuarter; any other kind gives bit 1.
std::int32_t ProfileBitOfKind(std::int32_t kind);
// The inverse for those bits; any other bit gives kind 1.
std::int32_t ProfileKindOfBit(std::int32_t bit);

// Writes the 32-bit integer 0 to every switch of every endpoint whose bit is set both in `endpointBits`
// and in the switch's mask (a float switch gets the bits of 0.0f). Results are ignored.
void ResetEffectSwitches(std::int32_t endpointBits, IDriverInstance& driver);
// Reads every catalogued value of every endpoint that has its feature once, updating the device-access
// object's value cache. Results are ignored.
void PrimeProfileValueCache(IDriverInstance& driver);
