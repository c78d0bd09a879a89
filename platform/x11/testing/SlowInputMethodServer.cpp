#include "SlowInputMethodServer.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imdkit.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

constexpr const char* kName = "lumet";  // the method's name: its selection is "@server=lumet"
constexpr const char* kCommitted = "\u0268";  // what "1" commits while the method is on
char kCompoundText[] = "COMPOUND_TEXT";

}  // namespace

struct SlowInputMethodServer::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_im_t* im = nullptr;
  KeyCode space = 0, one = 0;
  std::chrono::milliseconds delay{};
  std::set<xcb_im_input_context_t*> on;  // the contexts its method is on in
  std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;

  // The server's answer to a key it was sent, once the delay has passed (or it is stopped).
  void Answer(xcb_im_input_context_t* ic, xcb_key_press_event_t* key) {
    {
      std::unique_lock<std::mutex> guard(lock);
      if (stopped.wait_for(guard, delay, [&] { return stopping; })) return;
    }
    const bool press = (key->response_type & 0x7F) == XCB_KEY_PRESS;
    if (press && key->detail == space && (key->state & XCB_MOD_MASK_SHIFT)) {
      if (!on.insert(ic).second) on.erase(ic);
      return;
    }
    if (press && key->detail == one && on.count(ic) != 0) {
      size_t length = 0;
      std::unique_ptr<char, decltype(&std::free)> text(xcb_utf8_to_compound_text(kCommitted, std::strlen(kCommitted), &length),
                                                      &std::free);
      xcb_im_commit_string(im, ic, XCB_XIM_LOOKUP_CHARS, text.get(), static_cast<std::uint32_t>(length), 0);
      return;
    }
    xcb_im_forward_event(im, ic, key);
  }

  static void OnMessage(xcb_im_t*, xcb_im_client_t*, xcb_im_input_context_t* ic, const xcb_im_packet_header_fr_t* header,
                        void*, void* arg, void* user) {
    if (header->major_opcode == XCB_XIM_FORWARD_EVENT)
      static_cast<State*>(user)->Answer(ic, static_cast<xcb_key_press_event_t*>(arg));
    else if (header->major_opcode == XCB_XIM_DESTROY_IC)
      static_cast<State*>(user)->on.erase(ic);
  }
};

SlowInputMethodServer::SlowInputMethodServer() = default;

SlowInputMethodServer::~SlowInputMethodServer() { Stop(); }

bool SlowInputMethodServer::Start(const std::string& display, std::chrono::milliseconds delay, std::string* error) {
  Display* x = connection_.Open(display, error);
  if (x == nullptr) return false;
  XSetEventQueueOwner(x, XCBOwnsEventQueue);
  auto state = std::make_unique<State>();
  state->connection = XGetXCBConnection(x);
  state->delay = delay;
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
  if (state_->im != nullptr) xcb_im_set_use_sync_event(state_->im, true);  // a client waits for each key's answer
  if (state_->im == nullptr || !xcb_im_open_im(state_->im)) {
    *error = "the test's input-method server cannot take its selection";
    Stop();
    return false;
  }
  XSync(x, False);  // its selection owned and announced
  State* served = state_.get();
  if (!connection_.ServeXcb([served](xcb_generic_event_t* e) { xcb_im_filter_event(served->im, e); }, error)) {
    Stop();
    return false;
  }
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
