// The device: resource creation, copies between surfaces, state, clears and drawing.

#include "device.h"

#include <algorithm>
#include <cstring>

namespace d3dint {

namespace {

// State calls check their arguments and store them in the vertex state, the pixel state, the
// viewport or the bound buffer and texture; a refused call leaves what was stored unchanged.
// DrawPrimitive brings all of it together: it turns the stream's bytes into processed vertices and
// hands triangles to DrawTriangle with a view of the back buffer. It needs an open scene, while
// clears and copies do not. UpdateSurface brings pixels in from system memory and
// GetRenderTargetData takes the finished picture back out.
constexpr std::uint16_t kFarDepth = 0xFFFF;
constexpr std::uint32_t kOpaqueAlpha = 0xFF000000u;

bool IsColourFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }
bool IsBlend(DWORD v) {
  return v == D3DBLEND_ZERO || v == D3DBLEND_ONE || v == D3DBLEND_SRCALPHA || v == D3DBLEND_INVSRCALPHA;
}
// The range test relies on the four operations having consecutive values, 1 to 4.
bool IsStageOp(DWORD v) { return v >= D3DTOP_DISABLE && v <= D3DTOP_MODULATE; }
bool IsStageArg(DWORD v) { return v == D3DTA_DIFFUSE || v == D3DTA_CURRENT || v == D3DTA_TEXTURE; }
// Mirror addressing is refused, so the sampler state holds wrap or clamp only.
bool IsAddress(DWORD v) { return v == D3DTADDRESS_WRAP || v == D3DTADDRESS_CLAMP; }
bool IsFilter(DWORD v) { return v == D3DTEXF_POINT || v == D3DTEXF_LINEAR; }

// Copies `width` x `height` pixels between two surfaces' storages.
void CopyPixels(const Pixels& from, UINT fromX, UINT fromY, const Pixels& to, UINT toX, UINT toY, UINT width,
                UINT height) {
  // Rows are copied one at a time because each storage has its own pitch. Nothing is checked here:
  // callers must have proved that both rectangles lie inside their surfaces. The 4 is the bytes in
  // a pixel.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(to.Row(toY + y) + toX, from.Row(fromY + y) + fromX, static_cast<std::size_t>(width) * 4);
}

// Placed first in a call, this returns before any argument is examined or state changed, so an
// injected failure takes precedence over D3DERR_INVALIDCALL for bad arguments.
#define CV_INJECTED(call) \
  if (Injected(wd3d::Call::call)) return InjectedResult(wd3d::Call::call)

}  // namespace

DeviceImpl* DeviceImpl::Make(const D3DPRESENT_PARAMETERS& p) {
  auto* device = new DeviceImpl();
  const D3DSURFACE_DESC desc{p.BackBufferFormat,   D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                             D3DMULTISAMPLE_NONE, 0,                p.BackBufferWidth,    p.BackBufferHeight};
  // The device is passed twice, the second time as the owner that the back buffer's references
  // count on. Off-screen surfaces pass null there.
  device->backBuffer_ = SurfaceImpl::Make(device, desc, device);
  if (device->backBuffer_ == nullptr) {
    // Dropping the device's first and only reference destroys it; the destructor then deletes a
    // null back buffer, which does nothing.
    device->Release();
    return nullptr;
  }
  device->backBuffer_->SetLockable((p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
  // One 16-bit value per pixel, starting at the far end. Without this the vector stays empty,
  // which is how Target and Clear recognise a device with no depth buffer. Depth testing starts
  // enabled only along with the buffer, as in Direct3D 9.
  if (p.EnableAutoDepthStencil) {
    device->depth_.assign(static_cast<std::size_t>(p.BackBufferWidth) * p.BackBufferHeight, kFarDepth);
    device->pixel_.zEnable = true;
  }
  device->viewport_ = D3DVIEWPORT9{0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  return device;
}

// The bound texture and buffer each hold a reference taken when they were set, so they are
// released. The back buffer is deleted outright, since its references count on this device, which
// is already going away.
DeviceImpl::~DeviceImpl() {
  if (texture_ != nullptr) texture_->Release();
  if (stream_ != nullptr) stream_->Release();
  delete backBuffer_;
}

// Gathers raw pointers into the back buffer and depth storage for one clear or draw. The pitch is
// used as a step in pixels, not bytes, and a null depth pointer means there is no depth buffer.
TargetView DeviceImpl::Target() {
  TargetView t;
  const Pixels& pixels = backBuffer_->Storage();
  t.pixels = pixels.Row(0);
  t.pitch = pixels.Pitch();
  t.width = static_cast<int>(backBuffer_->Desc().Width);
  t.height = static_cast<int>(backBuffer_->Desc().Height);
  t.ignoresAlpha = backBuffer_->Desc().Format == D3DFMT_X8R8G8B8;
  t.depth = depth_.empty() ? nullptr : depth_.data();
  return t;
}

// ---- resources --------------------------------------------------------------------------------------

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                       HANDLE* shared) {
  CV_INJECTED(CreateVertexBuffer);
  // Usage and vertex format are accepted unread; the layout used for drawing comes from SetFVF.
  // Shared handles are refused here and in the other creation calls.
  if (buffer == nullptr || shared != nullptr || length == 0 || length > kMaxVertexBufferBytes ||
      pool == D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  *buffer = VertexBufferImpl::Make(this, length);
  return D3D_OK;
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) {
  CV_INJECTED(CreateOffscreenPlainSurface);
  // As in Direct3D 9, an off-screen plain surface cannot live in the managed pool.
  if (surface == nullptr || shared != nullptr || !IsColourFormat(format) || pool == D3DPOOL_MANAGED || width == 0 ||
      height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  SurfaceImpl* made = SurfaceImpl::Make(this, desc, nullptr);
  if (made == nullptr) return E_OUTOFMEMORY;
  *surface = made;
  return D3D_OK;
}

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) {
  CV_INJECTED(CreateTexture);
  // The capabilities are read again on each call, so a change through SetCaps governs the next
  // texture even on an existing device.
  const D3DCAPS9 caps = wd3d::Caps();
  // Exactly one level is accepted. Zero, which in Direct3D 9 asks for a full mip chain, is refused
  // too. The size must meet both the reported capabilities and the fixed limit on a surface's
  // side.
  if (texture == nullptr || shared != nullptr || levels != 1 || usage != 0 || !IsColourFormat(format) ||
      pool == D3DPOOL_SCRATCH || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
      height > caps.MaxTextureHeight || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return D3DERR_INVALIDCALL;
  TextureImpl* made = TextureImpl::Make(this, width, height, format, pool);
  if (made == nullptr) return E_OUTOFMEMORY;
  *texture = made;
  return D3D_OK;
}

HRESULT DeviceImpl::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                  const POINT* destinationPoint) {
  CV_INJECTED(UpdateSurface);
  auto* from = static_cast<SurfaceImpl*>(source);
  auto* to = static_cast<SurfaceImpl*>(destination);
  // Ownership is tested first, so a surface that fails it is never asked for its description. Both
  // surfaces must also be idle before their pixels are touched.
  if (!Owns(from) || !Owns(to) || from == to || from->Desc().Pool != D3DPOOL_SYSTEMMEM ||
      to->Desc().Pool != D3DPOOL_DEFAULT || from->Desc().Format != to->Desc().Format || !from->Idle() || !to->Idle())
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& f = from->Desc();
  const D3DSURFACE_DESC& t = to->Desc();
  // A null rectangle means the whole source, and a null point the destination's top-left corner.
  const RECT r = sourceRect != nullptr ? *sourceRect : RECT{0, 0, static_cast<LONG>(f.Width), static_cast<LONG>(f.Height)};
  const POINT at = destinationPoint != nullptr ? *destinationPoint : POINT{0, 0};
  // Empty or reversed rectangles are refused. Once left is at least 0 and right is greater, right
  // is positive, so its cast to unsigned keeps the value.
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || static_cast<UINT>(r.right) > f.Width ||
      static_cast<UINT>(r.bottom) > f.Height || at.x < 0 || at.y < 0)
    return D3DERR_INVALIDCALL;
  const UINT width = static_cast<UINT>(r.right - r.left);
  const UINT height = static_cast<UINT>(r.bottom - r.top);
  // The sum is taken in 64 bits so that it cannot wrap. A copy that would pass the edge is
  // refused, not trimmed: 3 pixels at x = 2 fit a width of 5 but not of 4.
  if (static_cast<std::uint64_t>(at.x) + width > t.Width || static_cast<std::uint64_t>(at.y) + height > t.Height)
    return D3DERR_INVALIDCALL;
  CopyPixels(from->Storage(), static_cast<UINT>(r.left), static_cast<UINT>(r.top), to->Storage(),
             static_cast<UINT>(at.x), static_cast<UINT>(at.y), width, height);
  return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  CV_INJECTED(GetRenderTarget);
  if (surface == nullptr || index != 0) return D3DERR_INVALIDCALL;
  // The caller gets a reference of its own and must release it.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  CV_INJECTED(SetRenderTarget);
  // Only the device's own target: render-target textures lie outside the subset.
  if (index != 0 || surface != backBuffer_) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = backBuffer_->Desc();
  // Setting the target puts the viewport back to the whole surface even though the target itself
  // cannot change, so a caller wanting a smaller viewport must set it afterwards.
  viewport_ = D3DVIEWPORT9{0, 0, d.Width, d.Height, 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  CV_INJECTED(GetRenderTargetData);
  auto* to = static_cast<SurfaceImpl*>(destination);
  if (renderTarget != backBuffer_ || !Owns(to) || to->Desc().Pool != D3DPOOL_SYSTEMMEM || !to->Idle() ||
      !backBuffer_->Idle())
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& f = backBuffer_->Desc();
  const D3DSURFACE_DESC& t = to->Desc();
  // Size and format must match exactly, because the copy neither scales nor converts.
  if (f.Width != t.Width || f.Height != t.Height || f.Format != t.Format) return D3DERR_INVALIDCALL;
  CopyPixels(backBuffer_->Storage(), 0, 0, to->Storage(), 0, 0, f.Width, f.Height);
  return D3D_OK;
}

// ---- drawing ----------------------------------------------------------------------------------------

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD) {
  CV_INJECTED(Clear);
  const bool target = (flags & D3DCLEAR_TARGET) != 0;
  const bool depth = (flags & D3DCLEAR_ZBUFFER) != 0;
  // Writing the range test as a negation also refuses a NaN, which fails both comparisons. z is
  // checked even when only colour is cleared. Asking to clear depth without a depth buffer is an
  // error, so the loop below can use t.depth whenever depth is set.
  if (count != 0 || rects != nullptr || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) != 0 ||
      (depth && depth_.empty()) || !(z >= 0.0f && z <= 1.0f) || !backBuffer_->Idle())
    return D3DERR_INVALIDCALL;
  TargetView t = Target();
  // X8R8G8B8 carries no alpha, so its top byte is stored as fully opaque: 0x00102030 becomes
  // 0xFF102030.
  const std::uint32_t value = t.ignoresAlpha ? (colour | kOpaqueAlpha) : colour;
  const std::uint16_t depthValue = DepthValue(z);
  for (DWORD y = viewport_.Y; y < viewport_.Y + viewport_.Height; ++y) {
    if (target) std::fill_n(t.pixels + y * t.pitch + viewport_.X, viewport_.Width, value);
    // Depth rows are packed at the target's width, unlike pixel rows, which are a pitch apart.
    if (depth) std::fill_n(t.depth + static_cast<std::size_t>(y) * t.width + viewport_.X, viewport_.Width, depthValue);
  }
  return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
  CV_INJECTED(BeginScene);
  // Scenes do not nest: a second BeginScene fails until EndScene has closed the first.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
  CV_INJECTED(EndScene);
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  CV_INJECTED(SetTransform);
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // Picks the matrix to replace. Any other transform state leaves slot null and is refused.
  Matrix* slot = state == D3DTS_WORLD        ? &vertex_.world
                 : state == D3DTS_VIEW       ? &vertex_.view
                 : state == D3DTS_PROJECTION ? &vertex_.projection
                                             : nullptr;
  if (slot == nullptr) return D3DERR_INVALIDCALL;
  *slot = Matrix::From(*matrix);
  return D3D_OK;
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT9* v) {
  CV_INJECTED(SetViewport);
  const D3DSURFACE_DESC& d = backBuffer_->Desc();
  // The viewport must be non-empty and lie wholly inside the target. Clear and the rasteriser's
  // target view depend on that, since Clear indexes rows and columns straight from it. The 64-bit
  // sums keep a huge X or Y from wrapping back into range.
  if (v == nullptr || v->Width == 0 || v->Height == 0 || static_cast<std::uint64_t>(v->X) + v->Width > d.Width ||
      static_cast<std::uint64_t>(v->Y) + v->Height > d.Height || !(v->MinZ >= 0.0f && v->MinZ <= 1.0f) ||
      !(v->MaxZ >= 0.0f && v->MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  viewport_ = *v;
  return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  CV_INJECTED(SetRenderState);
  switch (state) {
    case D3DRS_ZENABLE:
      // Only off and on are accepted, so Direct3D 9's w-buffer setting is refused.
      if (value != D3DZB_FALSE && value != D3DZB_TRUE) return D3DERR_INVALIDCALL;
      pixel_.zEnable = value == D3DZB_TRUE;
      return D3D_OK;
    case D3DRS_ZWRITEENABLE:
      pixel_.zWrite = value != 0;
      return D3D_OK;
    case D3DRS_ZFUNC:
      if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return D3DERR_INVALIDCALL;
      pixel_.zFunc = value;
      return D3D_OK;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
      if (!IsBlend(value)) return D3DERR_INVALIDCALL;
      (state == D3DRS_SRCBLEND ? pixel_.sourceBlend : pixel_.destBlend) = value;
      return D3D_OK;
    case D3DRS_ALPHABLENDENABLE:
      pixel_.blend = value != 0;
      return D3D_OK;
    case D3DRS_CULLMODE:
      if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
      pixel_.cull = value;
      return D3D_OK;
    case D3DRS_LIGHTING:
      vertex_.lighting = value != 0;
      return D3D_OK;
    case D3DRS_NORMALIZENORMALS:
      vertex_.normalizeNormals = value != 0;
      return D3D_OK;
    case D3DRS_AMBIENT:
      vertex_.ambient = value;
      return D3D_OK;
  }
  // States without a case above are refused, not silently ignored, so a caller learns that the
  // setting has no effect.
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
  CV_INJECTED(SetLight);
  if (index != 0 || light == nullptr || light->Type != D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  const D3DVECTOR& d = light->Direction;
  // A zero vector gives the light no direction to shine in, so it is refused before the stored
  // light is replaced.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return D3DERR_INVALIDCALL;
  vertex_.light = *light;
  return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
  CV_INJECTED(LightEnable);
  if (index != 0) return D3DERR_INVALIDCALL;
  // The stored type doubles as the sign that a light exists. SetLight stores directional lights
  // only, so switching one off and on again keeps its settings.
  if (enable && vertex_.light.Type != D3DLIGHT_DIRECTIONAL) {
    // Enabling a light never set gives the default one: white, shining along +z.
    vertex_.light = D3DLIGHT9{};
    vertex_.light.Type = D3DLIGHT_DIRECTIONAL;
    vertex_.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    vertex_.light.Direction = D3DVECTOR{0, 0, 1};
  }
  vertex_.lightEnabled = enable != FALSE;
  return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL9* material) {
  CV_INJECTED(SetMaterial);
  if (material == nullptr) return D3DERR_INVALIDCALL;
  vertex_.material = *material;
  return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  CV_INJECTED(SetTextureStageState);
  if (stage != 0) return D3DERR_INVALIDCALL;
  DWORD* slot = nullptr;
  // Four of the six types take an argument, so that test is the starting point and the two
  // operation cases replace it. The value 4, modulate, passes for D3DTSS_COLOROP but not for
  // D3DTSS_COLORARG1.
  bool valid = IsStageArg(value);
  switch (type) {
    case D3DTSS_COLOROP:
      slot = &pixel_.colourOp;
      valid = IsStageOp(value);
      break;
    case D3DTSS_ALPHAOP:
      slot = &pixel_.alphaOp;
      valid = IsStageOp(value);
      break;
    case D3DTSS_COLORARG1:
      slot = &pixel_.colourArg1;
      break;
    case D3DTSS_COLORARG2:
      slot = &pixel_.colourArg2;
      break;
    case D3DTSS_ALPHAARG1:
      slot = &pixel_.alphaArg1;
      break;
    case D3DTSS_ALPHAARG2:
      slot = &pixel_.alphaArg2;
      break;
  }
  // The state is written only once both the type and its value have been accepted.
  if (slot == nullptr || !valid) return D3DERR_INVALIDCALL;
  *slot = value;
  return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  CV_INJECTED(SetSamplerState);
  if (sampler != 0) return D3DERR_INVALIDCALL;
  switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
      if (!IsAddress(value)) return D3DERR_INVALIDCALL;
      (type == D3DSAMP_ADDRESSU ? pixel_.addressU : pixel_.addressV) = value;
      return D3D_OK;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
      if (!IsFilter(value)) return D3DERR_INVALIDCALL;
      (type == D3DSAMP_MAGFILTER ? pixel_.magFilter : pixel_.minFilter) = value;
      return D3D_OK;
    case D3DSAMP_MIPFILTER:
      // One level only: every mip filter reads it alike.
      return value == D3DTEXF_NONE || IsFilter(value) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) {
  CV_INJECTED(SetVertexShader);
  // Null selects the fixed-function pipeline, which is the one this device runs.
  return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetFVF(DWORD fvf) {
  CV_INJECTED(SetFVF);
  // A size of 0 marks a vertex layout that cannot be drawn; the previous format then stays in
  // force.
  if (VertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
  fvf_ = fvf;
  return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  CV_INJECTED(SetTexture);
  auto* t = static_cast<TextureImpl*>(texture);
  // A texture must belong to this device and be outside system memory, which Direct3D 9 does not
  // sample from. Null is valid and unbinds the current texture.
  if (stage != 0 || (t != nullptr && (!Owns(&t->Level()) || t->Level().Desc().Pool == D3DPOOL_SYSTEMMEM)))
    return D3DERR_INVALIDCALL;
  // The new reference is taken before the old one is dropped. If the same texture is set again and
  // the device holds its last reference, the other order would destroy it before it was stored.
  if (t != nullptr) t->AddRef();
  if (texture_ != nullptr) texture_->Release();
  texture_ = t;
  return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  CV_INJECTED(SetStreamSource);
  auto* b = static_cast<VertexBufferImpl*>(buffer);
  // Null unbinds the stream, and only then may the stride be 0. The offset is not compared with
  // the buffer here; DrawPrimitive does that once the vertex range is known.
  if (stream != 0 || (b != nullptr && (b->Device() != this || stride == 0))) return D3DERR_INVALIDCALL;
  if (b != nullptr) b->AddRef();
  if (stream_ != nullptr) stream_->Release();
  stream_ = b;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  CV_INJECTED(DrawPrimitive);
  const UINT vertexSize = VertexSize(fvf_);
  // The stride may exceed the vertex size, in which case the extra bytes between vertices are
  // skipped. A smaller one would make vertices overlap, so it is refused.
  if (!inScene_ || stream_ == nullptr || vertexSize == 0 || streamStride_ < vertexSize || primitiveCount == 0 ||
      (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLEFAN) || !backBuffer_->Idle())
    return D3DERR_INVALIDCALL;
  const bool list = type == D3DPT_TRIANGLELIST;
  // A list uses three vertices per triangle, a fan one per triangle plus two: two triangles need 6
  // or 4. The 64-bit arithmetic matters, as 0x55555556 list triangles would wrap to 2 vertices in
  // 32 bits.
  const std::uint64_t vertices = list ? 3ull * primitiveCount : primitiveCount + 2ull;
  // The last vertex counts as a full stride. With offset 0, stride 32, start 1 and a fan of two
  // triangles, the end is (1 + 4) * 32 = 160 bytes, and a shorter buffer is refused.
  const std::uint64_t end = streamOffset_ + (static_cast<std::uint64_t>(startVertex) + vertices) * streamStride_;
  if (end > stream_->Bytes().size()) return D3DERR_INVALIDCALL;

  // Formed only after the range check, so each vertex index used below stays inside the buffer.
  const std::byte* first = stream_->Bytes().data() + streamOffset_ + static_cast<std::size_t>(startVertex) * streamStride_;
  const VertexProcessor processor(vertex_, fvf_);
  // Vertices are processed on demand, counted from startVertex, so a corner repeated in a list is
  // processed again.
  const auto vertex = [&](std::uint64_t i) { return processor.Process(first + i * streamStride_); };
  TextureView view;
  // The texture view lives on this call's stack. Its address goes into a copy of the pixel state,
  // so pixel_ never keeps a pointer that outlives the draw.
  PixelState state = pixel_;
  if (texture_ != nullptr) {
    const SurfaceImpl& level = texture_->Level();
    view = TextureView{level.Storage().Row(0), level.Storage().Pitch(), static_cast<int>(level.Desc().Width),
                       static_cast<int>(level.Desc().Height)};
    state.texture = &view;
  }
  TargetView target = Target();
  if (list) {
    for (std::uint64_t p = 0; p < primitiveCount; ++p)
      DrawTriangle(vertex(3 * p), vertex(3 * p + 1), vertex(3 * p + 2), viewport_, state, target);
    return D3D_OK;
  }
  // The triangles of a fan share vertex 0 and one edge with their neighbour, so the centre and the
  // previous vertex are kept instead of being processed again. Two triangles are drawn as (0, 1,
  // 2) and (0, 2, 3).
  const ClipVertex centre = vertex(0);
  ClipVertex previous = vertex(1);
  for (std::uint64_t p = 0; p < primitiveCount; ++p) {
    const ClipVertex next = vertex(p + 2);
    DrawTriangle(centre, previous, next, viewport_, state, target);
    previous = next;
  }
  return D3D_OK;
}

}  // namespace d3dint
