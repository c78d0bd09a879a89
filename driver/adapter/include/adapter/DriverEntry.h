#pragma once
// The driver's entry points: the driver entry, the add-device routine that makes the adapter device
// and registers the two private device interfaces, the start-device routine that builds the adapter
// and installs the topology filter and one wave filter per stream engine, and the dispatch routines
// placed in front of the port-class dispatcher (PnP, create, close, device control). Requests on
// files opened through the low-latency interface go to the adapter's IAsioPrivate; everything else
// goes to the port-class library.

#include "kernel/kernel.h"
#include "portcls/port.h"

struct IAudioHal;
struct IStreamEngine;

// {2BE1A21E-6A56-40C2-A5F7-81EA682FEDFB}
inline constexpr GUID GUID_DVENUM_PRIVATE_INTERFACE = {0x2BE1A21E, 0x6A56, 0x40C2,
                                                       {0xA5, 0xF7, 0x81, 0xEA, 0x68, 0x2F, 0xED, 0xFB}};

// The enumeration interface's reference string (the low-latency interface's are in AsioPrivate.h).
inline constexpr const WCHAR* kEnumerationReference = u"DVEnumPrivateInterface";

// The most subdevices an adapter device holds (the topology filter and the wave filters).
constexpr ULONG kMaxSubdevices = 20;

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice);
NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources);

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp);
// Cleanup of a low-latency file takes its buffers down in the process that mapped them.
NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp);

// A port-class subdevice made from a miniport creator, initialised with the adapter and registered
// under the miniport's subdevice name. On success, when `port` is wanted, *port holds the port's
// IUnknown with a reference and *miniport the miniport (no reference: the port keeps it).
using PFNCREATEMINIPORT = NTSTATUS (*)(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outer, POOL_TYPE poolType);
NTSTATUS InstallSubdevice(PDEVICE_OBJECT device, PIRP irp, REFCLSID portClass, REFCLSID miniportClass,
                          PFNCREATEMINIPORT creator, PUNKNOWN adapter, PUNKNOWN* port, PUNKNOWN* miniport);

// One engine's wave filter at start: the engine is named from its endpoint type's counter in the
// adapter extension ("%sOut%02d"/"%sIn%02d", `name` holds the name), given the wave miniport and
// the topology and installed. An endpoint type outside the name table (kEndpointTypeCount and
// above) is refused with STATUS_INVALID_PARAMETER before the counters or the table are touched.
NTSTATUS InstallEngine(PDEVICE_OBJECT device, PIRP irp, IAudioHal* hal, IStreamEngine* engine, WCHAR* name,
                       PPORT topologyPort, PUNKNOWN topologyMiniport);
