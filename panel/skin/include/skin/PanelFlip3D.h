#pragma once
// The three-dimensional panel flip: the window's two panels of equal size (a flat one and a turning
// one) are rendered into Direct3D textures; the turning one turns about the horizontal axis like a
// flap in twelve frames, each frame read back and composed into the layered window in the panels'
// place, an overlay layer (the panel switch button) painted over it. Forward turns the turning panel
// away (0 -> 90 degrees), uncovering the flat one; backward brings it back over the flat one.
//
// The caller (the main window's handler): SetPanels, SetOverlayLayer, Init; on success lock the
// window's mouse input, Flip, swap the panels' visibility, Release, unlock and flush pending mouse
// messages; when Init fails, Release and switch with the layer animation instead.
//
// Init may fail at any step (a missing "D3D9.DLL", a failing Direct3D call, a device that lacks what
// is needed, an empty panel); Release then frees whatever was made. Flip does nothing before a
// successful Init or after Release. The flip blocks the calling (user-interface) thread for its twelve
// frames and composes each under the window's lock.

#include <array>

#include "d3d9/d3d9.h"
#include "gdiplus/gdiplus.h"
#include "skin/LayerWnd.h"

class CLayerDialog;

constexpr int kFlipFrames = 12;

class CPanelFlip3D {
 public:
  CPanelFlip3D() = default;
  ~CPanelFlip3D() { Release(); }
  CPanelFlip3D(const CPanelFlip3D&) = delete;
  CPanelFlip3D& operator=(const CPanelFlip3D&) = delete;

  void SetPanels(CLayerWnd* flat, CLayerWnd* turning);
  // A layer painted over every frame at its own place.
  void SetOverlayLayer(CLayerWnd* overlay) { m_pOverlay = overlay; }
  // TRUE at once when already initialised.
  BOOL Init();
  // The twelve frames of Angles(forward), one after the other, without delay.
  void Flip(BOOL forward);
  // One frame with the turning panel at `degrees`: rendered, read back and presented. FALSE when
  // nothing was presented (not initialised, or the frame was abandoned).
  BOOL RenderFrame(int degrees);
  // Frees the textures, surfaces, vertex buffers, device, Direct3D object and frame bitmap; safe at
  // any point, also after a failed Init.
  void Release();

  // 3, 6, 9, 12, 22 ... 82, 90 forward; 80, 70 ... 10, 7, 4, 1, 0 backward.
  static const std::array<int, kFlipFrames>& Angles(BOOL forward);

 private:
  bool CreateDevice(HWND focusWindow);
  bool FillQuads();
  bool SetStates();
  bool PrepareFrame();
  bool MakeTextures();
  // Paints the layer through the staging surface's DC and copies it into a new texture.
  bool PaintIntoTexture(CLayerWnd* layer, IDirect3DTexture9** texture);
  bool DrawFlat();
  bool DrawTurning(int degrees);
  bool ReadBack();
  void Compose();

  HWND m_hDeviceWindow = nullptr;
  bool m_bTexturesReady = false;
  bool m_bInitialised = false;
  D3DFORMAT m_backBufferFormat = D3DFMT_A8R8G8B8;
  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  IDirect3DSurface9* m_pStaging = nullptr;
  IDirect3DSurface9* m_pReadBack = nullptr;
  IDirect3DVertexBuffer9* m_pFlatQuad = nullptr;
  IDirect3DVertexBuffer9* m_pTurningQuad = nullptr;
  IDirect3DTexture9* m_pTurningTexture = nullptr;
  IDirect3DTexture9* m_pFlatTexture = nullptr;
  RECT m_rcPanel{};
  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
  Gdiplus::Bitmap* m_pFrame = nullptr;
  IDirect3DSurface9* m_pRenderTarget = nullptr;
  CLayerWnd* m_pFlat = nullptr;
  CLayerWnd* m_pTurning = nullptr;
  CLayerWnd* m_pOverlay = nullptr;
  CLayerDialog* m_pWindow = nullptr;
  BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The turning pass's projection, computed for this flip's panels by Init.
  float m_fFieldOfView = 0;
  float m_fFarPlane = 0;
  float m_fAspect = 0;
};
