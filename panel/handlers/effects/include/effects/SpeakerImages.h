#pragma once
// The speaker images of the panels with a speaker test (the surround panels and the channel settings):
// one image control per output channel, named by the channel, and what the panel shows when a
// channel's test sound starts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CBaseHandler;
class IHandler;

// The image of each output channel 0 to 7: front left and right, back left and right, centre,
// subwoofer, side left and right.
inline constexpr std::array<std::u16string_view, 8> kSpeakerImageNames = {
    u"ImgLF", u"ImgRF", u"ImgLB", u"ImgRB", u"ImgCenter", u"ImgWoofer", u"ImgLS", u"ImgRS"};

// The image control name of the channel; "" for any other number. The handler is not used.
std::u16string GetSpeakerImageName(const IHandler* handler, std::int32_t channel);
// The channel of an image name; 0 for a name that is not a speaker image. The handler is not used.
std::int32_t GetSpeakerIndexFromImage(const IHandler* handler, std::u16string_view image);

// The start of a channel's test sound as every speaker-test panel shows it: "BtnSpeakerTest" checked
// while the main handler's sequencer plays, and the channel's image checked (both redrawn). Controls
// the panel lacks are skipped.
void ShowSpeakerTestStart(const CBaseHandler& handler, std::int32_t channel);
