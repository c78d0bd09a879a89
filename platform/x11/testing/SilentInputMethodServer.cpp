#include "SilentInputMethodServer.h"

#include <X11/Xatom.h>

#include <cstring>

namespace {

constexpr const char* kSelection = "@server=silent";
// What a client of the protocol asks of the selection, and the answers: a list of locales, and the X
// transport (the client then connects through client messages to the selection's owner).
constexpr const char* kLocalesTarget = "LOCALES";
constexpr const char* kLocales = "@locale=en_US.UTF-8,C.UTF-8,C";
constexpr const char* kTransportTarget = "TRANSPORT";
constexpr const char* kTransport = "@transport=X/";

}  // namespace

bool SilentInputMethodServer::Start(const std::string& display, Hang hang, std::string* error) {
  hang_ = hang;
  display_ = connection_.Open(display, error);  // a requestor's window may go before its answer
  if (display_ == nullptr) return false;
  const Window root = DefaultRootWindow(display_);
  locales_ = XInternAtom(display_, kLocalesTarget, False);
  transport_ = XInternAtom(display_, kTransportTarget, False);
  window_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(display_, kSelection, False);
  XSetSelectionOwner(display_, selection, window_, CurrentTime);
  XChangeProperty(display_, root, XInternAtom(display_, "XIM_SERVERS", False), XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&selection), 1);
  XSync(display_, False);
  const auto serve = [this](const XEvent& e) {
    if (e.type == SelectionRequest) Answer(e.xselectionrequest);
  };
  if (!connection_.Serve(serve, error)) {
    Stop();
    return false;
  }
  return true;
}

void SilentInputMethodServer::Stop() {
  connection_.Close();  // the selection goes with the connection
  display_ = nullptr;
  window_ = 0;
}

// The locales and the transport, each in the property the requestor named, of the target's type.
void SilentInputMethodServer::Answer(const XSelectionRequestEvent& request) {
  if (request.target == transport_ && hang_ == Hang::Transport) return;
  const char* text = nullptr;
  if (request.target == locales_) text = kLocales;
  if (request.target == transport_) text = kTransport;
  XEvent answer{};
  answer.xselection.type = SelectionNotify;
  answer.xselection.requestor = request.requestor;
  answer.xselection.selection = request.selection;
  answer.xselection.target = request.target;
  answer.xselection.time = request.time;
  answer.xselection.property = text != nullptr ? request.property : None;
  if (text != nullptr)
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
  XSendEvent(display_, request.requestor, False, NoEventMask, &answer);
}
