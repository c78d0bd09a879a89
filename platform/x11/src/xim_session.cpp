#include "xim_session.h"

#include <X11/Xatom.h>
#include <xcb-imdkit/encoding.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

namespace wx11 {

namespace {

// The protocol's messages (major opcodes) the client sends or reads.
enum Opcode : std::uint8_t {
  kConnect = 1,
  kConnectReply = 2,
  kAuthRequired = 10,
  kAuthNg = 14,
  kError = 20,
  kOpen = 30,
  kOpenReply = 31,
  kSetEventMask = 37,
  kEncodingNegotiation = 38,
  kEncodingNegotiationReply = 39,
  kGetImValues = 44,
  kGetImValuesReply = 45,
  kCreateIc = 50,
  kCreateIcReply = 51,
  kDestroyIc = 52,
  kDestroyIcReply = 53,
  kSetIcFocus = 58,
  kUnsetIcFocus = 59,
  kForwardEvent = 60,
  kSync = 61,
  kSyncReply = 62,
  kCommit = 63,
};

constexpr std::uint16_t kSynchronous = 1;  // the receiver says when it is done with the message
constexpr std::uint16_t kLookupChars = 2;  // a commit's text
constexpr std::uint16_t kLookupKeysym = 4;  // a commit's keysym
constexpr std::uint16_t kMethodNamed = 1, kContextNamed = 2;  // the ids an error names
constexpr std::uint16_t kProtocolMajor = 1;
constexpr std::uint32_t kPreeditNothing = 0x0008, kStatusNothing = 0x0400;  // the context's input style
constexpr size_t kClientMessageBytes = 20;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kWireEventBytes = 32;
constexpr long kWholeProperty = 0x10000;  // in 32-bit units: more than a message holds
constexpr size_t kRingSize = 2 * kMaxUnanswered;
// The longest message the protocol carries (its length counts four-byte words in 16 bits), and what
// the session keeps of what properties brought beyond the lengths named: a few such messages.
constexpr size_t kLongestMessage = kHeaderBytes + 4 * 0xFFFF;
constexpr size_t kMostUnread = 4 * kLongestMessage;

constexpr const char* kLocalesPrefix = "@locale=";
constexpr const char* kXTransport = "X/";
constexpr const char* kCompoundText = "COMPOUND_TEXT";
// UTF-8 by the name of its codeset (as Xlib's clients ask for it), then compound text, which every
// server has.
constexpr const char* kEncodings[] = {"UTF-8", kCompoundText};
constexpr const char* kStyleName = "inputStyle";
constexpr const char* kClientName = "clientWindow";
constexpr const char* kFocusName = "focusWindow";

// A message's body in the client's (the host's) byte order, padded to four bytes.
class Writer {
 public:
  Writer& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Writer& U16(std::uint16_t v) { return Raw(&v, sizeof v); }
  Writer& U32(std::uint32_t v) { return Raw(&v, sizeof v); }
  Writer& Raw(const void* data, size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
  }
  Writer& Pad() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a message's body; past its end it reads zeros and is no longer Ok().
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::string Text(size_t size) {
    if (!Has(size)) return "";
    std::string text(reinterpret_cast<const char*>(bytes_.data()) + at_, size);
    at_ += size;
    return text;
  }
  void Skip(size_t size) { at_ = Has(size) ? at_ + size : bytes_.size(); }
  // Past the padding of an item of `size` bytes that began at a four-byte boundary.
  void Pad(size_t size) { Skip((4 - size % 4) % 4); }
  size_t At() const { return at_; }
  bool Ok() const { return ok_; }

 private:
  bool Has(size_t size) {
    ok_ = ok_ && at_ + size <= bytes_.size();
    return ok_;
  }
  template <typename T>
  T Get() {
    T value{};
    if (!Has(sizeof value)) return value;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

  const std::vector<std::uint8_t>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A key as the protocol carries it: the X server's own event, in the client's byte order.
void WriteKey(Writer& out, const XKeyEvent& key) {
  out.U8(static_cast<std::uint8_t>(key.type)).U8(static_cast<std::uint8_t>(key.keycode));
  out.U16(static_cast<std::uint16_t>(key.serial)).U32(static_cast<std::uint32_t>(key.time));
  out.U32(static_cast<std::uint32_t>(key.root)).U32(static_cast<std::uint32_t>(key.window));
  out.U32(static_cast<std::uint32_t>(key.subwindow));
  for (const int v : {key.x_root, key.y_root, key.x, key.y}) out.U16(static_cast<std::uint16_t>(v));
  out.U16(static_cast<std::uint16_t>(key.state)).U8(key.same_screen ? 1 : 0).U8(0);
}

XKeyEvent ReadKey(Reader& in) {
  XKeyEvent key{};
  key.type = in.U8() & 0x7F;
  key.keycode = in.U8();
  key.serial = in.U16();
  key.time = in.U32();
  key.root = in.U32();
  key.window = in.U32();
  key.subwindow = in.U32();
  for (int* v : {&key.x_root, &key.y_root, &key.x, &key.y}) *v = static_cast<std::int16_t>(in.U16());
  key.state = in.U16();
  key.same_screen = in.U8() != 0 ? True : False;
  in.Skip(1);
  return key;
}

// The protocol's short string: its length in one byte, then its bytes.
void WriteShortString(Writer& out, const std::string& text) {
  const size_t size = std::min<size_t>(text.size(), 255);
  out.U8(static_cast<std::uint8_t>(size)).Raw(text.data(), size);
}

// The locale to open the method in, of those the server lists ("@locale=en_US,ja_JP,..."): the
// user's language and country (of `user`, the process's character type) where it lists them, else its
// first.
std::string ChooseLocale(const std::string& listed, const std::string& user) {
  std::string names = listed.rfind(kLocalesPrefix, 0) == 0 ? listed.substr(std::strlen(kLocalesPrefix)) : listed;
  std::vector<std::string> offered;
  std::istringstream in(names);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) offered.push_back(name);
  const std::string own = user.substr(0, user.find_first_of(".@"));
  if (std::find(offered.begin(), offered.end(), own) != offered.end()) return own;
  return offered.empty() ? own : offered.front();
}

std::string CompoundTextToUtf8(const std::string& text) {
  static std::once_flag tables;
  std::call_once(tables, [] { xcb_compound_text_init(); });
  size_t size = 0;
  std::unique_ptr<char, decltype(&std::free)> utf8(xcb_compound_text_to_utf8(text.data(), text.size(), &size),
                                                  &std::free);
  return utf8 != nullptr ? std::string(utf8.get(), size) : std::string();
}

// A property's whole value (deleted once read); empty when there is none.
std::vector<std::uint8_t> TakeProperty(Display* x, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint8_t> bytes;
  if (XGetWindowProperty(x, window, property, 0, kWholeProperty, True, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success && data != nullptr && format == 8)
    bytes.assign(data, data + items);
  if (data != nullptr) XFree(data);
  return bytes;
}

}  // namespace

XimSession::XimSession(Display* connection, Atom selection, Window server, const std::string& userLocale,
                       XimListener& listener)
    : x_(connection), selection_(selection), server_(server), userLocale_(userLocale), listener_(listener) {}

XimSession::~XimSession() {
  if (serverWindow_ != 0) XSelectInput(x_, serverWindow_, NoEventMask);
  if (own_ != 0) XDestroyWindow(x_, own_);
}

void XimSession::Begin() {
  const char* names[] = {"_XIM_PROTOCOL", "_XIM_MOREDATA", "_XIM_XCONNECT", "LOCALES", "TRANSPORT"};
  Atom atoms[std::size(names)] = {};
  XInternAtoms(x_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
  protocol_ = atoms[0];
  moreData_ = atoms[1];
  connect_ = atoms[2];
  locales_ = atoms[3];
  transport_ = atoms[4];
  for (size_t i = 0; i < kRingSize; ++i)
    ring_.push_back(XInternAtom(x_, ("_LUMET_XIM_" + std::to_string(i)).c_str(), False));
  own_ = XCreateWindow(x_, DefaultRootWindow(x_), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  step_ = Step::Locales;
  Convert(locales_);
}

void XimSession::Convert(Atom target) { XConvertSelection(x_, selection_, target, target, own_, CurrentTime); }

bool XimSession::Handle(const XEvent& e) {
  if (e.type == DestroyNotify && e.xdestroywindow.window == serverWindow_ && serverWindow_ != 0) {
    listener_.Gone();
    return true;
  }
  if (e.xany.window != own_) return false;
  if (e.type == SelectionNotify) OnConverted(e.xselection);
  else if (e.type == ClientMessage) OnClientMessage(e.xclient);
  return true;
}

// The server's locales, then its transports: the method's locale, and the X transport, through
// which the session asks for the server's connection window.
void XimSession::OnConverted(const XSelectionEvent& e) {
  if (step_ != Step::Locales && step_ != Step::Transport) return;
  const Atom asked = step_ == Step::Locales ? locales_ : transport_;
  if (e.target != asked) return;
  const std::vector<std::uint8_t> bytes = e.property != None ? TakeProperty(x_, own_, e.property) : std::vector<std::uint8_t>();
  const std::string text(bytes.begin(), bytes.end());
  if (step_ == Step::Locales) {
    locale_ = ChooseLocale(text, userLocale_);
    step_ = Step::Transport;
    Convert(transport_);
    return;
  }
  if (text.find(kXTransport) == std::string::npos) {
    Refuse();
    return;
  }
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = server_;
  m.xclient.message_type = connect_;
  m.xclient.format = 32;
  m.xclient.data.l[0] = static_cast<long>(own_);  // the client's window; transport version 0.0
  step_ = Step::Connection;
  XSendEvent(x_, server_, False, NoEventMask, &m);
}

// The server's connection window, and the size up to which it reads a message from client messages
// (one, or several): from transport version 0.2 on it names it, else it is one client message's.
void XimSession::OnConnected(const XClientMessageEvent& m) {
  if (step_ != Step::Connection) return;
  serverWindow_ = static_cast<Window>(m.data.l[0]);
  const bool named = m.data.l[1] == 0 && m.data.l[2] >= 2 && m.data.l[3] > 0;
  boundary_ = named ? static_cast<size_t>(m.data.l[3]) : kClientMessageBytes;
  XSelectInput(x_, serverWindow_, StructureNotifyMask);  // its end
  step_ = Step::Protocol;
  Writer body;
  body.U8(std::endian::native == std::endian::little ? 'l' : 'B').U8(0).U16(kProtocolMajor).U16(0).U16(0);
  Send(kConnect, body.Bytes());
}

void XimSession::OnClientMessage(const XClientMessageEvent& m) {
  if (step_ == Step::Ended) return;
  if (m.message_type == connect_) {
    OnConnected(m);
    return;
  }
  if (m.message_type == moreData_ && m.format == 8) {
    if (partial_.size() + kClientMessageBytes > kLongestMessage) {
      Drop();  // parts of no message the protocol has
      return;
    }
    partial_.insert(partial_.end(), m.data.b, m.data.b + kClientMessageBytes);
    return;
  }
  if (m.message_type != protocol_) return;
  std::vector<std::uint8_t> bytes;
  bytes.swap(partial_);
  if (m.format == 8) {
    bytes.insert(bytes.end(), m.data.b, m.data.b + kClientMessageBytes);
  } else if (m.format == 32) {
    // Its bytes lie in a property, which may hold what the server appended after them: that is kept
    // for the next message that names the property.
    const auto length = static_cast<size_t>(m.data.l[0]);
    const auto property = static_cast<Atom>(m.data.l[1]);
    std::vector<std::uint8_t>& unread = unread_[property];
    const std::vector<std::uint8_t> more = TakeProperty(x_, own_, property);
    unread.insert(unread.end(), more.begin(), more.end());
    const size_t taken = std::min(length, unread.size());
    bytes.assign(unread.begin(), unread.begin() + static_cast<long>(taken));
    unread.erase(unread.begin(), unread.begin() + static_cast<long>(taken));
    unreadBytes_ = unreadBytes_ + more.size() - taken;
    if (unread.empty()) unread_.erase(property);
    if (unreadBytes_ > kMostUnread) {
      Drop();
      return;
    }
  }
  Read(bytes);
}

// The messages in what a transfer brought (a message's padding, a client message's unused end, dropped).
void XimSession::Read(const std::vector<std::uint8_t>& bytes) {
  size_t at = 0;
  while (at + kHeaderBytes <= bytes.size() && step_ != Step::Refused && step_ != Step::Ended) {
    std::uint16_t words = 0;
    std::memcpy(&words, bytes.data() + at + 2, sizeof words);
    const size_t end = at + kHeaderBytes + 4 * static_cast<size_t>(words);
    if (end > bytes.size() || bytes[at] == 0) return;  // no message (a client message's unused end)
    Dispatch(bytes[at], std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at + kHeaderBytes),
                                                  bytes.begin() + static_cast<long>(end)));
    at = end;
  }
}

void XimSession::Dispatch(std::uint8_t opcode, const std::vector<std::uint8_t>& body) {
  switch (opcode) {
    case kConnectReply: OnProtocol(); return;
    case kOpenReply: OnMethod(body); return;
    case kEncodingNegotiationReply: OnEncoding(body); return;
    case kSetEventMask: OnEventMask(body); return;
    case kCreateIcReply: OnContext(body); return;
    case kForwardEvent: OnKey(body); return;
    case kCommit: OnCommit(body); return;
    case kSync: {
      Reader in(body);
      in.U16();
      SendSyncReply(in.U16());
      return;
    }
    case kSyncReply:
      if (Take(IsSentKey)) listener_.KeyAnswered(false);
      return;
    case kGetImValuesReply:
      if (Take(IsFocus)) OnFocusTaken();
      return;
    case kDestroyIcReply: Take(IsDestroy); return;
    case kError: OnError(body); return;
    case kAuthRequired:
    case kAuthNg: Refuse(); return;
    default: return;  // pre-edit, status and geometry of a style the contexts do not have; replies not waited for
  }
}

// The protocol's connection is made: the method is opened in the locale chosen.
void XimSession::OnProtocol() {
  if (step_ != Step::Protocol) return;
  step_ = Step::Method;
  Writer open;
  WriteShortString(open, locale_);
  Send(kOpen, open.Pad().Bytes());
}

// The method is open: the numbers of the context attributes the session gives, then the encoding.
void XimSession::OnMethod(const std::vector<std::uint8_t>& body) {
  if (step_ != Step::Method) return;
  Reader in(body);
  method_ = in.U16();
  in.Skip(in.U16());  // the method's attributes
  const size_t contextBytes = in.U16();
  in.U16();
  const size_t end = in.At() + contextBytes;
  while (in.Ok() && in.At() + 6 <= end) {
    const std::uint16_t id = in.U16();
    in.U16();  // its type
    const size_t length = in.U16();
    const std::string name = in.Text(length);
    in.Pad(2 + length);
    if (name == kStyleName) styleId_ = id;
    if (name == kClientName) clientId_ = id;
    if (name == kFocusName) focusId_ = id;
  }
  if (!in.Ok() || styleId_ < 0 || clientId_ < 0 || focusId_ < 0) {
    Refuse();
    return;
  }
  step_ = Step::Encoding;
  Writer names;
  for (const char* name : kEncodings) WriteShortString(names, name);
  const auto namesBytes = static_cast<std::uint16_t>(names.Bytes().size());
  Writer negotiation;
  negotiation.U16(method_).U16(namesBytes).Raw(names.Bytes().data(), namesBytes).Pad().U16(0).U16(0);
  Send(kEncodingNegotiation, negotiation.Bytes());
}

void XimSession::OnEncoding(const std::vector<std::uint8_t>& body) {
  if (step_ != Step::Encoding) return;
  Reader in(body);
  in.U16();
  in.U16();  // by name
  const auto index = static_cast<std::int16_t>(in.U16());
  compoundText_ = index < 0 || index >= static_cast<int>(std::size(kEncodings)) ||
                  std::strcmp(kEncodings[index], kCompoundText) == 0;
  step_ = Step::Open;
}

void XimSession::OnEventMask(const std::vector<std::uint8_t>& body) {
  Reader in(body);
  in.Skip(4);
  forwardMask_ = in.U32();
}

void XimSession::MakeContext(Window client) {
  if (step_ != Step::Open) return;
  if (const auto it = contexts_.find(client); it != contexts_.end()) {
    it->second.dropped = false;  // wanted again while the server makes it
    return;
  }
  contexts_[client] = Context{};
  asked_.push_back(Asked{Asked::Kind::Context, client, 0, std::nullopt});
  Writer body;
  body.U16(method_).U16(24);
  body.U16(static_cast<std::uint16_t>(styleId_)).U16(4).U32(kPreeditNothing | kStatusNothing);
  body.U16(static_cast<std::uint16_t>(clientId_)).U16(4).U32(static_cast<std::uint32_t>(client));
  body.U16(static_cast<std::uint16_t>(focusId_)).U16(4).U32(static_cast<std::uint32_t>(client));
  Send(kCreateIc, body.Bytes());
}

void XimSession::OnContext(const std::vector<std::uint8_t>& body) {
  const std::optional<Asked> asked = Take(IsContext);
  if (!asked) return;
  Reader in(body);
  in.U16();
  const Window client = asked->client;
  Context& context = contexts_[client];
  context.id = in.U16();
  context.state = ContextState::Made;
  if (context.dropped) DropContext(client);
}

void XimSession::DropContext(Window client) {
  const auto it = contexts_.find(client);
  if (it == contexts_.end()) return;
  if (it->second.state != ContextState::Made) {
    it->second.dropped = true;
    if (it->second.state == ContextState::Refused) contexts_.erase(it);
    return;
  }
  if (focused_ == it->second.id) focused_.reset();
  Writer body;
  body.U16(method_).U16(it->second.id);
  Send(kDestroyIc, body.Bytes());
  asked_.push_back(Asked{Asked::Kind::Destroy, 0, it->second.id, std::nullopt});
  DropWaitingKey(it->second.id);
  contexts_.erase(it);
}

XimSession::ContextState XimSession::StateOf(Window client) const {
  const auto it = contexts_.find(client);
  return it == contexts_.end() || it->second.dropped ? ContextState::Unasked : it->second.state;
}

bool XimSession::Wants(const XKeyEvent& key) const {
  return (forwardMask_ & (key.type == KeyPress ? KeyPressMask : KeyReleaseMask)) != 0;
}

bool XimSession::KeyInFlight() const {
  return std::any_of(asked_.begin(), asked_.end(), [](const Asked& a) { return a.kind == Asked::Kind::Key; });
}

void XimSession::Forward(const XKeyEvent& key) {
  const std::uint16_t context = contexts_.at(key.window).id;
  Asked asked{Asked::Kind::Key, key.window, context, std::nullopt};
  if (Focus(context)) asked.key = key;
  else SendKey(context, key);
  asked_.push_back(asked);
}

void XimSession::SendKey(std::uint16_t context, const XKeyEvent& key) {
  Writer body;
  body.U16(method_).U16(context).U16(kSynchronous).U16(0);
  WriteKey(body, key);
  Send(kForwardEvent, body.Bytes());
}

// The server hears which context the keys come in before they come, then is asked the method's values
// (none named: the answer alone counts), which it answers after it took the focus (true).
bool XimSession::Focus(std::uint16_t context) {
  if (focused_ == context) return false;
  Writer body;
  if (focused_) {
    body.U16(method_).U16(*focused_);
    Send(kUnsetIcFocus, body.Bytes());
  }
  Writer focus;
  focus.U16(method_).U16(context);
  Send(kSetIcFocus, focus.Bytes());
  focused_ = context;
  Writer question;
  question.U16(method_).U16(0);
  Send(kGetImValues, question.Bytes());
  asked_.push_back(Asked{Asked::Kind::Focus, 0, context, std::nullopt});
  return true;
}

// A key that waits for the focus of a context that ends goes nowhere: it is refused (its window went).
void XimSession::DropWaitingKey(std::uint16_t context) {
  const auto waiting = std::find_if(asked_.begin(), asked_.end(), [context](const Asked& a) {
    return a.kind == Asked::Kind::Key && a.key && a.context == context;
  });
  if (waiting == asked_.end()) return;
  asked_.erase(waiting);
  listener_.KeyAnswered(true);
}

// The server took the focus: the key that waited for it goes.
void XimSession::OnFocusTaken() {
  for (Asked& asked : asked_) {
    if (asked.kind == Asked::Kind::Focus) return;  // it waits for a later focus
    if (asked.kind != Asked::Kind::Key || !asked.key) continue;
    SendKey(asked.context, *asked.key);
    asked.key.reset();
    return;
  }
}

// A key the server gives back; it waits for the session to say it took it where it asks so.
void XimSession::OnKey(const std::vector<std::uint8_t>& body) {
  if (body.size() < 8 + kWireEventBytes) return;
  Reader in(body);
  in.U16();
  const std::uint16_t context = in.U16();
  const std::uint16_t flag = in.U16();
  in.U16();
  const XKeyEvent key = ReadKey(in);
  if (key.type == KeyPress || key.type == KeyRelease) listener_.KeyBack(ClientOf(context), key);
  if (flag & kSynchronous) SendSyncReply(context);
}

void XimSession::OnCommit(const std::vector<std::uint8_t>& body) {
  Reader in(body);
  in.U16();
  const std::uint16_t context = in.U16();
  const std::uint16_t flag = in.U16();
  KeySym sym = NoSymbol;
  if (flag & kLookupKeysym) {
    in.U16();
    sym = in.U32();
  }
  std::string text;
  if (flag & kLookupChars) text = in.Text(in.U16());
  if (!in.Ok()) return;
  if (compoundText_) text = CompoundTextToUtf8(text);
  const Window client = ClientOf(context);
  if (client != 0) listener_.Committed(client, text, sym);
  if (flag & kSynchronous) SendSyncReply(context);
}

// An error answers the request it is about, in place of its reply: while the method opens, the
// opening. Then by the ids it names: a context's, the key forwarded there or that context's end (the
// focus of a context has no reply: the key waits for the question after it, so an error about the
// focus is no key's); the method's alone, the context being made or the question after the focus. An
// error that names neither, or another method, is about nothing the session waits for.
void XimSession::OnError(const std::vector<std::uint8_t>& body) {
  if (step_ != Step::Open) {
    Refuse();
    return;
  }
  Reader in(body);
  const std::uint16_t method = in.U16();
  const std::uint16_t context = in.U16();
  const std::uint16_t named = in.U16();
  if (!in.Ok() || ((named & kMethodNamed) && method != method_)) return;
  std::optional<Asked> asked;
  if (named & kContextNamed)
    asked = Take([context](const Asked& a) { return (IsSentKey(a) || IsDestroy(a)) && a.context == context; });
  else if (named & kMethodNamed)
    asked = Take([](const Asked& a) { return IsContext(a) || IsFocus(a); });
  if (!asked) return;
  if (IsContext(*asked)) OnContextRefused(asked->client);
  if (IsFocus(*asked)) OnFocusTaken();
  if (IsSentKey(*asked)) listener_.KeyAnswered(true);
}

void XimSession::OnContextRefused(Window client) {
  if (contexts_[client].dropped) contexts_.erase(client);
  else contexts_[client].state = ContextState::Refused;
}

// The request the server answers. It takes the requests in order: the ends of contexts asked before
// that one are behind it too, whether it replied to them or not.
std::optional<XimSession::Asked> XimSession::Take(const std::function<bool(const Asked&)>& about) {
  const auto it = std::find_if(asked_.begin(), asked_.end(), about);
  if (it == asked_.end()) return std::nullopt;
  Asked asked = std::move(*it);
  asked_.erase(std::remove_if(asked_.begin(), it, IsDestroy), it + 1);
  return asked;
}

int XimSession::Unanswered() const {
  return static_cast<int>(std::count_if(asked_.begin(), asked_.end(), [](const Asked& a) { return !IsDestroy(a); }));
}

void XimSession::Refuse() {
  step_ = Step::Refused;
  listener_.Refused();
}

// A server that sends more than the session keeps is left as one that ended.
void XimSession::Drop() {
  step_ = Step::Ended;
  partial_ = {};
  unread_.clear();
  unreadBytes_ = 0;
  listener_.Gone();
}

Window XimSession::ClientOf(std::uint16_t context) const {
  for (const auto& [client, c] : contexts_)
    if (c.state == ContextState::Made && c.id == context) return client;
  return 0;
}

// The session is done with what the server sent with the synchronous flag.
void XimSession::SendSyncReply(std::uint16_t context) {
  Writer body;
  body.U16(method_).U16(context);
  Send(kSyncReply, body.Bytes());
}

void XimSession::Send(std::uint8_t opcode, const std::vector<std::uint8_t>& body) {
  Writer message;
  message.U8(opcode).U8(0).U16(static_cast<std::uint16_t>((body.size() + 3) / 4)).Raw(body.data(), body.size()).Pad();
  SendBytes(message.Bytes());
}

// A message up to the server's boundary goes in client messages (several where it is longer than
// one holds); a longer one in a property of the server's window, named in a client message.
void XimSession::SendBytes(const std::vector<std::uint8_t>& message) {
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = serverWindow_;
  m.xclient.message_type = protocol_;
  m.xclient.format = 8;
  if (message.size() > boundary_) {
    const Atom property = ring_[nextProperty_];
    nextProperty_ = (nextProperty_ + 1) % ring_.size();
    XChangeProperty(x_, serverWindow_, property, XA_STRING, 8, PropModeAppend, message.data(),
                    static_cast<int>(message.size()));
    m.xclient.format = 32;
    m.xclient.data.l[0] = static_cast<long>(message.size());
    m.xclient.data.l[1] = static_cast<long>(property);
    XSendEvent(x_, serverWindow_, False, NoEventMask, &m);
    return;
  }
  for (size_t at = 0; at < message.size(); at += kClientMessageBytes) {
    const size_t size = std::min(kClientMessageBytes, message.size() - at);
    std::memset(m.xclient.data.b, 0, sizeof m.xclient.data.b);
    std::memcpy(m.xclient.data.b, message.data() + at, size);
    m.xclient.message_type = at + size < message.size() ? moreData_ : protocol_;
    XSendEvent(x_, serverWindow_, False, NoEventMask, &m);
  }
}

}  // namespace wx11
