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
// A w × h picture centred on (x, y) in screen pixels, turned by rot_y degrees about the
// vertical axis and rot_z degrees about the screen axis; an empty handle draws nothing.
int GameDrawTurnedPicture(TextureHandle texture, float x, float y, float w, float h, int u, int v, int tw,
                          int th, float rot_y, float rot_z, uint32_t colour, int layer);
