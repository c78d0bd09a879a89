#pragma once
// The device properties the handlers keep in whole-device profiles: key, the endpoints it exists on
// (bit per endpoint kind), and how it is read (0 int32, 2 float32, 5 int16).

#include <cstdint>
#include <span>

struct HandlerKey {
  const char16_t* key;
  std::int32_t endpoints;
  std::int32_t valueType;
};

std::span<const HandlerKey> HandlerKeys();
// The endpoint bit of a kind (1 Speaker, 2 HeadPhone, 4 SPDIFOut, 8 SPDIFIn, 16 MicIn, 32 LineIn,
// 64 StereoMix, 128 DesktopMic, 256 SPDIFInRCA, 512 SpeakerQuarter; 0 for the others).
std::int32_t EndpointBit(std::int32_t kind);
