/*
 * Fixes the byte layout of the records a client and an audio filter exchange, and supplies the
 * codes and GUIDs that go into them. Addressed requests embed the 24-byte identifier at offset
 * zero, so a handler can read the set and id first and then the pin, node or channel behind them.
 * Answers are built by placing fixed records back to back: a description with its member lists, or
 * a counted header with its items. The filter descriptors in miniport.h use the same types and
 * GUIDs, so a changed value here affects both the client side and the miniport tables.
 */
#pragma once
// Kernel-streaming records that cross to user mode (property headers, property descriptions, jack
// descriptions, data ranges, attributes, pin connection requests) and the GUIDs and constants the
// driver's filters use. Every record is packed and its size checked: clients build them byte by byte.

#include "portcls/kspin.h"

#pragma pack(push, 1)

// A property, method or event: set, id and flags.
struct KSIDENTIFIER {
  GUID Set;
  ULONG Id;
  ULONG Flags;
};
using KSPROPERTY = KSIDENTIFIER;
using KSEVENT = KSIDENTIFIER;
using KSPIN_INTERFACE = KSIDENTIFIER;
using KSPIN_MEDIUM = KSIDENTIFIER;
using PKSPROPERTY = KSPROPERTY*;

// A property addressed to a pin of the filter.
struct KSP_PIN {
  // Stays first, so the same buffer can be read as a plain KSPROPERTY before its pin is known.
  KSPROPERTY Property;
  ULONG PinId;
  ULONG Reserved;
};

// A property addressed to a node (flag KSPROPERTY_TYPE_TOPOLOGY).
struct KSP_NODE {
  KSPROPERTY Property;
  ULONG NodeId;
  ULONG Reserved;
};
using KSNODEPROPERTY = KSP_NODE;

// The standard audio properties of a node: a channel follows the node header.
struct KSNODEPROPERTY_AUDIO_CHANNEL {
  KSNODEPROPERTY NodeProperty;
  // Lies at byte 32, directly behind the node header; a request of only 32 bytes carries no
  // channel.
  LONG Channel;
  ULONG Reserved;
};

struct KSPROPERTY_DESCRIPTION {
  ULONG AccessFlags;
  // Counts the whole answer, not just this record: with one member list holding one stepped range
  // it is 40 + 16 + 16 = 72.
  ULONG DescriptionSize;
  KSIDENTIFIER PropTypeSet;
  // Number of KSPROPERTY_MEMBERSHEADER lists that follow; zero means the description ends here.
  ULONG MembersListCount;
  ULONG Reserved;
};

struct KSPROPERTY_MEMBERSHEADER {
  // One of the KSPROPERTY_MEMBER_ kinds; it tells the reader which record type follows this
  // header.
  ULONG MembersFlags;
  ULONG MembersSize;
  ULONG MembersCount;
  ULONG Flags;
};

struct KSPROPERTY_STEPPING_LONG {
  ULONG SteppingDelta;
  ULONG Reserved;
  // The bounds are signed because levels can be negative. Volume is counted in 1/65536 dB, so -96
  // dB is -96 * 65536 = -6291456.
  LONG SignedMinimum;
  LONG SignedMaximum;
};

struct KSPROPERTY_BOUNDS_LONG {
  ULONG UnsignedMinimum;
  ULONG UnsignedMaximum;
};

struct KSMULTIPLE_ITEM {
  // Total bytes including this 8-byte header, so four topology connections give 8 + 4 * 16 = 72
  // with Count 4.
  ULONG Size;
  ULONG Count;
};

struct KSJACK_DESCRIPTION {
  DWORD ChannelMapping;
  DWORD Color;
  DWORD ConnectionType;
  DWORD GeoLocation;
  DWORD GenLocation;
  DWORD PortConnection;
  // A four-byte BOOL; a one-byte BOOLEAN would shrink the packed record from 28 to 25 bytes.
  BOOL IsConnected;
};

struct KSJACK_DESCRIPTION2 {
  DWORD DeviceStateInfo;
  DWORD JackCapabilities;
};

using KSDATARANGE = KSDATAFORMAT;
using PKSDATARANGE = KSDATARANGE*;

// The audio data range. The record keeps its 88 bytes with explicit tail padding, as the system
// reads FormatSize 88.
struct KSDATARANGE_AUDIO {
  KSDATARANGE DataRange;
  ULONG MaximumChannels;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  // The 64-byte header and five ULONGs make 84 bytes, and nothing else would round that up to 88.
  ULONG Padding;
};

struct KSATTRIBUTE {
  // Covers the header and its payload: 40 for a signal-processing mode attribute, 24 for a bare
  // one.
  ULONG Size;
  ULONG Flags;
  GUID Attribute;
};

// A signal-processing mode attribute: the attribute header and the mode.
struct KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE {
  KSATTRIBUTE AttributeHeader;
  GUID SignalProcessingMode;
};

struct KSPRIORITY {
  ULONG PriorityClass;
  ULONG PrioritySubClass;
};

// A pin creation request; the data format follows it.
// One connection of a filter's topology (KSFILTER_NODE: a pin of the filter itself).
struct KSTOPOLOGY_CONNECTION {
  // Same four fields, order and size as PCCONNECTION_DESCRIPTOR in miniport.h, so keep the two
  // alike. Example: KSFILTER_NODE, 0, 2, 1 joins pin 0 of the filter to pin 1 of node 2.
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
};

// The data format begins right behind this record, so its size is also the offset of the format.
struct KSPIN_CONNECT {
  KSPIN_INTERFACE Interface;
  KSPIN_MEDIUM Medium;
  ULONG PinId;
  // Packing puts this at byte 52, straight after PinId; natural alignment would move it to 56 and
  // the size assertion would fail.
  ULONGLONG PinToHandle;
  KSPRIORITY Priority;
};

#pragma pack(pop)

// These stop the build when a record changes size, but they do not notice two fields of equal size
// changing places.
static_assert(sizeof(KSIDENTIFIER) == 24);
static_assert(sizeof(KSP_PIN) == 32);
static_assert(sizeof(KSP_NODE) == 32);
static_assert(sizeof(KSNODEPROPERTY_AUDIO_CHANNEL) == 40);
static_assert(sizeof(KSPROPERTY_DESCRIPTION) == 40);
static_assert(sizeof(KSPROPERTY_MEMBERSHEADER) == 16);
static_assert(sizeof(KSPROPERTY_STEPPING_LONG) == 16);
static_assert(sizeof(KSPROPERTY_BOUNDS_LONG) == 8);
static_assert(sizeof(KSMULTIPLE_ITEM) == 8);
static_assert(sizeof(KSJACK_DESCRIPTION) == 28);
static_assert(sizeof(KSJACK_DESCRIPTION2) == 8);
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);
static_assert(sizeof(KSATTRIBUTE) == 24);
static_assert(sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE) == 40);
static_assert(sizeof(KSPIN_CONNECT) == 68);
static_assert(sizeof(KSTOPOLOGY_CONNECTION) == 16);

// ---- flags and codes --------------------------------------------------------------------------
constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;
// Asks what a property supports instead of reading or writing its value; KSPROPERTY_DESCRIPTION is
// the detailed form of the answer.
constexpr ULONG KSPROPERTY_TYPE_BASICSUPPORT = 0x00000200;
// Combined with a verb rather than used alone: a get on a node arrives as 0x10000001, so mask this
// bit off before comparing the verb.
constexpr ULONG KSPROPERTY_TYPE_TOPOLOGY = 0x10000000;

constexpr ULONG KSPROPERTY_MEMBER_RANGES = 1;
// Announces KSPROPERTY_STEPPING_LONG records behind the members header.
constexpr ULONG KSPROPERTY_MEMBER_STEPPEDRANGES = 2;
constexpr ULONG KSPROPERTY_MEMBER_VALUES = 3;
// Belongs in the Flags field of the members header. It has the same value as
// KSPROPERTY_MEMBER_STEPPEDRANGES, which belongs in MembersFlags, so the two are told apart only
// by field.
constexpr ULONG KSPROPERTY_MEMBER_FLAG_BASICSUPPORT_MULTICHANNEL = 2;

// The VT_ codes go into PropTypeSet.Id, with KSPROPTYPESETID_General as the set.
constexpr ULONG VT_I4 = 3;
constexpr ULONG VT_BOOL = 11;
constexpr ULONG VT_UI4 = 19;

// Set in Flags when an attribute list follows the format. The list starts with a KSMULTIPLE_ITEM,
// so one mode attribute takes 8 + 40 = 48 bytes.
constexpr ULONG KSDATAFORMAT_ATTRIBUTES = 0x2;
constexpr ULONG KSDATARANGE_ATTRIBUTES = 0x2;
constexpr ULONG KSINTERFACE_STANDARD_STREAMING = 0;
// Reported in JackCapabilities. Without it the jack cannot sense a plug, and IsConnected is by
// convention TRUE.
constexpr ULONG JACKDESC2_PRESENCE_DETECT_CAPABILITY = 0x1;

// Seen from the filter: IN carries data into it, OUT carries data away. Zero is neither, so a
// descriptor left zeroed has no valid direction.
enum KSPIN_DATAFLOW : ULONG { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };
enum KSPIN_COMMUNICATION : ULONG {
  KSPIN_COMMUNICATION_NONE = 0,
  KSPIN_COMMUNICATION_SINK = 1,
  KSPIN_COMMUNICATION_SOURCE = 2,
  // The union of SINK and SOURCE (1 | 2).
  KSPIN_COMMUNICATION_BOTH = 3,
};

// KSPROPSETID_Pin ids (the ones the port answers from the filter descriptor).
constexpr ULONG KSPROPERTY_PIN_CTYPES = 1;
constexpr ULONG KSPROPERTY_PIN_DATAFLOW = 2;
constexpr ULONG KSPROPERTY_PIN_DATARANGES = 3;
constexpr ULONG KSPROPERTY_PIN_COMMUNICATION = 7;
constexpr ULONG KSPROPERTY_PIN_CATEGORY = 11;
constexpr ULONG KSPROPERTY_PIN_NAME = 12;
// KSPROPSETID_Topology ids.
constexpr ULONG KSPROPERTY_TOPOLOGY_CATEGORIES = 0;
// Answered with a KSMULTIPLE_ITEM and one type GUID per node: three nodes take 8 + 3 * 16 = 56
// bytes.
constexpr ULONG KSPROPERTY_TOPOLOGY_NODES = 1;
constexpr ULONG KSPROPERTY_TOPOLOGY_CONNECTIONS = 2;
// All ones, so it cannot be mistaken for a real node index; PCFILTER_NODE in miniport.h must keep
// the same value.
constexpr ULONG KSFILTER_NODE = 0xFFFFFFFF;
// KSPROPSETID_Audio ids.
constexpr ULONG KSPROPERTY_AUDIO_VOLUMELEVEL = 4;
constexpr ULONG KSPROPERTY_AUDIO_MUX_SOURCE = 12;
constexpr ULONG KSPROPERTY_AUDIO_MUTE = 13;
constexpr ULONG KSPROPERTY_AUDIO_BASS = 14;
constexpr ULONG KSPROPERTY_AUDIO_MID = 15;
constexpr ULONG KSPROPERTY_AUDIO_TREBLE = 16;
constexpr ULONG KSPROPERTY_AUDIO_AGC = 21;
constexpr ULONG KSPROPERTY_AUDIO_LOUDNESS = 23;
constexpr ULONG KSPROPERTY_AUDIO_DEV_SPECIFIC = 28;
// KSPROPSETID_Jack ids.
constexpr ULONG KSPROPERTY_JACK_DESCRIPTION = 1;
constexpr ULONG KSPROPERTY_JACK_DESCRIPTION2 = 2;
// An event id, not a jack property; it is used with KSEVENTSETID_AudioControlChange.
constexpr ULONG KSEVENT_CONTROL_CHANGE = 0;

// ---- GUIDs --------------------------------------------------------------------------------------
constexpr GUID MakeKsGuid(ULONG data1, USHORT data2, USHORT data3, std::uint64_t tail) {
  // Data4 is zeroed first because a constant expression may not leave it uninitialised before the
  // loop fills it.
  GUID g{data1, data2, data3, {}};
  // Takes the tail from its highest byte down, so it is written as the last two groups of a
  // printed GUID. For 0xBCF2444553540000, i = 0 shifts by 56 and stores 0xBC, i = 1 shifts by 48
  // and stores 0xF2; the cast drops the higher bits.
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(tail >> (56 - 8 * i));
  return g;
}

// Being inline, each GUID is one object across the program, so tables can hold its address, as
// PCPROPERTY_ITEM::Set does.
inline constexpr GUID KSPROPSETID_Audio = MakeKsGuid(0x45FFAAA0, 0x6E1B, 0x11D0, 0xBCF2444553540000);
inline constexpr GUID KSPROPSETID_Pin = MakeKsGuid(0x8C134960, 0x51AD, 0x11CF, 0x878A94F801C10000);
inline constexpr GUID KSPROPSETID_Topology = MakeKsGuid(0x720D4AC0, 0x7533, 0x11D0, 0xA5D628DB04C10000);
inline constexpr GUID KSPROPSETID_Jack = MakeKsGuid(0x4509F757, 0x2D46, 0x4637, 0x8E62CE7DB944F57B);
inline constexpr GUID KSPROPTYPESETID_General = MakeKsGuid(0x97E99BA0, 0xBDEA, 0x11CF, 0xA5D628DB04C10000);
inline constexpr GUID KSEVENTSETID_AudioControlChange = MakeKsGuid(0xE85E9698, 0xFA2F, 0x11D1, 0x95BD00C04FB925D3);
inline constexpr GUID KSINTERFACESETID_Standard = MakeKsGuid(0x1A8766A0, 0x62CE, 0x11CF, 0xA5D628DB04C10000);

inline constexpr GUID KSDATAFORMAT_SUBTYPE_ANALOG = MakeKsGuid(0x6DBA3190, 0x67BD, 0x11CF, 0xA0F70020AFD156E4);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_NONE = MakeKsGuid(0x0F6417D6, 0xC318, 0x11D0, 0xA43F00A0C9223196);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_DSOUND = MakeKsGuid(0x518590A2, 0xA184, 0x11D0, 0x852200C04FD9BAF3);
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WILDCARD = GUID{};

// Goes into KSATTRIBUTE::Attribute and says that a mode GUID, such as the default below, follows
// the header.
inline constexpr GUID KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE =
    MakeKsGuid(0xE1F89EB5, 0x5F46, 0x419B, 0x967BFF6770B98401);
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_DEFAULT = MakeKsGuid(0xC18E2F7E, 0x933D, 0x4965, 0xB7D11EEF228D2AF3);

inline constexpr GUID KSCATEGORY_AUDIO = MakeKsGuid(0x6994AD04, 0x93EF, 0x11D0, 0xA3CC00A0C9223196);
inline constexpr GUID KSCATEGORY_TOPOLOGY = MakeKsGuid(0xDDA54A40, 0x1E4C, 0x11D1, 0xA050405705C10000);
inline constexpr GUID KSCATEGORY_RENDER = MakeKsGuid(0x65E8773E, 0x8F56, 0x11D0, 0xA3B900A0C9223196);
// Differs from KSCATEGORY_RENDER only in the last digit of the first field.
inline constexpr GUID KSCATEGORY_CAPTURE = MakeKsGuid(0x65E8773D, 0x8F56, 0x11D0, 0xA3B900A0C9223196);

// Node types.
inline constexpr GUID KSNODETYPE_DAC = MakeKsGuid(0x507AE360, 0xC554, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_ADC = MakeKsGuid(0x4D837FE0, 0xC555, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_MUTE = MakeKsGuid(0x02B223C0, 0xC557, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_VOLUME = MakeKsGuid(0x3A5ACC00, 0xC557, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_MUX = MakeKsGuid(0x2CEAF780, 0xC556, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_SUM = MakeKsGuid(0xDA441A60, 0xC556, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_AGC = MakeKsGuid(0xE88C9BA0, 0xC557, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_LOUDNESS = MakeKsGuid(0x41887440, 0xC558, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_TONE = MakeKsGuid(0x7607E580, 0xC557, 0x11D0, 0x8A2B00A0C9255AC1);
inline constexpr GUID KSNODETYPE_DEV_SPECIFIC = MakeKsGuid(0x941C7AC0, 0xC559, 0x11D0, 0x8A2B00A0C9255AC1);
// The KSAUDFNAME_ GUIDs are names, not types: nodes that share KSNODETYPE_TONE can be told apart
// by them through PCNODE_DESCRIPTOR::Name.
inline constexpr GUID KSAUDFNAME_BASS = MakeKsGuid(0x185FEDE0, 0x9905, 0x11D1, 0x95A900C04FB925D3);
inline constexpr GUID KSAUDFNAME_MIDRANGE = MakeKsGuid(0xA2CBE478, 0xAE84, 0x49A1, 0x8B724AD09B78ED34);
inline constexpr GUID KSAUDFNAME_TREBLE = MakeKsGuid(0x185FEDE1, 0x9905, 0x11D1, 0x95A900C04FB925D3);

// Pin categories (endpoint kinds).
inline constexpr GUID KSNODETYPE_SPEAKER = MakeKsGuid(0xDFF21CE1, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_HEADPHONES = MakeKsGuid(0xDFF21CE2, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_SPDIF_INTERFACE = MakeKsGuid(0xDFF21FE5, 0xF70F, 0x11D0, 0xB91700A0C9223196);
// HDMI, DisplayPort and stereo mix lie outside the DFF2xxxx family of the other pin categories, so
// compare whole GUIDs, not a shared tail.
inline constexpr GUID KSNODETYPE_HDMI_INTERFACE = MakeKsGuid(0xD1B9CC2A, 0xF519, 0x417F, 0x91C955FA65481001);
inline constexpr GUID KSNODETYPE_DISPLAYPORT_INTERFACE = MakeKsGuid(0xE47E4031, 0x3EA6, 0x418D, 0x8F9BB73843CCBA97);
inline constexpr GUID KSNODETYPE_LINE_CONNECTOR = MakeKsGuid(0xDFF21FE3, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_MICROPHONE = MakeKsGuid(0xDFF21BE1, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_ANALOG_CONNECTOR = MakeKsGuid(0xDFF21FE1, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_CD_PLAYER = MakeKsGuid(0xDFF220E3, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_VCR_AUDIO = MakeKsGuid(0xDFF220EA, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_DESKTOP_MICROPHONE = MakeKsGuid(0xDFF21BE2, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_PHONE_LINE = MakeKsGuid(0xDFF21EE2, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_HANDSET = MakeKsGuid(0xDFF21DE1, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_HEADSET = MakeKsGuid(0xDFF21DE2, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_SPEAKERPHONE = MakeKsGuid(0xDFF21DE3, 0xF70F, 0x11D0, 0xB91700A0C9223196);
inline constexpr GUID KSNODETYPE_STEREO_MIX = MakeKsGuid(0x00DFF077, 0x96E3, 0x11D2, 0xAC4C00C04F8EFB68);
