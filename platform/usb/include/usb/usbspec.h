/*
 * Gives typed views of raw USB descriptors, so that a buffer read from a device can be examined in
 * place without copying. Each descriptor struct opens with the same two bytes, length and type,
 * which lets a walker step over kinds it does not know. The masks and shifts take apart the bit
 * fields packed into the endpoint fields, and the assertions at the end hold the struct sizes to
 * the bus layout.
 */
#pragma once
// USB descriptors and standard request values as they cross the bus (packed, little-endian).

#include "kernel/ntdef.h"

constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 0x01;
constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 0x02;
constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 0x03;
constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 0x04;
constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 0x05;

constexpr UCHAR USB_ENDPOINT_DIRECTION_MASK = 0x80;
// Applies to bmAttributes, whose higher bits carry other fields, so mask before comparing: 0x09 &
// 0x03 is 1, isochronous.
constexpr UCHAR USB_ENDPOINT_TYPE_MASK = 0x03;
constexpr UCHAR USB_ENDPOINT_TYPE_CONTROL = 0x00;
constexpr UCHAR USB_ENDPOINT_TYPE_ISOCHRONOUS = 0x01;
constexpr UCHAR USB_ENDPOINT_TYPE_BULK = 0x02;
constexpr UCHAR USB_ENDPOINT_TYPE_INTERRUPT = 0x03;
// Isochronous usage type, bits 4 and 5 of bmAttributes.
constexpr UCHAR USB_ENDPOINT_USAGE_MASK = 0x30;
// These values stay at bits 4 and 5: compare them with the masked byte, without shifting.
constexpr UCHAR USB_ENDPOINT_USAGE_DATA = 0x00;
constexpr UCHAR USB_ENDPOINT_USAGE_FEEDBACK = 0x10;
constexpr UCHAR USB_ENDPOINT_USAGE_IMPLICIT_FEEDBACK = 0x20;
// wMaxPacketSize: bits 0-10 the packet size, bits 11-12 the additional transactions per microframe
// of a high-bandwidth high-speed endpoint, bits 13-15 reserved.
constexpr USHORT USB_ENDPOINT_MAX_PACKET_SIZE_MASK = 0x07FF;
// Shift first, then mask: 0x1400 >> 11 is 2 additional transactions, and 0x1400 & 0x07FF is 1024
// bytes, so three transactions of 1024 bytes.
constexpr USHORT USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_SHIFT = 11;
constexpr USHORT USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_MASK = 0x3;

inline constexpr bool USB_ENDPOINT_DIRECTION_IN(UCHAR address) { return (address & USB_ENDPOINT_DIRECTION_MASK) != 0; }

// Standard requests and bmRequestType fields.
constexpr UCHAR BMREQUEST_HOST_TO_DEVICE = 0;
// The BMREQUEST values are unshifted field values: direction belongs at bit 7, type at bits 5-6,
// recipient from bit 0. A class request reading from an interface is 1 << 7 | 1 << 5 | 1, or 0xA1.
constexpr UCHAR BMREQUEST_DEVICE_TO_HOST = 1;
constexpr UCHAR BMREQUEST_STANDARD = 0;
constexpr UCHAR BMREQUEST_CLASS = 1;
constexpr UCHAR BMREQUEST_VENDOR = 2;
constexpr UCHAR BMREQUEST_TO_DEVICE = 0;
constexpr UCHAR BMREQUEST_TO_INTERFACE = 1;
constexpr UCHAR BMREQUEST_TO_ENDPOINT = 2;
constexpr UCHAR BMREQUEST_TO_OTHER = 3;
constexpr UCHAR USB_REQUEST_GET_DESCRIPTOR = 0x06;

#pragma pack(push, 1)
struct USB_COMMON_DESCRIPTOR {
  // Counts the whole descriptor including these two header bytes, so a value below 2 is malformed.
  UCHAR bLength;
  UCHAR bDescriptorType;
};

struct USB_DEVICE_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT bcdUSB;
  UCHAR bDeviceClass;
  UCHAR bDeviceSubClass;
  UCHAR bDeviceProtocol;
  UCHAR bMaxPacketSize0;
  USHORT idVendor;
  USHORT idProduct;
  USHORT bcdDevice;
  UCHAR iManufacturer;
  UCHAR iProduct;
  UCHAR iSerialNumber;
  UCHAR bNumConfigurations;
};

struct USB_CONFIGURATION_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  // Covers this descriptor and all the interface, endpoint and class-specific ones behind it,
  // whereas bLength covers these 9 bytes alone.
  USHORT wTotalLength;
  UCHAR bNumInterfaces;
  UCHAR bConfigurationValue;
  UCHAR iConfiguration;
  UCHAR bmAttributes;
  UCHAR MaxPower;
};

struct USB_INTERFACE_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bInterfaceNumber;
  UCHAR bAlternateSetting;
  UCHAR bNumEndpoints;
  UCHAR bInterfaceClass;
  UCHAR bInterfaceSubClass;
  UCHAR bInterfaceProtocol;
  UCHAR iInterface;
};

// Audio Class 1 endpoints are 9 bytes long (bRefresh, bSynchAddress follow); walk by bLength.
struct USB_ENDPOINT_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  UCHAR bEndpointAddress;
  UCHAR bmAttributes;
  USHORT wMaxPacketSize;
  UCHAR bInterval;
};

struct USB_STRING_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  // UTF-16 text without a terminator; its length is (bLength - 2) / 2 characters, so a bLength of
  // 10 means 4.
  WCHAR bString[1];
};
#pragma pack(pop)

static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
// Without the packing, the USHORT's alignment would pad this struct to 8 bytes.
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);

using PUSB_COMMON_DESCRIPTOR = USB_COMMON_DESCRIPTOR*;
using PUSB_DEVICE_DESCRIPTOR = USB_DEVICE_DESCRIPTOR*;
using PUSB_CONFIGURATION_DESCRIPTOR = USB_CONFIGURATION_DESCRIPTOR*;
using PUSB_INTERFACE_DESCRIPTOR = USB_INTERFACE_DESCRIPTOR*;
using PUSB_ENDPOINT_DESCRIPTOR = USB_ENDPOINT_DESCRIPTOR*;
using PUSB_STRING_DESCRIPTOR = USB_STRING_DESCRIPTOR*;
