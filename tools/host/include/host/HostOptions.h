#pragma once
// corvane-host's command line: the headset (a built-in model or a recorded descriptor file) and what
// to do with the loaded driver.

#include <string>

#include "headset/Models.h"

namespace host {

// Silence played after the file on a device with a software render chain, so that its room rings
// out (as corvane-render adds it).
constexpr ULONG kSoftwareChainTailMs = 1000;
constexpr const char* kDefaultModel = "stereo";  // the generic Class 1 headset

struct HostOptions {
  std::string model = kDefaultModel;
  std::string descriptors;
  bool modelGiven = false;
  bool hasProduct = false;
  std::u16string product;
  bool topology = false;
  std::string play, out;
  std::string record;
  ULONG seconds = 0;
  LONG unplugAfterMs = -1;
  LONG tailMs = -1;  // -1: by the device
  bool listModels = false;
  bool help = false;
};

// FALSE with a message for an unknown option, a missing or bad value, or options that do not go
// together.
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);
const char* HostUsage();
// The headset the options name; FALSE with a message for an unknown model or a bad descriptor file.
bool MakeHeadset(const HostOptions& options, sim::HeadsetModel* model, std::string* error);

}  // namespace host
