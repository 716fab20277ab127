// The battle layer's draw wrappers: the draw-queue calls on a game layer, whose bucket is
// the layer + 256.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kGameLayerBucketBase = 256;

int GameDrawTexQuad(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer);
// One colour on all four corners.
int GameDrawColorRect(int x, int y, int w, int h, uint32_t colour, int layer);
// Opaque black on the top-right and bottom-left corners.
int GameDrawTexQuadGradient(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw,
                            int th, uint32_t top_left, uint32_t bottom_right, int layer);
int GameDrawMatrixSprite(TextureHandle texture, const Matrix4* m, float w, float h, float px, float py,
                         int u, int v, int tw, int th, uint32_t colour, int layer);
