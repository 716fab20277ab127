// Character frame drawing: the frame transform and its blend towards a source frame, sprite
// quads through the sprite texture cache, and Mosk patterns drawn part by part.
#include "Quillkit/Vdx6Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "Quillkit/DxEffect.h"
#include "Quillkit/MatrixRows.h"
#include "Quillkit/PageTexture.h"
#include "platform/sys/Sync.h"

namespace {

// Draws character frames by resolving a frame and its optional source, blending colour and
// transform, and queueing textured quads. DrawVdxFrame passes the result to DrawCharaSprite for a
// sprite or to DrawMoskPattern for a pattern, which sorts its parts and draws each one. Sprite
// textures are assembled on first use and kept in a shared cache that is aged, capped and cleared
// under its own lock. The drawing functions set the global BlendMode and FilterMode before
// allocating a quad and put both back to 1 afterwards.
constexpr float kDegToRad = 0.017453292f;

// The character techniques go through the effect registry: an instance queued for the
// sprite's command with its three parameters, and cleared after it.
void QueueThroughEffectRegistry(const CharaTechniqueUse* use) {
  // Null ends the use begun by the previous call, so each call with a technique needs a matching
  // null call once the quad has been allocated.
  if (!use) {
    QueueEffectInstance(nullptr);
    return;
  }
  CDxEffTag* tag = QueueEffectByName(use->name);
  if (!tag) return;
  CreateEffParam(tag, "fTexelN", use->texel_n, sizeof use->texel_n, kEffectParamData);
  CreateEffParam(tag, "fTexelX", use->texel_x, sizeof use->texel_x, kEffectParamData);
  CreateEffParam(tag, "fEdgeColor", use->edge_colour, sizeof use->edge_colour, kEffectParamData);
}

// Never null: SetCharaTechniqueQueue puts this default back when given null, so callers need no
// test.
CharaTechniqueQueue g_technique_queue = &QueueThroughEffectRegistry;

// Goes from image number to image through image_index and checks both steps, because either number
// may be out of range.
const BmpParImage* ImageOf(const CBmpParData* set, uint32_t id) {
  if (!set || id >= kBmpParMaxImages || !set->images) return nullptr;
  uint32_t index = set->image_index[id];
  if (index == kBmpParNone || index >= set->image_count) return nullptr;
  return &set->images[index];
}

bool IsPaletteImage(const BmpParImage& img) { return img.bits_per_pixel == 8; }

// The image box's size; boxes come from files, so the sums are made wide.
int64_t BoxWidth(const BmpParImage& img) { return static_cast<int64_t>(img.x2) - img.x1 + 1; }
// Both edges belong to the box: y1 = 10 and y2 = 13 give 4. An inverted box gives 0 or less, which
// BuildSpriteTexture refuses.
int64_t BoxHeight(const BmpParImage& img) { return static_cast<int64_t>(img.y2) - img.y1 + 1; }

// The shorter way between two angles in turns; t is the weight of a.
float BlendTurns(float a, float b, float t) {
  // With a = 0.9, b = 0.1 and t = 0.75, d goes from -0.8 to 0.2 and the result is about 0.95,
  // across the full turn instead of back through 0.5. Exactly half a turn apart, the blend goes
  // the positive way.
  if (a == b || t == 1.0f) return a;
  if (t == 0.0f) return b;
  float d = b - a;
  while (d > 0.5f) d -= 1.0f;
  while (d <= -0.5f) d += 1.0f;
  float r = a + d * (1.0f - t);
  while (r >= 1.0f) r -= 1.0f;
  while (r <= -1.0f) r += 1.0f;
  return r;
}

// e is the weight of v, the frame's own value: 1 gives v and 0 gives s.
float Mix(float v, float s, float e) { return v * e + s * (1.0f - e); }
// The fraction is dropped, not rounded: v = 255, s = 0 and e = 0.5 give 127.
uint32_t MixByte(uint32_t v, uint32_t s, float e) {
  return static_cast<uint32_t>(static_cast<float>(v) * e + static_cast<float>(s) * (1.0f - e)) & 0xFF;
}

struct FrameBlend {
  const VdxFrame* frame = nullptr;
  const VdxFrame* source = nullptr;  // set only when blending applies
  float e = 1.0f;
};

// A null frame tells the caller to draw nothing. With ease kind 0 or a missing source, source
// stays null and e stays 1, so the frame is used alone.
FrameBlend ResolveFrame(const VdxFrameRef* ref, const CVdxData* set) {
  FrameBlend b;
  if (!ref || !set) return b;
  b.frame = GetVdxFrame(set, ref->pattern, ref->frame);
  if (!b.frame || ref->ease_kind == 0) return b;
  b.source = GetVdxFrame(set, ref->source_pattern, ref->source_frame);
  if (b.source) b.e = MoskEaseCurve(ref->ease_kind, ref->t);
  return b;
}

void Project(const Vec3 in[4], const Matrix4* m, GrpDrawCommand* c) {
  Vec4 hp[4];
  TransformQuadPoints(hp, in, m);
  GrpProjectVertices(hp, c);
}

// Projects into a plain array, so a sprite can be tested against the screen before a quad is
// allocated. Each vertex is cleared first because the whole array is later copied into the
// command.
void ProjectCorners(const Vec3 in[4], const Matrix4* m, GrpVertex out[4]) {
  Vec4 hp[4];
  TransformQuadPoints(hp, in, m);
  for (int i = 0; i < 4; ++i) {
    out[i] = GrpVertex{};
    GrpProjectVertex(hp[i], &out[i]);
  }
}

void SetColours(GrpDrawCommand* c, uint32_t colour, uint32_t additive) {
  for (auto& v : c->v) {
    v.diffuse = colour;
    v.specular = additive;
  }
}

// What a drawing caller takes from the cache: the texture with a reference of its own, so a
// clear on the loader thread cannot free it before the quad holds it.
struct HeldSprite {
  // Null when no texture could be had; otherwise whoever receives it must call Release once. The
  // sizes start at 1 so that texture coordinates can still be divided by them.
  gpu::Texture* texture = nullptr;
  float width = 1.0f, height = 1.0f;  // the created size
};
void LookUpSprite(const SpriteCacheKey* key, HeldSprite* held);

}  // namespace

// ---- frames ----

float MoskEaseCurve(uint32_t kind, float t) {
  // Gives the weight of the frame against its source. Kinds 1 to 5 run from 0 at t = 0 to 1 at t =
  // 1: even, fast start, slow start, slow at both ends, and slow in the middle. At t = 0.25 they
  // give 0.25, 0.4375, 0.0625, 0.125 and 0.375. Another kind gives 1, the frame alone.
  switch (kind) {
    case 1: return t;
    case 2: return 1.0f - (1.0f - t) * (1.0f - t);
    case 3: return t * t;
    case 4:
      if (t <= 0.5f) return 2.0f * t * t;
      return 0.5f + 0.5f * (1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t));
    case 5:
      if (t <= 0.5f) return 0.5f * (1.0f - (1.0f - 2.0f * t) * (1.0f - 2.0f * t));
      return 0.5f + 0.5f * (2.0f * t - 1.0f) * (2.0f * t - 1.0f);
    default: return 1.0f;
  }
}

// Builds on what *m already holds, so the caller sets it first. Zoom and rotation are blended with
// the source, while the offset is the frame's own. Without a frame, *m is left alone and the
// result is 0.
uint32_t BuildVdxFrameMatrix(const VdxFrameRef* ref, const CVdxData* set, Matrix4* m) {
  FrameBlend b = ResolveFrame(ref, set);
  if (!b.frame || !m) return 0;
  const VdxFrameAnim& a = b.frame->anim;
  float zx = a.zoom_x, zy = a.zoom_y, rx = a.rotation_x, ry = a.rotation_y, rz = a.rotation_z;
  if (b.source) {
    const VdxFrameAnim& s = b.source->anim;
    zx = Mix(zx, s.zoom_x, b.e);
    zy = Mix(zy, s.zoom_y, b.e);
    rx = BlendTurns(rx, s.rotation_x, b.e);
    ry = BlendTurns(ry, s.rotation_y, b.e);
    rz = BlendTurns(rz, s.rotation_z, b.e);
  }
  MatrixRows r = RowsTimesTranslation(RowsOf(*m), static_cast<float>(a.offset_x), static_cast<float>(a.offset_y), 0.0f);
  // Angles are in turns: 0.25 becomes 90 degrees and then about 1.571 radians.
  const float ax = rx * 360.0f * kDegToRad, ay = ry * 360.0f * kDegToRad, az = rz * 360.0f * kDegToRad;
  // Order 0 turns about X, Y, then Z; order 1 about Z, X, then Y. Rotations do not commute, so the
  // two cannot be merged.
  if (a.rotation_order == 0) {
    r = RowsTimesRotationZ(RowsTimesRotationY(RowsTimesRotationX(r, ax), ay), az);
  } else if (a.rotation_order == 1) {
    r = RowsTimesRotationY(RowsTimesRotationX(RowsTimesRotationZ(r, az), ax), ay);
  }
  StoreRows(RowsTimesScaling(r, zx, zy, 0.0f), m);

  uint32_t flags = 0;
  if (zx == 0.5f) flags |= kFrameHalfZoom;
  // Half a turn about Y alone only mirrors the picture, so it gets its own flag instead of
  // kFrameRotated. The test is exact and uses the blended angles.
  const bool half_turn_y = rx == 0.0f && rz == 0.0f && (ry == 0.5f || ry == -0.5f);
  if (half_turn_y) {
    flags |= kFrameTurnedAboutY;
  } else if (rx != 0.0f || ry != 0.0f || rz != 0.0f) {
    flags |= kFrameRotated;
  }
  return flags;
}

// *m is reset even when there is no frame, so the caller has a usable matrix along with the
// 0xFFFFFFFF result.
uint32_t VdxFrameSpriteFlags(const VdxFrameDraw* req, Matrix4* m) {
  MatrixIdentity(m);
  if (!req || !GetVdxFrame(req->vdx, req->frame ? req->frame->pattern : 0, req->frame ? req->frame->frame : 0))
    return 0xFFFFFFFF;
  uint32_t flags = BuildVdxFrameMatrix(req->frame, req->vdx, m);
  // Toggled, not set: mirroring a frame that is already turned about Y clears the flag. This
  // changes only the flag; the matrix is not mirrored here.
  if (!(flags & kFrameRotated) && req->mirror != 0) flags ^= kFrameTurnedAboutY;
  if (req->extra) MatrixMultiply(m, m, req->extra);
  return flags;
}

void DrawVdxFrame(const VdxFrameDraw* req) {
  if (!req) return;
  FrameBlend b = ResolveFrame(req->frame, req->vdx);
  if (!b.frame) return;
  const VdxFrameAnim& a = b.frame->anim;

  uint8_t blend = req->blend;
  // A blend of 0 in the request leaves the choice to the frame: kinds 0, 2 and 3 pass through and
  // every other kind becomes 1.
  if (blend == 0) blend = a.blend_kind == 0 ? 0 : a.blend_kind == 2 ? 2 : a.blend_kind == 3 ? 3 : 1;

  // Blend kind 0 means opaque, so the stored alpha is ignored.
  uint32_t alpha = a.blend_kind == 0 ? 255 : a.alpha;
  uint32_t red = a.red, green = a.green, blue = a.blue;
  if (b.source) {
    const VdxFrameAnim& s = b.source->anim;
    red = MixByte(red, s.red, b.e);
    green = MixByte(green, s.green, b.e);
    blue = MixByte(blue, s.blue, b.e);
    // The source's alpha counts as opaque when this frame's (not the source's) blend is 0.
    alpha = MixByte(alpha, a.blend_kind == 0 ? 255u : s.alpha, b.e);
  }
  uint32_t colour = ModulateColor(alpha << 24 | red << 16 | green << 8 | blue, req->colour_mod);

  Matrix4 m;
  const uint32_t flags = VdxFrameSpriteFlags(req, &m);

  // A graphic is drawn only when the request carries the matching set; other kinds draw nothing.
  if (a.graphic_kind == 0 && req->bmp) {
    CharaSpriteDraw s;
    s.queue = req->queue;
    s.bucket = req->bucket;
    s.blend = blend;
    s.colour = colour;
    s.additive = req->additive;
    // Going through 16 bits keeps a negative number out of the base's high bits: -1 gives 0xFFFF.
    // PreloadSpriteTextures joins base and number the same way, which is how drawing finds
    // preloaded textures.
    s.cache_key = req->cache_key_base | static_cast<uint32_t>(static_cast<uint16_t>(a.graphic_number));
    std::memcpy(s.edge_colour, req->edge_colour, sizeof s.edge_colour);
    s.edge_flag = req->edge_flag;
    s.technique = req->technique;
    s.flags = flags;
    s.image = static_cast<uint16_t>(a.graphic_number);
    s.matrix = &m;
    s.set = req->bmp;
    DrawCharaSprite(&s);
  } else if (a.graphic_kind == 1 && req->mosk) {
    MoskDrawContext c;
    c.queue = req->queue;
    c.bucket = req->bucket;
    c.highlight = req->highlight;
    c.alt_bucket = req->alt_bucket;
    // The frame's finished colour becomes the modulation for each part of the pattern.
    c.colour_mod = colour;
    // Sign-extended, unlike the sprite number: -1 becomes 0xFFFFFFFF, which SortMoskParts turns
    // down.
    c.pattern = static_cast<uint32_t>(static_cast<int32_t>(a.graphic_number));
    // Parts can only be blended with parts, so a source frame that shows a sprite counts as no
    // source pattern.
    c.source_pattern = b.source && b.source->anim.graphic_kind == 1
                           ? static_cast<uint32_t>(static_cast<int32_t>(b.source->anim.graphic_number))
                           : kMoskNoPattern;
    c.factor = req->frame->ease_kind == 0 ? 1.0f : b.e;
    c.matrix = &m;
    c.set = req->mosk;
    DrawMoskPattern(&c);
  }
}

// True only if all four corners lie beyond the same edge. A quad from x = -10 to 5 is kept, and so
// is one that surrounds the screen. The screen is 1280 by 720, so x = 1280 is already outside.
bool IsQuadOffScreen(const GrpVertex v[4]) {
  bool left = true, top = true, right = true, bottom = true;
  for (int i = 0; i < 4; ++i) {
    left = left && v[i].x < 0.0f;
    top = top && v[i].y < 0.0f;
    right = right && v[i].x >= 1280.0f;
    bottom = bottom && v[i].y >= 720.0f;
  }
  return left || top || right || bottom;
}

void SetCharaTechniqueQueue(CharaTechniqueQueue queue) {
  g_technique_queue = queue ? queue : &QueueThroughEffectRegistry;
}

void DrawCharaSprite(const CharaSpriteDraw* req) {
  if (!req || !req->set || req->set->image_count == 0 || !req->set->images || req->set->page_textures.count == 0)
    return;
  const BmpParImage* img = ImageOf(req->set, req->image);
  if (!img) return;

  uint8_t blend = req->blend;
  uint32_t colour = req->colour;
  // Blend 0 draws with blend 1 and full alpha. With any other blend an alpha of 0 would show
  // nothing, so the sprite is dropped.
  if (blend == 0) {
    blend = 1;
    colour |= 0xFF000000u;
  } else if ((colour >> 24) == 0) {
    return;
  }

  // Box corners are measured from the canvas origin. They are subtracted in 64 bits because values
  // from a file could overflow an int.
  const float x0 = static_cast<float>(static_cast<int64_t>(img->x1) - kCanvasOriginX);
  const float y0 = static_cast<float>(static_cast<int64_t>(img->y1) - kCanvasOriginY);
  const float fw = static_cast<float>(BoxWidth(*img)), fh = static_cast<float>(BoxHeight(*img));
  const Vec3 corners[4] = {{x0, y0, 0}, {x0 + fw, y0, 0}, {x0, y0 + fh, 0}, {x0 + fw, y0 + fh, 0}};
  Matrix4 identity;
  const Matrix4* m = req->matrix ? req->matrix : MatrixIdentity(&identity);
  GrpVertex projected[4];
  ProjectCorners(corners, m, projected);
  // Off-screen sprites are dropped before the lookup so that they build no textures.
  if (IsQuadOffScreen(projected)) return;

  SpriteCacheKey key;
  key.set = req->set;
  key.image = req->image;
  key.key = req->cache_key;
  HeldSprite held;
  // From here on held.texture carries a reference that must be released, so no early return may be
  // added below. If no texture was made, the quad is still queued with a null one.
  LookUpSprite(&key, &held);
  const float W = held.width, H = held.height;

  const CharaTechniqueUse* use = nullptr;
  CharaTechniqueUse chosen;
  BlendMode = blend;
  if (IsPaletteImage(*img)) {
    // A non-zero m[0][1] means the picture is turned in its plane. The techniques are left out
    // then, since their screen texel sizes are taken from the diagonal alone.
    if (m->m[0][1] != 0.0f) {
      if (req->technique != 0) FilterMode = 2;
    } else {
      // The edge flag wins over the technique number; technique 3 only changes the filter.
      if (req->edge_flag != 0) {
        chosen.name = "TecCharaDraw_Edge";
      } else if (req->technique == 2) {
        chosen.name = "TecCharaDrawEx";
      } else if (req->technique == 1) {
        chosen.name = "TecCharaDraw";
      } else if (req->technique == 3) {
        FilterMode = 2;
      }
      if (chosen.name) {
        chosen.texel_n[0] = 1.0f / W;
        chosen.texel_n[1] = 1.0f / H;
        // One texel divided by the zoom: with W = 128 and a zoom of 0.5 this is 1/64.
        chosen.texel_x[0] = 1.0f / W / m->m[0][0];
        chosen.texel_x[1] = 1.0f / H / m->m[1][1];
        std::memcpy(chosen.edge_colour, req->edge_colour, sizeof chosen.edge_colour);
        use = &chosen;
      }
    }
  } else if (!(req->flags & kSpriteFlagPointFilter)) {
    FilterMode = 2;
  }
  // Must come before the quad is allocated, and the null call near the end after it, so that the
  // technique covers this quad only.
  if (use) g_technique_queue(use);

  GrpDrawCommand* c = GrpAllocQuad(req->queue);
  if (c) {
    std::memcpy(c->v, projected, sizeof c->v);
    SetColours(c, colour, req->additive);
    // The created texture can be larger than the box, so the far edge is fw / W: 100 of 128 gives
    // 0.78125. The near edge is moved in by a quarter texel.
    const float u0 = 0.25f / W, v0 = 0.25f / H, u1 = fw / W, v1 = fh / H;
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      c->v[i].u = us[i];
      c->v[i].v = vs[i];
    }
    c->texture = held.texture;
    AddDrawNode(req->bucket, (req->queue ? req->queue : &g_GrpQueue)->heads, c);
  }
  // Gives back the reference added by Hold, after the quad has been given the texture.
  if (held.texture) held.texture->Release();
  if (use) g_technique_queue(nullptr);
  BlendMode = 1;
  FilterMode = 1;
}

// ---- Mosk patterns ----

float LerpTurns(float a, float b, float t) { return BlendTurns(a, b, t); }

// The result is in degrees, and f is the weight of part. Without other, or with f exactly 0, the
// part's own angle is used.
float GetMoskPartAngle(const MoskPart* part, const MoskPart* other, float f) {
  if (!part) return 0.0f;
  if (!other || f == 0.0f) return 360.0f * part->angle;
  return 360.0f * LerpTurns(part->angle, other->angle, f);
}

// Adds zoom, then rotation, then position to *m. DrawMoskPart passes an identity matrix and
// applies the pattern's matrix afterwards.
void BuildMoskPartMatrix(const MoskPart* part, const MoskPart* other, Matrix4* m, float f) {
  if (!part || !m) return;
  float zx = part->zoom_x, zy = part->zoom_y, angle = part->angle;
  float x = static_cast<float>(part->x), y = static_cast<float>(part->y);
  if (other && f != 0.0f) {
    zx = Mix(part->zoom_x, other->zoom_x, f);
    zy = Mix(part->zoom_y, other->zoom_y, f);
    angle = LerpTurns(part->angle, other->angle, f);
    // Blended positions are cut to whole pixels towards zero: 10 and 13 at f = 0.5 give 11, and
    // -10 and -13 give -11.
    x = std::trunc(Mix(static_cast<float>(part->x), static_cast<float>(other->x), f));
    y = std::trunc(Mix(static_cast<float>(part->y), static_cast<float>(other->y), f));
  }
  MatrixMultiplyScaling(m, zx, zy, 1.0f);
  MatrixMultiplyRotationZ(m, angle * 360.0f * kDegToRad);
  MatrixMultiplyTranslation(m, x, y, 0.0f);
}

// The blend source comes first in the argument list, yet f is the weight of part. Each of the four
// bytes is mixed on its own, so no carry passes between channels.
uint32_t LerpMoskPartColour(const MoskPart* other, const MoskPart* part, float f) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= MixByte(part->colour >> sh & 0xFF, other->colour >> sh & 0xFF, f) << sh;
  return out;
}

// Mixes three bytes only; the top byte of the result is 0.
uint32_t LerpMoskPartAdditive(const MoskPart* other, const MoskPart* part, float f) {
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8)
    out |= MixByte(part->additive >> sh & 0xFF, other->additive >> sh & 0xFF, f) << sh;
  return out;
}

// Writes the filled slots in rising priority and returns their number, 0 for a missing pattern.
// Slots 0, 2 and 3 with priorities 5, 1 and 5 come out as 2, 0, 3. Entries past the returned
// number are not written.
uint32_t SortMoskParts(const MoskDrawContext* ctx, uint32_t slots[kMoskPartSlots]) {
  if (!ctx || ctx->pattern > 0x7FFFFFFFu) return 0;
  const MoskPattern* pat = GetMoskPattern(ctx->set, static_cast<int32_t>(ctx->pattern));
  if (!pat) return 0;
  uint32_t n = 0;
  for (uint32_t s = 0; s < kMoskPartSlots; ++s)
    if (pat->parts[s]) slots[n++] = s;
  // Insertion sort: stable, so equal priorities keep slot order.
  for (uint32_t i = 1; i < n; ++i) {
    uint32_t s = slots[i], j = i;
    while (j > 0 && pat->parts[slots[j - 1]]->priority > pat->parts[s]->priority) {
      slots[j] = slots[j - 1];
      --j;
    }
    slots[j] = s;
  }
  return n;
}

namespace {

void DrawMoskPart(const MoskDrawContext* ctx, const MoskPart* part, const MoskPart* other, const Matrix4& pattern,
                  uint32_t bucket) {
  // A part read without a cell number names no cell.
  if (part->cell < 0 || part->cell >= static_cast<int32_t>(kMoskCellSlots)) return;
  // A missing cell or page skips the part, and both are looked up before the global modes are
  // touched, so these returns have nothing to restore.
  const MoskCell* cell = ctx->set->cells[part->cell];
  if (!cell) return;
  const MoskPage* page = GetMoskPage(ctx->set, cell->page);
  if (!page) return;

  BlendMode = part->blend == 1 ? 2 : 1;
  FilterMode = part->filter == 1 ? 2 : 1;
  uint32_t colour = part->colour, additive = part->additive;
  if (other) {
    colour = LerpMoskPartColour(other, part, ctx->factor);
    additive = LerpMoskPartAdditive(other, part, ctx->factor);
  }
  colour = ModulateColor(colour, ctx->colour_mod);

  Matrix4 m;
  MatrixIdentity(&m);
  BuildMoskPartMatrix(part, other, &m, ctx->factor);
  // The part is placed within the pattern first, and the pattern's matrix then moves the whole.
  MatrixMultiply(&m, &m, &pattern);

  const float w = static_cast<float>(cell->drawn_width), h = static_cast<float>(cell->drawn_height);
  const float cx = static_cast<float>(cell->centre_x), cy = static_cast<float>(cell->centre_y);
  // The cell's centre is put at the origin, so zoom and rotation work about it: width 64 and
  // centre 32 run from -32 to 32.
  const Vec3 corners[4] = {{-cx, -cy, 0}, {w - cx, -cy, 0}, {-cx, h - cy, 0}, {w - cx, h - cy, 0}};

  float u = static_cast<float>(cell->u), v = static_cast<float>(cell->v);
  float uw = static_cast<float>(cell->width), vh = static_cast<float>(cell->height);
  // A mirror starts at the last texel and runs backwards: u = 10 and width 20 give 29 and -20, so
  // the quad samples from 29 to 9.
  if (part->flips & 1) {
    u = u + uw - 1.0f;
    uw = -uw;
  }
  if (part->flips & 2) {
    v = v + vh - 1.0f;
    vh = -vh;
  }
  // Cell coordinates count 256 units across a page whatever the size of its texture: u = 64 gives
  // 0.25 before the nudge.
  const float u0 = u / 256.0f + TexCoordNudge[0], v0 = v / 256.0f + TexCoordNudge[1];
  const float u1 = (u + uw) / 256.0f + TexCoordNudge[2], v1 = (v + vh) / 256.0f + TexCoordNudge[3];

  GrpDrawCommand* c = GrpAllocQuad(ctx->queue);
  if (c) {
    Project(corners, &m, c);
    SetColours(c, colour, additive);
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      c->v[i].u = us[i];
      c->v[i].v = vs[i];
    }
    c->texture = HandleTexture(page->texture);
    GrpDrawHead* heads = (ctx->queue ? ctx->queue : &g_GrpQueue)->heads;
    AddDrawNode(bucket, heads, c);
    if (ctx->highlight) {
      // The highlight is a second quad at the same corners in one fixed colour. It is given no
      // texture and is added after the part itself.
      GrpDrawCommand* hl = GrpAllocQuad(ctx->queue);
      if (hl) {
        std::memcpy(hl->v, c->v, sizeof hl->v);
        for (auto& vert : hl->v) vert.diffuse = kMoskHighlightColour;
        AddDrawNode(bucket, heads, hl);
      }
    }
  }
  BlendMode = 1;
  FilterMode = 1;
}

}  // namespace

void DrawMoskPattern(const MoskDrawContext* ctx) {
  if (!ctx || !ctx->set) return;
  Matrix4 pattern;
  MatrixIdentity(&pattern);
  if (ctx->matrix) MatrixMultiply(&pattern, &pattern, ctx->matrix);

  uint32_t slots[kMoskPartSlots];
  // n is 0 when the pattern is missing or empty; pat is then null and the loop does not run.
  const uint32_t n = SortMoskParts(ctx, slots);
  const MoskPattern* pat = n ? GetMoskPattern(ctx->set, static_cast<int32_t>(ctx->pattern)) : nullptr;
  const MoskPattern* src = ctx->source_pattern != kMoskNoPattern && ctx->source_pattern <= 0x7FFFFFFFu
                               ? GetMoskPattern(ctx->set, static_cast<int32_t>(ctx->source_pattern))
                               : nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const MoskPart* part = pat->parts[slots[i]];
    // Parts are paired by slot number, not by sorted place. A slot empty in the source is drawn
    // unblended, and one filled only in the source is not drawn.
    const MoskPart* other = src ? src->parts[slots[i]] : nullptr;
    uint32_t bucket = ctx->bucket;
    // Without an alternative bucket, parts of priority 0 move two buckets on. With one, parts of
    // priority 128 and above go there and the rest stay.
    if (ctx->alt_bucket == 0) {
      if (part->priority == 0) bucket = ctx->bucket + 2;
    } else if (part->priority >= 128) {
      bucket = ctx->alt_bucket;
    }
    DrawMoskPart(ctx, part, other, pattern, bucket);
  }
}

// ---- sprite texture cache ----
//
// One process-wide list. The character data loader clears it from its own thread while the
// main thread draws, so every operation takes the cache lock. The lock is a leaf: textures
// are built and released outside it, so it is never held while the device lock is taken.

namespace {

// Owns its entries and their textures. total must equal the sum of aging_bytes, so code that adds
// or removes an entry adjusts both under the lock.
struct SpriteCache {
  plat::CriticalSection lock;
  std::vector<SpriteCacheEntry*> entries;
  uint32_t total = 0;  // aging bytes of all entries
};

SpriteCache& Cache() {
  static SpriteCache cache;
  return cache;
}

// Called after the cache lock is dropped, with entries that are already out of the list.
void FreeEntries(std::vector<SpriteCacheEntry*>& freed) {
  for (SpriteCacheEntry* e : freed) {
    ReleaseTextureObject(e->texture);
    delete e;
  }
  freed.clear();
}

// Removes entry i (the next one moves up); caller holds the lock.
void TakeEntry(SpriteCache& c, size_t i, std::vector<SpriteCacheEntry*>& freed) {
  SpriteCacheEntry* e = c.entries[i];
  c.total -= e->aging_bytes;
  freed.push_back(e);
  c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(i));
}

// Takes preloaded entries too, which neither aging nor the threshold passes of ApplyCeiling
// remove.
void TakeAll(SpriteCache& c, std::vector<SpriteCacheEntry*>& freed) {
  for (SpriteCacheEntry* e : c.entries) freed.push_back(e);
  c.entries.clear();
  c.total = 0;
}

// Frees the least recently drawn aging entries while the total is at least 48 MiB; caller
// holds the lock.
void ApplyCeiling(SpriteCache& c, std::vector<SpriteCacheEntry*>& freed) {
  while (c.total >= kSpriteCacheCeiling) {
    // The oldest go first: a pass takes entries of age 20 and more, the next 19 and more, and so
    // on. Removal stops at once below the floor, or after a pass that ends below the ceiling.
    // Entries with aging_bytes 0 are passed over.
    for (int32_t threshold = 20; c.total >= kSpriteCacheCeiling; --threshold) {
      if (threshold < 0) {
        TakeAll(c, freed);
        break;
      }
      for (size_t i = 0; i < c.entries.size();) {
        SpriteCacheEntry* e = c.entries[i];
        if (e->aging_bytes != 0 && e->age >= threshold) {
          TakeEntry(c, i, freed);
          if (static_cast<float>(c.total) < kSpriteCacheFloor) break;
        } else {
          ++i;
        }
      }
      if (static_cast<float>(c.total) < kSpriteCacheFloor) break;
    }
  }
}

// The device's largest texture side; a larger box cannot be cached.
constexpr int64_t kMaxSpriteSide = 16384;

// The image assembled from its chips into a texture of its own, or null.
TextureHandle BuildSpriteTexture(const SpriteCacheKey& key, const BmpParImage& img) {
  // Copies each chip from its page to its place in the box. Chips that are out of range or have no
  // page texture are left out, so a texture can be returned with gaps.
  const int64_t w64 = BoxWidth(img), h64 = BoxHeight(img);
  if (w64 <= 0 || h64 <= 0 || w64 > kMaxSpriteSide || h64 > kMaxSpriteSide) return nullptr;
  const int w = static_cast<int>(w64), h = static_cast<int>(h64);
  uint32_t format;
  if (IsPaletteImage(img)) {
    format = kFmtA1R5G5B5;
  } else if (DisplayFormatIs16Bit()) {
    format = kFmtA4R4G4B4;
  } else {
    // Compressed preloads stay A8R8G8B8 on this device: the picture is the same, and the
    // byte count does not depend on the format.
    format = kFmtA8R8G8B8;
  }
  TextureHandle tex = CreateManagedTexture(w, h, format);
  if (!tex) return nullptr;
  // Held through all the copies, so the surfaces are used under the device lock.
  D3DLock lock;
  gpu::Surface* dst = (*tex)->surface;
  const CBmpParData* set = key.set;
  for (uint32_t k = 0; k < img.chip_count; ++k) {
    if (img.first_chip + k >= set->chip_total) break;
    const BmpParChip& chip = set->chips[img.first_chip + k];
    uint32_t cw, ch, page, px, py;
    BmpParStripSize(set, chip, &cw, &ch);
    BmpParCellPosition(set, chip.cell, &page, &px, &py);
    TextureHandle page_tex = GetBmpParPageTexture(set, page);
    if (!page_tex || !*page_tex || !(*page_tex)->surface) continue;
    gpu::Surface* src = (*page_tex)->surface;
    // The inverse of the quad's corner offset: a chip at img.x1 - kCanvasOriginX lands in column
    // 0.
    const int64_t dx64 = static_cast<int64_t>(chip.x) - img.x1 + kCanvasOriginX;
    const int64_t dy64 = static_cast<int64_t>(chip.y) - img.y1 + kCanvasOriginY;
    // Distant chips are dropped while the numbers are still 64-bit, so the casts to int below
    // cannot change them.
    if (dx64 <= -256 || dy64 <= -256 || dx64 >= dst->width() || dy64 >= dst->height()) continue;
    int dx = static_cast<int>(dx64), dy = static_cast<int>(dy64);
    int sx = static_cast<int>(px), sy = static_cast<int>(py);
    int cw_i = static_cast<int>(cw), ch_i = static_cast<int>(ch);
    // A chip reaching past the texture or its page is cut to what both hold.
    if (dx < 0) { sx -= dx; cw_i += dx; dx = 0; }
    // Cutting at the near edge moves the source along: dy = -4 with height 16 reads from sy + 4,
    // copies 12 rows and starts at 0.
    if (dy < 0) { sy -= dy; ch_i += dy; dy = 0; }
    cw_i = std::min({cw_i, dst->width() - dx, src->width() - sx});
    ch_i = std::min({ch_i, dst->height() - dy, src->height() - sy});
    if (cw_i <= 0 || ch_i <= 0) continue;
    const gpu::Rect d{dx, dy, dx + cw_i, dy + ch_i}, s{sx, sy, sx + cw_i, sy + ch_i};
    gpu::GpuDevice::CopySurface(dst, &d, src, &s);
  }
  return tex;
}

}  // namespace

// Takes the created size, not the box: 128 by 64 is 16384 bytes for a palette image and 32768
// otherwise.
uint32_t SpriteTextureBytes(uint32_t real_w, uint32_t real_h, bool palette_image) {
  return real_w * real_h * (palette_image ? 2u : 4u);
}

namespace {

// The caller holds the cache lock, so the entry cannot be removed between finding it and AddRef.
// Leaves held as it was when there is no texture.
void Hold(const SpriteCacheEntry* e, HeldSprite* held) {
  if (!held || !e->texture || !*e->texture || !(*e->texture)->texture) return;
  held->texture = (*e->texture)->texture;
  held->texture->AddRef();
  held->width = static_cast<float>((*e->texture)->desc.width);
  held->height = static_cast<float>((*e->texture)->desc.height);
}

// Searches under the lock, builds without it, then takes it again to insert. The returned handle
// still belongs to the cache and can be freed by a later clear; a caller that draws uses held
// instead.
TextureHandle LookUp(const SpriteCacheKey* key, HeldSprite* held) {
  if (!key) return nullptr;
  SpriteCache& c = Cache();
  {
    std::lock_guard<plat::CriticalSection> hold(c.lock);
    for (SpriteCacheEntry* e : c.entries) {
      // Only the key number is compared, so different sets need different key bases.
      if (e->key == key->key) {
        e->age = 0;
        Hold(e, held);
        return e->texture;
      }
    }
  }
  const BmpParImage* img = ImageOf(key->set, key->image);
  if (!img) return nullptr;
  TextureHandle tex = BuildSpriteTexture(*key, *img);
  if (!tex) return nullptr;

  auto* e = new SpriteCacheEntry();
  std::memcpy(e->name, img->name, sizeof e->name);
  e->name[sizeof e->name - 1] = 0;
  e->key = key->key;
  e->texture = tex;
  e->age = 0;
  const uint32_t bytes = SpriteTextureBytes((*tex)->desc.width, (*tex)->desc.height, IsPaletteImage(*img));
  // Preloaded bytes are kept apart: with aging_bytes 0 the entry does not age, does not count
  // towards total and is not picked by the ceiling passes.
  e->aging_bytes = key->preload ? 0 : bytes;
  e->preloaded_bytes = key->preload ? bytes : 0;

  std::vector<SpriteCacheEntry*> freed;
  {
    std::lock_guard<plat::CriticalSection> hold(c.lock);
    // Runs before the new entry is added, so it cannot throw that one out. The total may therefore
    // stand above the ceiling until the next miss.
    ApplyCeiling(c, freed);
    c.entries.push_back(e);
    c.total += e->aging_bytes;
    Hold(e, held);
  }
  FreeEntries(freed);
  return tex;
}

void LookUpSprite(const SpriteCacheKey* key, HeldSprite* held) { LookUp(key, held); }

}  // namespace

TextureHandle GetCachedSpriteTexture(const SpriteCacheKey* key) { return LookUp(key, nullptr); }

// Only reserves room in the list; it neither limits the number of entries nor builds any.
void ReserveSpriteTextureCache(int entries) {
  if (entries <= 0) return;
  SpriteCache& c = Cache();
  std::lock_guard<plat::CriticalSection> hold(c.lock);
  c.entries.reserve(static_cast<size_t>(entries));
}

void AgeSpriteTextureCache() {
  SpriteCache& c = Cache();
  std::vector<SpriteCacheEntry*> freed;
  {
    std::lock_guard<plat::CriticalSection> hold(c.lock);
    for (size_t i = 0; i < c.entries.size();) {
      SpriteCacheEntry* e = c.entries[i];
      // The age is raised only for entries with aging bytes, as the first test stops the others.
      // LookUp sets it back to 0, so it counts the calls since the last use.
      if (e->aging_bytes != 0 && ++e->age > kSpriteCacheMaxAge) {
        TakeEntry(c, i, freed);
      } else {
        ++i;
      }
    }
  }
  FreeEntries(freed);
}

void ClearSpriteTextureCache() {
  SpriteCache& c = Cache();
  std::vector<SpriteCacheEntry*> freed;
  {
    std::lock_guard<plat::CriticalSection> hold(c.lock);
    TakeAll(c, freed);
  }
  // A texture still queued for drawing keeps its own reference until the frame is drawn.
  // The software device has no managed copies to evict.
  FreeEntries(freed);
}

// Palette images are not counted. Sides are rounded up to a power of two from 64: a 100 by 70
// image counts as 128 by 128, which is 64 KiB.
uint32_t SpritePreloadEstimateKiB(const CBmpParData* set) {
  if (!set || !set->images) return 0;
  uint64_t kib = 0;
  for (uint32_t i = 0; i < set->image_count; ++i) {
    const BmpParImage& img = set->images[i];
    if (IsPaletteImage(img)) continue;
    uint64_t w = 64, h = 64;
    while (static_cast<int64_t>(w) < BoxWidth(img) && w < 0x10000u) w <<= 1;
    while (static_cast<int64_t>(h) < BoxHeight(img) && h < 0x10000u) h <<= 1;
    kib += w * h * 4 / 1024;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(kib, 0xFFFFFFFFu));
}

// Goes through all image numbers of the current set; those without an image give null and add
// nothing. Numbers already cached under the same key are found, not built again.
void PreloadSpriteTextures(uint32_t key_base) {
  CBmpParData* set = CurrentBmpParSet;
  if (!set) return;
  const uint32_t kib = SpritePreloadEstimateKiB(set);
  SpriteCacheKey key;
  key.set = set;
  key.preload = 1;
  key.compress = kib > kPreloadCompressKiB ? 1 : 0;
  for (uint32_t id = 0; id < kBmpParMaxImages; ++id) {
    key.image = id;
    key.key = id | key_base;
    GetCachedSpriteTexture(&key);
  }
}

uint32_t SpriteCacheTotalBytes() {
  SpriteCache& c = Cache();
  std::lock_guard<plat::CriticalSection> hold(c.lock);
  return c.total;
}

uint32_t SpriteCacheEntryCount() {
  SpriteCache& c = Cache();
  std::lock_guard<plat::CriticalSection> hold(c.lock);
  return static_cast<uint32_t>(c.entries.size());
}

// Gives a copy of the entry without a reference to its texture, so the handle in it may be freed
// once the lock is dropped.
bool SpriteCacheEntryAt(uint32_t i, SpriteCacheEntry* out) {
  SpriteCache& c = Cache();
  std::lock_guard<plat::CriticalSection> hold(c.lock);
  if (i >= c.entries.size() || !out) return false;
  *out = *c.entries[i];
  return true;
}
