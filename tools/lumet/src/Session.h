#pragma once
// What a scripted session of the lumet program shares with its verbs: the options it was started
// with, the user's input and the event log.

#include <string>

#include "EventLog.h"
#include "uitest/Input.h"

namespace lumet {

struct Options {
  std::string fixture;    // --fixture NAME ("" : the saved state, else "headset")
  std::string data;       // --data DIR
  std::string png;        // --png DIR ("" : a png line cannot be done)
  std::string script;     // --script FILE
  std::string log;        // --log FILE
  bool x11 = false;
};

struct Session {
  Options options;
  uitest::Input input;
  EventLog log;
};

}  // namespace lumet
