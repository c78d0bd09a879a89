#pragma once
// USB Audio Class codes shared by the driver and the simulated headset.

#include "kernel/ntdef.h"

constexpr UCHAR USB_CLASS_AUDIO = 0x01;
constexpr UCHAR AUDIO_SUBCLASS_CONTROL = 0x01;
constexpr UCHAR AUDIO_SUBCLASS_STREAMING = 0x02;
constexpr UCHAR AUDIO_PROTOCOL_CLASS_1 = 0x00;
constexpr UCHAR AUDIO_PROTOCOL_CLASS_2 = 0x20;

constexpr UCHAR CS_INTERFACE = 0x24;
constexpr UCHAR CS_ENDPOINT = 0x25;
constexpr UCHAR AS_GENERAL = 0x01;
constexpr UCHAR AS_FORMAT_TYPE = 0x02;
constexpr UCHAR FORMAT_TYPE_I = 0x01;
constexpr UCHAR EP_GENERAL = 0x01;

// Class-specific requests (Class 1 SET_CUR / GET_CUR; Class 2 CUR and RANGE with the direction in
// bmRequestType).
constexpr UCHAR AUDIO_REQUEST_SET_CUR = 0x01;
constexpr UCHAR AUDIO_REQUEST_GET_CUR = 0x81;
constexpr UCHAR AUDIO2_REQUEST_CUR = 0x01;
constexpr UCHAR AUDIO2_REQUEST_RANGE = 0x02;

// Control selectors in the high byte of wValue.
constexpr USHORT AUDIO_EP_SAMPLING_FREQ_CONTROL = 0x0100;
constexpr USHORT AUDIO2_AS_VAL_ALT_SETTINGS_CONTROL = 0x0200;
constexpr USHORT AUDIO2_CS_SAM_FREQ_CONTROL = 0x0100;

// ---- Audio Class 1 ---------------------------------------------------------------------------------

// AudioControl descriptor subtypes.
constexpr UCHAR AUDIO_AC_HEADER = 0x01;
constexpr UCHAR AUDIO_AC_INPUT_TERMINAL = 0x02;
constexpr UCHAR AUDIO_AC_OUTPUT_TERMINAL = 0x03;
constexpr UCHAR AUDIO_AC_MIXER_UNIT = 0x04;
constexpr UCHAR AUDIO_AC_SELECTOR_UNIT = 0x05;
constexpr UCHAR AUDIO_AC_FEATURE_UNIT = 0x06;
constexpr UCHAR AUDIO_AC_PROCESSING_UNIT = 0x07;
constexpr UCHAR AUDIO_AC_EXTENSION_UNIT = 0x08;

// Format types of an AudioStreaming FORMAT_TYPE descriptor.
constexpr UCHAR FORMAT_TYPE_II = 0x02;
constexpr UCHAR FORMAT_TYPE_III = 0x03;

// wFormatTag of AS_GENERAL.
constexpr USHORT AUDIO_FORMAT_PCM = 0x0001;
constexpr USHORT AUDIO_FORMAT_IEC1937_AC3 = 0x2001;

// Requests beyond SET_CUR and GET_CUR.
constexpr UCHAR AUDIO_REQUEST_GET_MIN = 0x82;
constexpr UCHAR AUDIO_REQUEST_GET_MAX = 0x83;
constexpr UCHAR AUDIO_REQUEST_GET_RES = 0x84;
constexpr UCHAR AUDIO_REQUEST_GET_MEM = 0x85;

// Feature-unit control selectors (high byte of wValue; the low byte is the channel).
constexpr UCHAR AUDIO_FU_MUTE = 0x01;
constexpr UCHAR AUDIO_FU_VOLUME = 0x02;
constexpr UCHAR AUDIO_FU_BASS = 0x03;
constexpr UCHAR AUDIO_FU_MID = 0x04;
constexpr UCHAR AUDIO_FU_TREBLE = 0x05;
constexpr UCHAR AUDIO_FU_GRAPHIC_EQ = 0x06;
constexpr UCHAR AUDIO_FU_AGC = 0x07;
constexpr UCHAR AUDIO_FU_DELAY = 0x08;
constexpr UCHAR AUDIO_FU_BASS_BOOST = 0x09;
constexpr UCHAR AUDIO_FU_LOUDNESS = 0x0A;

// Terminal types (wTerminalType).
constexpr USHORT AUDIO_TERMINAL_USB_STREAMING = 0x0101;
constexpr USHORT AUDIO_TERMINAL_MICROPHONE = 0x0201;
constexpr USHORT AUDIO_TERMINAL_DESKTOP_MICROPHONE = 0x0202;
constexpr USHORT AUDIO_TERMINAL_MICROPHONE_LAST = 0x0206;
constexpr USHORT AUDIO_TERMINAL_SPEAKER = 0x0301;
constexpr USHORT AUDIO_TERMINAL_HEADPHONES = 0x0302;
constexpr USHORT AUDIO_TERMINAL_HANDSET = 0x0401;
constexpr USHORT AUDIO_TERMINAL_HEADSET = 0x0402;
constexpr USHORT AUDIO_TERMINAL_SPEAKERPHONE = 0x0403;
constexpr USHORT AUDIO_TERMINAL_BIDIRECTIONAL_LAST = 0x0405;
constexpr USHORT AUDIO_TERMINAL_ANALOG_CONNECTOR = 0x0601;
constexpr USHORT AUDIO_TERMINAL_LINE_CONNECTOR = 0x0603;
constexpr USHORT AUDIO_TERMINAL_SPDIF = 0x0605;

// Status word of the AudioControl interrupt endpoint: bStatusType, then bOriginator. Bits 0-3 of
// bStatusType name the originator's kind; bit 6 reports a memory change, bit 7 a pending interrupt.
constexpr UCHAR AUDIO_STATUS_ORIGINATOR_MASK = 0x0F;
constexpr UCHAR AUDIO_STATUS_ORIGINATOR_AC = 0x00;
constexpr UCHAR AUDIO_STATUS_ORIGINATOR_AS = 0x01;
constexpr UCHAR AUDIO_STATUS_MEMORY_CHANGED = 0x40;
constexpr UCHAR AUDIO_STATUS_INTERRUPT_PENDING = 0x80;
constexpr ULONG AUDIO_STATUS_WORD_BYTES = 2;

// The fixed parts of the Class 1 descriptors the driver reads (packed, as on the bus). Variable
// parts follow: a unit's source ids, a feature unit's control bitmaps, a format's rates.
#pragma pack(push, 1)
struct AUDIO_INPUT_TERMINAL_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bTerminalID;
  USHORT wTerminalType;
  UCHAR bAssocTerminal;
  UCHAR bNrChannels;
  USHORT wChannelConfig;
  UCHAR iChannelNames;
  UCHAR iTerminal;
};

struct AUDIO_OUTPUT_TERMINAL_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bTerminalID;
  USHORT wTerminalType;
  UCHAR bAssocTerminal;
  UCHAR bSourceID;
  UCHAR iTerminal;
};

// Mixer, selector, processing and extension units begin alike; the source ids follow.
struct AUDIO_UNIT_HEADER {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bUnitID;
  UCHAR bNrInPins;  // mixer and selector: at offset 4; processing and extension: after wProcessType
};

// bmaControls (bControlSize bytes per position: master, then each logical channel) and iFeature follow.
struct AUDIO_FEATURE_UNIT_HEADER {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bUnitID;
  UCHAR bSourceID;
  UCHAR bControlSize;
};

struct AUDIO_AS_GENERAL_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bTerminalLink;
  UCHAR bDelay;
  USHORT wFormatTag;
};

// Type I and Type III: bSamFreqType 0 gives a continuous range (two 3-byte bounds), otherwise that
// many discrete 3-byte rates follow.
struct AUDIO_FORMAT_TYPE_I_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bDescriptorSubtype;
  UCHAR bFormatType;
  UCHAR bNrChannels;
  UCHAR bSubframeSize;
  UCHAR bBitResolution;
  UCHAR bSamFreqType;
};
#pragma pack(pop)

static_assert(sizeof(AUDIO_INPUT_TERMINAL_DESCRIPTOR) == 12);
static_assert(sizeof(AUDIO_OUTPUT_TERMINAL_DESCRIPTOR) == 9);
static_assert(sizeof(AUDIO_UNIT_HEADER) == 5);
static_assert(sizeof(AUDIO_FEATURE_UNIT_HEADER) == 6);
static_assert(sizeof(AUDIO_AS_GENERAL_DESCRIPTOR) == 7);
static_assert(sizeof(AUDIO_FORMAT_TYPE_I_DESCRIPTOR) == 8);
constexpr ULONG AUDIO_SAMPLE_RATE_BYTES = 3;

// ---- Audio Class 2 ---------------------------------------------------------------------------------

// AudioControl descriptor subtypes beside the terminals, mixer, selector and feature units, which
// keep their Class 1 codes.
constexpr UCHAR AUDIO2_AC_EFFECT_UNIT = 0x07;
constexpr UCHAR AUDIO2_AC_PROCESSING_UNIT = 0x08;
constexpr UCHAR AUDIO2_AC_EXTENSION_UNIT = 0x09;
constexpr UCHAR AUDIO2_AC_CLOCK_SOURCE = 0x0A;
constexpr UCHAR AUDIO2_AC_CLOCK_SELECTOR = 0x0B;
constexpr UCHAR AUDIO2_AC_CLOCK_MULTIPLIER = 0x0C;
constexpr UCHAR AUDIO2_AC_SAMPLE_RATE_CONVERTER = 0x0D;

// The MEM request (a unit's memory space, wValue its offset).
constexpr UCHAR AUDIO2_REQUEST_MEM = 0x03;

// Control selectors: clock source (frequency 1, validity 2), terminals (connector 2; 8 selects the
// output terminal's type on devices that switch it).
constexpr UCHAR AUDIO2_CS_SAM_FREQ = 0x01;
constexpr UCHAR AUDIO2_CS_CLOCK_VALID = 0x02;
constexpr UCHAR AUDIO2_TE_CONNECTOR = 0x02;
constexpr UCHAR AUDIO2_TE_TYPE = 0x08;
constexpr UCHAR AUDIO2_SU_SELECTOR = 0x01;
constexpr UCHAR AUDIO2_CHANNEL_ALL = 0xFF;  // the jack records of a terminal (vendor layout)

// Field offsets of the Class 2 descriptors the driver reads.
constexpr ULONG AUDIO2_HEADER_BYTES = 9;
constexpr ULONG AUDIO2_INPUT_TERMINAL_BYTES = 17;
constexpr ULONG AUDIO2_IT_CLOCK_OFFSET = 7;
constexpr ULONG AUDIO2_IT_CONTROLS_OFFSET = 14;
constexpr ULONG AUDIO2_OUTPUT_TERMINAL_BYTES = 12;
constexpr ULONG AUDIO2_OT_SOURCE_OFFSET = 7;
constexpr ULONG AUDIO2_OT_CLOCK_OFFSET = 8;
constexpr ULONG AUDIO2_OT_CONTROLS_OFFSET = 9;
constexpr ULONG AUDIO2_CLOCK_SOURCE_BYTES = 8;
constexpr ULONG AUDIO2_MIXER_FIXED_BYTES = 13;       // with no input pins and no mixer control bits
constexpr ULONG AUDIO2_SELECTOR_FIXED_BYTES = 7;     // with no input pins
constexpr ULONG AUDIO2_EXTENSION_FIXED_BYTES = 15;   // with no input pins
constexpr ULONG AUDIO2_EXTENSION_PINS_OFFSET = 6;    // after wExtensionCode
constexpr ULONG AUDIO2_FEATURE_FIXED_BYTES = 6;      // besides the 4-byte control fields
constexpr ULONG AUDIO2_FEATURE_CONTROLS_OFFSET = 5;
constexpr ULONG AUDIO2_FEATURE_FIELD_BYTES = 4;
constexpr ULONG AUDIO2_AS_GENERAL_BYTES = 16;
constexpr ULONG AUDIO2_AS_FORMAT_TYPE_OFFSET = 5;
constexpr ULONG AUDIO2_AS_FORMATS_OFFSET = 6;
constexpr ULONG AUDIO2_AS_CHANNELS_OFFSET = 10;
constexpr ULONG AUDIO2_AS_CHANNEL_CONFIG_OFFSET = 11;
constexpr ULONG AUDIO2_FORMAT_TYPE_BYTES = 6;        // Type I and Type III
constexpr ULONG AUDIO2_FORMAT_SUBSLOT_OFFSET = 4;
constexpr ULONG AUDIO2_FORMAT_RESOLUTION_OFFSET = 5;

// The 6-byte interrupt message of the AudioControl interrupt endpoint: bInfo (bit 0 vendor-specific,
// bit 1 endpoint rather than interface), bAttribute (1: CUR changed), wValue (control selector and
// channel), wIndex (entity id and interface or endpoint).
constexpr ULONG AUDIO2_INTERRUPT_BYTES = 6;
constexpr UCHAR AUDIO2_INTERRUPT_VENDOR = 0x01;
constexpr UCHAR AUDIO2_INTERRUPT_ENDPOINT = 0x02;
constexpr UCHAR AUDIO2_INTERRUPT_CUR = 0x01;
