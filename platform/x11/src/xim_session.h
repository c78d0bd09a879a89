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
// the context of the window they arrived in, synchronously and one at a time, as Xlib's own client
// does: the server answers each key with the key itself, the text it commits, or nothing, and says it
// is done with it before it sees the next. (Servers hold back what they send with the synchronous
// flag while an earlier such message waits for the client's word, as uim-xim does: with several keys
// in flight, their texts would come after the server said it was done with each of them.) Before a
// key goes to another context than the last one's, the server is told of the focus and asked the
// method's values: what it says before that answer is about the focus, not about the key.
//
// The server's answers are charged to the requests they are about, in the order the server takes
// them: a reply to the oldest request of its kind, an error to the one its ids name (a context's id:
// the key forwarded there, or the context's end; the method's alone: the context being made, or the
// question after the focus). Messages longer than the server reads from client messages go through
// properties of its connection window, named from a ring longer than the number of requests the
// caller leaves unanswered at once (kMaxUnanswered), so that no property is written again before the
// server read it. What the session keeps of the server's messages while they come in parts, or beyond
// the length the server named, is bounded: a server that sends more is left as one that ended.
//
// Not xcb-imdkit's client: it opens every method with an empty locale, in which uim-xim types nothing,
// and it does not tell when the server is done with a key it took without a word.

#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wx11 {

// Requests (contexts being made, the key, the question after the focus) a caller leaves unanswered by
// the server at most.
inline constexpr int kMaxUnanswered = 16;

// What a session hears from its server, told to its owner as it comes.
class XimListener {
 public:
  // The server refused the method, or spoke what the session cannot read.
  virtual void Refused() = 0;
  // The server's connection window went (the server ended), or it sent more than the session keeps.
  virtual void Gone() = 0;
  // The server gives a key back as it is (its `display` unset) in the context of `client` (0: one the
  // session does not know): the key types as the keyboard gives it.
  virtual void KeyBack(Window client, const XKeyEvent& key) = 0;
  // The server commits a text (UTF-8) and a keysym (NoSymbol without one) in the context of `client`.
  virtual void Committed(Window client, const std::string& text, KeySym sym) = 0;
  // The server is done with the key forwarded to it (or refused it).
  virtual void KeyAnswered(bool refused) = 0;

 protected:
  ~XimListener() = default;
};

class XimSession {
 public:
  // The server that owns `selection` through `server`, on `connection` (whose XFixes events about the
  // selection the caller follows itself).
  // `userLocale`: the process's character type, whose language the method is opened in where the
  // server lists it.
  XimSession(Display* connection, Atom selection, Window server, const std::string& userLocale,
             XimListener& listener);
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
  // Requests the server has not answered (contexts, the key, the focus's question; a context's end
  // holds back nothing): the caller asks for more contexts only below kMaxUnanswered.
  int Unanswered() const;
  // Whether a key was forwarded that the server has not answered: the next one waits for it.
  bool KeyInFlight() const;
  void MakeContext(Window client);
  void DropContext(Window client);
  ContextState StateOf(Window client) const;
  // Whether the server asks for keys of this kind (press, release).
  bool Wants(const XKeyEvent& key) const;
  // Forwards the key to the context of its window, which was made, while no key is in flight; it goes
  // out once the server answered the question after the focus, where the focus moves to that context.
  void Forward(const XKeyEvent& key);

 private:
  // Refused: the server refused the method; Ended: it sent more than the session keeps.
  enum class Step { Locales, Transport, Connection, Protocol, Method, Encoding, Open, Refused, Ended };
  struct Context {
    std::uint16_t id = 0;
    ContextState state = ContextState::Making;
    bool dropped = false;  // dropped while the server made it: destroyed once made
  };
  // A request the server answers (its reply, or an error instead), in the order asked.
  struct Asked {
    enum class Kind { Context, Focus, Key, Destroy };
    Kind kind = Kind::Key;
    Window client = 0;             // the window a context is made for
    std::uint16_t context = 0;     // the context a key goes to, the focus comes to, or that ends
    std::optional<XKeyEvent> key;  // a key not yet sent: it waits for the focus's answer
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
  void OnError(const std::vector<std::uint8_t>& body);
  void OnContextRefused(Window client);
  void OnFocusTaken();
  void DropWaitingKey(std::uint16_t context);
  // Takes the oldest request the server has not answered that `about` is true of.
  std::optional<Asked> Take(const std::function<bool(const Asked&)>& about);
  static bool IsContext(const Asked& a) { return a.kind == Asked::Kind::Context; }
  static bool IsFocus(const Asked& a) { return a.kind == Asked::Kind::Focus; }
  static bool IsSentKey(const Asked& a) { return a.kind == Asked::Kind::Key && !a.key; }
  static bool IsDestroy(const Asked& a) { return a.kind == Asked::Kind::Destroy; }
  void Refuse();
  void Drop();
  void Send(std::uint8_t opcode, const std::vector<std::uint8_t>& body);
  void SendBytes(const std::vector<std::uint8_t>& message);
  void SendKey(std::uint16_t context, const XKeyEvent& key);
  void SendSyncReply(std::uint16_t context);
  bool Focus(std::uint16_t context);
  Window ClientOf(std::uint16_t context) const;

  Display* const x_;
  const Atom selection_;
  const Window server_;
  const std::string userLocale_;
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
  size_t unreadBytes_ = 0;                            // in all of unread_
  std::string locale_;
  std::uint16_t method_ = 0;
  int styleId_ = -1, clientId_ = -1, focusId_ = -1;  // the context attributes' numbers (-1: not offered)
  bool compoundText_ = false;  // the server commits compound text, not UTF-8
  std::uint32_t forwardMask_ = KeyPressMask;
  std::map<Window, Context> contexts_;
  std::deque<Asked> asked_;  // the requests the server has not answered, in order
  std::optional<std::uint16_t> focused_;  // the context the server was last told has the focus
};

}  // namespace wx11
