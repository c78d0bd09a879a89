/*
 * Sets up a window and a hardware Direct3D 9 device for tests and offers the steps they share,
 * from filling textures and buffers to drawing and reading the picture back. The constructor can
 * end without a device, and the helpers use it unchecked, so a test must look at it first. Draw()
 * sets neither texture, matrices nor render states; these must be in place before it, and Pixels()
 * comes after it. Textures and buffers made here belong to the rig, which releases them in its
 * destructor, so callers must not.
 */
#include "DeviceRig.h"

#include <cstring>

namespace d3dtest {

namespace {

LRESULT PlainWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

}  // namespace

DeviceRig::DeviceRig(UINT w, UINT h, D3DFORMAT format) : width(w), height(h) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &PlainWindow;
  cls.lpszClassName = u"D3DRig";
  // The class may already exist from an earlier rig; the call then fails and the existing class
  // serves, so its result is not looked at.
  RegisterClassExW(&cls);
  window = CreateWindowExW(0, u"D3DRig", u"", WS_POPUP, 0, 0, static_cast<int>(w), static_cast<int>(h), nullptr,
                           nullptr, nullptr, nullptr);
  d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (d3d == nullptr) return;
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = w;
  p.BackBufferHeight = h;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  // Plain() clears the depth buffer too, which Direct3D refuses on a device that has none.
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &device)))
    device = nullptr;
}

DeviceRig::~DeviceRig() {
  if (device != nullptr) {
    // A device holds references to what is bound to it; unbinding first lets the releases below be
    // the last ones.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
  }
  // Resources go before the device and the device before the interface that made it; the window
  // goes last because the device was created on it.
  for (ID3D9Object* o : owned_) o->Release();
  if (device != nullptr) device->Release();
  if (d3d != nullptr) d3d->Release();
  DestroyWindow(window);
}

IDirect3DTexture9* DeviceRig::Texture(UINT w, UINT h, const std::function<std::uint32_t(UINT, UINT)>& texel) {
  IDirect3DSurface9* staging = nullptr;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DSurface9* level = nullptr;
  // A default-pool texture cannot be locked, so the texels are written to a system-memory surface
  // and copied over. UpdateSurface wants this pairing of pools and equal formats.
  EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
  EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  if (staging == nullptr || texture == nullptr) return nullptr;
  D3DLOCKED_RECT locked;
  EXPECT_EQ(staging->LockRect(&locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < h; ++y) {
    // Pitch is in bytes and may exceed the width: for 3 texels and a pitch of 16, row 2 starts at
    // byte 32, not 24. Hence the step through a BYTE pointer.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
    for (UINT x = 0; x < w; ++x) row[x] = texel(x, y);
  }
  staging->UnlockRect();
  texture->GetSurfaceLevel(0, &level);
  EXPECT_EQ(device->UpdateSurface(staging, nullptr, level, nullptr), D3D_OK);
  // Gives back only the reference GetSurfaceLevel took; the one from CreateTexture stays and
  // passes to owned_.
  level->Release();
  staging->Release();
  owned_.push_back(texture);
  return texture;
}

IDirect3DVertexBuffer9* DeviceRig::Buffer(const std::vector<Vertex>& vertices) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
  EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
  void* data = nullptr;
  // Offset 0 and size 0 lock the whole buffer.
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  // The bytes go in as they are, so the layout of Vertex must match kFvf.
  std::memcpy(data, vertices.data(), bytes);
  buffer->Unlock();
  owned_.push_back(buffer);
  return buffer;
}

// Count is in primitives, not vertices: two triangles read 6 vertices as a list but 4 as a strip.
// Only the result of DrawPrimitive is returned.
HRESULT DeviceRig::Draw(IDirect3DVertexBuffer9* buffer, D3DPRIMITIVETYPE type, UINT count) {
  device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
  device->SetFVF(kFvf);
  device->BeginScene();
  const HRESULT result = device->DrawPrimitive(type, 0, count);
  device->EndScene();
  return result;
}

void DeviceRig::Plain(D3DCOLOR clear) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // SELECTARG1 passes its argument on unchanged, so the texel alone decides colour and alpha, and
  // the vertex colour plays no part.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  // Clamping keeps the linear filter from blending an edge texel with the opposite edge.
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void DeviceRig::SetMatrices(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& projection) {
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

std::vector<std::uint32_t> DeviceRig::Pixels() {
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* copy = nullptr;
  std::vector<std::uint32_t> out;
  device->GetRenderTarget(0, &target);
  EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
  D3DLOCKED_RECT locked;
  // If the lock fails, the vector is returned empty, so a caller should check its size before
  // indexing.
  if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (UINT y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
      // Takes only width pixels of a row and drops any padding, so pixel (x, y) is at y * width +
      // x: for width 64, (5, 2) is at 133.
      out.insert(out.end(), row, row + width);
    }
    copy->UnlockRect();
  }
  copy->Release();
  // GetRenderTarget added a reference, which would otherwise keep the target alive beyond the rig.
  target->Release();
  return out;
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  // The D3DX function returns the pointer it was given, so this copies m out before it goes.
  return *D3DXMatrixIdentity(&m);
}

D3DXMATRIX Ortho(float w, float h) {
  D3DXMATRIX m;
  // Maps a w by h area centred on the origin to -1..1 and leaves z in 0..1 as it is: with w 4, x =
  // 2 lands on 1.
  return *D3DXMatrixOrthoLH(&m, w, h, 0.0f, 1.0f);
}

}  // namespace d3dtest
