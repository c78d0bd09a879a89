#pragma once
// Audio Class 1 descriptors as the driver reads them: the walker's rules for the AudioControl
// interface (header, terminals, units) and for the AudioStreaming interfaces (interface, AS_GENERAL,
// FORMAT_TYPE), and little-endian field readers.

#include "uac/DescriptorWalker.h"
#include "usb/usbaudio.h"

// Header: 8 + bInCollection. Terminals: their fixed size. Mixer: 10 + bNrInPins; selector: 6 +
// bNrInPins; processing and extension units: 13 + bNrInPins; feature unit: 7 (its control size is
// checked by the unit itself).
extern const DescriptorRules kUac1ControlRules;
// Interface: 9. AS_GENERAL: 7. FORMAT_TYPE I and III: 8 and the rates (two bounds when bSamFreqType
// is 0, else bSamFreqType rates of 3 bytes); other format types: 8.
extern const DescriptorRules kUac1StreamingRules;

inline USHORT ReadLittle16(const UCHAR* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
inline ULONG ReadLittle24(const UCHAR* p) { return p[0] | (p[1] << 8) | (static_cast<ULONG>(p[2]) << 16); }
inline ULONG ReadLittle32(const UCHAR* p) { return ReadLittle24(p) | (static_cast<ULONG>(p[3]) << 24); }
