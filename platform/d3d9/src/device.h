/*
 * Declares the IDirect3DDevice9 object: a reference-counted device with one back buffer, an
 * optional 16-bit depth buffer and the state its draw calls use. The state is kept in the
 * pipeline's own types: vertex_ has the form VertexProcessor takes and pixel_ the form
 * DrawTriangle takes, while the bound texture, vertex stream and vertex format sit beside them. A
 * device comes from Make, which the Direct3D object's CreateDevice calls once it has checked the
 * presentation parameters.
 */
#pragma once
// The device: its render target and depth buffer, its state, and the calls that use them.

#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline.h"
#include "resources.h"

namespace d3dint {

class DeviceImpl final : public RefCounted<IDirect3DDevice9> {
 public:
  // Null when the back buffer cannot be made.
  static DeviceImpl* Make(const D3DPRESENT_PARAMETERS& parameters);

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const POINT* destinationPoint) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;

 private:
  // Private, so code outside the class gets a device through Make, which can report failure by
  // returning null; CreateDevice turns that into D3DERR_OUTOFVIDEOMEMORY.
  DeviceImpl() = default;
  ~DeviceImpl() override;
  TargetView Target();
  // False for null as well as for a surface of another device, so one test covers both cases; the
  // null check has to come first because Device() is called through the pointer.
  bool Owns(const SurfaceImpl* surface) const { return surface != nullptr && surface->Device() == this; }

  SurfaceImpl* backBuffer_ = nullptr;  // counted on the device
  std::vector<std::uint16_t> depth_;   // D16, one value per back-buffer pixel; empty without one
  bool inScene_ = false;
  D3DVIEWPORT9 viewport_{};
  VertexState vertex_;
  // Its texture member is a plain pointer to a TextureView, so the view it points at must live
  // until the draw that reads it has finished.
  PixelState pixel_;
  DWORD fvf_ = 0;
  TextureImpl* texture_ = nullptr;  // one reference held while bound
  VertexBufferImpl* stream_ = nullptr;
  UINT streamOffset_ = 0;
  UINT streamStride_ = 0;
};

}  // namespace d3dint
