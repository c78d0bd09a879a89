#pragma once
// A window, a Direct3D object and a device with a render target of the given size (A8R8G8B8 with D16
// depth), and the helpers the tests draw with: textures filled from a function, vertex buffers of
// position-normal-texture vertices, and the render target read back row by row.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3dx9.h"
#include "win32/window.h"

namespace d3dtest {

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class DeviceRig {
 public:
  DeviceRig(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8);
  ~DeviceRig();
  DeviceRig(const DeviceRig&) = delete;
  DeviceRig& operator=(const DeviceRig&) = delete;

  bool Ok() const { return device != nullptr; }
  // A default-pool texture whose pixel (x, y) is texel(x, y) (0xAARRGGBB), copied in through a
  // system-memory surface.
  IDirect3DTexture9* Texture(UINT width, UINT height, const std::function<std::uint32_t(UINT, UINT)>& texel);
  IDirect3DVertexBuffer9* Buffer(const std::vector<Vertex>& vertices);
  // Binds the buffer to stream 0 with the rig's vertex format and draws `count` primitives.
  HRESULT Draw(IDirect3DVertexBuffer9* buffer, D3DPRIMITIVETYPE type, UINT count);
  // Clears target and depth, and sets the states of a plain textured draw: no lighting, no culling,
  // texture colour and alpha selected, bilinear filtering, clamped addressing.
  void Plain(D3DCOLOR clear = 0);
  void SetMatrices(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& projection);
  // The render target's pixels (0xAARRGGBB), row after row, read through a system-memory surface.
  std::vector<std::uint32_t> Pixels();

  UINT width, height;
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;

 private:
  std::vector<ID3D9Object*> owned_;
};

// An identity matrix, for brevity.
D3DXMATRIX Identity();
// The projection that maps x in -w/2..w/2 and y in -h/2..h/2 onto the whole w x h target, z 0..1.
D3DXMATRIX Ortho(float w, float h);

}  // namespace d3dtest
