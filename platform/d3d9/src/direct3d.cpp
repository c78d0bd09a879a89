// The Direct3D object: the one adapter's display mode, checks and capabilities, device creation.

#include "d3d9/control.h"
#include "device.h"
#include "win32/window.h"

namespace d3dint {

namespace {

constexpr UINT kRefreshRate = 60;
// The desktop's format, which every check compares with.
constexpr D3DFORMAT kDisplayFormat = D3DFMT_X8R8G8B8;

bool IsColourFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// The focus window stands in when the device window is null, and the one chosen must be a live
// window. Sides must lie in 1..kMaxSurfaceSide, and a back-buffer count of 0 is accepted as well
// as 1. A zeroed SwapEffect fails, because D3DSWAPEFFECT_DISCARD is 1. The depth format is checked
// only when EnableAutoDepthStencil is set.
bool ValidParameters(const D3DPRESENT_PARAMETERS& p, HWND focus) {
  const HWND window = p.hDeviceWindow != nullptr ? p.hDeviceWindow : focus;
  return window != nullptr && ::IsWindow(window) && p.Windowed && p.BackBufferWidth > 0 && p.BackBufferHeight > 0 &&
         p.BackBufferWidth <= kMaxSurfaceSide && p.BackBufferHeight <= kMaxSurfaceSide &&
         IsColourFormat(p.BackBufferFormat) && p.BackBufferCount <= 1 && p.MultiSampleType == D3DMULTISAMPLE_NONE &&
         p.SwapEffect >= D3DSWAPEFFECT_DISCARD && p.SwapEffect <= D3DSWAPEFFECT_COPY &&
         (!p.EnableAutoDepthStencil || p.AutoDepthStencilFormat == D3DFMT_D16);
}

// Declares no data of its own. Each method returns an injected result first, before arguments are
// checked or an output is written.
class Direct3DImpl final : public RefCounted<IDirect3D9> {
 public:
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (Injected(wd3d::Call::GetAdapterDisplayMode)) return InjectedResult(wd3d::Call::GetAdapterDisplayMode);
    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{static_cast<UINT>(::GetSystemMetrics(SM_CXSCREEN)),
                           static_cast<UINT>(::GetSystemMetrics(SM_CYSCREEN)), kRefreshRate, kDisplayFormat};
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL) override {
    if (Injected(wd3d::Call::CheckDeviceType)) return InjectedResult(wd3d::Call::CheckDeviceType);
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    return type == D3DDEVTYPE_HAL && displayFormat == kDisplayFormat && IsColourFormat(backBufferFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (Injected(wd3d::Call::CheckDeviceFormat)) return InjectedResult(wd3d::Call::CheckDeviceFormat);
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || adapterFormat != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    // The usage is compared as a whole value, not bit by bit, so depth-stencil combined with
    // another flag falls through and ends as not available. This branch comes before the colour
    // test since D16 is not a colour format.
    if (usage == D3DUSAGE_DEPTHSTENCIL)
      return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
    const bool colour = IsColourFormat(checkFormat) && (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE);
    // Render-target usage is granted to surfaces but not to textures; with usage 0 both kinds
    // pass.
    const bool target = usage == D3DUSAGE_RENDERTARGET && resourceType == D3DRTYPE_SURFACE;
    return colour && (usage == 0 || target) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (Injected(wd3d::Call::GetDeviceCaps)) return InjectedResult(wd3d::Call::GetDeviceCaps);
    if (adapter != D3DADAPTER_DEFAULT || caps == nullptr) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = wd3d::Caps();
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
    if (Injected(wd3d::Call::CreateDevice)) return InjectedResult(wd3d::Call::CreateDevice);
    // Checked on its own because the next line writes through it; from there on a failure leaves
    // the caller with a null device.
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || parameters == nullptr || !ValidParameters(*parameters, focusWindow))
      return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of software and hardware must be set: no flag, mixed, or two flags together
    // equals neither constant and is refused.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
      return D3DERR_INVALIDCALL;
    if (processing == D3DCREATE_HARDWARE_VERTEXPROCESSING && (wd3d::Caps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0)
      return D3DERR_NOTAVAILABLE;
    DeviceImpl* made = DeviceImpl::Make(*parameters);
    if (made == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
    // Reached only once the device exists, so the flags of a failed creation are not noted.
    NoteBehaviorFlags(behaviorFlags);
    *device = made;
    return D3D_OK;
  }
};

}  // namespace

}  // namespace d3dint

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // Failure is a null pointer here, as there is no HRESULT to return; an SDK version other than
  // the header's D3D_SDK_VERSION counts as failure.
  if (d3dint::Injected(wd3d::Call::Direct3DCreate9) || sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new d3dint::Direct3DImpl();
}
