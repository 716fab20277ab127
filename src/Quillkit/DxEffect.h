// The effect registry: techniques of the effect files under ".\Shader\" registered by id,
// per-draw effect instances with their named parameter values, the instance list that draw
// commands index, and the full-screen and rectangle passes built on them.
#pragma once

#include <cstdint>
#include <string>

#include "Quillkit/AppUtil.h"
#include "Quillkit/D3D_Tools.h"
#include "platform/effects/Effect.h"
#include "platform/gpu/Device.h"

struct GrpDrawQueue;

struct EffectRecord {
  plat::fx::Effect* effect = nullptr;  // one reference per entry that uses it
  uint32_t pass_count = 0;
};

struct EffectTechniqueEntry {
  uint32_t id = 0;
  EffectRecord* record = nullptr;
  int technique = 0;  // 0: the file or the technique was not found
  char name[64] = {};
};

// Entry pointers indexed by id (pointer mode); entry 0 is the placeholder without effect.
extern AppArray EffectTechniqueRegistry;
// The frame's instances; index 0 is a null placeholder once any instance was queued.
extern AppArray EffectInstanceList;

class CDxEffParam {
 public:
  virtual ~CDxEffParam();
  int handle = 0;
  void* value = nullptr;
  uint32_t size = 0;
  uint32_t kind = 0;  // 1: the value is one texture pointer, held by a reference
};

class CDxEffTag {
 public:
  virtual ~CDxEffTag();
  EffectRecord* record = nullptr;  // its own copy of the entry's record, holding a reference
  int technique = 0;
  AppArray params = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};  // CDxEffParam*

  // Runs the technique's passes over one batch (the executor calls this after
  // ApplyEffectInstance); the number of passes drawn.
  int DrawBatch(gpu::GpuDevice* device, gpu::PrimitiveType type, uint32_t vertex_count, uint32_t primitive_count,
                const uint32_t* indices, const void* vertices, uint32_t stride);
};

constexpr uint32_t kEffectParamData = 0;
constexpr uint32_t kEffectParamTexture = 1;

// The textures of the shader set.
extern TextureHandle EffectBlurMaskTexture;  // ".\grp\_NewFx\EXFADE08"
extern TextureHandle EffectFadeTexture;      // ".\grp\EXFADE"
extern TextureHandle EffectNoiseTexture;     // ".\grp\_NewFx\cha_noise00"

void InitEffectRegistry();
void ReleaseAllEffects();
// base + ".txt" when ".\Shader\sh_chara.txt" exists (packs or disk), else base + ".cfx".
std::string BuildShaderPath(const char* base);
void LoadShaders();
void ReleaseEffectTextures();
void RegisterEffectTechnique(const char* path, uint32_t id, const char* technique);
EffectTechniqueEntry* FindEffectTechnique(const char* name);
CDxEffTag* CreateEffectInstance(uint32_t id);
void QueueEffectInstance(CDxEffTag* instance);
CDxEffTag* QueueEffectByName(const char* name);
void CreateEffParam(CDxEffTag* instance, const char* name, const void* value, uint32_t size, uint32_t kind);
// The instance with that index after its parameters were applied, or null (0, or out of
// range).
CDxEffTag* ApplyEffectInstance(uint32_t index);
void ClearEffectInstances();
void EffectsOnLostDevice();
void EffectsOnResetDevice();

// ---- passes ----
struct BloomEffectParams {
  int32_t mode = 0, x = 0, y = 0, w = 0, h = 0;
  float shift = 0, value = 0;
  TextureHandle source = nullptr;
  int32_t source_x = 0, source_y = 0, source_w = 0, source_h = 0;
  uint32_t colour = 0xFFFFFFFF;
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
};
struct PointBlurParams {
  int32_t x = 0, y = 0, w = 0, h = 0;
  float centre_x = 0, centre_y = 0, power = 0, value = 0, colour_correction = 0;
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
};
struct NoiseEffectParams {
  int32_t x = 0, y = 0, w = 0, h = 0;
  float power = 0, value = 0;
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
};
struct NormalAngleParams {
  int32_t centre_x = 0, centre_y = 0, w = 0, h = 0;
  float power = 0, angle = 0;  // angle: fraction of a full turn
  TextureHandle normal_map = nullptr;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t bucket = 0;
};

int DrawMonoEffect(TextureHandle texture, uint32_t colour, float power);
int DrawFadeEffect(TextureHandle texture, float power, uint32_t bucket);
int DrawBloomEffect(const BloomEffectParams* p);
int DrawPointBlurEffect(const PointBlurParams* p);
int DrawNormalAngleEffect(const NormalAngleParams* p);
int DrawNoiseEffect(const NoiseEffectParams* p);
