// Surfaces (DIB-backed pixels, locks, DCs), textures and vertex buffers.

#include "resources.h"

#include <cstring>

namespace d3dint {

namespace {

// Backs each surface with a 32-bit GDI bitmap, whose memory LockRect hands out as a pointer and
// GetDC as a device context. The two exclude each other: both ask Idle() first, so a surface must
// be unlocked, or its DC released, before it is lent out again. A texture owns its one level and
// counts references for it, while a standalone surface counts its own. Vertex buffers are byte
// arrays with a lock flag of the same kind. Calls that can be made to fail look for an injected
// failure before they look at their arguments.
bool Contains(const D3DSURFACE_DESC& desc, const RECT& r) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<UINT>(r.right) <= desc.Width && static_cast<UINT>(r.bottom) <= desc.Height;
}

}  // namespace

// ---- pixels -----------------------------------------------------------------------------------------

std::unique_ptr<Pixels> Pixels::Make(UINT width, UINT height) {
  // Rows may be wider than the surface: width 100 with an extra pitch of 28 gives rows of 128
  // pixels. A sum that wraps round comes out below width, which the next test refuses.
  const UINT rowPixels = width + ExtraPitch();
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || rowPixels < width ||
      rowPixels > static_cast<UINT>(kMaxBitmapSide))
    return nullptr;
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so row 0 is the top one and Row() can simply
  // count forward from bits_.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), static_cast<LONG>(rowPixels), -static_cast<LONG>(height),
                                    1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    return nullptr;
  }
  std::unique_ptr<Pixels> pixels(new Pixels());
  pixels->bitmap_ = bitmap;
  pixels->bits_ = static_cast<std::uint32_t*>(bits);
  pixels->pitch_ = rowPixels;
  return pixels;
}

// bits_ is memory of the DIB section and goes with the bitmap, so it is not freed on its own.
Pixels::~Pixels() { ::DeleteObject(bitmap_); }

// ---- surfaces ---------------------------------------------------------------------------------------

SurfaceImpl* SurfaceImpl::Make(const void* device, const D3DSURFACE_DESC& desc, ID3D9Object* container) {
  std::unique_ptr<Pixels> pixels = Pixels::Make(desc.Width, desc.Height);
  if (!pixels) return nullptr;
  return new SurfaceImpl(device, desc, container, std::move(pixels));
}

SurfaceImpl::SurfaceImpl(const void* device, const D3DSURFACE_DESC& desc, ID3D9Object* container,
                         std::unique_ptr<Pixels> pixels)
    : device_(device), desc_(desc), container_(container), pixels_(std::move(pixels)) {
  // A texture's level is left out of the live count because the texture already counts itself.
  if (container_ == nullptr) live_ = std::make_unique<LiveObject>();
}

SurfaceImpl::~SurfaceImpl() {
  // A DC still out keeps the bitmap selected; take it back so that the bitmap can go.
  if (dc_ != nullptr) {
    ::SelectObject(dc_, previousBitmap_);
    ::DeleteDC(dc_);
  }
}

ULONG SurfaceImpl::AddRef() { return container_ != nullptr ? container_->AddRef() : ++references_; }

ULONG SurfaceImpl::Release() {
  // The container may delete itself here and this surface with it, so no member may be touched
  // afterwards.
  if (container_ != nullptr) return container_->Release();
  if (references_ == 0) return 0;
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (Injected(wd3d::Call::LockRect)) return InjectedResult(wd3d::Call::LockRect);
  // Direct3D 9 does not let an ordinary default-pool texture be locked, so its level refuses; a
  // surface of another type in that pool passes this test.
  const bool textureInVideoMemory = desc_.Type == D3DRTYPE_TEXTURE && desc_.Pool == D3DPOOL_DEFAULT;
  if (locked == nullptr || !Idle() || !lockable_ || textureInVideoMemory) return D3DERR_INVALIDCALL;
  const RECT area = rect != nullptr ? *rect : RECT{0, 0, static_cast<LONG>(desc_.Width), static_cast<LONG>(desc_.Height)};
  // Empty rectangles are refused as well: on a 64 x 64 surface {0, 0, 64, 64} passes and {10, 10,
  // 10, 20} does not.
  if (!Contains(desc_, area)) return D3DERR_INVALIDCALL;
  locked->Pitch = static_cast<INT>(pixels_->Pitch() * sizeof(std::uint32_t));
  // Points at the rectangle's top left pixel: with a pitch of 128 pixels, left 3 and top 2 give 2
  // * 128 + 3 = 259 pixels into the bitmap.
  locked->pBits = pixels_->Row(static_cast<UINT>(area.top)) + area.left;
  locked_ = true;
  return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT SurfaceImpl::GetDC(HDC* dc) {
  if (Injected(wd3d::Call::GetDC)) return InjectedResult(wd3d::Call::GetDC);
  if (dc == nullptr || !Idle()) return D3DERR_INVALIDCALL;
  HDC memory = ::CreateCompatibleDC(nullptr);
  if (memory == nullptr) return D3DERR_INVALIDCALL;
  // The DC's first bitmap is kept, since it must be selected back before the DC is deleted and the
  // surface's bitmap is free again.
  HGDIOBJ previous = ::SelectObject(memory, pixels_->Bitmap());
  if (previous == nullptr) {
    ::DeleteDC(memory);
    return D3DERR_INVALIDCALL;
  }
  dc_ = memory;
  previousBitmap_ = previous;
  *dc = memory;
  return D3D_OK;
}

HRESULT SurfaceImpl::ReleaseDC(HDC dc) {
  // Only the handle now lent out is taken; a second release of it fails because dc_ is null by
  // then.
  if (dc == nullptr || dc != dc_) return D3DERR_INVALIDCALL;
  ::SelectObject(dc_, previousBitmap_);
  ::DeleteDC(dc_);
  dc_ = nullptr;
  previousBitmap_ = nullptr;
  return D3D_OK;
}

// ---- textures ---------------------------------------------------------------------------------------

TextureImpl* TextureImpl::Make(const void* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
  auto* texture = new TextureImpl();
  const D3DSURFACE_DESC desc{format, D3DRTYPE_TEXTURE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  texture->level_ = SurfaceImpl::Make(device, desc, texture);
  if (texture->level_ == nullptr) {
    // The count starts at 1, so this deletes the texture, whose destructor then deletes a null
    // level_, which does nothing.
    texture->Release();
    return nullptr;
  }
  return texture;
}

TextureImpl::~TextureImpl() { delete level_; }

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (Injected(wd3d::Call::GetSurfaceLevel)) return InjectedResult(wd3d::Call::GetSurfaceLevel);
  if (surface == nullptr || level != 0) return D3DERR_INVALIDCALL;
  // The level has no count of its own, so the caller's reference is taken on the texture; Release
  // on the surface gives it back there.
  AddRef();
  *surface = level_;
  return D3D_OK;
}

// ---- vertex buffers ---------------------------------------------------------------------------------

VertexBufferImpl* VertexBufferImpl::Make(const void* device, UINT length) {
  return new VertexBufferImpl(device, length);
}

HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD) {
  if (Injected(wd3d::Call::LockVertexBuffer)) return InjectedResult(wd3d::Call::LockVertexBuffer);
  const std::size_t length = bytes_.size();
  if (data == nullptr || locked_ || offset > length) return D3DERR_INVALIDCALL;
  // Size 0 means the rest of the buffer: in 96 bytes, offset 32 gives 64. An offset equal to the
  // length passes and gives an empty range.
  if (size == 0) size = static_cast<UINT>(length - offset);
  if (static_cast<std::size_t>(offset) + size > length) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT VertexBufferImpl::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

}  // namespace d3dint
