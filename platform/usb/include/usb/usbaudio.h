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
