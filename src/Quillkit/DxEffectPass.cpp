// The screen passes: each finds its technique, makes and queues an instance with its
// parameters, queues one quad and clears the current instance again.
#include <cmath>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "shell/AppMain.h"

namespace {

// Begin queues an instance and makes its index current, so that the quad queued next carries it.
// Parameters are added after queueing, which works because the list holds the same object and its
// values are read only when the batch is executed. Every path past a successful Begin must reach
// QueueEffectInstance(nullptr), or later draws would carry the effect too. The mono and fade
// passes draw their quad even without the technique, while the others return 0. FrameTextures
// supplies the pictures, and values below zero are raised to zero where a pass clamps them.
float Clamped(float v) { return v < 0.0f ? 0.0f : v; }

gpu::Texture* FrameTexture(int i) { return HandleTexture(FrameTextures[i]); }

void Floats(CDxEffTag* tag, const char* name, const float* v, uint32_t n) {
  // The size is in bytes, so four floats make 16. The values are copied, which lets the passes
  // hand over local arrays.
  CreateEffParam(tag, name, v, n * sizeof(float), kEffectParamData);
}
void Float1(CDxEffTag* tag, const char* name, float v) { Floats(tag, name, &v, 1); }
void Texture(CDxEffTag* tag, const char* name, gpu::Texture* t) {
  // The value is the address of the pointer, so a null texture is still recorded and sets the
  // parameter to null.
  CreateEffParam(tag, name, &t, sizeof t, kEffectParamTexture);
}

// prefix_uv, prefix_wh and prefix_texel of a pixel rectangle on a texture of real size
// W x H.
void RectParams(CDxEffTag* tag, const char* prefix, TextureHandle h, int x, int y, int w, int hgt) {
  // Both levels of the handle are dereferenced here, so callers first check that it leads to a
  // texture.
  const float W = static_cast<float>((*h)->desc.width), H = static_cast<float>((*h)->desc.height);
  const std::string p = prefix;
  // The half pixel moves the origin to the centre of a texel. For x 0 and w 640 on a texture 1024
  // wide, u is 0.5 / 1024 = 0.0005 and the width is 639.5 / 1024 = 0.6245.
  const float uv[2] = {(static_cast<float>(x) + 0.5f) / W, (static_cast<float>(y) + 0.5f) / H};
  const float wh[2] = {(static_cast<float>(w) - 0.5f) / W, (static_cast<float>(hgt) - 0.5f) / H};
  const float texel[2] = {1.0f / W, 1.0f / H};
  Floats(tag, (p + "_uv").c_str(), uv, 2);
  Floats(tag, (p + "_wh").c_str(), wh, 2);
  Floats(tag, (p + "_texel").c_str(), texel, 2);
}

CDxEffTag* Begin(const char* technique) {
  EffectTechniqueEntry* e = FindEffectTechnique(technique);
  CDxEffTag* tag = CreateEffectInstance(e ? e->id : 0);
  QueueEffectInstance(tag);
  // The index is tested rather than the pointer, because QueueEffectInstance deletes an instance
  // it could not list and tag would then point to freed memory. A technique that was not found
  // also leaves the index at 0.
  return CurrentEffectIndex != 0 ? tag : nullptr;
}

}  // namespace

int DrawMonoEffect(TextureHandle texture, uint32_t colour, float power) {
  if (CDxEffTag* tag = Begin("TecMono")) {
    const float p = Clamped(power);
    const float v[4] = {p, p, p, 0};
    Floats(tag, "fPower", v, 4);
    if (FrameTexture(0)) Texture(tag, "tex_r", FrameTexture(0));
  }
  // Stands outside the condition, so without the technique the texture is still drawn plainly over
  // the 640 by 480 screen.
  const int r = GrpDrawTexQuad(nullptr, texture, 0, 0, 640, 480, 0, 0, 640, 480, colour, 0, 800);
  QueueEffectInstance(nullptr);
  return r;
}

int DrawFadeEffect(TextureHandle texture, float power, uint32_t bucket) {
  if (CDxEffTag* tag = Begin("TecFade_ExFade0")) {
    Float1(tag, "fPower", Clamped(power));
    Texture(tag, "tex_Fade", HandleTexture(EffectFadeTexture));
  }
  // When Begin failed, the current index is 0 and this shows the texture with no fade.
  const int r = GrpDrawTexQuad(nullptr, texture, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, bucket);
  QueueEffectInstance(nullptr);
  return r;
}

int DrawBloomEffect(const BloomEffectParams* p) {
  if (!p) return 0;
  // Any mode other than 1, 2 or 3 selects the plain TecBloom.
  const char* name = p->mode == 1 ? "TecBloom_Make" : p->mode == 2 ? "TecBloom_Blt" : p->mode == 3 ? "TecBloom_Fill" : "TecBloom";
  CDxEffTag* tag = Begin(name);
  if (!tag) return 0;
  Float1(tag, "fValue", Clamped(p->value));
  Float1(tag, "fShift", Clamped(p->shift));
  // The check guards RectParams, which dereferences the handle; the texture parameter below is set
  // either way, to null if need be.
  if (HandleTexture(p->source)) RectParams(tag, "src", p->source, p->source_x, p->source_y, p->source_w, p->source_h);
  Texture(tag, "src_texture", HandleTexture(p->source));
  if (FrameTexture(0)) {
    RectParams(tag, "diff", FrameTextures[0], p->x, p->y, p->w, p->h);
    Texture(tag, "diffuse_texture", FrameTexture(0));
  }
  Texture(tag, "temp_textureA", FrameTexture(1));
  Texture(tag, "temp_textureB", FrameTexture(2));
  int r = 0;
  // The quad has no texture of its own, as the effect gets its pictures through the parameters.
  // Without frame texture 2 nothing is drawn, and the instance waits unused in the list until it
  // is cleared.
  if (FrameTexture(2)) r = GrpDrawTextureStretched(p->queue, nullptr, p->x, p->y, p->w, p->h, p->colour, p->bucket);
  QueueEffectInstance(nullptr);
  return r;
}

int DrawPointBlurEffect(const PointBlurParams* p) {
  if (!p) return 0;
  CDxEffTag* tag = Begin("BgPointBlur");
  if (!tag) return 0;
  Float1(tag, "fColorHosei", p->colour_correction);
  if (FrameTexture(0)) {
    const TextureObject* o = *FrameTextures[0];
    // Turns the centre from pixels into a fraction of the real texture size: 320 on a width of
    // 1024 gives 0.3125.
    const float c[2] = {p->centre_x / static_cast<float>(o->desc.width), p->centre_y / static_cast<float>(o->desc.height)};
    Floats(tag, "diff_centeruv", c, 2);
    RectParams(tag, "diff", FrameTextures[0], p->x, p->y, p->w, p->h);
    Float1(tag, "fPower", p->power);
    Float1(tag, "fValue", p->value);
    Texture(tag, "diffuse_texture", FrameTexture(0));
  }
  Texture(tag, "temp_texture0", FrameTexture(1));
  Texture(tag, "temp_texture1", FrameTexture(2));
  Texture(tag, "normal_texture", HandleTexture(EffectBlurMaskTexture));
  int r = 0;
  // The mask decides whether anything is drawn; a missing frame texture only leaves its parameters
  // out.
  if (HandleTexture(EffectBlurMaskTexture))
    r = GrpDrawTextureStretched(p->queue, nullptr, p->x, p->y, p->w, p->h, 0xFFFFFFFF, p->bucket);
  QueueEffectInstance(nullptr);
  return r;
}

int DrawNoiseEffect(const NoiseEffectParams* p) {
  if (!p) return 0;
  CDxEffTag* tag = Begin("TecNoise");
  if (!tag) return 0;
  Float1(tag, "fValue", Clamped(p->value));
  Float1(tag, "fPower", Clamped(p->power));
  if (FrameTexture(0)) {
    RectParams(tag, "diff", FrameTextures[0], p->x, p->y, p->w, p->h);
    Texture(tag, "diffuse_texture", FrameTexture(0));
  }
  Texture(tag, "temp_texture", FrameTexture(1));
  Texture(tag, "tex_Noise", HandleTexture(EffectNoiseTexture));
  int r = 0;
  // Without the noise texture no quad is queued and the result stays 0.
  if (HandleTexture(EffectNoiseTexture))
    r = GrpDrawTextureStretched(p->queue, nullptr, p->x, p->y, p->w, p->h, 0xFFFFFFFF, p->bucket);
  QueueEffectInstance(nullptr);
  return r;
}

int DrawNormalAngleEffect(const NormalAngleParams* p) {
  if (!p) return 0;
  CDxEffTag* tag = Begin("TecNormalAngle");
  if (!tag) return 0;
  // Halves are rounded down and the far side takes the rest, so an odd size keeps its full extent:
  // w 5 gives corners at -2 and 3.
  const int hw = p->w / 2, hh = p->h / 2;
  const Vec3 corners[4] = {{static_cast<float>(-hw), static_cast<float>(-hh), 0},
                                  {static_cast<float>(p->w - hw), static_cast<float>(-hh), 0},
                                  {static_cast<float>(-hw), static_cast<float>(p->h - hh), 0},
                                  {static_cast<float>(p->w - hw), static_cast<float>(p->h - hh), 0}};
  Matrix4 m;
  // The corners lie around the origin, so the turn is about the quad's centre and the move to its
  // screen position has to follow. An angle of 0.25 is 90 degrees, or 1.5708 radians.
  MatrixRotationZ(&m, p->angle * 360.0f * 0.017453292f);
  MatrixMultiplyTranslation(&m, static_cast<float>(p->centre_x), static_cast<float>(p->centre_y), 0);
  Vec3 q[4];
  for (int i = 0; i < 4; ++i) TransformCoord(&q[i], &corners[i], &m);
  auto unit = [](float x, float y, float* ox, float* oy) {
    // A quad of zero width or height has an edge of length 0; it gives a zero vector instead of a
    // division by zero.
    const float l = std::sqrt(x * x + y * y);
    *ox = l > 0 ? x / l : 0, *oy = l > 0 ? y / l : 0;
  };
  float e1x, e1y, e2x, e2y;
  // The first vector follows the top edge and the second the left edge; without rotation they are
  // (1, 0) and (0, 1).
  unit(q[1].x - q[0].x, q[1].y - q[0].y, &e1x, &e1y);
  unit(q[2].x - q[0].x, q[2].y - q[0].y, &e2x, &e2y);
  Float1(tag, "fPower", p->power);
  if (gpu::Texture* n = HandleTexture(p->normal_map)) {
    const float t[2] = {1.0f / static_cast<float>((*p->normal_map)->desc.width),
                        1.0f / static_cast<float>((*p->normal_map)->desc.height)};
    Floats(tag, "normal_texel", t, 2);
    Texture(tag, "normal_texture", n);
  }
  if (FrameTexture(0)) {
    const TextureObject* o = *FrameTextures[0];
    const float W0 = static_cast<float>(o->desc.width), H0 = static_cast<float>(o->desc.height);
    const float w = static_cast<float>(p->w), h = static_cast<float>(p->h);
    const float texel[2] = {1.0f / W0, 1.0f / H0};
    // Each pair is a whole edge as a fraction of the frame texture: added to diff_uv, the first
    // leads to the second corner and the second to the third. An unrotated quad of 256 by 128 on
    // 1024 by 512 gives 0.25, 0, 0, 0.25.
    const float matrix[4] = {e1x * w / W0, e1y * w / H0, e2x * h / W0, e2y * h / H0};
    const float uv[2] = {(q[0].x + 0.5f) / W0, (q[0].y + 0.5f) / H0};
    // The object's own width over the real texture width: 640 within 1024 gives 639.5 / 1024 =
    // 0.6245.
    const float size[2] = {(static_cast<float>(o->width) - 0.5f) / W0, (static_cast<float>(o->height) - 0.5f) / H0};
    Floats(tag, "diff_texel", texel, 2);
    Floats(tag, "diff_texel_matrix", matrix, 4);
    Floats(tag, "diff_uv", uv, 2);
    Floats(tag, "diff_size", size, 2);
    Texture(tag, "diffuse_texture", FrameTexture(0));
  }
  int r = 0;
  if (gpu::Texture* t1 = FrameTexture(1)) {
    Texture(tag, "temp_texture", t1);
    GrpDrawCommand quad;
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    // The texture coordinates follow the order of the corners, top left, top right, bottom left,
    // bottom right, so the two orders must change together.
    for (int i = 0; i < 4; ++i) quad.v[i] = GrpVertex{q[i].x, q[i].y, q[i].z, 1, p->colour, 0, us[i], vs[i]};
    quad.texture = t1;
    GrpDrawQuadVerts(nullptr, &quad, p->bucket);
    r = 1;
  }
  QueueEffectInstance(nullptr);
  return r;
}
