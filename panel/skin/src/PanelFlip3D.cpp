// The three-dimensional panel flip on Direct3D 9.

#include "skin/PanelFlip3D.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d9/d3dx9.h"
#include "gdiplus/layered.h"
#include "skin/SkinDialog.h"
#include "win32/module.h"

namespace {

// Shows one panel turning about its horizontal axis over another, rendered with Direct3D 9 and put
// on a layered window. SetPanels comes first, then Init, which builds the device, the quads, the
// frame bitmap and a texture per panel. Flip runs a list of angles through RenderFrame, which
// draws the quads, reads the render target back into m_pFrame and has Compose put that bitmap on
// the window. The panels are painted during Init alone, so a flip shows them as they were then.
// Release frees it all, and a new Init calls it first.
struct FlipVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
// Position, normal and texture pair are 3 + 3 + 2 floats of 4 bytes, 32 in all. The member order
// has to match kFvf, and this size is also the stride given to SetStreamSource.
static_assert(sizeof(FlipVertex) == 32);
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr UINT kQuadBytes = 4 * sizeof(FlipVertex);
constexpr UINT kQuadTriangles = 2;

constexpr float kFieldOfView = 0.20943952f;  // 12 degrees
constexpr float kNearPlane = 1.0f;
// Far above 1 so that the tilt does not darken the panel: at 82 degrees the light term is about
// 0.139 * 255 = 35, which still saturates to full brightness.
constexpr float kLightIntensity = 255.0f;
constexpr float kShrinkAt90 = 0.2f;  // the turning panel is 0.8 of its size at 90 degrees
constexpr float kPi = 3.14159265358979f;
constexpr int kRightAngle = 90;

// Degrees, one entry per frame. The forward list ends edge-on at 90 and the backward list ends
// flat at 0, the two angles RotationX builds exactly.
const std::array<int, kFlipFrames> kForward{3, 6, 9, 12, 22, 32, 42, 52, 62, 72, 82, 90};
const std::array<int, kFlipFrames> kBackward{80, 70, 60, 50, 40, 30, 20, 10, 7, 4, 1, 0};

// Takes the pointer by reference and clears it, so releasing the same member twice does nothing
// the second time.
template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The distance of the eye from the turning panel: its height of 2 units then spans the field of view.
float EyeZ(float fieldOfView) { return -1.0f / std::tan(fieldOfView / 2); }

// The rotation about x by a whole number of degrees, exact where the panel lies flat or edge-on (a
// float rotation by 90 degrees would leave a sliver).
D3DXMATRIX RotationX(int degrees) {
  D3DXMATRIX m;
  if (degrees == 0) return *D3DXMatrixIdentity(&m);
  if (degrees == kRightAngle) {
    D3DXMatrixIdentity(&m);
    // Row vectors are used here: the top edge (0, 1, 0) becomes (0, 0, 1), so it tips away from
    // the eye, which stands at negative z.
    m(1, 1) = 0;
    m(1, 2) = 1;
    m(2, 1) = -1;
    m(2, 2) = 0;
    return m;
  }
  return *D3DXMatrixRotationX(&m, static_cast<float>(degrees) * kPi / 180.0f);
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  return *D3DXMatrixIdentity(&m);
}

// Whether the library loads (it is freed again at once).
bool LibraryPresent() {
  HMODULE library = ::LoadLibraryW(u"D3D9.DLL");
  if (library == nullptr) return false;
  ::FreeLibrary(library);
  return true;
}

}  // namespace

const std::array<int, kFlipFrames>& CPanelFlip3D::Angles(BOOL forward) { return forward ? kForward : kBackward; }

// Stores the pointers without taking ownership. The turning panel is required by Init, while the
// flat one may be null. After a successful Init new panels get no textures until Release and
// another Init.
void CPanelFlip3D::SetPanels(CLayerWnd* flat, CLayerWnd* turning) {
  m_pFlat = flat;
  m_pTurning = turning;
}

// Returns at once when already initialised. A failure part way leaves the objects made so far in
// their members, where the next Init or a call of Release frees them. The steps run in order
// because each uses what the earlier ones stored.
BOOL CPanelFlip3D::Init() {
  if (m_bInitialised) return TRUE;
  Release();  // what an earlier, failed Init left
  if (m_pTurning == nullptr) return FALSE;
  CWnd* owner = m_pTurning->GetOwnerWnd();
  if (owner == nullptr || owner->m_hWnd == nullptr) return FALSE;
  m_hDeviceWindow = owner->m_hWnd;
  m_pTurning->GetRect(&m_rcPanel);
  // An empty rectangle stops here, before its height divides the aspect and its size goes into the
  // device and the textures.
  if (::IsRectEmpty(&m_rcPanel)) return FALSE;
  m_nWidth = static_cast<UINT>(m_rcPanel.right - m_rcPanel.left);
  m_nHeight = static_cast<UINT>(m_rcPanel.bottom - m_rcPanel.top);
  // The projection follows this flip's panels (each Init, not once per program).
  m_fFieldOfView = kFieldOfView;
  // EyeZ is negative, so the factor -0.5 makes the distance positive. For a height of 200 it is
  // 200 * 9.51 * 0.5, about 951, far behind the turning quad, which stays within about 1 unit of
  // distance 9.51.
  m_fFarPlane = static_cast<float>(m_nHeight) * EyeZ(m_fFieldOfView) * -0.5f;
  m_fAspect = static_cast<float>(m_nWidth) / static_cast<float>(m_nHeight);

  HWND focus = ::GetAncestor(m_hDeviceWindow, GA_ROOT);
  if (focus == nullptr) focus = m_hDeviceWindow;
  if (!LibraryPresent()) return FALSE;
  m_pD3D = ::Direct3DCreate9(D3D_SDK_VERSION);
  if (m_pD3D == nullptr || !CreateDevice(focus) || !FillQuads() || !SetStates() || !PrepareFrame() ||
      !MakeTextures())
    return FALSE;
  m_bInitialised = true;
  return TRUE;
}

// Checks the display format and the depth format before creating the device, and the texture
// limits after it. A false from the later check leaves the device in m_pDevice for Release.
bool CPanelFlip3D::CreateDevice(HWND focusWindow) {
  D3DDISPLAYMODE mode{};
  D3DCAPS9 caps{};
  if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) ||
      FAILED(m_pD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, m_backBufferFormat, TRUE)) ||
      FAILED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                       D3DRTYPE_SURFACE, D3DFMT_D16)) ||
      FAILED(m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
    return false;
  const DWORD processing =
      caps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = m_nWidth;
  p.BackBufferHeight = m_nHeight;
  p.BackBufferFormat = m_backBufferFormat;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = m_hDeviceWindow;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  if (FAILED(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focusWindow, processing, &p, &m_pDevice)))
    return false;
  // What the flip needs of the device: textures as large as the panels, copies into video memory,
  // textures that need not be square, and of any size where sizes are otherwise powers of two.
  const bool powersOfTwoOnly = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
                               (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0;
  return caps.MaxTextureWidth >= m_nWidth && caps.MaxTextureHeight >= m_nHeight &&
         (caps.Caps3 & D3DCAPS3_COPY_TO_VIDMEM) != 0 && (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) == 0 &&
         !powersOfTwoOnly;
}

// Builds both quads in managed memory. The flat one is measured in pixels for the orthographic
// projection of DrawFlat, the turning one in units of half the panel height for the perspective of
// DrawTurning.
bool CPanelFlip3D::FillQuads() {
  const float w = static_cast<float>(m_nWidth);
  const float h = static_cast<float>(m_nHeight);
  // Direct3D 9 has pixel centres at whole coordinates but texel centres at halves. With a width of
  // 200 du is 0.0025, so the first pixel samples the middle of the first texel and an untilted
  // panel is not blurred.
  const float du = 0.5f / w;  // texel centres
  const float dv = 0.5f / h;
  // The turning quad is 2 units high and as wide as the panels' aspect, so that it fills their area
  // at 0 degrees.
  const float half = w / h;
  // The corners go round the edge, as a triangle fan needs. At z = 1 the flat panel gets the depth
  // 1.0 that Clear writes, so the turning panel, whose depth is below 1, passes the depth test in
  // front of it.
  const FlipVertex flat[4] = {{-w / 2, h / 2, 1, 0, 0, 1, du, dv},
                              {w / 2, h / 2, 1, 0, 0, 1, 1 + du, dv},
                              {w / 2, -h / 2, 1, 0, 0, 1, 1 + du, 1 + dv},
                              {-w / 2, -h / 2, 1, 0, 0, 1, du, 1 + dv}};
  const FlipVertex turning[4] = {{-half, 1, 0, 0, 0, 1, du, dv},
                                 {half, 1, 0, 0, 0, 1, 1 + du, dv},
                                 {half, -1, 0, 0, 0, 1, 1 + du, 1 + dv},
                                 {-half, -1, 0, 0, 0, 1, du, 1 + dv}};
  const auto fill = [&](const FlipVertex(&vertices)[4], IDirect3DVertexBuffer9** buffer) {
    void* data = nullptr;
    if (FAILED(m_pDevice->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, buffer, nullptr)) ||
        FAILED((*buffer)->Lock(0, kQuadBytes, &data, 0)))
      return false;
    std::memcpy(data, vertices, kQuadBytes);
    return SUCCEEDED((*buffer)->Unlock());
  };
  return fill(flat, &m_pFlatQuad) && fill(turning, &m_pTurningQuad);
}

bool CPanelFlip3D::SetStates() {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{kLightIntensity, kLightIntensity, kLightIntensity, kLightIntensity};
  light.Direction = D3DVECTOR{0, 0, -1};
  D3DMATERIAL9 material{};
  material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  IDirect3DDevice9* d = m_pDevice;
  // The initialisers run in order and none is skipped when an earlier one fails; the results are
  // checked together afterwards. Culling is off, so the winding of the quads does not matter.
  const HRESULT results[] = {
      d->SetRenderState(D3DRS_LIGHTING, TRUE),
      d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE),
      d->SetLight(0, &light),
      d->LightEnable(0, TRUE),
      d->SetMaterial(&material),
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE),
      d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE),
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE),
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
      d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
      d->SetVertexShader(nullptr),
      d->SetFVF(kFvf),
      d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
      d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
      d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT),
  };
  for (HRESULT r : results)
    if (FAILED(r)) return false;
  return true;
}

// Allocates the bitmap that ReadBack fills and Compose draws, and finds the layered window at the
// root of the turning panel. Any other kind of root fails the Init, because Compose needs that
// window's memory DC and lock.
bool CPanelFlip3D::PrepareFrame() {
  m_pFrame = new Gdiplus::Bitmap(static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight), Gdiplus::PixelFormat32bppARGB);
  if (m_pFrame->GetLastStatus() != Gdiplus::Ok) return false;
  m_pWindow = dynamic_cast<CLayerDialog*>(m_pTurning->GetRoot());
  if (m_pWindow == nullptr) return false;
  // Read once per Init, so a change of the window's alpha during the flip is not followed.
  m_blend.SourceConstantAlpha = m_pWindow->ConstantAlpha();
  return true;
}

// One staging surface in system memory serves both panels in turn. GetRenderTarget adds a
// reference, which Release gives back with the surfaces.
bool CPanelFlip3D::MakeTextures() {
  if (FAILED(m_pDevice->CreateOffscreenPlainSurface(m_nWidth, m_nHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &m_pStaging, nullptr)) ||
      !PaintIntoTexture(m_pTurning, &m_pTurningTexture) ||
      (m_pFlat != nullptr && !PaintIntoTexture(m_pFlat, &m_pFlatTexture)) ||
      FAILED(m_pDevice->CreateOffscreenPlainSurface(m_nWidth, m_nHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &m_pReadBack, nullptr)) ||
      FAILED(m_pDevice->GetRenderTarget(0, &m_pRenderTarget)))
    return false;
  m_bTexturesReady = true;
  return true;
}

// Paints the layer with GDI into the staging surface and copies that to a new texture. The copy is
// needed because UpdateSurface goes from system memory to the default pool. On failure a texture
// already created stays in its member for Release.
bool CPanelFlip3D::PaintIntoTexture(CLayerWnd* layer, IDirect3DTexture9** texture) {
  // The staging surface starts transparent for each panel: the second must not show the first.
  D3DLOCKED_RECT locked{};
  // Cleared row by row, since Pitch may be larger than the width times 4. The lock has to end
  // before GetDC can hand out a DC for the surface.
  if (FAILED(m_pStaging->LockRect(&locked, nullptr, 0))) return false;
  for (UINT y = 0; y < m_nHeight; ++y)
    std::memset(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 0, m_nWidth * 4);
  m_pStaging->UnlockRect();
  HDC hdc = nullptr;
  if (FAILED(m_pStaging->GetDC(&hdc))) return false;
  CDC dc;
  dc.Attach(hdc);
  layer->Paint(&dc, nullptr);
  // The handle belongs to the surface, so dc lets go of it before it is returned with ReleaseDC.
  dc.Detach();
  m_pStaging->ReleaseDC(hdc);
  IDirect3DSurface9* level = nullptr;
  if (FAILED(m_pDevice->CreateTexture(m_nWidth, m_nHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture, nullptr)) ||
      FAILED((*texture)->GetSurfaceLevel(0, &level)))
    return false;
  const HRESULT copied = m_pDevice->UpdateSurface(m_pStaging, nullptr, level, nullptr);
  level->Release();
  return SUCCEEDED(copied);
}

// Draws the frames one after another in the calling thread without a wait between them. A frame
// that fails is passed over and the next angle is still tried.
void CPanelFlip3D::Flip(BOOL forward) {
  for (int degrees : Angles(forward)) RenderFrame(degrees);
}

BOOL CPanelFlip3D::RenderFrame(int degrees) {
  if (!m_bInitialised || !m_bTexturesReady) return FALSE;
  m_pDevice->SetRenderTarget(0, m_pRenderTarget);
  // Colour 0 is fully transparent, so places that neither panel covers keep alpha 0 in the frame.
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  m_pDevice->BeginScene();
  bool drawn = m_pFlatTexture == nullptr || DrawFlat();
  if (drawn) {
    // The turning panel is blended over what is already in the target, so the flat panel shows
    // through its transparent parts.
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    drawn = m_pTurningTexture == nullptr || DrawTurning(degrees);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  // Reached after a failed draw too, because each BeginScene needs its EndScene.
  m_pDevice->EndScene();
  if (!drawn || !ReadBack()) return FALSE;  // an abandoned frame presents nothing
  Compose();
  return TRUE;
}

bool CPanelFlip3D::DrawFlat() {
  D3DXMATRIX projection;
  // One unit is one pixel here and the origin is the middle, which matches the corners at plus and
  // minus half the width and height.
  D3DXMatrixOrthoLH(&projection, static_cast<float>(m_nWidth), static_cast<float>(m_nHeight), 0.0f, 1.0f);
  const D3DXMATRIX identity = Identity();
  m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
  m_pDevice->SetTransform(D3DTS_WORLD, &identity);
  m_pDevice->SetTransform(D3DTS_VIEW, &identity);
  if (FAILED(m_pDevice->SetTexture(0, m_pFlatTexture))) return false;
  m_pDevice->SetStreamSource(0, m_pFlatQuad, 0, sizeof(FlipVertex));
  m_pDevice->SetFVF(kFvf);
  m_pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, kQuadTriangles);
  return true;
}

bool CPanelFlip3D::DrawTurning(int degrees) {
  const D3DVIEWPORT9 viewport{0, 0, m_nWidth, m_nHeight, 0.0f, 1.0f};
  m_pDevice->SetViewport(&viewport);
  D3DXMATRIX projection, scaling, world, view;
  D3DXMatrixPerspectiveFovLH(&projection, m_fFieldOfView, m_fAspect, kNearPlane, m_fFarPlane);
  // Falls evenly with the angle: 1 at 0 degrees, 0.9 at 45 and 0.8 at 90.
  const float s = 1.0f - static_cast<float>(degrees) * kShrinkAt90 / kRightAngle;
  D3DXMatrixScaling(&scaling, s, s, 1.0f);
  const D3DXMATRIX rotation = RotationX(degrees);
  // Rotation first, then scaling, so the tilted panel shrinks in x and y on the screen while its
  // depth stays as the rotation left it.
  D3DXMatrixMultiply(&world, &rotation, &scaling);
  const D3DXVECTOR3 eye(0, 0, EyeZ(m_fFieldOfView)), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
  m_pDevice->SetTransform(D3DTS_WORLD, &world);
  m_pDevice->SetTransform(D3DTS_VIEW, &view);
  if (FAILED(m_pDevice->SetTexture(0, m_pTurningTexture))) return false;
  m_pDevice->SetStreamSource(0, m_pTurningQuad, 0, sizeof(FlipVertex));
  m_pDevice->SetFVF(kFvf);
  m_pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, kQuadTriangles);
  return true;
}

// Copies the render target into system memory and from there into m_pFrame. Formats other than the
// two 32-bit ones are refused, because the loop reads four bytes per pixel.
bool CPanelFlip3D::ReadBack() {
  D3DSURFACE_DESC desc{};
  if (FAILED(m_pDevice->GetRenderTargetData(m_pRenderTarget, m_pReadBack)) || FAILED(m_pReadBack->GetDesc(&desc)))
    return false;
  const bool noAlpha = desc.Format == D3DFMT_X8R8G8B8;
  if (desc.Format != D3DFMT_A8R8G8B8 && !noAlpha) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(m_pReadBack->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  const Gdiplus::Rect all(0, 0, static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
  Gdiplus::BitmapData frame{};
  const bool copied = m_pFrame->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &frame) == Gdiplus::Ok;
  for (UINT y = 0; copied && y < m_nHeight; ++y) {
    const BYTE* from = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
    auto* to = reinterpret_cast<Gdiplus::ARGB*>(static_cast<BYTE*>(frame.Scan0) + static_cast<size_t>(y) * frame.Stride);
    for (UINT x = 0; x < m_nWidth; ++x, from += 4) {
      const Gdiplus::ARGB alpha = noAlpha ? 0xFF : from[3];
      // The bytes lie in the order blue, green, red, alpha: 10 20 30 80 in hex becomes 0x80302010.
      to[x] = alpha << 24 | static_cast<Gdiplus::ARGB>(from[2]) << 16 | static_cast<Gdiplus::ARGB>(from[1]) << 8 | from[0];
    }
  }
  if (copied) m_pFrame->UnlockBits(&frame);
  m_pReadBack->UnlockRect();
  return copied;
}

// Draws the frame into the window's memory DC, lets the overlay paint on top and hands the result
// to the layered window. The present lock is held from the collecting of the layers to the update,
// so an early exit added in between must unlock.
void CPanelFlip3D::Compose() {
  RECT inRoot = m_rcPanel;
  m_pTurning->GetRectInRoot(&inRoot);
  CLock& lock = m_pWindow->PresentLock();
  lock.Lock();
  std::vector<CLayerWnd*> animating;
  m_pWindow->CollectAnimatingLayers(animating);
  for (CLayerWnd* layer : animating) layer->Invalidate(FALSE);
  CDC* dc = m_pWindow->MemoryDC();
  {
    // The block ends the Graphics object before the overlay and UpdateLayeredWindow use the same
    // DC, so that its drawing is flushed. The explicit size keeps the bitmap's resolution from
    // scaling it.
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.DrawImage(m_pFrame, static_cast<INT>(inRoot.left), static_cast<INT>(inRoot.top),
                       static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
  }
  if (m_pOverlay != nullptr) m_pOverlay->PaintInPlace(dc);
  RECT windowRect{};
  ::GetWindowRect(m_hDeviceWindow, &windowRect);
  // Taken from the window's present place for each frame, so the update does not move it back if
  // it was moved during the flip.
  const POINT destination{windowRect.left, windowRect.top};
  const SIZE size = m_pWindow->WindowSize();
  const POINT origin{0, 0};
  ::UpdateLayeredWindow(m_hDeviceWindow, nullptr, &destination, &size, dc->GetSafeHdc(), &origin, 0, &m_blend, ULW_ALPHA);
  lock.Unlock();
}

// Frees what the device made before the device, and the device before m_pD3D. It may run after a
// partial Init or twice, and clearing the flags makes RenderFrame refuse until the next Init. The
// panels and the window are not owned and stay.
void CPanelFlip3D::Release() {
  ReleaseObject(m_pTurningTexture);
  ReleaseObject(m_pFlatTexture);
  ReleaseObject(m_pStaging);
  ReleaseObject(m_pReadBack);
  ReleaseObject(m_pRenderTarget);
  ReleaseObject(m_pFlatQuad);
  ReleaseObject(m_pTurningQuad);
  ReleaseObject(m_pDevice);
  ReleaseObject(m_pD3D);
  delete m_pFrame;
  m_pFrame = nullptr;
  m_bTexturesReady = false;
  m_bInitialised = false;
}
