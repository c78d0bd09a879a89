#pragma once
// Audio Class 2 descriptors as the driver reads them: the walker's rules for the AudioControl
// interface (header, terminals, units, clock source) and for the AudioStreaming interfaces
// (interface, AS_GENERAL, FORMAT_TYPE).

#include "uac/DescriptorWalker.h"
#include "usb/usbaudio.h"

// Header: 9. Input terminal: 17; output terminal: 12; clock source: 8. Mixer: 13 + bNrInPins;
// selector: 7 + bNrInPins; extension: 15 + bNrInPins. Feature unit: 6 and whole 4-byte control
// fields, at least the master's.
extern const DescriptorRules kUac2ControlRules;
// Interface: 9. AS_GENERAL: 16. FORMAT_TYPE: 6 (Type I and III), otherwise 4.
extern const DescriptorRules kUac2StreamingRules;
