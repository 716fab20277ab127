// The program spine's calls into the graphics and movie layers, kept in one place. Until
// those layers are on the program, the bodies here do the least that lets the program run:
// the "device" is one 640x480 frame of opaque black shown in the window, and movies do
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Window;
}

// ---- the graphics device ----
struct AdapterMode {
  uint32_t width = 0, height = 0, refresh_rate = 0, bits_per_pixel = 0;
};
bool CreateD3DSystem();
void ShutdownD3DSystem();
bool HasD3DSystem();
void CreateDrawQueues();
void ShutdownDrawQueues();
AdapterMode DesktopDisplayMode();
std::vector<AdapterMode> AdapterDisplayModes();
std::string AdapterDescription();
// Lower of the vertex- and pixel-shader major versions.
int ShaderModelMajor();
// "VertexShader", "MaxTextureSize"... lines of the device capabilities, CR LF ended.
std::string DeviceCapsLines();
// One line per format of the report: name and the four F/T/D/R marks.
std::string TextureFormatLines();

bool CreateGameDevice(plat::Window* window, bool windowed, int width, int height, int bpp);
bool HasDevice();
void SetDeviceAspect(int width_units, int height_units);
void ClearCurrentTarget();
void LockDevice();
void UnlockDevice();
void CreateDebugFont();
void ReleaseDebugFont();

// The frame textures (0..2 the render targets, 3 the capture target).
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
int PresentFrame();
uint64_t PresentedFrames();

void SetScreenShotFormat(const char* name);
void SaveScreenShot();
void DrawSysFontText(int x, int y, const char* text, int size, int bucket);
void EmptyDebugTextQueue();
void FreePendingDrawQueues();
void AgeSpriteTextureCache();
void ClearSpriteTextureCache();
void ReserveSpriteTextureCache(int entries);
void DeleteEffectInstances();
void SetCharaPixelsInFiles(int value);

// Device reset.
enum class DeviceCheck { kOk, kLost, kResettable };
DeviceCheck TestDevice();
bool PresentParamsWindowed();
void StorePresentParams(bool windowed, int width, int height);
void NotifyEffectsLost();
void NotifyEffectsReset();
void ReleaseRenderTargets();
void RecreateRenderTargets();
bool ResetGameDevice();

// Developer window drawing.
void DrawDebugTexts(int x, int y, const char* text);
void DrawScreenMessages();
bool HasScreenMessages();
void ClearScreenMessages();
void DrawDebugTextLines();
void ExecuteDevWindowQueue();

// Shared resources of game init and their release.
int LoadShaders();
void ReleaseEffectTextures();
int LoadSysFonts();
void FreeSysFonts();
void LoadFontExTexture();
void ReleaseFontExTexture();
// The glyph-font file images (".\fontl.fnt", ".\fonts.fnt", ".\font.fnt").
void SetGlyphFontImage(int index, uint8_t* image);
void FreeGlyphFontImages();
void SetLargeTextMetrics(int advance, int line_height, int cell_width, int cell_height);

// ---- movies ----
bool IsMoviePlaying();
void HandleMovieEvents(double at);
void RebuildMovieTexture();
