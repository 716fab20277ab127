// Mosk animation sets ("MoskDataFile", and the older fixed-layout form): patterns of up to 40
// parts, each a rectangle ("cell") of a graphic page placed with its own transform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Quillkit/AppUtil.h"
#include "Quillkit/PageTexture.h"

constexpr uint32_t kMoskPatternSlots = 1000;  // the pattern list's starting count
constexpr uint32_t kMoskPartSlots = 40;
constexpr uint32_t kMoskCellSlots = 1000;
// Bounds on numbers that grow a list: a hit-judgement frame names a Mosk pattern by a signed
// 16-bit number, and no page list is longer than a sprite-cut set's.
constexpr uint32_t kMoskMaxPatternNumber = 32767;
constexpr uint32_t kMoskMaxPages = 2048;
constexpr uint32_t kMoskMaxPageSide = 4096;
// A name field of the tagged form: 32 bytes, which a name may fill without a terminator.
constexpr uint32_t kMoskNameField = 32;

struct MoskPart {
  int32_t cell = -1;  // "PRID"
  uint32_t priority = 0;
  int32_t x = 0, y = 0;
  uint32_t pa = 0;  // "PRPA"
  float zoom_x = 1.0f, zoom_y = 1.0f;
  float angle = 0.0f;  // turns
  uint32_t colour = 0xFFFFFFFF;
  uint32_t additive = 0;  // RGB
  uint8_t flips = 0;      // bit 0 horizontal mirror, bit 1 vertical
  uint8_t blend = 0;      // 1 additive, else alpha
  uint8_t filter = 0;     // 1 linear, else point
};

struct MoskPattern {
  char name[kMoskNameField + 1];
  MoskPart* parts[kMoskPartSlots];
};

struct MoskCell {
  char name[kMoskNameField + 1];
  uint32_t page;
  uint32_t tx;  // "PPTX"
  int32_t u, v, width, height;
  int32_t drawn_width, drawn_height;
  int32_t centre_x, centre_y;
  int32_t jp[2];  // "PPJP"
};

struct MoskPage {
  char name[kMoskNameField + 1];
  uint32_t type;
  TextureHandle texture;
};

struct CMoskData {
  AppArray patterns;  // pointer mode, MoskPattern*
  MoskCell* cells[kMoskCellSlots];
  AppArray pages;  // pointer mode, MoskPage*
};

int IsMoskFile(const char* path);
CMoskData* LoadMoskFile(const char* path, int load_textures);
// Either form, from a file image in memory.
CMoskData* ParseMoskData(const uint8_t* data, size_t size, int load_textures);
void LoadMoskPageBitmaps(CMoskData* set, const char* set_name);
MoskPart* GetMoskPart(const CMoskData* set, int32_t pattern, int32_t slot);
MoskPattern* GetMoskPattern(const CMoskData* set, int32_t pattern);
MoskPage* GetMoskPage(const CMoskData* set, uint32_t page);
void ReleaseMoskData(CMoskData* set);
