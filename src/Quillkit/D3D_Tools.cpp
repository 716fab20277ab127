// The device half of the Direct3D layer: the device object and its lock, the adapter
// record, device creation, default states, render targets, clear, present, reset, the
// developer window's swap chain and the debug text lines.
#include "Quillkit/D3D_Tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "media/D3DXFontManage.h"

// Keeps the one device object and publishes its parts through the globals below, which are null
// until filled and null again after shutdown. InitD3DSystem makes the object and adapter record,
// then CreateD3DDevice turns a DeviceRequest into PresentParameters and these into the device's
// own config. Stored parameters take effect through ResetD3DDevice, which refreshes the
// back-buffer pointers and default states. The target, clear and swap-chain functions work on the
// published device and do nothing useful without it. Debug text is collected line by line and
// drawn and emptied by DrawDebugText.
D3DDeviceObject* g_D3DObject = nullptr;
gpu::GpuDevice* g_pD3DDevice = nullptr;
plat::Window* g_hDeviceWindow = nullptr;
gpu::Surface* g_pBackBuffer = nullptr;
AdapterInfo* g_pAdapterInfo = nullptr;

float TexCoordNudge[4] = {0.0002f, 0.000195f, 0.0f, 0.0f};

namespace {

// The record owns `text`, a malloc'd copy, so it is released with free while the record itself
// goes with delete.
struct DebugTextLine {
  int32_t x, y;
  char* text;
  uint32_t colour;
};
AppArray DebugTextList;  // pointer mode: DebugTextLine*
std::unique_ptr<FontLineRenderer> DebugFont;
GrpDrawQueue DebugTextQueue;  // the lines are drawn at once, through a queue of their own

// The array holds pointers, so the records are deleted before the buffer that lists them. Mode and
// element size stay as they are, which lets SetAdapterDisplayModes append to the emptied array at
// once.
void FreeDisplayModes(AdapterInfo* info) {
  for (uint32_t i = 0; i < info->display_modes.count; ++i) delete ArrayPtrAt<DisplayMode>(info->display_modes, i);
  FreeBuffer(info->display_modes.data);
  info->display_modes.data = nullptr;
  info->display_modes.count = info->display_modes.capacity = 0;
}

void FreeAdapterInfo(AdapterInfo* info) {
  if (!info) return;
  FreeDisplayModes(info);
  delete info;
}

}  // namespace

// held_ remembers whether the lock was entered, so a guard built before the device object existed
// does not leave a lock it never took.
D3DLock::D3DLock() : held_(g_D3DObject != nullptr) {
  if (held_) g_D3DObject->lock.Enter();
}
D3DLock::~D3DLock() {
  // The second test covers a guard that outlives ShutdownD3DSystem: the lock was deleted with the
  // object.
  if (held_ && g_D3DObject) g_D3DObject->lock.Leave();
}
// The unscoped form: each call needs its own UnlockD3DDevice on every path out of the caller.
void LockD3DDevice() {
  if (g_D3DObject) g_D3DObject->lock.Enter();
}
void UnlockD3DDevice() {
  if (g_D3DObject) g_D3DObject->lock.Leave();
}

uint32_t DisplayFormatOfDepth(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 32:
    case 24: return kFmtX8R8G8B8;
    case 16: return kFmtR5G6B5;
    case 15: return kFmtX1R5G5B5;
    default: return kFmtUnknown;
  }
}

void SetAdapterDisplayModes(AdapterInfo* info, const plat::VideoMode& desktop,
                            const std::vector<plat::VideoMode>& modes) {
  auto mode_of = [](const plat::VideoMode& m) {
    return DisplayMode{static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                       static_cast<uint32_t>(m.refresh_rate), DisplayFormatOfDepth(m.bits_per_pixel)};
  };
  // Set first, because the filter below compares each mode with the desktop's format. With a
  // 32-bit desktop a 24-bit mode passes, since both depths map to X8R8G8B8, while a 16-bit one is
  // dropped.
  info->desktop_mode = mode_of(desktop);
  FreeDisplayModes(info);
  for (const plat::VideoMode& m : modes) {
    DisplayMode d = mode_of(m);
    if (d.format != info->desktop_mode.format || d.width == 0 || d.height == 0) continue;
    auto* record = new DisplayMode(d);
    // The list owns a record only once the append succeeded; otherwise it is deleted here and the
    // mode is left out.
    if (ArrayAppend(&info->display_modes, record) != S_OK) delete record;
  }
}

int QueryAdapterInfo(AdapterInfo* info) {
  // The display's own modes; without a display the layer's stand-in offers a fixed few.
  SetAdapterDisplayModes(info, plat::DesktopVideoMode(), plat::EnumerateVideoModes());
  std::snprintf(info->identifier.description, sizeof info->identifier.description, "%s", "TVOS software renderer");
  info->identifier.vendor_id = 0;
  if (info->identifier.vendor_id == 0x1002) {
    TexCoordNudge[0] = 0.0f;
    TexCoordNudge[1] = 0.000195f;
    TexCoordNudge[2] = -0.0002f;
    TexCoordNudge[3] = 0.0f;
  }
  // The effects are written natively, so every technique of shader model 2 is available.
  info->caps.vertex_shader_version = 0x0200;
  info->caps.pixel_shader_version = 0x0200;
  info->caps.max_texture_width = info->caps.max_texture_height = 16384;
  info->caps.max_texture_blend_stages = 2;
  info->caps.max_point_size = 1.0f;
  info->caps.max_primitive_count = 0xFFFFF;
  info->windowed_format = kFmtX8R8G8B8;
  info->format32 = kFmtX8R8G8B8;
  info->format16 = 0;  // the software device renders in 32 bits only
  info->texture_format = kFmtA8R8G8B8;
  return 1;
}

// Returns a set of kFormat bits, 0 when nothing accepts the format. The tests are independent, so
// one format can collect several bits.
uint32_t QueryFormatSupport(uint32_t format) {
  const auto f = static_cast<gpu::Format>(format);
  uint32_t r = 0;
  if (format == kFmtX8R8G8B8) r |= kFormatFullScreen;
  if (gpu::IsStorableFormat(f)) r |= kFormatTexture;
  if (gpu::IsRenderTargetFormat(f)) r |= kFormatRenderTarget;
  // Depth surfaces are sizes only; the two the system asks for are accepted.
  if (format == kFmtD16 || format == kFmtD32) r |= kFormatDepth;
  return r;
}

// Needs g_D3DObject to exist already, as InitD3DSystem arranges; it is used without a test.
int CreateDirect3D() {
  D3DDeviceObject* d = g_D3DObject;
  d->direct3d = true;
  d->adapter_info = new AdapterInfo();
  // The array must be in pointer mode before QueryAdapterInfo runs, because that call appends
  // DisplayMode pointers to it.
  d->adapter_info->display_modes.mode = kAppArrayPointerMode;
  d->adapter_info->display_modes.element_size = sizeof(void*);
  int r = QueryAdapterInfo(d->adapter_info);
  FrameTimerStart(&d->pacing);
  FrameTimerStart(&d->elapsed);
  g_pAdapterInfo = d->adapter_info;
  return r;
}

int InitD3DSystem() {
  if (!g_D3DObject) g_D3DObject = new D3DDeviceObject();
  if (!CreateDirect3D()) return 0;
  CreateDrawBatch();
  InitEffectRegistry();
  return 1;
}

// Textures, debug text, effects and the draw batch go while the device still exists; the device
// follows, then the adapter record. A second call returns at the first test.
void ShutdownD3DSystem() {
  if (!g_D3DObject) return;
  if (DebugGlyphTexture) {
    ReleaseTextureObject(DebugGlyphTexture);
    DebugGlyphTexture = nullptr;
  }
  ReleaseDebugText();
  ReleaseAllEffects();
  DestroyDrawBatch();
  D3DDeviceObject* d = g_D3DObject;
  d->device.reset();
  FreeAdapterInfo(d->adapter_info);
  g_pD3DDevice = nullptr;
  g_hDeviceWindow = nullptr;
  g_pBackBuffer = nullptr;
  g_pAdapterInfo = nullptr;
  // Cleared before the delete, so that D3DLock and LockD3DDevice find null rather than an object
  // being destroyed.
  g_D3DObject = nullptr;
  delete d;
}

// Works without an adapter record too, leaving the format 0. A default request (640x480, windowed,
// no vsync) gives format 0, refresh rate 0, a D16 depth buffer, immediate presentation and swap
// effect 3.
PresentParameters BuildPresentParameters(const DeviceRequest& r) {
  PresentParameters p;
  const AdapterInfo* a = g_pAdapterInfo;
  p.back_buffer_width = r.width;
  p.back_buffer_height = r.height;
  p.device_window = r.window;
  p.windowed = r.windowed;
  if (r.depth_buffer) {
    p.enable_auto_depth_stencil = 1;
    p.auto_depth_stencil_format = kFmtD16;
  }
  p.back_buffer_format = a ? (r.bpp == 16 ? a->format16 : a->format32) : 0;
  if (r.windowed) {
    // Windowed mode overrides the format picked from bpp just above.
    p.back_buffer_format = 0;
    p.refresh_rate = 0;
  } else {
    p.back_buffer_count = 1;
    p.refresh_rate = r.vsync ? 60 : 0;
  }
  if (r.vsync) {
    p.presentation_interval = 1;
    p.swap_effect = 1;
  } else {
    p.presentation_interval = 0x80000000u;
    p.swap_effect = 3;
  }
  return p;
}

namespace {
// Only size, depth buffer and vsync reach the device. The format is fixed here, so
// back_buffer_format, refresh_rate and swap_effect have no effect on it.
gpu::PresentConfig ConfigOf(const PresentParameters& p) {
  gpu::PresentConfig c;
  c.width = static_cast<int>(p.back_buffer_width);
  c.height = static_cast<int>(p.back_buffer_height);
  c.format = gpu::Format::kX8R8G8B8;
  c.depth_buffer = p.enable_auto_depth_stencil != 0;
  c.vsync = p.presentation_interval == 1;
  return c;
}
}  // namespace

int CreateD3DDevice(const DeviceRequest& request) {
  D3DDeviceObject* d = g_D3DObject;
  // One device at a time: a second request is refused and the existing device stays untouched.
  if (!d || d->device) return 0;
  PresentParameters p = BuildPresentParameters(request);
  d->presentation_interval_flag = request.vsync;
  d->device = gpu::GpuDevice::Create(request.window, ConfigOf(p));
  if (!d->device) return 0;
  d->back_buffer = d->device->back_buffer();
  // The device is passed in because g_pD3DDevice is not published until a few lines further down.
  SetDefaultRenderStates(d->device.get());
  d->window = request.window;
  d->present = p;
  g_pD3DDevice = d->device.get();
  g_hDeviceWindow = d->window;
  g_pBackBuffer = d->back_buffer;
  CreateDebugGlyphTexture();
  return 1;
}

PresentParameters GetPresentParameters() {
  if (!g_D3DObject || !g_D3DObject->device) return PresentParameters{};
  return g_D3DObject->present;
}

// Only stores the values; the running device keeps its old settings until ResetD3DDevice reads
// them.
void SetPresentParameters(const PresentParameters& p) {
  if (g_D3DObject) g_D3DObject->present = p;
}

void SetDefaultRenderStates(gpu::GpuDevice* device) {
  // The two mode globals are reset even when there is no device to set up.
  BlendMode = 1;
  FilterMode = 1;
  if (!device) return;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetFilter(gpu::Filter::kPoint, gpu::Filter::kPoint);
  gpu::BlendState b;
  b.enable = true;
  b.src = gpu::BlendFactor::kSrcAlpha;  // both-source-alpha: source alpha and its inverse
  b.dst = gpu::BlendFactor::kInvSrcAlpha;
  device->SetBlend(b);
  device->SetDepthTest(true);
  // The size is read from the back buffer itself, so after a reset the viewport follows the new
  // dimensions.
  gpu::Surface* back = device->back_buffer();
  device->SetViewport(gpu::Rect{0, 0, back->width(), back->height()});
}

int ResetD3DDevice() {
  D3DDeviceObject* d = g_D3DObject;
  if (!d || !d->device) return 0;
  // Both pointers are dropped before the reset, so a failure leaves them null instead of pointing
  // at the earlier surface. The device object is kept, and the call can be repeated.
  d->back_buffer = nullptr;
  g_pBackBuffer = nullptr;
  if (!d->device->Reset(ConfigOf(d->present))) return 0;
  d->back_buffer = d->device->back_buffer();
  g_pBackBuffer = d->back_buffer;
  SetDefaultRenderStates(d->device.get());
  return 1;
}

int PresentFrame(float interval) {
  D3DDeviceObject* d = g_D3DObject;
  if (!d) return 1;
  // Spins without sleeping until `interval` seconds have passed on the pacing timer; 0 skips the
  // wait. At 0.02 a frame that took 0.015 waits about 0.005 more.
  if (interval != 0.0f) {
    for (;;) {
      StopFrameTimer(&d->pacing);
      if (d->pacing.elapsed >= interval) break;
    }
  }
  if (d->device) d->device->Present();  // a lost device fails silently
  // Restarted after presenting, so the next wait does not count the time Present itself took.
  StartFrameTimer(&d->pacing);
  return 1;
}

// Uses a timer of its own, so the restart of the pacing timer in PresentFrame does not disturb it.
float GetFrameElapsed() {
  if (!g_D3DObject) return 0.0f;
  StopFrameTimer(&g_D3DObject->elapsed);
  return g_D3DObject->elapsed.elapsed;
}

int EndSceneD3D() { return g_pD3DDevice && g_pD3DDevice->EndScene() ? 1 : 0; }

int ClearRenderTarget(uint32_t flags, uint32_t colour) {
  if (!g_pD3DDevice) return 0;
  g_pD3DDevice->Clear(flags, colour, 1.0f, 0);
  return 1;
}

int SetRenderTargetD3D(TextureHandle handle) {
  if (!g_pD3DDevice) return 0;
  // A null handle or an emptied cell selects the back buffer. A texture object without a surface
  // fails instead, and the current target stays.
  gpu::Surface* s = handle && *handle ? (*handle)->surface : g_pD3DDevice->back_buffer();
  if (!s) return 0;
  return g_pD3DDevice->SetRenderTarget(0, s) ? 1 : 0;
}

void SaveRenderTargets(gpu::Surface* slots[3]) {
  for (int i = 0; i < 3; ++i) slots[i] = g_pD3DDevice ? g_pD3DDevice->GetRenderTarget(i) : nullptr;
}

// Does not release the saved surfaces. Call ReleaseSavedRenderTargets afterwards, not before,
// since it nulls the slots.
void RestoreRenderTargets(gpu::Surface* slots[3]) {
  if (!g_pD3DDevice) return;
  // Slot 0 falls back to the back buffer when nothing was saved; slots 1 and 2 are passed on as
  // null.
  g_pD3DDevice->SetRenderTarget(0, slots[0] ? slots[0] : g_pD3DDevice->back_buffer());
  g_pD3DDevice->SetRenderTarget(1, slots[1]);
  g_pD3DDevice->SetRenderTarget(2, slots[2]);
}

void ReleaseSavedRenderTargets(gpu::Surface* slots[3]) {
  for (int i = 0; i < 3; ++i) {
    if (slots[i]) slots[i]->Release();
    slots[i] = nullptr;
  }
}

void EnsureDepthBuffer(int w, int h) {
  if (!g_pD3DDevice) return;
  int cw, ch;
  g_pD3DDevice->GetDepthSize(cw, ch);
  if (cw == 0 && ch == 0) return;  // no depth buffer
  if (cw >= w && ch >= h) return;
  // Each side grows on its own and never shrinks: a 640x480 buffer asked for 320x600 becomes
  // 640x600.
  g_pD3DDevice->SetDepthSize(std::max(w, cw), std::max(h, ch));
}

// Reads only the window and size from the request. The record owns the swap chain; its device and
// back_buffer pointers are borrowed.
WindowSwapChain* CreateWindowSwapChain(const DeviceRequest& request) {
  if (!g_pD3DDevice) return nullptr;
  auto* rec = new WindowSwapChain();
  rec->swap_chain = g_pD3DDevice->CreateSwapChain(request.window, static_cast<int>(request.width),
                                                  static_cast<int>(request.height));
  if (!rec->swap_chain) {
    delete rec;
    return nullptr;
  }
  rec->window = request.window;
  rec->device = g_pD3DDevice;
  rec->back_buffer = rec->swap_chain->back_buffer();
  // The chain has no depth buffer of its own in this record, so the device's is enlarged to cover
  // a bigger window.
  EnsureDepthBuffer(static_cast<int>(request.width), static_cast<int>(request.height));
  return rec;
}

void ReleaseWindowSwapChain(WindowSwapChain* chain) { delete chain; }

// ---- debug text: each line in its own colour in the system's gothic face, drawn through a
// queue of its own.

int CreateDebugFont() {
  if (!g_pD3DDevice) return 0;
  // Also resets the list to a default AppArray, which is why mode and element size are set again
  // below.
  ReleaseDebugText();
  FontDescription font;
  font.Height = 12;
  font.Width = 6;
  font.Weight = 400;
  font.MipLevels = 1;
  font.CharSet = 128;  // Shift-JIS
  font.OutputPrecision = 4;
  std::strncpy(font.FaceName, "ＭＳ ゴシック", sizeof font.FaceName - 1);
  DebugFont = std::make_unique<FontLineRenderer>(font);
  DebugTextList.mode = kAppArrayPointerMode;
  DebugTextList.element_size = sizeof(void*);
  return 1;
}

// The text is copied, so the caller may reuse its buffer at once. Without a debug font the line is
// silently dropped.
void AddDebugText(int x, int y, const char* text, uint32_t colour) {
  if (!DebugFont || !text) return;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return;
  std::memcpy(copy, text, n + 1);
  auto* line = new DebugTextLine{x, y, copy, colour};
  if (ArrayAppend(&DebugTextList, line) != S_OK) {
    std::free(line->text);
    delete line;
  }
}

uint32_t DebugTextLineCount() { return DebugTextList.count; }

void DrawDebugText() {
  if (!DebugFont || DebugTextList.count == 0 || !g_pD3DDevice) return;
  GrpCreateQueue(&DebugTextQueue, 1, 64);
  GrpResetQueue(&DebugTextQueue);
  // The caller's modes are saved, held at 1 while the quads are queued, and put back before the
  // queue executes.
  const uint8_t blend = BlendMode, filter = FilterMode;
  BlendMode = 1;
  FilterMode = 1;
  std::vector<TextureHandle> lines;
  for (uint32_t i = 0; i < DebugTextList.count; ++i) {
    const DebugTextLine* l = ArrayPtrAt<DebugTextLine>(DebugTextList, i);
    int w = 0, h = 0;
    TextureHandle t = DebugFont->Render(l->text, l->colour, &w, &h);
    // A line that does not render is skipped, and is still removed with the others at the end.
    if (!t) continue;
    lines.push_back(t);
    // The colour is in the texels; the quad only places them.
    GrpDrawTexQuad(&DebugTextQueue, t, l->x, l->y, w, h, 0, 0, w, h, 0xFFFFFFFFu, 0, kDebugTextBucket);
  }
  BlendMode = blend;
  FilterMode = filter;
  GrpExecuteQueue(&DebugTextQueue);
  GrpResetQueue(&DebugTextQueue);
  // The queued quads refer to these textures, so they are released only after the queue has
  // executed and been reset.
  for (TextureHandle t : lines) ReleaseTextureObject(t);
  // Lines last for one draw; text meant to stay must be added again each frame.
  ClearDebugText();
}

void ClearDebugText() {
  for (uint32_t i = 0; i < DebugTextList.count; ++i) {
    DebugTextLine* l = ArrayPtrAt<DebugTextLine>(DebugTextList, i);
    std::free(l->text);
    delete l;
  }
  // Only the count drops; the buffer is kept for the next lines.
  DebugTextList.count = 0;
}

void ReleaseDebugText() {
  // Must come before FreeBuffer, because the line pointers are read from that buffer.
  ClearDebugText();
  GrpFreeQueue(&DebugTextQueue);
  FreeBuffer(DebugTextList.data);
  DebugTextList = AppArray{};
  DebugFont.reset();
}
