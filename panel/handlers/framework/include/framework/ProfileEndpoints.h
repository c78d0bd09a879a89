#pragma once
// The endpoint rows and attribute names every profile or effect-default file uses (whole-device
// profiles, "FactoryDefault.xml" and the panel's own "Profile.xml"): one definition for all of them.
// The row order decides matches: a lookup takes the first row that fits.

#include <array>
#include <cstdint>
#include <string_view>

struct ProfileEndpointInfo {
  std::int32_t kind;
  std::u16string_view Name;
  std::u16string_view DataFlow;
};

inline constexpr std::array<ProfileEndpointInfo, 12> ProfileEndpointTable = {{
    {12, u"SpeakersQuarter", u"Out"},
    {1, u"Speakers", u"Out"},
    {4, u"SPDIF", u"Out"},
    {2, u"Mic", u"In"},
    {10, u"DesktopMic", u"In"},
    {3, u"Line", u"In"},
    {104, u"SPDIF", u"In"},
    {7, u"Headphone", u"Out"},
    {8, u"StereoMix", u"In"},
    {5, u"Aux", u"Out"},
    {6, u"CDPlayer", u"Out"},
    {9, u"HDMI", u"Out"},
}};

// The attributes of an "Endpoint" element and of a "Property" element, in the order a writer sets them.
inline constexpr std::array<std::u16string_view, 2> ProfileEndpointAttributes = {u"Name", u"DataFlow"};
inline constexpr std::array<std::u16string_view, 6> ProfilePropertyAttributes = {u"Name",      u"Value", u"UIName",
                                                                                 u"ValueType", u"Args",  u"ArgsType"};
