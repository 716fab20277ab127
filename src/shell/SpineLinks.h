// The program spine's frame-level steps on the Direct3D layer and the draw queue (render
// targets, the main queue, the copy to the back buffer, Present, the device check), and
// its calls into the graphics services, kept in one place; the glyph-font images are
// handed to the glyph-font layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Quillkit/DxEffect.h"  // effects: LoadShaders, ReleaseEffectTextures
#include "Quillkit/Dshowtool.h"  // movies: IsMoviePlaying, HandleMovieEvents, RebuildMovieTexture
#include "Quillkit/Vdx6Draw.h"   // the sprite texture cache

namespace plat {
class Window;
}

// ---- the device ----
struct AdapterMode {
  uint32_t width = 0, height = 0, refresh_rate = 0, bits_per_pixel = 0;
};
bool CreateD3DSystem();
bool HasD3DSystem();
void CreateDrawQueues();
void ShutdownDrawQueues();
// The desktop as the display reports it (its real depth).
AdapterMode DesktopDisplayMode();
std::vector<AdapterMode> AdapterDisplayModes();
std::string AdapterDescription();
// Lower of the vertex- and pixel-shader major versions.
int ShaderModelMajor();
// "VertexShader"... lines of the device capabilities, CR LF ended.
std::string DeviceCapsLines();
// One line per format of the report: name and the four F/T/D/R marks.
std::string TextureFormatLines();

bool CreateGameDevice(plat::Window* window, bool windowed, int width, int height, int bpp);
bool HasDevice();
// The display aspect the start-up stores beside the device (16:9, 16:10 or 4:3 units).
struct DisplayAspectRecord {
  int width_units = 4, height_units = 3;
  bool valid = false;
};
extern DisplayAspectRecord DeviceAspect;
void SetDeviceAspect(int width_units, int height_units);
void ClearCurrentTarget();
void LockDevice();
void UnlockDevice();

// ---- the frame textures (0..2 the render targets, 3 the capture target) ----
void CreateFrameTextures();
bool HasFrameTexture(int index);
void ReleaseFrameTextures();
void SetFrameRenderTargets(bool clear);
void RestoreBackBufferTarget();
void EmptyMainQueue();
void ExecuteMainQueue();
void CaptureFrameTexture();
// Black over the whole back buffer (bucket 0).
void QueueBackBufferBlack();
// The frame texture into the rectangle (bucket 1), or (test mode) texture 0 whole.
void QueueFrameTexture(int x, int y, int width, int height, bool linear, bool test_mode);
void EndFramePass();  // filter back to point, depth test off
void BackBufferSize(int* width, int* height);
int PresentGameFrame();
void SaveFrameScreenShot();
void ReleaseDebugFontAndText();
void EmptyDebugTextQueue();
void DeleteEffectInstances();

// ---- device reset ----
enum class DeviceCheck { kOk, kLost, kResettable };
DeviceCheck TestDevice();
bool PresentParamsWindowed();
// The parameters of a mode change: size, windowed or full screen, immediate presentation.
void StorePresentParams(bool windowed, int width, int height);
void NotifyEffectsLost();
void NotifyEffectsReset();
void ReleaseRenderTargets();
void RecreateRenderTargets();
bool ResetGameDevice();

// ---- resources of the start-up ----
void LoadFontExTexture();
void ReleaseFontExTexture();
// The glyph-font file images (".\fontl.fnt", ".\fonts.fnt", ".\font.fnt"), each read
// whole; the image is the glyph-font layer's from then on.
void SetGlyphFontImage(int index, uint8_t* image, uint32_t size);
void FreeGlyphFontImages();
// The large glyph font's metrics, taken from ".\fontl.fnt" at start-up for the text
// layouts that draw with it.
struct LargeTextMetricsRecord {
  int advance = 18, line_height = 18, cell_width = 18, cell_height = 18;
};
extern LargeTextMetricsRecord LargeTextMetrics;
void SetLargeTextMetrics(int advance, int line_height, int cell_width, int cell_height);
