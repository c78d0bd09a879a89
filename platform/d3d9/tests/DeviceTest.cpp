// The Direct3D object and the device as callers see them: the library, checks, input checks,
// reference counts, failure injection, surfaces with their DCs and pitches.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeviceRig.h"
#include "d3d9/control.h"
#include "gdiplus/gdi.h"
#include "win32/module.h"

namespace {

using d3dtest::DeviceRig;
using d3dtest::Vertex;

// The library is found by name and its entry point called through GetProcAddress, as a program
// that links nothing statically would do it. The injected failure comes after FreeLibrary because
// the first half needs the load to succeed.
TEST(Direct3D, TheLibraryIsRegisteredAndCanBeMadeMissing) {
  HMODULE library = LoadLibraryW(u"D3D9.DLL");
  ASSERT_NE(library, nullptr);
  using Create = IDirect3D9* (*)(UINT);
  // GetProcAddress returns an address of no useful type, so it is converted to the signature of
  // Direct3DCreate9. Create has to match that signature by hand: a mismatch would still compile
  // and go wrong at the call.
  Create create = wmod::As<Create>(GetProcAddress(library, "Direct3DCreate9"));
  ASSERT_NE(create, nullptr);
  IDirect3D9* d3d = create(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // Release returns the count that remains, so 0 shows that creation handed out exactly one
  // reference.
  EXPECT_EQ(d3d->Release(), 0u);
  // A version number one above the header's own gets a null pointer instead of an object, so there
  // is nothing to release.
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
  FreeLibrary(library);

  wmod::FailLoad(u"D3D9.DLL");
  EXPECT_EQ(LoadLibraryW(u"D3D9.DLL"), nullptr);
}

TEST(Direct3D, ChecksAnswerForTheFormatsOfTheSubset) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(mode.Width, 1920u);
  // Adapter 1 is refused while D3DADAPTER_DEFAULT, which is 0, answers above.
  EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
  struct Case {
    HRESULT result;
    HRESULT expected;
  };
  // The calls run while the array is being filled, and the loop below only compares results. The
  // cases come in near pairs that differ in one argument: A8R8G8B8 passes as a back buffer but not
  // as a depth format, where D16 passes.
  const Case cases[] = {
      {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, mode.Format, D3DFMT_A8R8G8B8, TRUE), D3D_OK},
      {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, mode.Format, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE},
      {d3d->CheckDeviceType(0, D3DDEVTYPE_REF, mode.Format, D3DFMT_A8R8G8B8, TRUE), D3DERR_NOTAVAILABLE},
      {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16), D3D_OK},
      {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8),
       D3DERR_NOTAVAILABLE},
      {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8), D3D_OK},
      {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5), D3DERR_NOTAVAILABLE},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
  d3d->Release();
}

TEST(Direct3D, DevicesFollowTheCapabilitiesAndRefuseParametersOutsideTheSubset) {
  // The rig has to exist before SetCaps below, so that its own creation does not depend on the
  // reduced capabilities. It lends its window to the devices made here and its device to the
  // texture calls at the end.
  DeviceRig window(8, 8);  // made with the default capabilities
  ASSERT_TRUE(window.Ok());
  D3DCAPS9 caps = wd3d::DefaultCaps();
  caps.MaxTextureWidth = 64;
  // Without any DevCaps bit, hardware vertex processing is unavailable, which is what the
  // D3DCREATE_HARDWARE_VERTEXPROCESSING case below relies on. Software vertex processing still
  // works.
  caps.DevCaps = 0;
  wd3d::SetCaps(caps);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DCAPS9 reported{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &reported), D3D_OK);
  EXPECT_EQ(reported.MaxTextureWidth, 64u);
  // Starts from parameters that are accepted as they stand, lets `change` alter them, and returns
  // the result of CreateDevice. The first call, which changes nothing, proves the starting point,
  // so a later refusal comes from what that call altered. A device that does get made is released
  // at once, leaving no reference behind.
  const auto create = [&](auto change, DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 8;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window.window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    change(p);
    IDirect3DDevice9* device = nullptr;
    const HRESULT result = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.window, flags, &p, &device);
    if (device != nullptr) device->Release();
    return result;
  };
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS&) {}), D3D_OK);
  // Reads the flags of the creation just above, so it has to stay before the next call of create.
  EXPECT_EQ(wd3d::LastBehaviorFlags(), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_HARDWARE_VERTEXPROCESSING), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; }), D3DERR_INVALIDCALL);
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; }), D3DERR_INVALIDCALL);
  // The back buffer limit is 16384; this is one more.
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 16385; }), D3DERR_INVALIDCALL);
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE; }), D3DERR_INVALIDCALL);
  EXPECT_EQ(create([](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }, 0), D3DERR_INVALIDCALL);

  // Textures are held to the reported maximum.
  IDirect3DTexture9* texture = nullptr;
  // The window's device was made before SetCaps, yet it is held to the new maximum of 64: a width
  // of 65 is refused and 64 is accepted. The texture pointer is valid only after the second call.
  EXPECT_EQ(window.device->CreateTexture(65, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(window.device->CreateTexture(64, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  texture->Release();
  d3d->Release();
}

// Each case is meant to break a single rule, so the objects, the vertex format, the stream and the
// open scene are set up first. Otherwise a call could be refused for a missing stream or scene and
// the check would pass for the wrong reason.
TEST(Device, CallsOutsideTheSubsetOrWithBadInputAnswerInvalidCall) {
  DeviceRig rig(8, 8);
  ASSERT_TRUE(rig.Ok());
  IDirect3DDevice9* d = rig.device;
  // Four vertices of 32 bytes. Locking 29 bytes from 100 ends at 129, one past the end, and offset
  // 129 starts beyond it even with length 0. A fan of 3 triangles needs 5 vertices, and a list
  // triangle starting at vertex 2 needs vertex 4, while the last is 3.
  IDirect3DVertexBuffer9* buffer = rig.Buffer(std::vector<Vertex>(4));  // 128 bytes
  IDirect3DSurface9* system = nullptr;
  ASSERT_EQ(d->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  IDirect3DSurface9* other = nullptr;
  ASSERT_EQ(d->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &other, nullptr), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  // GetSurfaceLevel adds a reference, released at the end. This surface lies in the default pool,
  // which makes it the wrong kind for LockRect, as the source of UpdateSurface and as the
  // destination of GetRenderTargetData.
  texture->GetSurfaceLevel(0, &level);
  IDirect3DTexture9* systemTexture = nullptr;
  ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &systemTexture, nullptr), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  d->GetRenderTarget(0, &target);
  // These three stay null through the refused creation calls, which is checked after the loop; a
  // refused call must not leave an object in them.
  IDirect3DSurface9* made = nullptr;
  IDirect3DTexture9* madeTexture = nullptr;
  IDirect3DVertexBuffer9* madeBuffer = nullptr;
  void* bits = nullptr;
  D3DLOCKED_RECT locked{};
  // Right edge 9 on a surface 8 wide. The other two shapes also miss by one pixel: tooWide reads
  // columns 0 to 8, and shifted places an 8-wide copy at x = 1, so that it would end at 9.
  const RECT outside{4, 4, 9, 8};
  const RECT tooWide{0, 0, 9, 8};
  const POINT shifted{1, 0};
  D3DLIGHT9 point{};
  point.Type = D3DLIGHT_POINT;
  // A light that is valid in itself, so that index 1 is the reason for its refusal. The point
  // light is refused at index 0, for its type.
  D3DLIGHT9 second{};
  second.Type = D3DLIGHT_DIRECTIONAL;
  second.Direction = D3DVECTOR{0, 0, 1};
  const D3DXMATRIX identity = d3dtest::Identity();
  d->SetFVF(d3dtest::kFvf);
  d->SetStreamSource(0, buffer, 0, sizeof(Vertex));
  // The scene must be open while the array is filled: the draws run inside it, and the case "scene
  // begun twice" depends on it.
  d->BeginScene();
  struct Case {
    const char* name;
    HRESULT result;
  };
  const Case cases[] = {
      {"vertex buffer lock past its end", buffer->Lock(100, 29, &bits, 0)},
      {"vertex buffer lock from past its end", buffer->Lock(129, 0, &bits, 0)},
      {"surface lock outside", system->LockRect(&locked, &outside, 0)},
      {"lock of a texture in video memory", level->LockRect(&locked, nullptr, 0)},
      {"fan past the stream's end", d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 3)},
      {"list past the stream's end", d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1)},
      {"no primitives", d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0)},
      {"triangle strip", d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)},
      {"point list", d->DrawPrimitive(D3DPT_POINTLIST, 0, 1)},
      {"surface of no width", d->CreateOffscreenPlainSurface(0, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &made, nullptr)},
      {"surface above the cap", d->CreateOffscreenPlainSurface(16385, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &made, nullptr)},
      {"surface of a 16-bit format", d->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &made, nullptr)},
      {"texture with a mip chain", d->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &madeTexture, nullptr)},
      {"render-target texture", d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &madeTexture, nullptr)},
      {"depth texture", d->CreateTexture(8, 8, 1, 0, D3DFMT_D16, D3DPOOL_DEFAULT, &madeTexture, nullptr)},
      {"empty vertex buffer", d->CreateVertexBuffer(0, 0, d3dtest::kFvf, D3DPOOL_MANAGED, &madeBuffer, nullptr)},
      {"update into system memory", d->UpdateSurface(level, nullptr, system, nullptr)},
      {"update across formats", d->UpdateSurface(other, nullptr, level, nullptr)},
      {"update past the destination", d->UpdateSurface(system, nullptr, level, &shifted)},
      {"update from outside the source", d->UpdateSurface(system, &tooWide, level, nullptr)},
      {"read-back into video memory", d->GetRenderTargetData(target, level)},
      {"read-back of a surface that is no render target", d->GetRenderTargetData(system, other)},
      {"a texture as render target", d->SetRenderTarget(0, level)},
      {"second render target", d->SetRenderTarget(1, nullptr)},
      {"clear with rectangles", d->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1, 0)},
      {"clear of a stencil", d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0)},
      {"scene begun twice", d->BeginScene()},
      {"texture stage 1", d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE)},
      {"texture on stage 1", d->SetTexture(1, texture)},
      {"a texture in system memory", d->SetTexture(0, systemTexture)},
      {"sampler 1", d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)},
      {"mirrored addressing", d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR)},
      {"no filter on magnification", d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE)},
      {"a second light", d->SetLight(1, &second)},
      {"a point light", d->SetLight(0, &point)},
      {"a second light enabled", d->LightEnable(1, TRUE)},
      {"a vertex shader", d->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(buffer))},
      {"vertex colours", d->SetFVF(D3DFVF_XYZ | 0x040)},
      {"no position", d->SetFVF(D3DFVF_NORMAL | D3DFVF_TEX1)},
      {"a render state outside the subset", d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(8), 3)},
      {"a blend factor outside the subset", d->SetRenderState(D3DRS_SRCBLEND, 9)},
      {"a viewport past the target", [&] {
         // Left edge 4 plus width 5 gives 9, one column past the 8-wide target.
         const D3DVIEWPORT9 v{4, 0, 5, 8, 0, 1};
         return d->SetViewport(&v);
       }()},
      {"a texture matrix", d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(16), &identity)},
  };
  d->EndScene();
  for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(madeTexture, nullptr);
  EXPECT_EQ(madeBuffer, nullptr);
  // The scene was closed above, so a second EndScene has nothing to end.
  EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
  target->Release();
  systemTexture->Release();
  level->Release();
  texture->Release();
  other->Release();
  system->Release();
}

// Follows the counts through the return values of Release and AddRef and through the number of
// live objects. The inner block makes the rig go before the last check, which then finds any
// object that was left over.
TEST(Device, ReferencesCountOnTheirOwnersAndEveryObjectGoesWithItsLastRelease) {
  {
    DeviceRig rig(4, 4);
    ASSERT_TRUE(rig.Ok());
    const long base = wd3d::LiveObjects();  // the Direct3D object and the device
    EXPECT_EQ(base, 2);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    // The level keeps its texture alive, so one reference remains. Together the two raise the live
    // count by one, as the next check shows: the level is not counted as an object of its own.
    EXPECT_EQ(texture->Release(), 1u);  // the level still holds it
    EXPECT_EQ(wd3d::LiveObjects(), base + 1);
    rig.device->SetTexture(0, texture);
    // Releasing the level reports the texture's remaining reference, the one held by stage 0.
    // Unbinding it on the next line is the last release, after which neither pointer may be used.
    EXPECT_EQ(level->Release(), 1u);  // now the binding holds it
    rig.device->SetTexture(0, nullptr);
    EXPECT_EQ(wd3d::LiveObjects(), base);

    IDirect3DSurface9* target = nullptr;
    rig.device->GetRenderTarget(0, &target);
    EXPECT_EQ(rig.device->AddRef(), 3u);  // the rig's reference, the render target's and this one
    rig.device->Release();
    // The caller's reference is gone but one remains, so the render target stays usable by the
    // device.
    EXPECT_EQ(target->Release(), 1u);
  }
  EXPECT_EQ(wd3d::LiveObjects(), 0);
}

TEST(Device, InjectedFailuresAnswerTheirCallsAndCountOff) {
  DeviceRig rig(4, 4);
  ASSERT_TRUE(rig.Ok());
  IDirect3DTexture9* texture = nullptr;
  // With 1 and 1, one call goes through, the next fails and the one after succeeds again. The
  // three CreateTexture calls below check exactly that sequence.
  wd3d::FailCall(wd3d::Call::CreateTexture, 1, 1);
  EXPECT_EQ(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  texture->Release();
  EXPECT_EQ(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(rig.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  texture->Release();
  // A count of -1 does not run out: all three calls fail, with the code that suits this function,
  // until ClearFailures. The same arguments succeed at the end, so the injection alone caused the
  // refusals.
  wd3d::FailCall(wd3d::Call::CheckDeviceType, -1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rig.d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
  wd3d::FailCall(wd3d::Call::Direct3DCreate9);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  wd3d::ClearFailures();
  EXPECT_EQ(rig.d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE), D3D_OK);
}

TEST(Device, ASurfaceDcDrawsIntoItsPixelsAndExcludesLocks) {
  // Has to come before the surface is created, so that its rows get 3 pixels of padding. Code that
  // takes the width for the pitch then reads the wrong pixels.
  wd3d::SetExtraPitch(3);
  DeviceRig rig(4, 4);
  ASSERT_TRUE(rig.Ok());
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(rig.device->CreateOffscreenPlainSurface(5, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr), D3D_OK);
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 5u);
  HDC dc = nullptr;
  ASSERT_EQ(surface->GetDC(&dc), D3D_OK);
  HDC second = nullptr;
  // While one DC is out, both a second DC and a lock are refused. ReleaseDC has to come before the
  // LockRect below, and the lock in turn refuses a DC until UnlockRect.
  EXPECT_EQ(surface->GetDC(&second), D3DERR_INVALIDCALL);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom are exclusive, so the fill covers pixels 3 and 4 of row 1 and leaves pixel 2
  // at 0.
  const RECT right{3, 1, 5, 2};
  FillRect(dc, &right, red);
  DeleteObject(red);
  EXPECT_EQ(surface->ReleaseDC(dc), D3D_OK);

  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, (5 + 3) * 4);
  EXPECT_EQ(surface->GetDC(&dc), D3DERR_INVALIDCALL);
  // Pitch counts bytes, hence the step through BYTE before the cast to pixels. It is 32 here; a
  // step of 5 * 4 = 20 bytes would land in the padding of row 0.
  const auto* row1 = reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(locked.pBits) + locked.Pitch);
  EXPECT_EQ(row1[2], 0u);
  // The GDI colour arrives as an opaque A8R8G8B8 pixel, with red in bits 16 to 23 and alpha 255.
  EXPECT_EQ(row1[3], 0xFFFF0000u);
  EXPECT_EQ(row1[4], 0xFFFF0000u);
  surface->UnlockRect();
  surface->Release();
}

TEST(Device, ATriangleWithACoordinateThatIsNotFiniteIsDroppedAndTheOthersDrawn) {
  DeviceRig rig(8, 8);
  ASSERT_TRUE(rig.Ok());
  rig.Plain();
  rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(8, 8));
  rig.device->SetTexture(0, rig.Texture(1, 1, [](UINT, UINT) { return 0xFFFFFFFFu; }));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One draw call holds all three triangles, so dropping a bad one must not end the call. The
  // first has a NaN in x, the second an infinite z, and the third is finite.
  rig.Draw(rig.Buffer({{-4, 4, 0.5f, 0, 0, 1, 0, 0}, {nan, 4, 0.5f, 0, 0, 1, 0, 0}, {-4, -4, 0.5f, 0, 0, 1, 0, 0},
                       {-4, 4, 0.5f, 0, 0, 1, 0, 0}, {4, 4, inf, 0, 0, 1, 0, 0}, {4, -4, 0.5f, 0, 0, 1, 0, 0},
                       {0, 4, 0.5f, 0, 0, 1, 0, 0}, {4, 4, 0.5f, 0, 0, 1, 0, 0}, {4, -4, 0.5f, 0, 0, 1, 0, 0}}),
           D3DPT_TRIANGLELIST, 3);
  // Only the last triangle, in the right half, is drawn; the other two would cover the left half.
  const std::vector<std::uint32_t> pixels = rig.Pixels();
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(pixels[y * 8 + x], 0u) << x << ", " << y;
  // On the screen the last triangle has its corners at (4, 0), (8, 0) and (8, 8). This pixel lies
  // on its top edge, which the fill rule counts as inside.
  EXPECT_EQ(pixels[0 * 8 + 7], 0xFFFFFFFFu);
}

TEST(Device, ClearTouchesTheViewportOnly) {
  DeviceRig rig(8, 4);
  ASSERT_TRUE(rig.Ok());
  rig.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
  // Columns 4 to 7 of the 8-wide target. Pixels 3 and 4 sit on either side of the border, so an
  // offset of one column in the second clear would show.
  const D3DVIEWPORT9 right{4, 0, 4, 4, 0, 1};
  ASSERT_EQ(rig.device->SetViewport(&right), D3D_OK);
  rig.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0);
  const std::vector<std::uint32_t> pixels = rig.Pixels();
  EXPECT_EQ(pixels[3], 0xFF112233u);
  EXPECT_EQ(pixels[4], 0xFF445566u);
}

}  // namespace
