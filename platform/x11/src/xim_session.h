#pragma once
// One input-method server, reached through xcb-imdkit's X Input Method client on a connection of its
// caller's: every message goes out as it is made and every message of the server is taken as it
// arrives, from the events the caller hands over, so nothing waits for the server. The caller's
// thread is the only one that touches the session.
//
// Each window the caller names gets an input context (no pre-edit or status of the server's own in
// it); the keys the server asks for (its event mask) go to the context of the window they arrived in,
// synchronously: the server answers each with the key itself, the text it commits, or nothing. The
// client does not tell when the server is done with a key it answered with nothing, so each key is
// followed by a question about its context: the server answers its messages in turn, so the answer to
// the question says that the key before it was dealt with.

#include <X11/Xlib.h>
#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace wx11 {

// What a session hears from its server, told to its owner as it comes.
class XimListener {
 public:
  // The server ended the protocol's connection.
  virtual void Gone() = 0;
  // The server gives a key back as it is (its `display` unset): the key types as the keyboard gives it.
  virtual void KeyBack(const XKeyEvent& key) = 0;
  // The server commits a text (UTF-8) and a keysym (NoSymbol without one) in the context of `client`.
  virtual void Committed(Window client, const std::string& text, KeySym sym) = 0;
  // The server is done with the oldest key forwarded to it.
  virtual void KeyAnswered() = 0;

 protected:
  ~XimListener() = default;
};

class XimSession {
 public:
  // The server of the method `name` (XMODIFIERS' "@im=" value), whose selection `server` owns, on
  // `connection` (whose XFixes events about the selection the caller follows itself).
  XimSession(xcb_connection_t* connection, int screen, const std::string& name, Window server, XimListener& listener);
  // Leaves the server; nothing waits for it.
  ~XimSession();
  XimSession(const XimSession&) = delete;
  XimSession& operator=(const XimSession&) = delete;

  // Starts opening the method (it opens once the server answers).
  void Begin();
  // Takes an event of the connection; false when it is not the session's.
  bool Handle(xcb_generic_event_t* e);
  Window Server() const { return server_; }

  // What became of a window's context.
  enum class ContextState { Unasked, Making, Made, Refused };

  bool Open() const { return open_; }
  void MakeContext(Window client);
  void DropContext(Window client);
  ContextState StateOf(Window client) const;
  // Whether the server asks for keys of this kind (press, release).
  bool Wants(const XKeyEvent& key) const;
  // Forwards the key to the context of its window, which was made.
  void Forward(const XKeyEvent& key);

 private:
  struct Context {
    xcb_xic_t id = 0;
    ContextState state = ContextState::Making;
    bool dropped = false;  // dropped while the server made it: destroyed once made
  };

  static void OnOpen(xcb_xim_t* im, void* self);
  static void OnContext(xcb_xim_t* im, xcb_xic_t ic, void* self);
  static void OnDestroyed(xcb_xim_t* im, xcb_xic_t ic, void* self);
  static void OnKeyDone(xcb_xim_t* im, xcb_xic_t ic, xcb_im_get_ic_values_reply_fr_t* reply, void* self);
  static void OnEventMask(xcb_xim_t* im, xcb_xic_t ic, std::uint32_t forward, std::uint32_t sync, void* self);
  static void OnKey(xcb_xim_t* im, xcb_xic_t ic, xcb_key_press_event_t* key, void* self);
  static void OnCommit(xcb_xim_t* im, xcb_xic_t ic, std::uint32_t flag, char* text, std::uint32_t length,
                       std::uint32_t* syms, size_t count, void* self);
  static void OnDisconnected(xcb_xim_t* im, void* self);
  void Focus(xcb_xic_t context);
  Window ClientOf(xcb_xic_t context) const;

  xcb_xim_t* const im_;
  const Window server_;
  XimListener& listener_;
  bool open_ = false;
  bool closing_ = false;  // the library may answer what was pending while it is closed: not heard
  std::uint32_t forwardMask_ = XCB_EVENT_MASK_KEY_PRESS;
  std::map<Window, Context> contexts_;
  std::deque<Window> making_;  // contexts asked for and not answered, in order
  std::optional<xcb_xic_t> focused_;  // the context the server was last told has the focus
  int forwarded_ = 0;                  // keys forwarded and not answered
};

}  // namespace wx11
