#pragma once
// Surfaces, textures and vertex buffers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "state.h"

namespace d3dint {

constexpr UINT kMaxSurfaceSide = 16384;
constexpr UINT kMaxVertexBufferBytes = 64u * 1024 * 1024;

// A surface's pixels: a 32-bit DIB section of the drawing layer, possibly wider than the surface
// (its pitch then says so).
class Pixels {
 public:
  // Null when the size is out of bounds or the bitmap cannot be made.
  static std::unique_ptr<Pixels> Make(UINT width, UINT height);
  ~Pixels();
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  std::uint32_t* Row(UINT y) const { return bits_ + static_cast<std::size_t>(y) * pitch_; }
  std::size_t Pitch() const { return pitch_; }  // in pixels
  HBITMAP Bitmap() const { return bitmap_; }

 private:
  Pixels() = default;
  HBITMAP bitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  std::size_t pitch_ = 0;
};

// A surface: an off-screen plain surface (counted on its own), a texture's level or a device's render
// target (counted on their container, which owns them).
class SurfaceImpl final : public IDirect3DSurface9 {
 public:
  // Null when the pixels cannot be made. `container` null: the surface owns its reference count.
  static SurfaceImpl* Make(const void* device, const D3DSURFACE_DESC& desc, ID3D9Object* container);
  ~SurfaceImpl() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;

  const D3DSURFACE_DESC& Desc() const { return desc_; }
  const void* Device() const { return device_; }
  const Pixels& Storage() const { return *pixels_; }
  // Neither locked nor lent out as a DC.
  bool Idle() const { return !locked_ && dc_ == nullptr; }
  // Whether the back buffer may be locked.
  void SetLockable(bool lockable) { lockable_ = lockable; }

 private:
  SurfaceImpl(const void* device, const D3DSURFACE_DESC& desc, ID3D9Object* container, std::unique_ptr<Pixels> pixels);

  const void* device_;
  D3DSURFACE_DESC desc_;
  ID3D9Object* container_;
  std::unique_ptr<Pixels> pixels_;
  std::unique_ptr<LiveObject> live_;  // standalone surfaces only
  ULONG references_ = 1;
  bool lockable_ = true;
  bool locked_ = false;
  HDC dc_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
};

class TextureImpl final : public RefCounted<IDirect3DTexture9> {
 public:
  static TextureImpl* Make(const void* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  SurfaceImpl& Level() const { return *level_; }

 private:
  TextureImpl() = default;
  ~TextureImpl() override;
  SurfaceImpl* level_ = nullptr;
};

class VertexBufferImpl final : public RefCounted<IDirect3DVertexBuffer9> {
 public:
  static VertexBufferImpl* Make(const void* device, UINT length);
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  const std::vector<std::byte>& Bytes() const { return bytes_; }
  const void* Device() const { return device_; }

 private:
  VertexBufferImpl(const void* device, UINT length) : device_(device), bytes_(length) {}
  ~VertexBufferImpl() override = default;
  const void* device_;
  std::vector<std::byte> bytes_;
  bool locked_ = false;
};

}  // namespace d3dint
