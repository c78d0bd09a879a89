#pragma once
// One input-method server, reached through the X Input Method protocol over the X connection of its
// caller (the server's "X/" transport), as a client that never waits for the server: every message
// goes out as it is made, and every message of the server is taken as it arrives, from the events the
// caller hands over. The caller's thread is the only one that touches the session.
//
// The method opens in steps, each the answer to the last: the server's locales and transport (its
// selection converted), its connection window, the protocol's connection, the method in a locale the
// server lists (the user's, else its first), and the encoding of its text, UTF-8 where the server has
// it (compound text is converted). Then each window the caller names gets an input context (no pre-edit
// or status of the server's own in it), and keys the server asks for (its event mask) are forwarded to
// the context of the window they arrived in, synchronously: the server answers each key with the key
// itself, the text it commits, or nothing, and then says it is done with it. Messages longer than the
// server reads from client messages go through properties of its connection window, named from a ring
// longer than the number of requests the caller leaves unanswered at once (kMaxUnanswered), so that no
// property is written again before the server read it.
//
// Not xcb-imdkit's client: it opens every method with an empty locale, in which uim-xim types nothing,
// and it does not tell when the server is done with a key it took without a word.

#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wx11 {

// Requests (contexts and keys) a caller leaves unanswered by the server at most.
inline constexpr int kMaxUnanswered = 16;

// What a session hears from its server, told to its owner as it comes.
class XimListener {
 public:
  // The server refused the method, or spoke what the session cannot read.
  virtual void Refused() = 0;
  // The server's connection window went (the server ended).
  virtual void Gone() = 0;
  // The server gives a key back as it is (its `display` unset): the key types as the keyboard gives it.
  virtual void KeyBack(const XKeyEvent& key) = 0;
  // The server commits a text (UTF-8) and a keysym (NoSymbol without one) in the context of `client`.
  virtual void Committed(Window client, const std::string& text, KeySym sym) = 0;
  // The server is done with the oldest key forwarded to it (or refused it).
  virtual void KeyAnswered(bool refused) = 0;

 protected:
  ~XimListener() = default;
};

class XimSession {
 public:
  // The server that owns `selection` through `server`, on `connection` (whose XFixes events about the
  // selection the caller follows itself).
  XimSession(Display* connection, Atom selection, Window server, XimListener& listener);
  // Destroys the session's window; nothing is asked of the server.
  ~XimSession();
  XimSession(const XimSession&) = delete;
  XimSession& operator=(const XimSession&) = delete;

  // Starts opening the method.
  void Begin();
  // Takes an event of the connection; false when it is not the session's.
  bool Handle(const XEvent& e);
  Window Server() const { return server_; }

  // What became of a window's context.
  enum class ContextState { Unasked, Making, Made, Refused };

  bool Open() const { return step_ == Step::Open; }
  // Contexts asked for and keys forwarded that the server has not answered: the caller asks for more
  // only below kMaxUnanswered.
  int Unanswered() const { return static_cast<int>(making_.size()) + forwarded_; }
  void MakeContext(Window client);
  void DropContext(Window client);
  ContextState StateOf(Window client) const;
  // Whether the server asks for keys of this kind (press, release).
  bool Wants(const XKeyEvent& key) const;
  // Forwards the key to the context of its window, which was made.
  void Forward(const XKeyEvent& key);

 private:
  enum class Step { Locales, Transport, Connection, Protocol, Method, Encoding, Open, Refused };
  struct Context {
    std::uint16_t id = 0;
    ContextState state = ContextState::Making;
    bool dropped = false;  // dropped while the server made it: destroyed once made
  };

  void Convert(Atom target);
  void OnConverted(const XSelectionEvent& e);
  void OnConnected(const XClientMessageEvent& m);
  void OnProtocol();
  void OnClientMessage(const XClientMessageEvent& m);
  void Read(const std::vector<std::uint8_t>& bytes);
  void Dispatch(std::uint8_t opcode, const std::vector<std::uint8_t>& body);
  void OnMethod(const std::vector<std::uint8_t>& body);
  void OnEncoding(const std::vector<std::uint8_t>& body);
  void OnContext(const std::vector<std::uint8_t>& body);
  void OnEventMask(const std::vector<std::uint8_t>& body);
  void OnKey(const std::vector<std::uint8_t>& body);
  void OnCommit(const std::vector<std::uint8_t>& body);
  void OnError();
  void OnKeyAnswered(bool refused);
  void Refuse();
  void Send(std::uint8_t opcode, const std::vector<std::uint8_t>& body);
  void SendBytes(const std::vector<std::uint8_t>& message);
  void SendSyncReply(std::uint16_t context);
  void Focus(std::uint16_t context);
  Window ClientOf(std::uint16_t context) const;

  Display* const x_;
  const Atom selection_;
  const Window server_;
  XimListener& listener_;
  Window own_ = 0;           // the session's connection window, where the server's messages come
  Window serverWindow_ = 0;  // the server's connection window
  Step step_ = Step::Locales;
  Atom protocol_ = 0, moreData_ = 0, connect_ = 0, locales_ = 0, transport_ = 0;
  std::vector<Atom> ring_;  // the properties of long messages, in turn
  size_t nextProperty_ = 0;
  size_t boundary_ = 0;  // the longest message the server reads from client messages
  std::vector<std::uint8_t> partial_;  // the parts of a message that came so far
  std::map<Atom, std::vector<std::uint8_t>> unread_;  // what a property brought beyond its message
  std::string locale_;
  std::uint16_t method_ = 0;
  int styleId_ = -1, clientId_ = -1, focusId_ = -1;  // the context attributes' numbers (-1: not offered)
  bool compoundText_ = false;  // the server commits compound text, not UTF-8
  std::uint32_t forwardMask_ = KeyPressMask;
  std::map<Window, Context> contexts_;
  std::deque<Window> making_;  // contexts asked for and not answered, in order
  std::optional<std::uint16_t> focused_;  // the context the server was last told has the focus
  int forwarded_ = 0;          // keys forwarded and not answered
};

}  // namespace wx11
