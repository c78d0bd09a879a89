#pragma once
// What corvane-probe reports of a started driver: the device and its class, the entity graph, the
// engines, the topology filter, every wave filter with its data ranges and the physical connections;
// and what an action (a property, a jack plugged or unplugged) did.

#include <string>
#include <string_view>
#include <vector>

#include "AdapterRig.h"
#include "portcls/ksmedia.h"

namespace probe {

struct Format {
  ULONG channels, bits, validBits, rate;
  int alternateSetting;  // -1 when none carries it
  std::string subFormat;
};

struct Engine {
  ULONG index;
  std::string name;
  bool capture;
  ULONG interfaceNumber;
  std::string endpointType;
  std::vector<ULONG> capabilities;
  std::vector<Format> formats;
};

struct Entity {
  ULONG id;
  ULONG type;
  std::string kind;
  std::vector<ULONG> sources;
};

struct DataRange {
  std::string subFormat;
  bool audio;  // the audio fields below are set
  ULONG maxChannels, minBits, maxBits, minRate, maxRate;
};

struct Pin {
  ULONG id;
  std::string dataFlow;
  std::string category;
  std::vector<DataRange> ranges;
  std::string communication = {};  // what a client reads through the pin properties; empty: not read
  std::string name = {};           // with it: the pin's name in quotes, "-" when it has none
};

struct Node {
  ULONG id;
  std::string type;
};

struct Connection {
  ULONG fromNode, fromPin, toNode, toPin;  // kFilterPin: a pin of the filter
};
constexpr ULONG kFilterPin = 0xFFFFFFFF;

struct Filter {
  std::string name;
  bool topology;
  std::vector<Pin> pins;
  std::vector<Node> nodes;
  std::vector<Connection> connections;
};

struct PhysicalConnection {
  std::string from;
  ULONG fromPin;
  std::string to;
  ULONG toPin;
};

struct Report {
  USHORT vendorId, productId;
  std::string deviceClass;
  bool highSpeed;
  std::vector<Entity> entities;
  std::vector<Engine> engines;
  std::vector<Filter> filters;  // the topology filter first
  std::vector<PhysicalConnection> physicalConnections;
};

struct ActionResult {
  std::string action;
  NTSTATUS status;
  bool hasValue;
  LONG value;  // a property's value read back
  std::vector<ULONG> controlChanges;  // nodes whose control-change event fired
  std::vector<std::string> waveFilters;  // registered after the action
};

Report Collect(const CAdapterRig& rig);
// A name as the reports print it: ASCII kept, anything else '?'.
std::string Narrow(std::u16string_view text);
// A GUID by the name a filter shows it with, else as "{...}"; "none" for NULL.
std::string GuidName(const GUID* guid);
// A data range (or the attribute list after one: then only its "sub-format") as the report shows it.
DataRange CollectRange(const KSDATARANGE* range);
std::vector<std::string> WaveFilterNames(const CAdapterRig& rig);

}  // namespace probe
