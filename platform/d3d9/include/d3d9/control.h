#pragma once
// Controls of the Direct3D 9 stand-in for tests and tools: the "D3D9.DLL" library in the module
// registry, the adapter's capabilities, failures injected per call, surface pitches wider than a row,
// live objects, and the reset the panel test main runs.

#include <string>

#include "d3d9/d3d9.h"

namespace wd3d {

// Registers "D3D9.DLL" (export "Direct3DCreate9") with the module registry; a program that uses the
// flip calls it once at start, the reset does it for every test. wmod::FailLoad(u"D3D9.DLL") makes
// the library missing.
void RegisterLibrary();

// The capabilities every device reports (and honours for texture sizes) from now on.
D3DCAPS9 DefaultCaps();
void SetCaps(const D3DCAPS9& caps);
D3DCAPS9 Caps();

// The calls a failure can be injected into.
enum class Call {
  Direct3DCreate9,
  GetAdapterDisplayMode,
  CheckDeviceType,
  CheckDeviceFormat,
  GetDeviceCaps,
  CreateDevice,
  CreateVertexBuffer,
  LockVertexBuffer,
  CreateOffscreenPlainSurface,
  CreateTexture,
  GetSurfaceLevel,
  GetDC,
  LockRect,
  UpdateSurface,
  GetRenderTarget,
  SetRenderTarget,
  GetRenderTargetData,
  Clear,
  BeginScene,
  EndScene,
  SetTransform,
  SetViewport,
  SetRenderState,
  SetLight,
  LightEnable,
  SetMaterial,
  SetTextureStageState,
  SetSamplerState,
  SetVertexShader,
  SetFVF,
  SetTexture,
  SetStreamSource,
  DrawPrimitive,
  Count
};
const char* CallName(Call call);
// The next `count` calls (-1: until cleared) fail after `skip` succeed: checks answer
// D3DERR_NOTAVAILABLE, creations D3DERR_OUTOFVIDEOMEMORY (Direct3DCreate9 null), the rest
// D3DERR_INVALIDCALL. Nothing else of the call happens.
void FailCall(Call call, long count = 1, long skip = 0);
void ClearFailures();

// Surfaces made from now on have rows `pixels` wider than their width (their pitch says so).
void SetExtraPitch(UINT pixels);

// The behaviour flags of the last device created (0 before any).
DWORD LastBehaviorFlags();

// Direct3D objects alive (the Direct3D object, devices, textures, surfaces, vertex buffers).
long LiveObjects();
// "2 Direct3D object(s)\n", or empty when none is alive.
std::string LiveReport();

// Back to the defaults: failures cleared, default caps, no extra pitch, the library registered.
// Objects a test left alive are no longer counted.
void Reset();

}  // namespace wd3d
