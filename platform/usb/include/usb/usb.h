#pragma once
// USB request blocks (URBs) as the driver hands them to the lower USB driver with
// IOCTL_INTERNAL_USB_SUBMIT_URB, with the interface and pipe information of interface selection,
// the USBD status codes and the internal device-control codes. Fields that hold a pointer or handle
// are pointer-sized, so the records are larger than on the original 32-bit platform; sizes are
// always taken from these definitions (GET_ISO_URB_SIZE and the rest).

#include "kernel/kernel.h"
#include "usb/usbspec.h"

using USBD_STATUS = LONG;
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

inline constexpr bool USBD_ERROR(USBD_STATUS status) { return status < 0; }

constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0x00000000;
constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
constexpr USBD_STATUS USBD_STATUS_CRC = static_cast<USBD_STATUS>(0xC0000001);
constexpr USBD_STATUS USBD_STATUS_STALL_PID = static_cast<USBD_STATUS>(0xC0000004);
constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = static_cast<USBD_STATUS>(0xC0000005);
constexpr USBD_STATUS USBD_STATUS_DATA_OVERRUN = static_cast<USBD_STATUS>(0xC0000008);
constexpr USBD_STATUS USBD_STATUS_BUFFER_OVERRUN = static_cast<USBD_STATUS>(0xC000000C);
constexpr USBD_STATUS USBD_STATUS_ENDPOINT_HALTED = static_cast<USBD_STATUS>(0xC0000030);
constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = static_cast<USBD_STATUS>(0x80000200);
constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = static_cast<USBD_STATUS>(0x80000300);
constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = static_cast<USBD_STATUS>(0x80000600);
constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = static_cast<USBD_STATUS>(0xC0007000);
constexpr USBD_STATUS USBD_STATUS_BAD_START_FRAME = static_cast<USBD_STATUS>(0xC0000A00);
constexpr USBD_STATUS USBD_STATUS_ISOCH_REQUEST_FAILED = static_cast<USBD_STATUS>(0xC0000B00);
constexpr USBD_STATUS USBD_STATUS_CANCELED = static_cast<USBD_STATUS>(0xC0010000);
constexpr USBD_STATUS USBD_STATUS_ISO_NOT_ACCESSED_BY_HW = static_cast<USBD_STATUS>(0xC0020000);

constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = static_cast<NTSTATUS>(0xC000009D);

// Internal device-control codes of the USB stack.
constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = 0x220003;
constexpr ULONG IOCTL_INTERNAL_USB_RESET_PORT = 0x220007;
constexpr ULONG IOCTL_INTERNAL_USB_GET_PORT_STATUS = 0x220013;
constexpr ULONG IOCTL_INTERNAL_USB_CYCLE_PORT = 0x22001F;
constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION = 0x220027;
// The record of an idle notification request (Type3InputBuffer of
// IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION): the hub driver calls `IdleCallback` with
// `IdleContext` at PASSIVE_LEVEL when the device may be suspended; the request itself stays pending
// until it is cancelled or the device resumes.
using USB_IDLE_CALLBACK = void (*)(PVOID context);
struct USB_IDLE_CALLBACK_INFO {
  USB_IDLE_CALLBACK IdleCallback;
  PVOID IdleContext;
};
using PUSB_IDLE_CALLBACK_INFO = USB_IDLE_CALLBACK_INFO*;

constexpr ULONG USBD_PORT_ENABLED = 0x1;
constexpr ULONG USBD_PORT_CONNECTED = 0x2;

// URB functions.
constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
constexpr USHORT URB_FUNCTION_GET_CURRENT_FRAME_NUMBER = 0x0007;
constexpr USHORT URB_FUNCTION_CONTROL_TRANSFER = 0x0008;
constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
constexpr USHORT URB_FUNCTION_ISOCH_TRANSFER = 0x000A;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL = 0x001E;
constexpr USHORT URB_FUNCTION_CLASS_OTHER = 0x001F;
constexpr USHORT URB_FUNCTION_VENDOR_OTHER = 0x0020;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE = 0x0028;

// Transfer flags.
constexpr ULONG USBD_TRANSFER_DIRECTION_OUT = 0x0;
constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 0x1;
constexpr ULONG USBD_SHORT_TRANSFER_OK = 0x2;
constexpr ULONG USBD_START_ISO_TRANSFER_ASAP = 0x4;

constexpr ULONG USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE = 0xFFFFFFFF;

enum USBD_PIPE_TYPE {
  UsbdPipeTypeControl = 0,
  UsbdPipeTypeIsochronous = 1,
  UsbdPipeTypeBulk = 2,
  UsbdPipeTypeInterrupt = 3,
};

struct USBD_PIPE_INFORMATION {
  USHORT MaximumPacketSize;
  UCHAR EndpointAddress;
  UCHAR Interval;
  USBD_PIPE_TYPE PipeType;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG MaximumTransferSize;
  ULONG PipeFlags;
};
using PUSBD_PIPE_INFORMATION = USBD_PIPE_INFORMATION*;

struct USBD_INTERFACE_INFORMATION {
  USHORT Length;  // bytes of this record including every pipe
  UCHAR InterfaceNumber;
  UCHAR AlternateSetting;
  UCHAR Class;
  UCHAR SubClass;
  UCHAR Protocol;
  UCHAR Reserved;
  USBD_INTERFACE_HANDLE InterfaceHandle;
  ULONG NumberOfPipes;
  USBD_PIPE_INFORMATION Pipes[1];
};
using PUSBD_INTERFACE_INFORMATION = USBD_INTERFACE_INFORMATION*;

struct URB_HEADER {
  USHORT Length;
  USHORT Function;
  USBD_STATUS Status;
  PVOID UsbdDeviceHandle;
  ULONG UsbdFlags;
};

struct URB_HCD_AREA {
  PVOID Reserved8[8];
};

struct USBD_ISO_PACKET_DESCRIPTOR {
  ULONG Offset;
  ULONG Length;  // IN: set by the lower driver to the bytes received
  USBD_STATUS Status;
};
using PUSBD_ISO_PACKET_DESCRIPTOR = USBD_ISO_PACKET_DESCRIPTOR*;

union URB;

struct URB_SELECT_INTERFACE {
  URB_HEADER Hdr;
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;
};

struct URB_SELECT_CONFIGURATION {
  URB_HEADER Hdr;
  PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor;
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;  // one per interface follows, each of its own Length
};

struct URB_PIPE_REQUEST {
  URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG Reserved;
};

struct URB_GET_CURRENT_FRAME_NUMBER {
  URB_HEADER Hdr;
  ULONG FrameNumber;
};

struct URB_ISOCH_TRANSFER {
  URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PVOID TransferBufferMDL;
  URB* UrbLink;
  URB_HCD_AREA hca;
  ULONG StartFrame;
  ULONG NumberOfPackets;
  ULONG ErrorCount;
  USBD_ISO_PACKET_DESCRIPTOR IsoPacket[1];
};

struct URB_CONTROL_DESCRIPTOR_REQUEST {
  URB_HEADER Hdr;
  PVOID Reserved;
  ULONG Reserved0;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PVOID TransferBufferMDL;
  URB* UrbLink;
  URB_HCD_AREA hca;
  USHORT Reserved1;
  UCHAR Index;
  UCHAR DescriptorType;
  USHORT LanguageId;
  USHORT Reserved2;
};

// Bulk and interrupt transfers on a pipe; the direction and a short transfer's acceptance come from
// TransferFlags. On completion TransferBufferLength holds the bytes moved.
struct URB_BULK_OR_INTERRUPT_TRANSFER {
  URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PVOID TransferBufferMDL;
  URB* UrbLink;
  URB_HCD_AREA hca;
};

// Class and vendor requests to a device, interface, endpoint or other recipient (by function);
// the direction comes from TransferFlags.
struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST {
  URB_HEADER Hdr;
  PVOID Reserved;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PVOID TransferBufferMDL;
  URB* UrbLink;
  URB_HCD_AREA hca;
  UCHAR RequestTypeReservedBits;
  UCHAR Request;
  USHORT Value;
  USHORT Index;
  USHORT Reserved1;
};

union URB {
  URB_HEADER UrbHeader;
  URB_SELECT_INTERFACE UrbSelectInterface;
  URB_SELECT_CONFIGURATION UrbSelectConfiguration;
  URB_PIPE_REQUEST UrbPipeRequest;
  URB_GET_CURRENT_FRAME_NUMBER UrbGetCurrentFrameNumber;
  URB_ISOCH_TRANSFER UrbIsochronousTransfer;
  URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
  URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
  URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
};
using PURB = URB*;

// Sizes of the variable-length records.
inline constexpr USHORT GET_ISO_URB_SIZE(ULONG packets) {
  return static_cast<USHORT>(sizeof(URB_ISOCH_TRANSFER) + sizeof(USBD_ISO_PACKET_DESCRIPTOR) * packets);
}
inline constexpr USHORT GET_USBD_INTERFACE_SIZE(ULONG endpoints) {
  return static_cast<USHORT>(sizeof(USBD_INTERFACE_INFORMATION) + sizeof(USBD_PIPE_INFORMATION) * endpoints -
                             sizeof(USBD_PIPE_INFORMATION));
}
inline constexpr USHORT GET_SELECT_INTERFACE_REQUEST_SIZE(ULONG endpoints) {
  return static_cast<USHORT>(sizeof(URB_SELECT_INTERFACE) + sizeof(USBD_PIPE_INFORMATION) * endpoints -
                             sizeof(USBD_PIPE_INFORMATION));
}
// Packets an isochronous URB of `bytes` header length can describe.
inline constexpr ULONG ISO_URB_PACKET_CAPACITY(ULONG bytes) {
  return bytes < sizeof(URB_ISOCH_TRANSFER) ? 0
                                            : static_cast<ULONG>((bytes - sizeof(URB_ISOCH_TRANSFER)) /
                                                                 sizeof(USBD_ISO_PACKET_DESCRIPTOR));
}
