// The four 640x480 render-target textures of every frame: 0 to 2 the render targets, 3 the
// capture and post-effect target. Start-up creates them; the screen passes read 0 to 2.
#pragma once

#include "Quillkit/D3D_Tools.h"

constexpr int kFrameTextureCount = 4;
extern TextureHandle FrameTextures[kFrameTextureCount];
