// The spine's frame steps on the Direct3D layer and the draw queue, and the resources
// that the start-up loads for the other layers.
#include "shell/SpineLinks.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/AppUtil.h"
#include "Quillkit/VdxProject.h"
#include "media/FontFile.h"
#include "platform/gpu/Format.h"
#include "platform/startup/SystemInfo.h"
#include "shell/AppMain.h"

// Connects the frame driver to the Direct3D device and the draw queue. The picture is drawn at 640
// x 480 with frame textures 0 to 2 as targets, then texture 0 is drawn onto the back buffer;
// texture 3 takes a captured copy. Queued draws are carried out in ExecuteMainQueue, so the right
// target must be bound before that call. Around this path stand the adapter reports, the device
// parameters and reset, and the font resources handed to the text drawing.
std::array<TextureHandle, 4> FrameTextures{};

namespace {

uint32_t FrameTextureFormat() {
  uint32_t f = g_D3DObject ? g_D3DObject->present.back_buffer_format : 0;
  // Zero means that there is no D3D object or that the format was left open; a texture needs a
  // concrete one, so X8R8G8B8 stands in.
  return f ? f : kFmtX8R8G8B8;
}

gpu::Surface* SurfaceOf(TextureHandle h) { return h && *h ? (*h)->surface : nullptr; }

TextureHandle FontExTexture = nullptr;

}  // namespace

bool CreateD3DSystem() { return InitD3DSystem() != 0; }
bool HasD3DSystem() { return g_D3DObject != nullptr; }
void CreateDrawQueues() { InitGrpManager(); }
void ShutdownDrawQueues() { ShutdownGrpManager(); }

AdapterMode DesktopDisplayMode() {
  plat::VideoMode m = plat::DesktopVideoMode();
  return {static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), static_cast<uint32_t>(m.refresh_rate),
          static_cast<uint32_t>(m.bits_per_pixel)};
}

std::vector<AdapterMode> AdapterDisplayModes() {
  std::vector<AdapterMode> out;
  if (!g_pAdapterInfo) return out;
  const AppArray& modes = g_pAdapterInfo->display_modes;
  for (uint32_t i = 0; i < modes.count; ++i) {
    // The array holds pointers, and null entries are dropped, so the result can be shorter than
    // the count.
    const DisplayMode* m = static_cast<DisplayMode* const*>(modes.data)[i];
    if (m) out.push_back({m->width, m->height, m->refresh_rate, GetFormatBitCount(m->format)});
  }
  return out;
}

std::string AdapterDescription() { return g_pAdapterInfo ? g_pAdapterInfo->identifier.description : ""; }

int ShaderModelMajor() {
  if (!g_pAdapterInfo) return 0;
  const DeviceCaps& c = g_pAdapterInfo->caps;
  // The major version sits above the low byte: vertex 0x0300 and pixel 0x0200 give 3 and 2, and
  // the lower one, 2, is returned because both stages have to support the model.
  return static_cast<int>(std::min(c.vertex_shader_version >> 8, c.pixel_shader_version >> 8));
}

std::string DeviceCapsLines() {
  if (!g_pAdapterInfo) return {};
  const DeviceCaps& c = g_pAdapterInfo->caps;
  char b[256];
  std::string t;
  std::snprintf(b, sizeof b, "VertexShader %u.%u\r\n", c.vertex_shader_version >> 8, c.vertex_shader_version & 0xFF);
  t += b;
  std::snprintf(b, sizeof b, "PixelShader %u.%u\r\n", c.pixel_shader_version >> 8, c.pixel_shader_version & 0xFF);
  t += b;
  std::snprintf(b, sizeof b, "MaxTextureSize : %ux%u\r\n", c.max_texture_width, c.max_texture_height);
  t += b;
  std::snprintf(b, sizeof b, "MaxTextureBlendStages : %u\r\n", c.max_texture_blend_stages);
  t += b;
  // The cast drops a fractional part of the point size to fit %d.
  std::snprintf(b, sizeof b, "MaxPointSize : %d\r\n", static_cast<int>(c.max_point_size));
  t += b;
  std::snprintf(b, sizeof b, "MaxPrimitiveCount : %u\r\n", c.max_primitive_count);
  t += b;
  return t;
}

std::string TextureFormatLines() {
  constexpr auto F = gpu::FourCC;
  static const uint32_t kFormats[] = {
      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 40, 41, 50, 81, 51, 52, 60, 63, 64, 110, 117, 61, 62, 67,
      F('M', 'E', 'T', '1'), F('R', 'G', 'B', 'G'), F('G', 'R', 'G', 'B'), F('D', 'X', 'T', '1'), F('D', 'X', 'T', '2'),
      F('D', 'X', 'T', '3'), F('D', 'X', 'T', '4'), F('D', 'X', 'T', '5'), F('U', 'Y', 'V', 'Y'), F('Y', 'U', 'Y', '2'),
      70, 71, 73, 75, 77, 79, 82, 83, 80, 100, 101, 102, 111, 112, 113, 114, 115, 116};
  std::string t;
  for (uint32_t f : kFormats) {
    auto g = static_cast<gpu::Format>(f);
    // With no adapter the list still names the formats, but with four dashes each. A mark keeps
    // its own position, so D16 shows its D third, and the closing 0 ends the string for the
    // concatenation below.
    bool any = g_pAdapterInfo != nullptr;
    char marks[5] = {
        any && gpu::IsRenderTargetFormat(g) && g == gpu::Format::kX8R8G8B8 ? 'F' : '-',
        any && gpu::IsStorableFormat(g) ? 'T' : '-',
        any && g == gpu::Format::kD16 ? 'D' : '-',
        any && gpu::IsRenderTargetFormat(g) ? 'R' : '-',
        0,
    };
    t += std::string(GetD3DFormatName(f)) + " (" + marks + ")\r\n";
  }
  return t;
}

bool CreateGameDevice(plat::Window* window, bool windowed, int width, int height, int bpp) {
  DeviceRequest r;
  r.window = window;
  r.windowed = windowed ? 1 : 0;
  r.width = static_cast<uint32_t>(width);
  r.height = static_cast<uint32_t>(height);
  r.bpp = static_cast<uint32_t>(bpp);
  r.depth_buffer = 1;
  // Without vsync Present does not set the frame rate; the wait in PaceFrame does.
  r.vsync = 0;
  return CreateD3DDevice(r) != 0;
}

bool HasDevice() { return g_pD3DDevice != nullptr; }
DisplayAspectRecord DeviceAspect;
void SetDeviceAspect(int width_units, int height_units) {
  DeviceAspect.width_units = width_units;
  DeviceAspect.height_units = height_units;
  DeviceAspect.valid = true;
}
void ClearCurrentTarget() { ClearRenderTarget(gpu::kClearTarget, 0xFF000000u); }
void LockDevice() { LockD3DDevice(); }
void UnlockDevice() { UnlockD3DDevice(); }

void CreateFrameTextures() {
  for (TextureHandle& h : FrameTextures) {
    // Existing textures are kept, so a repeated call fills gaps but does not pick up a changed
    // back buffer format; ReleaseFrameTextures has to come first for that.
    if (!h) h = CreateRenderTargetTexture(640, 480, FrameTextureFormat());
  }
}

bool HasFrameTexture(int index) { return index >= 0 && index < 4 && SurfaceOf(FrameTextures[index]) != nullptr; }

void ReleaseFrameTextures() {
  for (TextureHandle& h : FrameTextures) {
    if (h) ReleaseTextureObject(h);
    // Nulled so that CreateFrameTextures makes the texture again and SurfaceOf does not follow a
    // released handle.
    h = nullptr;
  }
}

void SetFrameRenderTargets(bool clear) {
  if (!g_pD3DDevice) return;
  gpu::Surface* t0 = SurfaceOf(FrameTextures[0]);
  // Without texture 0 the drawing goes to the back buffer alone, and targets 1 and 2 are switched
  // off so that the other textures are not written beside it.
  g_pD3DDevice->SetRenderTarget(0, t0 ? t0 : g_pD3DDevice->back_buffer());
  g_pD3DDevice->SetRenderTarget(1, t0 ? SurfaceOf(FrameTextures[1]) : nullptr);
  g_pD3DDevice->SetRenderTarget(2, t0 ? SurfaceOf(FrameTextures[2]) : nullptr);
  if (clear) g_pD3DDevice->Clear(gpu::kClearTarget | gpu::kClearZBuffer | gpu::kClearStencil, 0xFF000000u, 1.0f, 0);
}

void RestoreBackBufferTarget() {
  if (g_pD3DDevice) {
    // Taking frame texture 0 off the target is what lets it be drawn from next: Direct3D does not
    // define reading a texture that is still bound as a render target.
    g_pD3DDevice->SetRenderTarget(0, g_pD3DDevice->back_buffer());
    g_pD3DDevice->SetRenderTarget(1, nullptr);
    g_pD3DDevice->SetRenderTarget(2, nullptr);
  }
  EmptyMainQueue();
}

void EmptyMainQueue() {
  if (g_GrpQueue.heads) GrpResetQueue(&g_GrpQueue);
}

void ExecuteMainQueue() {
  // Without a device the queued draws are not carried out; callers empty the queue themselves
  // between passes.
  if (g_GrpQueue.heads && g_pD3DDevice) GrpExecuteQueue(&g_GrpQueue);
}

void CaptureFrameTexture() {
  if (!g_pD3DDevice) return;
  gpu::Surface* saved[3];
  // The current targets are put back at the end, and the saved surfaces are released after that
  // because the restore still needs them. Texture 3 is bound in between, which also frees texture
  // 0 to be read.
  SaveRenderTargets(saved);
  gpu::Surface* t3 = SurfaceOf(FrameTextures[3]);
  g_pD3DDevice->SetRenderTarget(0, t3 ? t3 : g_pD3DDevice->back_buffer());
  g_pD3DDevice->SetRenderTarget(1, nullptr);
  g_pD3DDevice->SetRenderTarget(2, nullptr);
  g_pD3DDevice->Clear(gpu::kClearTarget | gpu::kClearZBuffer, 0, 1.0f, 0);
  // Draws still waiting are discarded, not captured, so the scene's queue must have been executed
  // before this function is called.
  EmptyMainQueue();
  if (FrameTextures[0] && g_GrpQueue.heads) {
    GrpDrawTexQuad(&g_GrpQueue, FrameTextures[0], 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFFu, 0, 0);
  }
  ExecuteMainQueue();
  RestoreRenderTargets(saved);
  ReleaseSavedRenderTargets(saved);
}

void BackBufferSize(int* width, int* height) {
  *width = g_D3DObject ? static_cast<int>(g_D3DObject->present.back_buffer_width) : 0;
  *height = g_D3DObject ? static_cast<int>(g_D3DObject->present.back_buffer_height) : 0;
}

void QueueBackBufferBlack() {
  int w = 0, h = 0;
  BackBufferSize(&w, &h);
  if (g_GrpQueue.heads) GrpDrawColorRect(&g_GrpQueue, 0, 0, w, h, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0);
}

void QueueFrameTexture(int x, int y, int width, int height, bool linear, bool test_mode) {
  if (!g_GrpQueue.heads || !FrameTextures[0]) return;
  if (test_mode) {
    // Test mode copies at 1:1 from the top left corner, with the given size as both source and
    // destination; x, y and the filter choice are not used.
    GrpDrawTexQuad(&g_GrpQueue, FrameTextures[0], 0, 0, width, height, 0, 0, width, height, 0xFFFFFFFFu, 0, 0);
    return;
  }
  // The filter is a global that outlives this call. EndFramePass sets it back to 1, and must come
  // after ExecuteMainQueue so that the setting still holds when the quad is drawn.
  FilterMode = linear ? 2 : 1;
  GrpDrawTexQuad(&g_GrpQueue, FrameTextures[0], x, y, width, height, 0, 0, 640, 480, 0xFFFFFFFFu, 0, 1);
}

void EndFramePass() {
  FilterMode = 1;
  if (g_pD3DDevice) g_pD3DDevice->SetDepthTest(false);
}

int PresentGameFrame() { return PresentFrame(0.0f); }

void SaveFrameScreenShot() { SaveScreenShot(FrameTextures[0]); }

void ReleaseDebugFontAndText() { ReleaseDebugText(); }
void EmptyDebugTextQueue() { ClearDebugText(); }
void DeleteEffectInstances() { ClearEffectInstances(); }

DeviceCheck TestDevice() {
  if (!g_pD3DDevice) return DeviceCheck::kLost;
  switch (g_pD3DDevice->TestCooperativeLevel()) {
    case gpu::DeviceState::kOk: return DeviceCheck::kOk;
    case gpu::DeviceState::kNeedsReset: return DeviceCheck::kResettable;
    // Any state other than a plain "needs reset" counts as lost, as does having no device at all.
    default: return DeviceCheck::kLost;
  }
}

bool PresentParamsWindowed() { return g_D3DObject && g_D3DObject->present.windowed != 0; }

void StorePresentParams(bool windowed, int width, int height) {
  if (!g_D3DObject) return;
  // Working on a copy keeps the fields not named here, such as the depth settings, and hands the
  // record over in one piece.
  PresentParameters p = g_D3DObject->present;
  p.windowed = windowed ? 1 : 0;
  p.back_buffer_width = static_cast<uint32_t>(width);
  p.back_buffer_height = static_cast<uint32_t>(height);
  p.refresh_rate = 0;
  if (windowed) {
    p.back_buffer_count = 0;
    // In a window Direct3D takes an unknown format as the desktop's, and a back buffer count of 0
    // as 1. Full screen keeps the format already in the record.
    p.back_buffer_format = kFmtUnknown;
  } else {
    p.back_buffer_count = 1;
  }
  p.presentation_interval = 0x80000000u;
  p.swap_effect = 3;
  SetPresentParameters(p);
}

void NotifyEffectsLost() { EffectsOnLostDevice(); }
void NotifyEffectsReset() { EffectsOnResetDevice(); }
void ReleaseRenderTargets() { ReleaseAllRenderTargets(&RenderTargetRegistry); }
void RecreateRenderTargets() { RecreateAllRenderTargets(&RenderTargetRegistry); }
bool ResetGameDevice() { return ResetD3DDevice() != 0; }

void LoadFontExTexture() {
  // Loaded once; after a failed load the handle is still null, so a later call tries again.
  if (!FontExTexture) FontExTexture = LoadTexture(".\\grp\\FontEx00");
}
void ReleaseFontExTexture() {
  if (FontExTexture) ReleaseTextureObject(FontExTexture);
  FontExTexture = nullptr;
}

void SetGlyphFontImage(int index, uint8_t* image, uint32_t size) {
  GlyphFontImage* const slots[3] = {&FontImageLarge, &FontImageSmall, &FontImageNormal};
  if (index < 0 || index >= 3) {
    // The function takes ownership of the buffer, so a bad index frees it here instead of leaking
    // it.
    FreeBuffer(image);
    return;
  }
  // The slot's old image goes first, so the caller must not pass the buffer the slot already
  // holds. A null image leaves the slot empty with size 0.
  ReleaseGlyphFontImage(slots[index]);
  slots[index]->data = image;
  slots[index]->size = image ? size : 0;
}
void FreeGlyphFontImages() { ReleaseGlyphFonts(); }
LargeTextMetricsRecord LargeTextMetrics;

void SetLargeTextMetrics(int advance, int line_height, int cell_width, int cell_height) {
  // The values fill the record in its member order, so reordering the members would silently swap
  // the figures.
  LargeTextMetrics = {advance, line_height, cell_width, cell_height};
}
