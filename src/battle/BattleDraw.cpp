// The battle layer's draw wrappers on the main draw queue.
#include "battle/BattleDraw.h"

#include "Quillkit/GrpManager.h"

namespace {
// A layer below -256 has no bucket; the queue refuses buckets past its end itself.
bool HasBucket(int layer) { return layer >= -kGameLayerBucketBase; }
// Call HasBucket first: a layer below the range would wrap to a huge unsigned bucket. Layer -256
// maps to bucket 0.
uint32_t Bucket(int layer) { return static_cast<uint32_t>(layer + kGameLayerBucketBase); }
constexpr uint32_t kOpaqueBlack = 0xFF000000;
}  // namespace

int GameDrawTexQuad(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer) {
  if (!HasBucket(layer)) return 0;
  return GrpDrawTexQuad(nullptr, texture, x, y, w, h, u, v, tw, th, colour, additive, Bucket(layer));
}

// Only two opposite corners take the caller's colours; the other two are opaque black, so the
// picture darkens toward them.
int GameDrawTexQuadGradient(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw,
                            int th, uint32_t top_left, uint32_t bottom_right, int layer) {
  if (!HasBucket(layer)) return 0;
  return GrpDrawTexQuadGradient(nullptr, texture, x, y, w, h, u, v, tw, th, top_left, kOpaqueBlack,
                                kOpaqueBlack, bottom_right, Bucket(layer));
}

int GameDrawMatrixSprite(TextureHandle texture, const Matrix4* m, float w, float h, float px, float py,
                         int u, int v, int tw, int th, uint32_t colour, int layer) {
  if (!HasBucket(layer)) return 0;
  return GrpDrawMatrixSprite(nullptr, texture, m, w, h, px, py, u, v, tw, th, colour, Bucket(layer));
}

// Returns 0 for a handle without a texture or an empty size, then leaves the layer test to
// GameDrawTexQuad.
int GameDrawPicture(TextureHandle texture, int x, int y, int w, int h, int u, int v, int tw, int th,
                    uint32_t colour, uint32_t additive, int layer) {
  if (!HandleTexture(texture) || w <= 0 || h <= 0) return 0;
  return GameDrawTexQuad(texture, x, y, w, h, u, v, tw, th, colour, additive, layer);
}

// The one colour goes to all four corners, which gives a flat fill. An empty size or a layer
// without a bucket queues nothing and returns 0.
int GameDrawColorRect(int x, int y, int w, int h, uint32_t colour, int layer) {
  if (w <= 0 || h <= 0 || !HasBucket(layer)) return 0;
  return GrpDrawColorRect(nullptr, x, y, w, h, colour, colour, colour, colour, Bucket(layer));
}

// Half the width and height are passed as the pivot, so the picture turns about its centre.
int GameDrawTurnedPicture(TextureHandle texture, float x, float y, float w, float h, int u, int v, int tw,
                          int th, float rot_y, float rot_z, uint32_t colour, int layer) {
  if (!HandleTexture(texture) || !HasBucket(layer)) return 0;
  return GrpDrawRotSprite(nullptr, texture, x, y, 0, w, h, w / 2, h / 2, u, v, tw, th, 0, rot_y, rot_z, colour, 0,
                          Bucket(layer));
}

// The old mode is saved before the body overwrites it, so scopes can nest. Keep the object in a
// named local variable; a temporary would restore the mode at the end of its own statement.
ScopedFilterMode::ScopedFilterMode(uint8_t mode) : saved_(FilterMode) { FilterMode = mode; }
// Puts back the mode found at construction, also on an early return, and discards changes made to
// FilterMode inside the scope.
ScopedFilterMode::~ScopedFilterMode() { FilterMode = saved_; }
