// Storage of the frame textures; start-up fills the slots and shut-down empties them.
#include "shell/FrameTextures.h"

TextureHandle FrameTextures[kFrameTextureCount] = {};
