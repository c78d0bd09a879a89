#pragma once
// The speaker images of the surround and settings panels: output channels 0 to 7 (front left, front
// right, back left, back right, centre, subwoofer, side left, side right) and the image controls that
// show them. The handler argument is not looked at; the panels pass themselves.

#include <string>

class IHandler;

namespace effects {

inline constexpr int kSpeakerChannels = 8;

// "ImgLF", "ImgRF", "ImgLB", "ImgRB", "ImgCenter", "ImgWoofer", "ImgLS", "ImgRS"; "" for another channel.
std::u16string GetSpeakerImageName(const IHandler* handler, int channel);
// The channel of an image name by the same table; 0 for a name it does not hold.
int GetSpeakerIndexFromImage(const IHandler* handler, const std::u16string& imageName);

}  // namespace effects
