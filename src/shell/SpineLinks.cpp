// The least that lets the spine run before the graphics and movie layers are on the
// program; each group is replaced by forwarding to its layer when it lands.
#include "shell/SpineLinks.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/startup/SystemInfo.h"
#include "platform/window/Window.h"

namespace {

// ---- the device: one black frame shown in the window ----
struct StandInDevice {
  bool system = false;
  plat::Window* window = nullptr;
  int width = 640, height = 480;
  bool windowed = true;
  bool frame_textures = false;
  std::vector<uint32_t> frame;
  uint64_t presents = 0;
};
StandInDevice Device;

}  // namespace

bool CreateD3DSystem() {
  Device.system = true;
  return true;
}
void ShutdownD3DSystem() { Device = StandInDevice{}; }
bool HasD3DSystem() { return Device.system; }
void CreateDrawQueues() {}
void ShutdownDrawQueues() {}

AdapterMode DesktopDisplayMode() {
  plat::VideoMode m = plat::DesktopVideoMode();
  return {static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), static_cast<uint32_t>(m.refresh_rate),
          static_cast<uint32_t>(m.bits_per_pixel)};
}
std::vector<AdapterMode> AdapterDisplayModes() {
  std::vector<AdapterMode> out;
  for (const auto& m : plat::EnumerateVideoModes()) {
    out.push_back({static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                   static_cast<uint32_t>(m.refresh_rate), static_cast<uint32_t>(m.bits_per_pixel)});
  }
  return out;
}
std::string AdapterDescription() { return "Software renderer"; }
int ShaderModelMajor() { return 2; }
std::string DeviceCapsLines() { return {}; }
std::string TextureFormatLines() { return {}; }

bool CreateGameDevice(plat::Window* window, bool windowed, int width, int height, int) {
  if (!Device.system) return false;
  Device.window = window;
  Device.windowed = windowed;
  Device.width = width;
  Device.height = height;
  Device.frame.assign(640 * 480, 0xFF000000u);
  return true;
}
bool HasDevice() { return !Device.frame.empty(); }
void SetDeviceAspect(int, int) {}
void ClearCurrentTarget() {}
void LockDevice() {}
void UnlockDevice() {}
void CreateDebugFont() {}
void ReleaseDebugFont() {}

void CreateFrameTextures() { Device.frame_textures = HasDevice(); }
bool HasFrameTexture(int) { return Device.frame_textures; }
void ReleaseFrameTextures() { Device.frame_textures = false; }
void SetFrameRenderTargets(bool) {}
void RestoreBackBufferTarget() {}
void EmptyMainQueue() {}
void ExecuteMainQueue() {}
void CaptureFrameTexture() {}
void QueueBackBufferBlack() {}
void QueueFrameTexture(int, int, int, int, bool, bool) {}
void EndFramePass() {}
void BackBufferSize(int* width, int* height) {
  *width = Device.width;
  *height = Device.height;
}
int PresentFrame() {
  if (Device.frame.empty()) return 0;
  ++Device.presents;
  if (Device.window) {
    Device.window->PresentPixels(Device.frame.data(), 640, 480, 640 * 4);
    Device.window->FrameShown();
  }
  return 1;
}
uint64_t PresentedFrames() { return Device.presents; }

void SetScreenShotFormat(const char*) {}
void SaveScreenShot() {}
void DrawSysFontText(int, int, const char*, int, int) {}
void EmptyDebugTextQueue() {}
void FreePendingDrawQueues() {}
void AgeSpriteTextureCache() {}
void ClearSpriteTextureCache() {}
void ReserveSpriteTextureCache(int) {}
void DeleteEffectInstances() {}
void SetCharaPixelsInFiles(int) {}

DeviceCheck TestDevice() { return DeviceCheck::kOk; }
bool PresentParamsWindowed() { return Device.windowed; }
void StorePresentParams(bool windowed, int width, int height) {
  Device.windowed = windowed;
  Device.width = width;
  Device.height = height;
}
void NotifyEffectsLost() {}
void NotifyEffectsReset() {}
void ReleaseRenderTargets() {}
void RecreateRenderTargets() {}
bool ResetGameDevice() { return HasDevice(); }

void DrawDebugTexts(int, int, const char*) {}
void DrawScreenMessages() {}
bool HasScreenMessages() { return false; }
void ClearScreenMessages() {}
void DrawDebugTextLines() {}
void ExecuteDevWindowQueue() {}

int LoadShaders() { return 0; }
void ReleaseEffectTextures() {}
int LoadSysFonts() { return 0; }
void FreeSysFonts() {}
void LoadFontExTexture() {}
void ReleaseFontExTexture() {}

namespace {
std::array<uint8_t*, 3> GlyphFontImages{};
}
void SetGlyphFontImage(int index, uint8_t* image) {
  if (index < 0 || index >= 3) {
    std::free(image);
    return;
  }
  std::free(GlyphFontImages[index]);
  GlyphFontImages[index] = image;
}
void FreeGlyphFontImages() {
  for (auto& p : GlyphFontImages) {
    std::free(p);
    p = nullptr;
  }
}
void SetLargeTextMetrics(int, int, int, int) {}

bool IsMoviePlaying() { return false; }
void HandleMovieEvents(double) {}
void RebuildMovieTexture() {}
