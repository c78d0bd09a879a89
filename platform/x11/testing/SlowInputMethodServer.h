#pragma once
// An input-method server of the tests' own that answers every key it is sent after a delay (a slow
// server on a loaded machine), on its own connection and thread, through xcb-imdkit's server side (the
// protocol as the desktop input frameworks serve it). It asks its clients to forward keys
// synchronously, each waiting for its answer, as uim-xim does. Its method starts off; Shift+Space turns it on
// in an input context, and then the key "1" commits "ɨ" (as compound text); every other key it gives
// back as it is. Start returns once it owns its selection and XIM_SERVERS names it; stopped, its
// connection closes and its selection goes.
//
// A quirk makes it a server that does more than the protocol asks, or other than it: it holds the text
// of "1" back until the next key comes (after its answer to "1", and before its answer to that key, in
// whatever context); it answers the focus coming to a context with an error about that context
// besides, or a context's end with one sent with its answer to the next key (in another context); or
// it sends its texts and keys with the synchronous flag and holds back what it sends next until the
// client answered the last such message, as uim-xim does. And
// it can send its client what a broken server sends: parts of a message that never ends, or
// properties that hold more than the messages naming them.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "OwnConnection.h"

class SlowInputMethodServer {
 public:
  static constexpr const char* kModifiers = "@im=lumet";  // a program's XMODIFIERS that names it
  enum class Quirk { Plain, CommitsWithTheNextKey, RefusesTheFocus, RefusesTheEnd, HoldsBackSynchronous };

  SlowInputMethodServer();
  ~SlowInputMethodServer();
  SlowInputMethodServer(const SlowInputMethodServer&) = delete;
  SlowInputMethodServer& operator=(const SlowInputMethodServer&) = delete;

  // False (with `error` set) when the display cannot be opened or the server cannot take its selection.
  bool Start(const std::string& display, std::chrono::milliseconds delay, std::string* error,
             Quirk quirk = Quirk::Plain);
  void Stop();

  // To the client connected last: `count` parts of a message (_XIM_MOREDATA) whose end never comes; or
  // `count` messages naming a property of its that holds `bytes` bytes each, beyond the length they
  // name (none). False while no client has connected.
  bool SendEndlessParts(int count);
  bool SendOverfullProperties(int count, size_t bytes);

  struct State;  // the server's method, on the connection's thread

 private:
  OwnConnection connection_;
  std::unique_ptr<State> state_;
};
