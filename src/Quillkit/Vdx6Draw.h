// Drawing of character frames: one hit-judgement frame queued as a sprite-cut image (through
// the sprite texture cache) or as a Mosk pattern of parts, with blending between two frames.
#pragma once

#include <cstdint>

#include "Quillkit/BmpparFiles.h"
#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Files.h"

// ---- frame requests ----

// The frame to draw, owned by the caller. The user words are the caller's own.
struct VdxFrameRef {
  uint32_t pattern = 0;
  uint32_t frame = 0;
  uint32_t user0 = 0, user1 = 0;
  float t = 0.0f;  // progress of the blend from the source frame, 0 to 1
  uint32_t user2 = 0, user3 = 0;
  uint32_t ease_kind = 0;  // 0: no blending
  uint32_t source_pattern = 0;
  uint32_t source_frame = 0;
};

struct VdxFrameDraw {
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
  uint8_t blend = 0;  // 0 takes the blend from the frame
  uint32_t colour_mod = 0xFFFFFFFF;
  uint32_t additive = 0;
  uint32_t highlight = 0;       // Mosk patterns only
  uint32_t cache_key_base = 0;  // ORed with the image number
  float edge_colour[4] = {0, 0, 0, 0};
  uint32_t edge_flag = 0;
  uint32_t technique = 0;   // see CharaSpriteDraw
  uint32_t alt_bucket = 0;  // Mosk patterns only
  const VdxFrameRef* frame = nullptr;
  uint32_t mirror = 0;
  const Matrix4* extra = nullptr;  // multiplied after the frame transform
  const CVdxData* vdx = nullptr;
  CBmpParData* bmp = nullptr;
  const CMoskData* mosk = nullptr;
};

struct CharaSpriteDraw {
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
  uint8_t blend = 0;  // 0: alpha blending with the colour's alpha forced to 255
  uint32_t colour = 0xFFFFFFFF;
  uint32_t additive = 0;
  uint32_t unused = 0;
  uint32_t cache_key = 0;
  float edge_colour[4] = {0, 0, 0, 0};
  uint32_t edge_flag = 0;
  // 1 "TecCharaDraw", 2 "TecCharaDrawEx", 3 linear filtering; palette images only.
  uint32_t technique = 0;
  uint32_t flags = 0;  // bit 30: point filtering for direct-colour images
  uint32_t image = 0;
  const Matrix4* matrix = nullptr;  // none: identity
  CBmpParData* set = nullptr;
};

constexpr uint32_t kSpriteFlagPointFilter = 1u << 30;
// Flags of BuildVdxFrameMatrix.
constexpr uint32_t kFrameHalfZoom = 1u << 0;
constexpr uint32_t kFrameRotated = 1u << 1;
constexpr uint32_t kFrameTurnedAboutY = 1u << 2;

float MoskEaseCurve(uint32_t kind, float t);
// Multiplies *m on the right by the frame's transform; 0 when the frame does not exist.
uint32_t BuildVdxFrameMatrix(const VdxFrameRef* ref, const CVdxData* set, Matrix4* m);
// The sprite flags and matrix DrawVdxFrame hands on for a frame; 0xFFFFFFFF without frame.
uint32_t VdxFrameSpriteFlags(const VdxFrameDraw* req, Matrix4* m);
void DrawVdxFrame(const VdxFrameDraw* req);
void DrawCharaSprite(const CharaSpriteDraw* req);
// Corners already projected to screen pixels; the extended screen is 1280x720.
bool IsQuadOffScreen(const GrpVertex v[4]);

// ---- character techniques ----

// The technique a palette sprite is drawn with, with its parameters. They are queued through
// the effect registry; a technique it does not hold (no shader files) draws plainly.
struct CharaTechniqueUse {
  const char* name = nullptr;  // "TecCharaDraw", "TecCharaDrawEx" or "TecCharaDraw_Edge"
  float texel_n[2] = {0, 0};   // "fTexelN"
  float texel_x[2] = {0, 0};   // "fTexelX"
  float edge_colour[4] = {0, 0, 0, 0};  // "fEdgeColor"
};
// Called with the use before the sprite's quad is queued, and with null after it (which
// clears the queued technique). Tests may watch the uses; null restores the registry.
using CharaTechniqueQueue = void (*)(const CharaTechniqueUse* use);
void SetCharaTechniqueQueue(CharaTechniqueQueue queue);

// ---- sprite texture cache ----

struct SpriteCacheEntry {
  char name[32];
  uint32_t key;
  TextureHandle texture;
  int32_t age;
  uint32_t aging_bytes;
  uint32_t preloaded_bytes;
};

struct SpriteCacheKey {
  CBmpParData* set = nullptr;
  uint32_t image = 0;
  uint32_t key = 0;
  uint32_t preload = 0;
  uint32_t compress = 0;
};

constexpr int32_t kSpriteCacheMaxAge = 299;
constexpr uint32_t kSpriteCacheCeiling = 0x3000000;  // 48 MiB
constexpr float kSpriteCacheFloor = 40265320.0f;     // 38.4 MiB
constexpr uint32_t kPreloadCompressKiB = 30000;

TextureHandle GetCachedSpriteTexture(const SpriteCacheKey* key);
// Room for that many entries (start-up makes room for 2048), so the list does not grow
// while a battle draws.
void ReserveSpriteTextureCache(int entries);
void AgeSpriteTextureCache();
// Safe from any thread (the character data loader clears at the start of a load): the
// cache has a lock of its own, taken by every operation and never held while another lock
// is taken. A handle returned by GetCachedSpriteTexture is valid on the main thread until
// the next clear; DrawCharaSprite holds a reference of its own across the lookup.
void ClearSpriteTextureCache();
void PreloadSpriteTextures(uint32_t key_base);
// KiB the direct-colour images of a set would take as textures of at least 64x64; a preload
// above kPreloadCompressKiB asks for compressed textures.
uint32_t SpritePreloadEstimateKiB(const CBmpParData* set);

// Observation for the debug overlay and tests.
uint32_t SpriteCacheTotalBytes();
uint32_t SpriteCacheEntryCount();
// A copy of entry i in list order; false past the end.
bool SpriteCacheEntryAt(uint32_t i, SpriteCacheEntry* out);
// Bytes a cached texture of that created size counts for.
uint32_t SpriteTextureBytes(uint32_t real_w, uint32_t real_h, bool palette_image);

// ---- Mosk patterns ----

struct MoskDrawContext {
  GrpDrawQueue* queue = nullptr;
  uint32_t bucket = 0;
  uint8_t blend = 0;  // not read: each part chooses its own
  uint32_t colour_mod = 0xFFFFFFFF;
  uint32_t additive = 0;  // not read
  uint32_t highlight = 0;
  uint32_t alt_bucket = 0;
  uint32_t pattern = 0;
  uint32_t source_pattern = 0xFFFFFFFF;
  const Matrix4* matrix = nullptr;
  float factor = 1.0f;  // 1 the pattern's own values, 0 the source pattern's
  const CMoskData* set = nullptr;
};

constexpr uint32_t kMoskNoPattern = 0xFFFFFFFF;
constexpr uint32_t kMoskHighlightColour = 0x9600FF00;

float LerpTurns(float a, float b, float t);
float GetMoskPartAngle(const MoskPart* part, const MoskPart* other, float f);
void BuildMoskPartMatrix(const MoskPart* part, const MoskPart* other, Matrix4* m, float f);
uint32_t LerpMoskPartColour(const MoskPart* other, const MoskPart* part, float f);
uint32_t LerpMoskPartAdditive(const MoskPart* other, const MoskPart* part, float f);
uint32_t SortMoskParts(const MoskDrawContext* ctx, uint32_t slots[kMoskPartSlots]);
void DrawMoskPattern(const MoskDrawContext* ctx);
