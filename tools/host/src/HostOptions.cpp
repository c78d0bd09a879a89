/*
 * Turns the command line into HostOptions and the options into a headset model. ParseHostOptions
 * walks the arguments, fetches a value where TakesValue says so, and lets Apply store it; only
 * then does CheckCombination judge the options against each other. MakeHeadset is a separate later
 * step that looks up a built-in model or reads a descriptor file. Failures come back as false with
 * a message for the user, and *options may by then be partly filled.
 */
#include "host/HostOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "DescriptorFile.h"

namespace host {

namespace {

// Upper limits of one hour; the milliseconds, 3600000, still fit a LONG.
constexpr ULONG kMaxSeconds = 3600;
constexpr LONG kMaxMs = 3600 * 1000;

const char kUsage[] =
    "usage: corvane-host [--model NAME | --descriptors FILE] [options]\n"
    "\n"
    "Loads the Corvane driver on a simulated USB headset as the operating system loads it (driver\n"
    "entry, add-device, start) and works with its filters.\n"
    "\n"
    "  --model NAME            a built-in headset (--list-models names them; default: stereo, the\n"
    "                          generic Class 1 headset)\n"
    "  --descriptors FILE      a recorded headset (hex bytes: the device descriptor, then the whole\n"
    "                          configuration descriptor; '#' starts a comment)\n"
    "  --product-string TEXT   the product string of a recorded headset\n"
    "  --topology              print the topology filter and the wave filters\n"
    "  --play IN.wav --out OUT.wav\n"
    "                          play IN.wav through the render pin; OUT.wav gets the headset's OUT\n"
    "                          packets from the file's first frame on, in the device's format\n"
    "  --tail-ms MS            silence played after the file (default 1000 on a headset with a\n"
    "                          software render chain, 0 otherwise)\n"
    "  --unplug-after MS       pull the headset out MS milliseconds into the playback\n"
    "  --record OUT.wav --seconds N\n"
    "                          record N seconds from the capture pin\n"
    "  --list-models           the built-in headsets, one a line\n"
    "  --help                  this text\n"
    "\n"
    "Time is simulated: the headset's frames pass as fast as the driver keeps up. Exit status 0 when\n"
    "everything asked for was done, 1 for bad input or when the driver refused.\n";

bool ParseNumber(const std::string& text, long long maximum, long long* value) {
  // strtoll would accept a sign, and "-1" must not get through as the value that means "not given"
  // in HostOptions.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // Refuses overflow (errno), trailing text such as "12ms", and numbers above the limit. *value is
  // written only when all of it passed.
  if (errno != 0 || *end != '\0' || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// Has to match the branches of Apply that use their value: an option handled there but not listed
// here would get an empty string, and its argument would be taken for the next option.
const char* const kValueOptions[] = {"--model", "--descriptors", "--product-string", "--play", "--out",
                                     "--record", "--seconds", "--unplug-after", "--tail-ms"};

bool TakesValue(const std::string& arg) {
  for (const char* option : kValueOptions)
    if (arg == option) return true;
  return false;
}

// The number checks are part of the conditions, so a bad number falls through to the final else
// like an unknown option; the caller words the message by TakesValue. "--seconds 0" is refused
// that way, while "--tail-ms 0" is stored and differs from the default -1.
bool Apply(const std::string& arg, const std::string& value, HostOptions* o) {
  long long number = 0;
  if (arg == "--model") o->model = value, o->modelGiven = true;
  else if (arg == "--descriptors") o->descriptors = value;
  else if (arg == "--product-string") o->hasProduct = true, o->product = std::u16string(value.begin(), value.end());
  else if (arg == "--play") o->play = value;
  else if (arg == "--out") o->out = value;
  else if (arg == "--record") o->record = value;
  else if (arg == "--seconds" && ParseNumber(value, kMaxSeconds, &number) && number > 0) o->seconds = static_cast<ULONG>(number);
  else if (arg == "--unplug-after" && ParseNumber(value, kMaxMs, &number)) o->unplugAfterMs = static_cast<LONG>(number);
  else if (arg == "--tail-ms" && ParseNumber(value, kMaxMs, &number)) o->tailMs = static_cast<LONG>(number);
  else if (arg == "--topology") o->topology = true;
  else if (arg == "--list-models") o->listModels = true;
  else if (arg == "--help") o->help = true;
  else return false;
  return true;
}

// Reports the first rule broken. "Not given" is read from the values themselves: an empty path,
// zero seconds (which Apply does not accept) or a negative unplug time. The model has a default
// name, so it needs its own modelGiven flag.
bool CheckCombination(const HostOptions& o, std::string* error) {
  if (o.modelGiven && !o.descriptors.empty()) *error = "give one of --model and --descriptors";
  else if (o.play.empty() != o.out.empty()) *error = "--play and --out go together";
  else if (o.record.empty() != (o.seconds == 0)) *error = "--record and --seconds go together";
  else if (o.unplugAfterMs >= 0 && o.play.empty()) *error = "--unplug-after needs --play";
  else return true;
  return false;
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Checked before the index moves on, so argv is not read past its last argument.
    if (TakesValue(arg) && i + 1 >= argc) {
      *error = arg + " needs a value";
      return false;
    }
    // The next argument is taken as it stands, even if it looks like an option: "--play --out"
    // makes "--out" the input file.
    const std::string value = TakesValue(arg) ? argv[++i] : "";
    if (!Apply(arg, value, o)) {
      *error = TakesValue(arg) ? "bad " + arg + " value '" + value + "'" : "unknown option " + arg;
      return false;
    }
  }
  // Help and the model list skip the combination check, but a bad argument anywhere on the line
  // has already failed above.
  return o->help || o->listModels || CheckCombination(*o, error);
}

const char* HostUsage() { return kUsage; }

bool MakeHeadset(const HostOptions& o, sim::HeadsetModel* model, std::string* error) {
  // A descriptor file takes precedence. Without one, the model name is looked up, which is the
  // default unless --model was given.
  if (o.descriptors.empty()) {
    if (sim::FindModel(o.model, model)) return true;
    *error = "no model '" + o.model + "' (--list-models names them)";
    return false;
  }
  probe::DescriptorSet set;
  // The model is not touched until the file has been read successfully.
  if (!probe::ReadDescriptorFile(o.descriptors, &set, error)) return false;
  model->name = o.descriptors;
  model->config.deviceDescriptor = set.device;
  model->config.configuration = set.configuration;
  // Done after the descriptors are in place, and only for a recorded headset; a built-in model
  // keeps its own strings.
  if (o.hasProduct) sim::SetProductString(model->config, o.product);
  return true;
}

}  // namespace host
