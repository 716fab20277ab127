// The battle layer's draw wrappers: the draw-queue calls on a game layer, whose bucket is
// the layer + 256.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kGameLayerBucketBase = 256;

int GameDrawTexQuad(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer);

// As GameDrawTexQuad, but an empty handle (a picture whose file is missing) or an empty
// rectangle queues nothing.
int GameDrawPicture(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer);
// An untextured rectangle of one colour on all four corners; nothing when it is empty.
int GameDrawColorRect(int x, int y, int w, int h, uint32_t colour, int layer);
// A w × h picture centred on (x, y) in screen pixels, turned by rot_y degrees about the
// vertical axis and rot_z degrees about the screen axis; an empty handle draws nothing.
int GameDrawTurnedPicture(TextureHandle texture, float x, float y, float w, float h, int u, int v, int tw,
                          int th, float rot_y, float rot_z, uint32_t colour, int layer);

// Keeps the draw queue's filter selector at `mode` while it lives (2 linear).
class ScopedFilterMode {
 public:
  explicit ScopedFilterMode(uint8_t mode);
  ~ScopedFilterMode();
  ScopedFilterMode(const ScopedFilterMode&) = delete;
  ScopedFilterMode& operator=(const ScopedFilterMode&) = delete;

 private:
  uint8_t saved_;
};
constexpr uint8_t kFilterLinear = 2;
// Opaque black on the top-right and bottom-left corners.
int GameDrawTexQuadGradient(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw,
                            int th, uint32_t top_left, uint32_t bottom_right, int layer);
int GameDrawMatrixSprite(TextureHandle texture, const Matrix4* m, float w, float h, float px, float py,
                         int u, int v, int tw, int th, uint32_t colour, int layer);
