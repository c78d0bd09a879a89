#pragma once
// The speaker images of the surround and settings panels: output channels 0 to 7 (front left, front
// right, back left, back right, centre, subwoofer, side left, side right) and the image controls that
// show them. The handler argument of the two look-ups is not looked at; the panels pass themselves.
//
// The speaker test these panels share: "BtnSpeakerTest" plays the channels one after the other, an
// image plays its own channel, and the main handler's test-sound sequencer reports each sound's start
// and end to the handler that started it, which checks the button and the playing channel's image.

#include <string>

class CBaseHandler;
class IHandler;
class ISoundPlayListener;

namespace effects {

inline constexpr int kSpeakerChannels = 8;

// "ImgLF", "ImgRF", "ImgLB", "ImgRB", "ImgCenter", "ImgWoofer", "ImgLS", "ImgRS"; "" for another channel.
std::u16string GetSpeakerImageName(const IHandler* handler, int channel);
// The channel of an image name by the same table; 0 for a name it does not hold.
int GetSpeakerIndexFromImage(const IHandler* handler, const std::u16string& imageName);

// The order of the whole test: front left, centre, front right, right side, right back, left back,
// left side, subwoofer.
inline constexpr int kSpeakerTestOrder[kSpeakerChannels] = {0, 4, 1, 7, 3, 2, 6, 5};

// A click on "BtnSpeakerTest" or a speaker image: the test started or stopped, or the image's channel
// played, with `listener` (the handler) as the sequencer's listener; "BtnSpeakerTest" then shows
// whether the sequencer plays. False for any other name (and nothing done).
bool ClickSpeakerTest(CBaseHandler& handler, ISoundPlayListener* listener, const std::u16string& name);
// The shared start report: "BtnSpeakerTest" checked as the sequencer plays and the channel's image
// checked, both redrawn. The end report does the same but unchecks the image.
void ShowPlayStart(CBaseHandler& handler, int channel);
void ShowPlayEnd(CBaseHandler& handler, int channel);
// "BtnSpeakerTest" and the eight images unchecked without redraw (a playing sound goes on).
void ClearSpeakerTest(CBaseHandler& handler);

}  // namespace effects
