/*
 * Merges records pulled from the library and the shell with events pushed through callbacks into
 * one text log. Flush keeps a separate position in each pulled source, so no record is written
 * twice, and the callbacks go through Line, which flushes first. With no open file the positions
 * still advance and the text is dropped.
 */
#include "EventLog.h"

#include "framework/EndpointKinds.h"
#include "quenlink/SimQuenlink.h"
#include "win32/system.h"
#include "win32/text.h"

namespace lumet {

namespace {

std::string Utf8(const std::u16string& text) { return wtext::ToUtf8(text); }

// The first speaker of the mask: the channel a test sound plays on.
int ChannelOf(std::uint32_t speakerMask) {
  // The lowest set bit wins: mask 0x6 gives channel 1, and an empty mask gives -1.
  for (int channel = 0; channel < 32; ++channel)
    if (speakerMask & (1u << channel)) return channel;
  return -1;
}

std::string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return Utf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

}  // namespace

EventLog::~EventLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EventLog::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

std::string EventLog::EndpointName(std::int32_t device) {
  // An unknown number triggers a fresh scan of all endpoints; one the scan does not list is logged
  // as "Unknown#<device>".
  if (kinds_.find(device) == kinds_.end())
    for (const simql::EndpointInfo& endpoint : simql::Endpoints()) kinds_[endpoint.number] = endpoint.kind;
  const auto known = kinds_.find(device);
  const std::string kind = known != kinds_.end() ? Utf8(EndpointKindName(known->second)) : "Unknown";
  return kind + "#" + std::to_string(device);
}

void EventLog::Flush() {
  for (const simql::LogEntry& entry : simql::LogSince(lastSequence_)) {
    // Advanced before the filter below, so skipped entries are not read again.
    lastSequence_ = entry.sequence;
    if (entry.set != 1) continue;
    std::string line = "write " + EndpointName(entry.device) + " " + Utf8(entry.key);
    if (!entry.args.empty() && entry.args != u"-") line += "[" + Utf8(entry.args) + "]";
    line += " " + Utf8(entry.value);
    if (entry.result != 0) line += " refused " + std::to_string(entry.result);
    Put(line);
  }
  // The range is fetched once, before the loop, so counting up inside it is harmless.
  for (const simql::TestSound& sound : simql::TestSoundsSince(soundsSeen_)) {
    ++soundsSeen_;
    Put("play " + std::to_string(ChannelOf(sound.speakerMask)) + " " + FileNameOf(sound.path));
    playing_ = true;
  }
  // This list holds the launches from the start, so the index carries on from the previous flush.
  const std::vector<wsys::ShellCall> launches = wsys::ShellCalls();
  for (; launchesSeen_ < launches.size(); ++launchesSeen_) {
    const wsys::ShellCall& launch = launches[launchesSeen_];
    Put("launch " + Utf8(launch.file) + (launch.parameters.empty() ? "" : " " + Utf8(launch.parameters)));
  }
  // Checked after new sounds are logged, so one that began and ended between two flushes still
  // gets both its lines.
  if (playing_ && !simql::IsTestSoundPlaying()) {
    playing_ = false;
    Put("play stop");
  }
}

void EventLog::Line(const std::string& text) {
  Flush();
  Put(text);
}

void EventLog::Message(const std::u16string& textKey) { Line("message " + Utf8(textKey)); }

void EventLog::OnWindowOpened(CxSkinDialog& dialog) { Line("open " + Utf8(dialog.GetDisplayName())); }

void EventLog::OnWindowClosed(CxSkinDialog& dialog, int result) {
  Line("close " + Utf8(dialog.GetDisplayName()) + " " + std::to_string(result));
}

void EventLog::OnInstanceMessage(WPARAM flags) { Line("instance " + std::to_string(flags)); }

void EventLog::Put(const std::string& text) {
  if (file_ == nullptr) return;
  std::fputs((text + "\n").c_str(), file_);
  std::fflush(file_);
}

}  // namespace lumet
