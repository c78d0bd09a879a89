#pragma once
// The driver's part of the adapter device's extension, after the port-class library's part: the
// adapter, the device stack, the wave filters' name counters, the private interfaces' links and
// the mutex that serialises the adapter's set-up and the wave miniports' teardown.

#include "common/DeviceModel.h"

constexpr ULONG kEndpointNameCounters = 22;  // one per endpoint type; 19 are used

struct ADAPTER_EXTENSION {
  ULONG Signature;
  IAudioHal* Adapter;  // one reference, set at the end of a successful start
  PDEVICE_OBJECT FunctionDevice;
  PDEVICE_OBJECT LowerDevice;
  PDEVICE_OBJECT PhysicalDevice;
  UCHAR RenderNameCounters[kEndpointNameCounters];
  UCHAR CaptureNameCounters[kEndpointNameCounters];
  UCHAR LowLatencyLinkRegistered;
  UNICODE_STRING LowLatencyLink;
  UCHAR LowLatencyEnabled;
  UCHAR EnumerationLinkRegistered;
  UNICODE_STRING EnumerationLink;
  UCHAR EnumerationEnabled;
  KMUTEX Mutex;
};

// The extension size an adapter device is created with.
constexpr ULONG kAdapterDeviceExtensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE + sizeof(ADAPTER_EXTENSION);

// Zeroes the driver's part, marks it and initialises the mutex (the add-device routine's part).
// STATUS_INVALID_PARAMETER for a device created with a smaller extension.
NTSTATUS InitializeAdapterExtension(PDEVICE_OBJECT deviceObject);

// The driver's part of an adapter device; NULL for a device object without one.
ADAPTER_EXTENSION* GetAdapterExtension(PDEVICE_OBJECT deviceObject);
