#include "SlowInputMethodServer.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imdkit.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kName = "lumet";  // the method's name: its selection is "@server=lumet"
constexpr const char* kCommitted = "\u0268";  // what "1" commits while the method is on
char kCompoundText[] = "COMPOUND_TEXT";
constexpr std::uint16_t kBothIdsNamed = 3;      // an error's flag: the method's and the context's ids
constexpr std::uint16_t kBadSomething = 999;    // the protocol's error code for any other fault
constexpr std::uint8_t kPartFill = 0x5A;        // what the endless parts hold

}  // namespace

struct SlowInputMethodServer::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_im_t* im = nullptr;
  Quirk quirk = Quirk::Plain;
  xcb_atom_t protocol = 0, moreData = 0, connect = 0;
  xcb_atom_t overfull = 0;  // the property of the client's it fills beyond its messages
  std::atomic<xcb_window_t> client{0};  // the connection window of the client connected last
  KeyCode space = 0, one = 0;
  std::chrono::milliseconds delay{};
  std::set<xcb_im_input_context_t*> on;  // the contexts its method is on in
  xcb_im_input_context_t* heldBack = nullptr;  // where "1" committed a text it holds back
  std::optional<std::pair<std::uint16_t, std::uint16_t>> endRefused;  // the ids of a context's end it refuses
  std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;

  // The server's answer to a key it was sent, once the delay has passed (or it is stopped).
  void Answer(xcb_im_input_context_t* ic, xcb_key_press_event_t* key) {
    {
      std::unique_lock<std::mutex> guard(lock);
      if (stopped.wait_for(guard, delay, [&] { return stopping; })) return;
    }
    if (heldBack != nullptr) Commit(std::exchange(heldBack, nullptr));
    if (endRefused) SendError(endRefused->first, std::exchange(endRefused, std::nullopt)->second);
    const bool press = (key->response_type & 0x7F) == XCB_KEY_PRESS;
    if (press && key->detail == space && (key->state & XCB_MOD_MASK_SHIFT)) {
      if (!on.insert(ic).second) on.erase(ic);
      return;
    }
    if (press && key->detail == one && on.count(ic) != 0) {
      if (quirk == Quirk::CommitsWithTheNextKey) heldBack = ic;
      else Commit(ic);
      return;
    }
    xcb_im_forward_event(im, ic, key);
  }

  void Commit(xcb_im_input_context_t* ic) {
    size_t length = 0;
    std::unique_ptr<char, decltype(&std::free)> text(xcb_utf8_to_compound_text(kCommitted, std::strlen(kCommitted), &length),
                                                    &std::free);
    xcb_im_commit_string(im, ic, XCB_XIM_LOOKUP_CHARS, text.get(), static_cast<std::uint32_t>(length), 0);
  }

  // A message of the protocol to the client, in client messages (it is short).
  void SendMessage(const std::vector<std::uint8_t>& message) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 8;
    m.window = client;
    m.type = protocol;
    std::memcpy(m.data.data8, message.data(), std::min(message.size(), sizeof m.data.data8));
    xcb_send_event(connection, 0, client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  }

  // XIM_ERROR about a context, in the client's byte order (this host's).
  void SendError(std::uint16_t method, std::uint16_t context) {
    const std::uint16_t body[] = {method, context, kBothIdsNamed, kBadSomething, 0, 0};
    std::vector<std::uint8_t> message = {XCB_XIM_ERROR, 0, 0, 0};
    const std::uint16_t words = sizeof body / 4;
    std::memcpy(message.data() + 2, &words, sizeof words);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body);
    message.insert(message.end(), bytes, bytes + sizeof body);
    SendMessage(message);
  }

  // What a client sends, before the method takes it: its connection window, where the server's
  // messages go; a request of the kind the quirk refuses (a short one): the focus is answered by an
  // error at once, a context's end by one sent with the answer to the next key.
  void Follow(xcb_generic_event_t* e) {
    if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
    if (m->type == connect && m->window == window) client = m->data.data32[0];
    if (m->type != protocol || m->format != 8) return;
    const std::uint8_t opcode = m->data.data8[0];
    std::uint16_t ids[2];  // the method's and the context's, after the header
    std::memcpy(ids, m->data.data8 + 4, sizeof ids);
    if (quirk == Quirk::RefusesTheFocus && opcode == XCB_XIM_SET_IC_FOCUS) SendError(ids[0], ids[1]);
    if (quirk == Quirk::RefusesTheEnd && opcode == XCB_XIM_DESTROY_IC) endRefused.emplace(ids[0], ids[1]);
  }

  static void OnMessage(xcb_im_t*, xcb_im_client_t*, xcb_im_input_context_t* ic, const xcb_im_packet_header_fr_t* header,
                        void*, void* arg, void* user) {
    State& s = *static_cast<State*>(user);
    if (header->major_opcode == XCB_XIM_FORWARD_EVENT) {
      s.Answer(ic, static_cast<xcb_key_press_event_t*>(arg));
    } else if (header->major_opcode == XCB_XIM_DESTROY_IC) {
      s.on.erase(ic);
      if (s.heldBack == ic) s.heldBack = nullptr;
    }
  }
};

SlowInputMethodServer::SlowInputMethodServer() = default;

SlowInputMethodServer::~SlowInputMethodServer() { Stop(); }

bool SlowInputMethodServer::Start(const std::string& display, std::chrono::milliseconds delay, std::string* error,
                                  Quirk quirk) {
  Display* x = connection_.Open(display, error);
  if (x == nullptr) return false;
  XSetEventQueueOwner(x, XCBOwnsEventQueue);
  auto state = std::make_unique<State>();
  state->connection = XGetXCBConnection(x);
  state->delay = delay;
  state->quirk = quirk;
  state->protocol = XInternAtom(x, "_XIM_PROTOCOL", False);
  state->moreData = XInternAtom(x, "_XIM_MOREDATA", False);
  state->connect = XInternAtom(x, "_XIM_XCONNECT", False);
  state->overfull = XInternAtom(x, "_LUMET_TEST_OVERFULL", False);
  state->space = XKeysymToKeycode(x, XK_space);
  state->one = XKeysymToKeycode(x, XK_1);
  const int screen = DefaultScreen(x);
  state->window = xcb_generate_id(state->connection);
  xcb_create_window(state->connection, XCB_COPY_FROM_PARENT, state->window, RootWindow(x, screen), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  std::uint32_t style = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;
  const xcb_im_styles_t styles{1, &style};
  const xcb_im_trigger_keys_t none{0, nullptr};
  xcb_im_encoding_t encoding = kCompoundText;
  const xcb_im_encodings_t encodings{1, &encoding};
  xcb_compound_text_init();
  state->im = xcb_im_create(state->connection, screen, state->window, kName, XCB_IM_ALL_LOCALES, &styles, &none, &none,
                            &encodings, 0, &State::OnMessage, state.get());
  state_ = std::move(state);
  if (state_->im != nullptr) {
    xcb_im_set_use_sync_event(state_->im, true);  // a client waits for each key's answer
    xcb_im_set_use_sync_mode(state_->im, quirk == Quirk::HoldsBackSynchronous);
  }
  if (state_->im == nullptr || !xcb_im_open_im(state_->im)) {
    *error = "the test's input-method server cannot take its selection";
    Stop();
    return false;
  }
  XSync(x, False);  // its selection owned and announced
  State* served = state_.get();
  const auto serve = [served](xcb_generic_event_t* e) {
    served->Follow(e);
    xcb_im_filter_event(served->im, e);
  };
  if (!connection_.ServeXcb(serve, error)) {
    Stop();
    return false;
  }
  return true;
}

bool SlowInputMethodServer::SendEndlessParts(int count) {
  if (state_ == nullptr || state_->client == 0) return false;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 8;
  m.window = state_->client;
  m.type = state_->moreData;
  std::memset(m.data.data8, kPartFill, sizeof m.data.data8);
  for (int i = 0; i < count; ++i)
    xcb_send_event(state_->connection, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  xcb_flush(state_->connection);
  return true;
}

bool SlowInputMethodServer::SendOverfullProperties(int count, size_t bytes) {
  if (state_ == nullptr || state_->client == 0) return false;
  const xcb_atom_t property = state_->overfull;
  const std::vector<std::uint8_t> fill(bytes, kPartFill);
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = state_->client;
  m.type = state_->protocol;
  m.data.data32[0] = 0;  // the length of its message
  m.data.data32[1] = property;
  for (int i = 0; i < count; ++i) {
    xcb_change_property(state_->connection, XCB_PROP_MODE_APPEND, m.window, property, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(fill.size()), fill.data());
    xcb_send_event(state_->connection, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  }
  xcb_flush(state_->connection);
  return true;
}

// A key's answer waiting for its delay ends at once; the method closes with the connection, and its
// selection goes.
void SlowInputMethodServer::Stop() {
  if (state_ != nullptr) {
    {
      std::lock_guard<std::mutex> guard(state_->lock);
      state_->stopping = true;
    }
    state_->stopped.notify_all();
  }
  State* state = state_.get();
  connection_.Close([state](Display*) {
    if (state == nullptr || state->im == nullptr) return;
    xcb_im_close_im(state->im);
    xcb_im_destroy(state->im);
  });
  state_.reset();
}
