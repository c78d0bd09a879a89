// corvane-probe: starts the driver on a simulated headset (a built-in model or a recorded descriptor
// file) and prints what the driver made of it.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ClockRates.h"
#include "ClockSteps.h"
#include "DescriptorFile.h"
#include "ProbeActions.h"
#include "ProbeWriters.h"
#include "headset/Models.h"
#include "kernel/debug.h"

namespace {

// Returned when the driver's start fails, after its status has gone to stderr.
constexpr int kExitRefused = 1;
// Covers more than bad options: an unknown model, a descriptor file that cannot be read and a
// failed write of --write-descriptors end with it too.
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: corvane-probe (--model NAME | --descriptors FILE) [options]\n"
    "\n"
    "Starts the Corvane driver on a simulated USB headset and prints the device class it chose, the\n"
    "entity graph, the stream engines, the topology filter, each wave filter with its data ranges and\n"
    "the physical connections between them.\n"
    "\n"
    "  --model NAME                a built-in headset (--list-models names them)\n"
    "  --descriptors FILE          a recorded headset: hex bytes, the 18-byte device descriptor and then\n"
    "                              the whole configuration descriptor ('#' starts a comment)\n"
    "  --product-string TEXT       the product string (iProduct and string descriptors 0x50 and 0x32);\n"
    "                              a descriptor file carries no strings, and a Class 1 headset without a\n"
    "                              product string is refused\n"
    "  --manufacturer-string TEXT  the manufacturer string (iManufacturer)\n"
    "  --clock-rates LIST          the rates in Hz (a comma list, at most 32) every Audio Class 2 clock\n"
    "                              source reports; a descriptor file's clocks report 44100,48000 unless\n"
    "                              given, a built-in model's its own\n"
    "  --volume NODE:CHANNEL:DB    set a volume node's channel through the topology filter\n"
    "  --device-volume UNIT:CHANNEL:DB\n"
    "                              change a feature unit's volume on the headset itself (it posts a status\n"
    "                              word; the driver re-reads the unit and raises control-change events)\n"
    "  --plug TERMINAL[:MASK]      plug jacks (bit mask, default 1) of a USB terminal of the headset\n"
    "  --unplug TERMINAL[:MASK]    unplug them\n"
    "  --json                      one JSON document in place of the text\n"
    "  --list-models               the built-in models, one a line\n"
    "  --write-descriptors FILE    write the headset's descriptors as a descriptor file and stop\n"
    "  --help                      this text\n"
    "\n"
    "Actions run in the order given, after the start; each shows the control-change events of the\n"
    "topology filter and the wave filters registered afterwards. Exit status: 0 when the driver\n"
    "started, 1 when it refused the headset (its status and the driver's debugger lines on stderr),\n"
    "2 for a usage error.\n";

// The has flags tell an option that was given from one left out, which the values cannot:
// --product-string "" is given but empty, and clockRates is filled with the default list even
// without --clock-rates.
struct Options {
  std::string model, descriptors, writeDescriptors;
  bool hasProduct = false, hasManufacturer = false, json = false, listModels = false, help = false;
  std::u16string product, manufacturer;
  bool hasClockRates = false;
  std::vector<ULONG> clockRates;
  std::vector<probe::Action> actions;
};

// Converts UTF-8 from the command line to the UTF-16 that the descriptor strings take. The lead
// byte sets how many bytes follow, and each of those adds six bits: C3 A9 starts as 3 and becomes
// 3 << 6 | 0x29 = 0xE9.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    // The bound on text.size() stops the read at the end of the string when the last sequence is
    // cut short.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = code << 6 | (text[i + k] & 0x3F);
    i += extra + 1;
    // Code points above 16 bits need a surrogate pair: for U+1F3A7 the rest is 0xF3A7, its upper
    // bits 0x3C give D83C and its lower ten bits 0x3A7 give DFA7.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// Reads the arguments from left to right and stops at the first bad one with a message in *error.
// A repeated --model or other plain value overwrites the earlier one, while actions are appended
// and so keep their order.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Whatever is not one of these three flags takes the next argument as its value, even one that
    // starts with dashes: "--model --json" asks for a model named "--json".
    const bool takesValue = arg != "--json" && arg != "--list-models" && arg != "--help";
    if (takesValue && i + 1 >= argc) {
      *error = arg + " needs a value";
      return false;
    }
    const std::string value = takesValue ? argv[++i] : "";
    // Handled ahead of the chain below because ParseClockRates writes its own message, which the
    // general "bad value" text would replace.
    if (arg == "--clock-rates") {
      if (!probe::ParseClockRates(value, &o->clockRates, error)) return false;
      o->hasClockRates = true;
      continue;
    }
    // For the action options the name test and the parse are joined with &&, so a value that does
    // not parse falls through to the last else and is reported as a bad value; nothing is appended
    // then.
    probe::Action action;
    if (arg == "--model") o->model = value;
    else if (arg == "--descriptors") o->descriptors = value;
    else if (arg == "--write-descriptors") o->writeDescriptors = value;
    else if (arg == "--product-string") o->hasProduct = true, o->product = Utf16(value);
    else if (arg == "--manufacturer-string") o->hasManufacturer = true, o->manufacturer = Utf16(value);
    else if (arg == "--json") o->json = true;
    else if (arg == "--list-models") o->listModels = true;
    else if (arg == "--help") o->help = true;
    else if (arg == "--volume" && probe::ParseAction(probe::Action::kVolume, value, &action)) o->actions.push_back(action);
    else if (arg == "--device-volume" && probe::ParseAction(probe::Action::kDeviceVolume, value, &action))
      o->actions.push_back(action);
    else if (arg == "--plug" && probe::ParseAction(probe::Action::kPlug, value, &action)) o->actions.push_back(action);
    else if (arg == "--unplug" && probe::ParseAction(probe::Action::kUnplug, value, &action)) o->actions.push_back(action);
    else {
      *error = takesValue ? "bad " + arg + " value '" + value + "'" : "unknown option " + arg;
      return false;
    }
  }
  // The two empty() results are equal when both sources are missing and also when both are given,
  // so one comparison refuses both cases. --help and --list-models need no headset and skip it.
  if (!o->help && !o->listModels && o->model.empty() == o->descriptors.empty()) {
    *error = "give one of --model and --descriptors";
    return false;
  }
  // Without --clock-rates the default list is parsed here, so after a successful return clockRates
  // holds a list that MakeHeadset can use for a descriptor file.
  return o->hasClockRates || probe::ParseClockRates(probe::kDefaultClockRates, &o->clockRates, error);
}

// The headset to start: a model with its own strings, or a descriptor file without any.
bool MakeHeadset(const Options& o, sim::HeadsetModel* model, std::string* error) {
  if (!o.model.empty()) {
    if (!sim::FindModel(o.model, model)) {
      *error = "no model '" + o.model + "' (--list-models names them)";
      return false;
    }
  } else {
    // ReadDescriptorFile fills *error itself. The path serves as the model's name, since the file
    // supplies just the two byte arrays.
    probe::DescriptorSet set;
    if (!probe::ReadDescriptorFile(o.descriptors, &set, error)) return false;
    model->name = o.descriptors;
    model->config.deviceDescriptor = set.device;
    model->config.configuration = set.configuration;
  }
  // A file's clocks always report the list (its default included); a model's only when it is given.
  if (o.hasClockRates || o.model.empty()) {
    // The model's earlier setUp is copied into the capture because the lambda replaces that same
    // member; calling model->setUp from inside would call the lambda again. The earlier set-up
    // runs first, so the rates set after it are the ones that remain.
    model->setUp = [modelSetUp = model->setUp, rates = o.clockRates](sim::Headset& headset) {
      if (modelSetUp) modelSetUp(headset);
      probe::SetClockRates(headset, rates);
    };
  }
  // The strings are set after the model or file has filled model->config, so they apply to the
  // configuration that Run starts.
  if (o.hasProduct) sim::SetProductString(model->config, o.product);
  if (o.hasManufacturer) sim::SetManufacturerString(model->config, o.manufacturer);
  return true;
}

// A Class 1 headset needs a product string; a descriptor file has none unless the option gives it.
bool MissingProductString(CAdapterRig& rig) {
  // Works from the requests the simulated headset recorded during the start. The high byte of
  // value is the descriptor type and the low byte the index, so 0x0350 asks for string 0x50; empty
  // data means it got no answer.
  int unanswered = 0;
  for (const auto& r : rig.headset->DescriptorRequests()) {
    const UCHAR index = static_cast<UCHAR>(r.value);
    if (r.value >> 8 == USB_STRING_DESCRIPTOR_TYPE && (index == 0x50 || index == 0x32) && r.data.empty()) ++unanswered;
  }
  // One unanswered request is not enough for the hint; there must be at least two.
  return unanswered >= 2;
}

// The status, the driver's debugger lines of the start (which say what it refused: a descriptor cut
// short, a format it cannot read), and a hint for a missing product string.
int Refused(CAdapterRig& rig, NTSTATUS status, bool productGiven) {
  std::fprintf(stderr, "corvane-probe: the driver refused the headset: status 0x%08X\n", static_cast<ULONG>(status));
  // A newline is added to a line that lacks one, so every logged line, even an empty one, ends its
  // own output line.
  for (const std::string& line : kdbg::Log())
    std::fprintf(stderr, "corvane-probe: driver: %s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
  if (!productGiven && MissingProductString(rig))
    std::fprintf(stderr,
                 "corvane-probe: the headset has no product string (string descriptors 0x50 and 0x32); "
                 "a descriptor file carries no strings: give one with --product-string TEXT\n");
  return kExitRefused;
}

// Starts the driver on the headset, takes the report and then performs the actions. The clock goes
// to manual mode before the rig is built, and the model's setUp runs before Start so that the
// driver meets the headset with its clock rates already set.
int Run(const Options& o, sim::HeadsetModel& model) {
  kclock::SetMode(kclock::Mode::Manual);
  CAdapterRig rig(model.config);
  if (model.setUp) model.setUp(*rig.headset);
  // In manual time: a start that waits (a chip's reset pulse) moves the clock.
  kdbg::Clear();
  const NTSTATUS status = clocksteps::WhileClockRuns([&rig] { return rig.Start(); });
  // Collect and the actions need a started driver, so a failed start leaves here without printing
  // a report on stdout.
  if (!NT_SUCCESS(status)) return Refused(rig, status, o.hasProduct);
  // Taken before the actions, so the report shows the state right after the start; what the
  // actions change appears in their own results.
  const probe::Report report = probe::Collect(rig);
  // Watching has to begin before the first Perform, or the control changes of that action would go
  // unseen.
  probe::WatchControlChanges(rig);
  std::vector<probe::ActionResult> results;
  for (const probe::Action& action : o.actions) results.push_back(probe::Perform(rig, action));
  // A failed action shows its status in the output but does not change the exit status, which
  // stays 0 once the driver has started.
  std::fputs((o.json ? probe::FormatJson(report, results) : probe::FormatText(report, results)).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "corvane-probe: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  // --help wins over --list-models when both are given; neither builds a headset.
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.listModels) {
    for (const std::string& name : sim::ModelNames()) std::printf("%s\n", name.c_str());
    return 0;
  }
  sim::HeadsetModel model;
  // Here the message goes out without the usage text, unlike an error from ParseOptions.
  if (!MakeHeadset(options, &model, &error)) {
    std::fprintf(stderr, "corvane-probe: %s\n", error.c_str());
    return kExitUsage;
  }
  // Returns before Run, so the driver is not started and actions on the same command line are not
  // performed. A file that cannot be opened leaves the stream failed and gives the usage exit
  // status.
  if (!options.writeDescriptors.empty()) {
    std::ofstream out(options.writeDescriptors);
    out << probe::FormatDescriptorText({model.config.deviceDescriptor, model.config.configuration});
    return out.good() ? 0 : kExitUsage;
  }
  return Run(options, model);
}
