// Accessible objects of the notification area's windows.

#include "win32/oleacc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell_internal.h"
#include "win32/shell.h"

namespace {

constexpr LONG kWindowChildren = 7;  // system menu, title bar, menu bar, client, two scroll bars, grip
constexpr LONG kClientChildId = 4;   // the client, at position 3

// Constructors and SysAllocString count up, the destructor and SysFreeString count down, so a
// count that stays above zero means a reference or string not given back.
std::atomic<long> g_liveObjects{0};
std::atomic<long> g_liveStrings{0};

VARIANT Number(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class Accessible : public IAccessible {
 public:
  Accessible() { ++g_liveObjects; }
  // Virtual because Release deletes derived objects through this base class.
  virtual ~Accessible() { --g_liveObjects; }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The three interfaces are answered with the same pointer, and the reference added for it is
    // the caller's to release.
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) && !IsEqualGUID(iid, IID_IAccessible))
      return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IAccessible*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The result is kept in a local because the object, with its counter, may be gone by the
    // return.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_accChild(VARIANT, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF ? S_FALSE : E_INVALIDARG;
  }
  HRESULT accLocation(LONG*, LONG*, LONG*, LONG*, VARIANT) override { return E_INVALIDARG; }

  // The children as AccessibleChildren gives them.
  virtual std::vector<VARIANT> Children() = 0;

 private:
  // Starts at 1 for whoever creates the object, so a new object is handed out without another
  // AddRef.
  std::atomic<ULONG> references_{1};
};

// A window's client: the pager's holds the toolbar's window object, the toolbar's the icons.
class Client : public Accessible {
 public:
  explicit Client(HWND window) : window_(window) {}
  HRESULT get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    switch (winternal::TrayPartOf(window_)) {
      case winternal::TrayPart::Pager: *count = 1; break;
      case winternal::TrayPart::Toolbar: *count = static_cast<LONG>(wshell::Icons().size()); break;
      default: *count = 0;
    }
    return S_OK;
  }
  std::vector<VARIANT> Children() override;
  HRESULT get_accName(VARIANT child, BSTR* name) override {
    const wshell::Icon* icon = IconOf(child);
    // The client itself (child 0) and numbers without an icon get the base class's answer: S_FALSE
    // for the client, E_INVALIDARG for the rest.
    if (icon == nullptr) return Accessible::get_accName(child, name);
    *name = SysAllocString(icon->tip.c_str());
    return S_OK;
  }
  HRESULT accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    const wshell::Icon* icon = IconOf(child);
    if (icon == nullptr || left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_INVALIDARG;
    *left = icon->rect.left;
    *top = icon->rect.top;
    *width = icon->rect.right - icon->rect.left;
    *height = icon->rect.bottom - icon->rect.top;
    return S_OK;
  }

 private:
  // The toolbar's button numbered by the child id (from 1), or null.
  const wshell::Icon* IconOf(VARIANT child) {
    if (winternal::TrayPartOf(window_) != winternal::TrayPart::Toolbar || child.vt != VT_I4) return nullptr;
    // The list is copied into the member so that the returned pointer outlives this call; the next
    // lookup on the same object replaces it. With three icons, ids 1 to 3 give indexes 0 to 2,
    // while 0 and 4 give null.
    icons_ = wshell::Icons();
    if (child.lVal < 1 || child.lVal > static_cast<LONG>(icons_.size())) return nullptr;
    return &icons_[static_cast<size_t>(child.lVal - 1)];
  }

  HWND window_;
  std::vector<wshell::Icon> icons_;
};

// The frame around a Client. From the pager's window to an icon the way is: child 4 is the pager's
// client, whose one child is the toolbar's WindowObject, whose child 4 is the client that numbers
// the icons.
class WindowObject : public Accessible {
 public:
  explicit WindowObject(HWND window) : window_(window) {}
  HRESULT get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = kWindowChildren;
    return S_OK;
  }
  HRESULT get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > kWindowChildren) return E_INVALIDARG;
    // The other parts are plain elements without an object, hence S_FALSE. Each request for the
    // client makes a new object, whose first reference goes to the caller.
    if (child.lVal != kClientChildId) return S_FALSE;
    *out = new Client(window_);
    return S_OK;
  }
  std::vector<VARIANT> Children() override {
    std::vector<VARIANT> children;
    // The client is listed as a number too, so a caller has to pass 4 to get_accChild to reach its
    // object.
    for (LONG id = 1; id <= kWindowChildren; ++id) children.push_back(Number(id));
    return children;
  }

 private:
  HWND window_;
};

// Defined down here because it creates a WindowObject, which has to be complete by then. The
// toolbar object's first reference travels in the variant, and whoever receives the variant must
// clear it.
std::vector<VARIANT> Client::Children() {
  std::vector<VARIANT> children;
  switch (winternal::TrayPartOf(window_)) {
    case winternal::TrayPart::Pager: {
      VARIANT toolbar{};
      toolbar.vt = VT_DISPATCH;
      toolbar.pdispVal = new WindowObject(winternal::TrayToolbar());
      children.push_back(toolbar);
      break;
    }
    case winternal::TrayPart::Toolbar:
      for (size_t i = 0; i < wshell::Icons().size(); ++i) children.push_back(Number(static_cast<LONG>(i + 1)));
      break;
    default: break;
  }
  return children;
}

}  // namespace

BSTR SysAllocString(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  // The block holds a 32-bit byte count, the text and its terminator, and the caller gets the
  // address just behind the count. For "ab" the count is 4, as the terminator is left out of it.
  auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(WCHAR)));
  if (block == nullptr) return nullptr;
  block[0] = static_cast<std::uint32_t>(length * sizeof(WCHAR));
  auto* string = reinterpret_cast<WCHAR*>(block + 1);
  std::memcpy(string, text, (length + 1) * sizeof(WCHAR));
  ++g_liveStrings;
  return string;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  --g_liveStrings;
  // Steps back over the byte count to the address malloc gave, so the text must come from
  // SysAllocString.
  std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
}

HRESULT VariantClear(VARIANT* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  // The object's reference is released before the variant is emptied; a second clear then finds
  // nothing to release.
  if (variant->vt == VT_DISPATCH && variant->pdispVal != nullptr) variant->pdispVal->Release();
  *variant = VARIANT{};
  return S_OK;
}

HRESULT AccessibleObjectFromWindow(HWND window, DWORD objectId, const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (objectId != static_cast<DWORD>(OBJID_WINDOW) || winternal::TrayPartOf(window) == winternal::TrayPart::None)
    return E_FAIL;
  auto* object = new WindowObject(window);
  // On success the count goes from 1 to 2 and the Release below leaves the caller's one; on
  // failure that Release deletes the object.
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

HRESULT AccessibleChildren(IAccessible* container, LONG start, LONG count, VARIANT* children, LONG* obtained) {
  if (container == nullptr || children == nullptr || obtained == nullptr || start < 0 || count < 0) return E_INVALIDARG;
  *obtained = 0;
  // The cast requires a container made by this file, since Children is not part of IAccessible.
  std::vector<VARIANT> all = static_cast<Accessible*>(container)->Children();
  for (size_t i = 0; i < all.size(); ++i) {
    // Children outside the requested range are cleared, or their references would leak. Of seven
    // children, start 5 and count 3 give ids 6 and 7, so two are obtained and the result is
    // S_FALSE.
    if (static_cast<LONG>(i) >= start && *obtained < count) children[(*obtained)++] = all[i];
    else VariantClear(&all[i]);
  }
  return *obtained == count ? S_OK : S_FALSE;
}

namespace woleacc {

long LiveObjects() { return g_liveObjects; }
long LiveStrings() { return g_liveStrings; }

}  // namespace woleacc
