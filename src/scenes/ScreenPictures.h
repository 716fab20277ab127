// What the timed overlay screens share: numbered picture sets loaded once and released
// together, pictures that draw nothing when their file was missing, and the bands of noise
// strips that several screens flash.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

struct GrpDrawQueue;

// Loads `count` pictures named by `format` (a "%s" for the folder, then "%02d" for the
// number); a missing one is null. Returns how many were found.
int LoadNumberedPictures(TextureHandle* out, int count, const char* folder, const char* format);
// As above, but stops at the first missing number; the number loaded.
int LoadPictureRun(TextureHandle* out, int count, const char* folder, const char* format);
// Releases and nulls every handle.
void ReleasePictures(TextureHandle* pictures, int count);
inline void ReleasePicture(TextureHandle* picture) { ReleasePictures(picture, 1); }

// ARGB with `alpha` (0..1, clamped) over the colour's RGB.
uint32_t AlphaColour(float alpha, uint32_t rgb = 0xFFFFFF);

// A picture on a queue (null: the main queue); a null handle queues nothing.
int DrawScreenPicture(GrpDrawQueue* queue, TextureHandle picture, int x, int y, int w, int h, int u, int v, int tw,
                      int th, uint32_t colour, uint32_t bucket);

// One band of noise strips down the screen: a 640 x 32 strip every 32 pixels from y 0 to
// `last_y`, each taken from a 512 x 32 row of the noise sheet chosen by random stream 1.
void DrawNoiseStrips(TextureHandle noise, int last_y, float alpha, uint32_t bucket);
