// The battle layer's draw wrappers on the main draw queue.
#include "battle/BattleDraw.h"

#include "Quillkit/GrpManager.h"

int GameDrawTexQuad(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer) {
  // A layer below -256 has no bucket; the queue refuses buckets past its end itself.
  if (layer < -kGameLayerBucketBase) return 0;
  return GrpDrawTexQuad(nullptr, texture, x, y, w, h, u, v, tw, th, colour, additive,
                        static_cast<uint32_t>(layer + kGameLayerBucketBase));
}
