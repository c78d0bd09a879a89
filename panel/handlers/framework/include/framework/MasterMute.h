#pragma once
// The master mute of the four outputs (speaker, headphone, S/PDIF out, quarter speaker), one rule
// for the main window's mute button and the tray's volume popup. The outputs count as all muted when
// every output kind whose read answered is muted and at least one answered. A read that answers -1
// (the configuration library is missing) answers "muted"; any other failure (no device of that kind)
// leaves the kind out, so a machine without some of the four can still be unmuted.

#include <array>
#include <cstdint>

#include "framework/EndpointKinds.h"

class IDriverInstance;

// The order the outputs are read in, and the order of the master-mute writes.
inline constexpr std::array<std::int32_t, 4> kMasterOutputKinds = {kEndpointSpeaker, kEndpointHeadPhone,
                                                                    kEndpointSPDIFOut, kEndpointSpeakerQuarter};
inline constexpr std::array<std::int32_t, 4> kMasterMuteWriteKinds = {kEndpointSpeaker, kEndpointSpeakerQuarter,
                                                                       kEndpointHeadPhone, kEndpointSPDIFOut};

// "MuteControl" of every output kind read from the device (the value cache updated): whether the
// outputs count as all muted.
bool AreAllOutputsMuted(IDriverInstance* driver);

// "MuteControl" := mute written of every output kind, in the write order, all or none: whether every
// output there took it (a kind without a device takes no part). The first refusal ends the writes and
// puts the outputs that took it back to the mute they had, as read before their writes (one whose
// mute could not be read, or that had it already, is left as it is), so the outputs keep one state.
bool WriteMasterMute(IDriverInstance* driver, std::int32_t mute);
