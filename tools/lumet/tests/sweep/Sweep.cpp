/*
 * Presses the controls of a view while the simulated device refuses writes, and compares what the
 * windows show right after with what they show once opened afresh. Walk drives Row, which arms a
 * refusal, presses, counts the keys written and hands the looks to Judge. The rows share one
 * device and one set of files, so each starts from what the last one left. anew_ carries the
 * latest fresh look from row to row, which spares Judge a showing when nothing it rests on has
 * changed.
 */
#include "Sweep.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/PanorelApp.h"
#include "app/SettingFile.h"
#include "framework/DriverInstance.h"
#include "win32/file.h"
#include "win32/text.h"

namespace sweep {

namespace {

constexpr const char* kDataFolder = "ProgramData/Panorel";  // the program's settings, profiles, presets

struct RefusalRow {
  simql::WriteRefusal device;
  const char* name;
  int keysJudged;  // a press is judged when it wrote at least these keys
};
// By Refusal. A press of one key with its first write taken is a press the device took whole: it is
// judged too, so that a press that leaves the window behind the device is named itself, not the next.
constexpr RefusalRow kRefusals[] = {
    {simql::WriteRefusal::Every, "every write refused", 1},
    {simql::WriteRefusal::AllButFirst, "first write taken", 1},
    {simql::WriteRefusal::OnlyFirst, "first write refused", 2},
};

}  // namespace

Sweep::Sweep(Program& program, std::string fixture) : viewer_(program, std::move(fixture), failures_) {}

std::string Sweep::World(Refusal refusal) const {
  // The refusal's name is part of the text, so a look kept under one refusal is not taken for
  // another's, even with the same state and files.
  std::string world = simql::StateText() + kRefusals[static_cast<int>(refusal)].name;
  std::error_code error;
  // The error code makes a missing folder an empty walk instead of an exception. A changed file
  // order would only make two worlds unequal, which costs one more showing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(wfile::Root()) / kDataFolder, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    world += entry.path().string() + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  return world;
}

std::string Sweep::Judge(const View& view, const Look& before, const std::vector<Snapshot>& after, Refusal refusal) {
  const std::string world = World(refusal);
  if (refusal == Refusal::Every && before.world == world && viewer_.Differences(view, after, before.looks).empty())
    return "";
  // A kept look can only clear a press: when it differs, the view is shown anew and that
  // comparison gives the answer.
  if (anew_ && anew_->world == world && viewer_.Differences(view, after, anew_->looks).empty()) return "";
  std::vector<Snapshot> looks = viewer_.StillsShownAnew(view);
  const std::string differences = viewer_.Differences(view, after, looks);
  // The world is read again because the showing itself may have changed state or files.
  anew_ = Look{World(refusal), std::move(looks)};
  return differences;
}

int Sweep::Row(const View& view, const std::u16string& path, Kind kind, Refusal refusal) {
  const RefusalRow& row = kRefusals[static_cast<int>(refusal)];
  if (!viewer_.Prepare(view)) return -1;
  const Look before{World(refusal), viewer_.Stills(view)};
  // Taken after the looks, so that writes made while preparing and settling do not count as the
  // press's.
  const long sequence = viewer_.LastSequence();
  simql::RefuseWrites(row.device);
  int keys = -1;
  if (viewer_.Press(view, path, kind)) {
    const std::vector<Snapshot> after = viewer_.Stills(view);
    // Counted after the looks, which let posted work finish, and before Judge, whose showing anew
    // may write too.
    keys = Viewer::KeysWrittenSince(sequence);
    if (keys >= row.keysJudged) {
      ++judged_[static_cast<int>(refusal)];
      const std::string differences = ListeningKept() + Judge(view, before, after, refusal);
      if (!differences.empty())
        failures_.push_back(viewer_.Fixture() + " " + view.Name() + " " + wtext::ToUtf8(path) + " (" + row.name +
                            "): " + differences);
    }
  }
  // Lifted only now, so Judge shows the view anew under the same refusal; a press that failed
  // passes here as well.
  simql::RefuseWrites(simql::WriteRefusal::None);
  return keys;
}

void Sweep::Walk(const View& view) {
  anew_.reset();
  if (!viewer_.Prepare(view)) return;
  for (const std::u16string& path : viewer_.Pressable(view)) {
    const Kind kind = viewer_.KindAt(view, path);
    if (kind == Kind::None) {
      ++unreachable_;
      continue;
    }
    ++controls_;
    // Both -1 (no press could be made) and 0 (nothing written) end the control here.
    if (Row(view, path, kind, Refusal::Every) <= 0) {
      ++unjudged_;
      continue;
    }
    // A result of 3 leads on to the third row; a result of 1 does not, as no second key is left
    // for the device to take.
    if (Row(view, path, kind, Refusal::FirstTaken) >= 2) Row(view, path, kind, Refusal::FirstRefused);
  }
}

// Listening is a state of the device that no read shows: the program keeps it in its settings, which
// the listen boxes show. A start or stop the device refused leaves them as the device is.
std::string Sweep::ListeningKept() const {
  const CPanorelApp* app = GetPanorelApp();
  const CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  CDriverInstance* driver = GetDriverInstance();
  if (settings == nullptr || driver == nullptr) return "";
  const struct {
    DeviceRole role;
    int CSettingFile::*setting;
    const char* name;
  } kInputs[] = {{DeviceRole::MicIn, &CSettingFile::MicInListenToDevice, "MicIn"},
                 {DeviceRole::LineIn, &CSettingFile::LineInListenToDevice, "LineIn"},
                 {DeviceRole::AuxIn, &CSettingFile::AuxInListenToDevice, "AuxIn"}};
  const std::vector<DeviceRecord> list = driver->GetDeviceList();
  std::string differences;
  for (const auto& input : kInputs) {
    // A negative index means no device has the role; it must not reach the list below.
    const std::int32_t index = driver->GetRoleIndex(input.role);
    if (index < 0) continue;
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == list[static_cast<std::size_t>(index)].identity.deviceNumber &&
          endpoint.listening != (settings->*input.setting != 0))
        differences += std::string(input.name) + " listening " + (endpoint.listening ? "1" : "0") + " kept as " +
                       std::to_string(settings->*input.setting) + "; ";
  }
  return differences;
}

std::string Sweep::Summary() const {
  return viewer_.Fixture() + ": " + std::to_string(controls_) + " controls pressed, " + std::to_string(unjudged_) +
         " of them wrote nothing; judged " + std::to_string(judged_[0]) + " with every write refused, " +
         std::to_string(judged_[1]) + " with the first taken, " + std::to_string(judged_[2]) +
         " with the first refused; " + std::to_string(unreachable_) + " controls never in reach";
}

}  // namespace sweep
