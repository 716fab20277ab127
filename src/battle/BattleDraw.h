// The battle layer's draw wrappers: the draw-queue calls on a game layer, whose bucket is
// the layer + 256.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kGameLayerBucketBase = 256;

int GameDrawTexQuad(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer);
