// Picture sets and shared drawing of the overlay screens.
#include "scenes/ScreenPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "shell/RandomStreams.h"

namespace {

// Loads numbered textures into caller-owned arrays, releases them, and queues them as tinted
// quads. A failed load leaves a null handle, which the release and draw functions skip, so callers
// can pass whole arrays on unchecked. The noise strips go through the same draw function.
constexpr int kNoiseStripHeight = 32;
constexpr int kNoiseStripTexels = 512;
constexpr int kNoiseRows = 16;  // rows of 32 texels in the 512 x 512 sheet

TextureHandle LoadNumbered(const char* folder, const char* format, int n) {
  char name[192];
  std::snprintf(name, sizeof name, format, folder, n);
  return LoadTexture(name);
}

}  // namespace

int LoadNumberedPictures(TextureHandle* out, int count, const char* folder, const char* format) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    out[i] = LoadNumbered(folder, format, i);
    if (out[i]) ++found;
  }
  return found;
}

int LoadPictureRun(TextureHandle* out, int count, const char* folder, const char* format) {
  // Clears every slot first, because the loop below may stop early and leave later slots for
  // ReleasePictures to read.
  for (int i = 0; i < count; ++i) out[i] = nullptr;
  for (int i = 0; i < count; ++i) {
    out[i] = LoadNumbered(folder, format, i);
    // With numbers 0, 1 and 3 present this returns 2, and 3 is not tried.
    if (!out[i]) return i;
  }
  return count;
}

void ReleasePictures(TextureHandle* pictures, int count) {
  for (int i = 0; i < count; ++i) {
    if (pictures[i]) ReleaseTextureObject(pictures[i]);
    pictures[i] = nullptr;
  }
}

uint32_t AlphaColour(float alpha, uint32_t rgb) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  // Rounds to nearest: 0.5 gives 127.5, then 128, so the top byte is 0x80.
  return static_cast<uint32_t>(std::lround(a * 255.0f)) << 24 | (rgb & 0xFFFFFF);
}

int DrawScreenPicture(GrpDrawQueue* queue, TextureHandle picture, int x, int y, int w, int h, int u, int v, int tw,
                      int th, uint32_t colour, uint32_t bucket) {
  if (!picture || !*picture) return 0;
  return GrpDrawTexQuad(queue, picture, x, y, w, h, u, v, tw, th, colour, 0, bucket);
}

void DrawNoiseStrips(TextureHandle noise, int last_y, float alpha, uint32_t bucket) {
  // An invisible band returns before drawing any number from stream 1.
  if (!noise || !*noise || alpha <= 0.0f) return;
  const uint32_t colour = AlphaColour(alpha);
  // `last_y` is inclusive: 64 gives three strips, at 0, 32 and 64.
  for (int y = 0; y <= last_y; y += kNoiseStripHeight) {
    const int row = RandNextStream(1) % kNoiseRows;
    DrawScreenPicture(nullptr, noise, 0, y, 640, kNoiseStripHeight, 0, row * kNoiseStripHeight, kNoiseStripTexels,
                      kNoiseStripHeight, colour, bucket);
  }
}
