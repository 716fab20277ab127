// A movie on the screen: the two textures that carry its pictures (a system-memory copy
// and the render target that is drawn), opened, updated once a frame and drawn full screen.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

struct MovieTexturePair {
  TextureHandle target = nullptr;  // render target, drawn
  TextureHandle sysmem = nullptr;  // receives the CPU copy of a picture
};

// Makes a new player for the game window and opens the movie: 0 when it cannot be opened
// or decoded, else 1 (also when no player could be made).
int OpenMovie(const char* path, int with_audio);
// After a successful OpenMovie: the textures, the start and the movie's volume.
void CreateMovieTextures(MovieTexturePair* pair);
// Once a frame: reopens after a device reset, copies a new picture and queues the quad.
void UpdateMovieTexture(MovieTexturePair* pair, uint32_t bucket);
void ReleaseMovieTexture(MovieTexturePair* pair);
