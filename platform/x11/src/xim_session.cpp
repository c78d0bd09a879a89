#include "xim_session.h"

#include <xcb-imdkit/encoding.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace wx11 {

namespace {

constexpr std::uint32_t kStyle = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;

XimSession& Of(void* self) { return *static_cast<XimSession*>(self); }

xcb_key_press_event_t ToWire(const XKeyEvent& key) {
  xcb_key_press_event_t wire{};
  wire.response_type = static_cast<std::uint8_t>(key.type);
  wire.detail = static_cast<xcb_keycode_t>(key.keycode);
  wire.sequence = static_cast<std::uint16_t>(key.serial);
  wire.time = static_cast<xcb_timestamp_t>(key.time);
  wire.root = static_cast<xcb_window_t>(key.root);
  wire.event = static_cast<xcb_window_t>(key.window);
  wire.child = static_cast<xcb_window_t>(key.subwindow);
  wire.root_x = static_cast<std::int16_t>(key.x_root);
  wire.root_y = static_cast<std::int16_t>(key.y_root);
  wire.event_x = static_cast<std::int16_t>(key.x);
  wire.event_y = static_cast<std::int16_t>(key.y);
  wire.state = static_cast<std::uint16_t>(key.state);
  wire.same_screen = key.same_screen != 0;
  return wire;
}

XKeyEvent FromWire(const xcb_key_press_event_t& wire) {
  XKeyEvent key{};
  key.type = wire.response_type & 0x7F;
  key.serial = wire.sequence;
  key.time = wire.time;
  key.root = wire.root;
  key.window = wire.event;
  key.subwindow = wire.child;
  key.x_root = wire.root_x;
  key.y_root = wire.root_y;
  key.x = wire.event_x;
  key.y = wire.event_y;
  key.state = wire.state;
  key.keycode = wire.detail;
  key.same_screen = wire.same_screen;
  return key;
}

// A server's text in UTF-8, whichever encoding it commits in.
std::string Utf8(xcb_xim_t* im, const char* text, std::uint32_t length) {
  if (xcb_xim_get_encoding(im) == XCB_XIM_UTF8_STRING) return std::string(text, length);
  static std::once_flag tables;
  std::call_once(tables, [] { xcb_compound_text_init(); });
  size_t converted = 0;
  std::unique_ptr<char, decltype(&std::free)> utf8(xcb_compound_text_to_utf8(text, length, &converted), &std::free);
  return utf8 != nullptr ? std::string(utf8.get(), converted) : std::string();
}

}  // namespace

XimSession::XimSession(xcb_connection_t* connection, int screen, const std::string& name, Window server,
                       XimListener& listener)
    : im_(xcb_xim_create(connection, screen, ("@im=" + name).c_str())), server_(server), listener_(listener) {}

XimSession::~XimSession() {
  closing_ = true;
  if (im_ == nullptr) return;
  xcb_xim_close(im_);
  xcb_xim_destroy(im_);
}

void XimSession::Begin() {
  if (im_ == nullptr) return;
  xcb_xim_im_callback callbacks{};
  callbacks.set_event_mask = &XimSession::OnEventMask;
  callbacks.forward_event = &XimSession::OnKey;
  callbacks.commit_string = &XimSession::OnCommit;
  callbacks.disconnected = &XimSession::OnDisconnected;
  xcb_xim_set_im_callback(im_, &callbacks, this);
  xcb_xim_set_use_utf8_string(im_, true);
  // The server may own its selection before it names it among the servers: the client waits for it.
  xcb_xim_open(im_, &XimSession::OnOpen, true, this);
}

bool XimSession::Handle(xcb_generic_event_t* e) { return im_ != nullptr && xcb_xim_filter_event(im_, e); }

void XimSession::OnOpen(xcb_xim_t*, void* self) { Of(self).open_ = true; }

void XimSession::MakeContext(Window client) {
  if (!open_) return;
  if (const auto it = contexts_.find(client); it != contexts_.end()) {
    it->second.dropped = false;  // wanted again while the server makes it
    return;
  }
  const auto window = static_cast<std::uint32_t>(client);
  if (!xcb_xim_create_ic(im_, &XimSession::OnContext, this, XCB_XIM_XNInputStyle, &kStyle, XCB_XIM_XNClientWindow,
                         &window, XCB_XIM_XNFocusWindow, &window, nullptr)) {
    contexts_[client] = Context{0, ContextState::Refused, false};
    return;
  }
  contexts_[client] = Context{};
  making_.push_back(client);
}

// The server made the oldest context asked for (0: it refused it).
void XimSession::OnContext(xcb_xim_t*, xcb_xic_t ic, void* self) {
  XimSession& session = Of(self);
  if (session.closing_ || session.making_.empty()) return;
  const Window client = session.making_.front();
  session.making_.pop_front();
  Context& context = session.contexts_[client];
  if (ic == 0) {
    if (context.dropped) session.contexts_.erase(client);
    else context.state = ContextState::Refused;
    return;
  }
  context.id = ic;
  context.state = ContextState::Made;
  if (context.dropped) session.DropContext(client);
}

void XimSession::OnDestroyed(xcb_xim_t*, xcb_xic_t, void*) {}

void XimSession::DropContext(Window client) {
  const auto it = contexts_.find(client);
  if (it == contexts_.end()) return;
  if (it->second.state != ContextState::Made) {
    it->second.dropped = true;
    if (it->second.state == ContextState::Refused) contexts_.erase(it);
    return;
  }
  if (focused_ == it->second.id) focused_.reset();
  xcb_xim_destroy_ic(im_, it->second.id, &XimSession::OnDestroyed, this);
  contexts_.erase(it);
}

XimSession::ContextState XimSession::StateOf(Window client) const {
  const auto it = contexts_.find(client);
  return it == contexts_.end() || it->second.dropped ? ContextState::Unasked : it->second.state;
}

bool XimSession::Wants(const XKeyEvent& key) const {
  return (forwardMask_ & (key.type == KeyPress ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE)) != 0;
}

void XimSession::Forward(const XKeyEvent& key) {
  const xcb_xic_t context = contexts_.at(key.window).id;
  Focus(context);
  xcb_key_press_event_t wire = ToWire(key);
  xcb_xim_forward_event(im_, context, &wire);
  ++forwarded_;
  xcb_xim_get_ic_values(im_, context, &XimSession::OnKeyDone, this, XCB_XIM_XNFilterEvents, nullptr);
}

// The answer to the question after a key: the server is done with the key (an error answers it too).
void XimSession::OnKeyDone(xcb_xim_t*, xcb_xic_t, xcb_im_get_ic_values_reply_fr_t*, void* self) {
  XimSession& session = Of(self);
  if (session.closing_ || session.forwarded_ == 0) return;
  --session.forwarded_;
  session.listener_.KeyAnswered();
}

// The server hears which context the keys come in before they come.
void XimSession::Focus(xcb_xic_t context) {
  if (focused_ == context) return;
  if (focused_) xcb_xim_unset_ic_focus(im_, *focused_);
  xcb_xim_set_ic_focus(im_, context);
  focused_ = context;
}

void XimSession::OnEventMask(xcb_xim_t*, xcb_xic_t, std::uint32_t forward, std::uint32_t, void* self) {
  Of(self).forwardMask_ = forward;
}

void XimSession::OnKey(xcb_xim_t*, xcb_xic_t, xcb_key_press_event_t* key, void* self) {
  const std::uint8_t type = key->response_type & 0x7F;
  if (!Of(self).closing_ && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)) Of(self).listener_.KeyBack(FromWire(*key));
}

void XimSession::OnCommit(xcb_xim_t* im, xcb_xic_t ic, std::uint32_t flag, char* text, std::uint32_t length,
                          std::uint32_t* syms, size_t count, void* self) {
  XimSession& session = Of(self);
  const Window client = session.ClientOf(ic);
  if (session.closing_ || client == 0) return;
  const KeySym sym = (flag & XCB_XIM_LOOKUP_KEYSYM) && count > 0 ? syms[0] : NoSymbol;
  const std::string utf8 = (flag & XCB_XIM_LOOKUP_CHARS) && text != nullptr ? Utf8(im, text, length) : std::string();
  session.listener_.Committed(client, utf8, sym);
}

void XimSession::OnDisconnected(xcb_xim_t*, void* self) {
  if (!Of(self).closing_) Of(self).listener_.Gone();
}

Window XimSession::ClientOf(xcb_xic_t context) const {
  for (const auto& [client, c] : contexts_)
    if (c.state == ContextState::Made && c.id == context) return client;
  return 0;
}

}  // namespace wx11
