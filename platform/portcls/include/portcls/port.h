#pragma once
// Ports, subdevices and physical connections. PcNewPort makes a port of the topology or wave-cyclic
// class; Init binds it to its miniport (portcls/miniport.h) and checks the miniport's filter
// descriptor; PcRegisterSubdevice publishes it under a name on the device and
// PcRegisterPhysicalConnection joins a pin of one subdevice to a pin of another. The ports record
// what they are given (`kportcls`); portcls/client.h acts on them as a client would.

#include <string>
#include <vector>

#include "portcls/unknown.h"

using CLSID = GUID;
using REFCLSID = const GUID&;

// The port-class library's part at the start of an adapter device's extension; the driver's part follows.
constexpr ULONG PORT_CLASS_DEVICE_EXTENSION_SIZE = 64 * sizeof(ULONG_PTR);

struct IResourceList;
using PRESOURCELIST = IResourceList*;

// {b4c90a2a-5791-11d0-86f9-00a0c911b544}
inline constexpr GUID CLSID_PortWaveCyclic = {0xB4C90A2A, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
// {b4c90a32-5791-11d0-86f9-00a0c911b544}
inline constexpr GUID CLSID_PortTopology = {0xB4C90A32, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};

// {012780DA-09E5-4C14-B280-034A7F2756DA}
inline constexpr GUID IID_IPort = {0x012780DA, 0x09E5, 0x4C14, {0xB2, 0x80, 0x03, 0x4A, 0x7F, 0x27, 0x56, 0xDA}};
// {89DD2E43-C92B-4D3B-8B4A-054FC1EF99A7}
inline constexpr GUID IID_IUnregisterSubdevice = {0x89DD2E43, 0xC92B, 0x4D3B,
                                                  {0x8B, 0x4A, 0x05, 0x4F, 0xC1, 0xEF, 0x99, 0xA7}};
// {BC65D746-DCD3-4A88-AD15-27E3D85C5AE8}
inline constexpr GUID IID_IUnregisterPhysicalConnection = {0xBC65D746, 0xDCD3, 0x4A88,
                                                           {0xAD, 0x15, 0x27, 0xE3, 0xD8, 0x5C, 0x5A, 0xE8}};

struct IPort : IUnknown {
  // Binds the port to its miniport (the port keeps a reference to it).
  virtual NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN miniport, PUNKNOWN adapter,
                        PRESOURCELIST resources) = 0;
};
using PPORT = IPort*;

struct IUnregisterSubdevice : IUnknown {
  virtual NTSTATUS UnregisterSubdevice(PDEVICE_OBJECT deviceObject, PUNKNOWN subdevice) = 0;
};

struct IUnregisterPhysicalConnection : IUnknown {
  virtual NTSTATUS UnregisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                                PUNKNOWN toUnknown, ULONG toPin) = 0;
};

// STATUS_NOT_SUPPORTED for a class other than the topology and wave-cyclic ports.
NTSTATUS PcNewPort(PPORT* port, REFCLSID classId);
// The registration holds a reference to the subdevice until it is unregistered. A name that is
// already registered on the device: STATUS_OBJECT_NAME_COLLISION.
NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, const WCHAR* name, PUNKNOWN unknown);
// The connection holds references to both ends until it is unregistered.
NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                      PUNKNOWN toUnknown, ULONG toPin);

namespace kportcls {

struct Subdevice {
  std::u16string name;
  PUNKNOWN unknown;
};

struct Connection {
  PUNKNOWN from;
  ULONG fromPin;
  PUNKNOWN to;
  ULONG toPin;
};

// What is registered on a device, in registration order.
std::vector<Subdevice> Subdevices(PDEVICE_OBJECT deviceObject);
std::vector<Connection> Connections(PDEVICE_OBJECT deviceObject);

// What a port was initialised with (the miniport as given, not referenced here); FALSE when
// `port` is not a port of this layer or was not initialised.
struct PortInit {
  CLSID classId;
  PDEVICE_OBJECT deviceObject;
  PUNKNOWN miniport;
  PUNKNOWN adapter;
};
bool GetPortInit(PUNKNOWN port, PortInit* init);

// Drops every registration of the device, as the port-class library does when the device is removed;
// each registered port lets go of its miniport.
void RemoveDevice(PDEVICE_OBJECT deviceObject);

// Failure injection: the next `count` calls of the kind fail with `status` (-1: until cleared).
// MiniportInit, GetDescription and NewStream fail the port's call into the miniport before it is made.
enum class Call {
  NewPort,
  PortInit,
  RegisterSubdevice,
  RegisterConnection,
  UnregisterSubdevice,
  UnregisterConnection,
  MiniportInit,
  GetDescription,
  NewStream,
  RegisterAdapterPowerManagement,
  InitializeAdapterDriver,
};
void FailNext(Call call, NTSTATUS status, long count = 1);
void ClearFailures();

}  // namespace kportcls
