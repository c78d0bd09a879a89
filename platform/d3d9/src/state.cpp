// Capabilities, failure injection, live objects and the reset.

#include <array>
#include <mutex>

#include "d3d9/control.h"
#include "state.h"
#include "win32/module.h"

namespace {

// Keeps the settings and counters of the Direct3D layer in one process-wide record behind one
// mutex. The wd3d functions set and read it from outside; the implementation asks Injected()
// whether a call must fail and, if so, returns InjectedResult(). LiveObject members count
// themselves in and out, and LiveReport() turns what is left into text. Reset() restores the
// defaults and starts a new generation, so that older objects no longer touch the count. The mutex
// is not recursive, so a function that holds it must not call another one here that locks.
struct Failure {
  // Calls still to fail; 0 means none, and a negative count never runs out.
  long count = 0;
  // Calls let through before the failures begin.
  long skip = 0;
};

struct Globals {
  std::mutex lock;
  D3DCAPS9 caps = wd3d::DefaultCaps();
  std::array<Failure, static_cast<size_t>(wd3d::Call::Count)> failures{};
  UINT extraPitch = 0;
  DWORD lastBehaviorFlags = 0;
  long live = 0;
  // Raised by Reset(), so that a LiveObject can tell whether it still belongs to the current
  // count.
  unsigned generation = 0;
};

Globals& State() {
  // Never deleted, so objects destroyed while the program exits can still lock the mutex and count
  // themselves off.
  static auto* globals = new Globals();
  return *globals;
}

// Must keep the order of wd3d::Call, whose value CallName() uses as the index. The assertion below
// catches a missing name but not two that are swapped.
constexpr const char* kCallNames[] = {
    "Direct3DCreate9", "GetAdapterDisplayMode", "CheckDeviceType", "CheckDeviceFormat", "GetDeviceCaps",
    "CreateDevice", "CreateVertexBuffer", "LockVertexBuffer", "CreateOffscreenPlainSurface", "CreateTexture",
    "GetSurfaceLevel", "GetDC", "LockRect", "UpdateSurface", "GetRenderTarget", "SetRenderTarget",
    "GetRenderTargetData", "Clear", "BeginScene", "EndScene", "SetTransform", "SetViewport", "SetRenderState",
    "SetLight", "LightEnable", "SetMaterial", "SetTextureStageState", "SetSamplerState", "SetVertexShader",
    "SetFVF", "SetTexture", "SetStreamSource", "DrawPrimitive"};
static_assert(std::size(kCallNames) == static_cast<size_t>(wd3d::Call::Count));

// The largest texture side the rasteriser takes (the same cap as every surface's).
constexpr DWORD kMaxTextureSide = 16384;

}  // namespace

namespace d3dint {

bool Injected(wd3d::Call call) {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  Failure& f = g.failures[static_cast<size_t>(call)];
  if (f.count == 0) return false;
  // With count 2 and skip 1 the first call passes, the next two fail, and later ones pass because
  // count has reached 0.
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  if (f.count > 0) --f.count;
  return true;
}

// Only maps the call to a code and does not look at the settings, so Injected() must have said yes
// first.
HRESULT InjectedResult(wd3d::Call call) {
  switch (call) {
    case wd3d::Call::CheckDeviceType:
    case wd3d::Call::CheckDeviceFormat:
      return D3DERR_NOTAVAILABLE;
    case wd3d::Call::CreateDevice:
    case wd3d::Call::CreateVertexBuffer:
    case wd3d::Call::CreateOffscreenPlainSurface:
    case wd3d::Call::CreateTexture:
      return D3DERR_OUTOFVIDEOMEMORY;
    default:
      return D3DERR_INVALIDCALL;
  }
}

UINT ExtraPitch() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.extraPitch;
}

void NoteBehaviorFlags(DWORD flags) {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  g.lastBehaviorFlags = flags;
}

LiveObject::LiveObject() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  generation_ = g.generation;
  ++g.live;
}

LiveObject::~LiveObject() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  // Reset() has already dropped older objects by setting live to 0; counting one off again would
  // give -1.
  if (generation_ == g.generation) --g.live;
}

}  // namespace d3dint

namespace wd3d {

void RegisterLibrary() {
  wmod::Register(u"D3D9.DLL", {{"Direct3DCreate9", reinterpret_cast<FARPROC>(&Direct3DCreate9)}});
}

D3DCAPS9 DefaultCaps() {
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = D3DADAPTER_DEFAULT;
  caps.Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
  caps.MaxTextureWidth = kMaxTextureSide;
  caps.MaxTextureHeight = kMaxTextureSide;
  // Vertex lighting works with a single directional light, so no more than one is promised.
  caps.MaxActiveLights = 1;
  caps.MaxTextureBlendStages = 1;
  caps.MaxSimultaneousTextures = 1;
  caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_DIRECTIONALLIGHTS;
  return caps;
}

void SetCaps(const D3DCAPS9& caps) {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  g.caps = caps;
}

D3DCAPS9 Caps() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.caps;
}

const char* CallName(Call call) {
  const auto index = static_cast<size_t>(call);
  return index < std::size(kCallNames) ? kCallNames[index] : "?";
}

void FailCall(Call call, long count, long skip) {
  // Count is one past the last call and would index beyond the array.
  if (call == Call::Count) return;
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  // Replaces an earlier setting for the same call, including what was left of its count and skip.
  g.failures[static_cast<size_t>(call)] = Failure{count, skip < 0 ? 0 : skip};
}

void ClearFailures() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  g.failures.fill(Failure{});
}

void SetExtraPitch(UINT pixels) {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  g.extraPitch = pixels;
}

DWORD LastBehaviorFlags() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.lastBehaviorFlags;
}

long LiveObjects() {
  Globals& g = State();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.live;
}

std::string LiveReport() {
  const long live = LiveObjects();
  return live == 0 ? std::string() : std::to_string(live) + " Direct3D object(s)\n";
}

void Reset() {
  {
    Globals& g = State();
    std::lock_guard<std::mutex> guard(g.lock);
    g.caps = DefaultCaps();
    g.failures.fill(Failure{});
    g.extraPitch = 0;
    g.lastBehaviorFlags = 0;
    g.live = 0;
    ++g.generation;
  }
  // Runs after the guard's scope has closed, so the module registry is never entered with the lock
  // held.
  RegisterLibrary();
}

}  // namespace wd3d
