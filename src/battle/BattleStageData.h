// The stage data of the current stage: the ".dat" container (object programs, the
// part-animation block, the sprite-cut set) and the "Info.txt" settings, read raw on any
// loading thread and unpacked into checked records on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Quillkit/PageTexture.h"
#include "lib/DataCursor.h"

struct CBmpParData;

constexpr int kStageDefinitionCount = 256;
constexpr int kStageFrameLists = 8;  // conditions and commands per frame
constexpr uint32_t kStageDefinitionTableOffset = 84;
constexpr uint32_t kStageDefinitionHeaderSize = 60;
constexpr uint32_t kStageFrameSize = 132;
constexpr uint32_t kStageRecordSize = 52;  // condition and command records
constexpr uint32_t kStageNoDefinition = 0xFFFFFFFF;
constexpr int kStageMaxDropObjects = 100;
constexpr int kStageMaxTextures = 50;
constexpr int kStageFramePictureSprite = 10000;  // from here: sprite-cut image + 10000

// A block of stage data whose fields are read only after their range is checked.
struct StageBlockView {
  const uint8_t* data;
  size_t size;
  bool Holds(uint64_t offset, uint64_t n) const { return offset <= size && n <= size - offset; }
  uint32_t U32(size_t at) const { return LoadU32(data + at); }
  int32_t I32(size_t at) const { return static_cast<int32_t>(LoadU32(data + at)); }
  uint16_t U16(size_t at) const { return LoadU16(data + at); }
  int16_t I16(size_t at) const { return static_cast<int16_t>(LoadU16(data + at)); }
  uint8_t U8(size_t at) const { return data[at]; }
};

struct StageCondition {
  int16_t type = 0;  // 0: none (an index that named nothing)
  int32_t target = 0;
  int32_t value = 0;
  int32_t axis = 0;
  int32_t compare = 0;
};

struct StageCommand {
  int16_t type = 0;  // 0: none
  int16_t definition = 0;
  std::array<int32_t, 4> args{};  // the i32 fields at 4, 8, 12 and 16
  uint16_t extra = 0;             // the u16 at 20
};

struct StageFrame {
  int16_t picture = 0;
  int16_t x = 0, y = 0;
  uint16_t duration = 0;
  uint8_t blend = 0, alpha = 0, end_type = 0, jump = 0;
  uint8_t interpolate = 0, exit = 0, loops = 0;
  std::array<uint8_t, 4> move_flags{};
  int16_t vx = 0, vy = 0, ax = 0, ay = 0;
  std::array<StageCondition, kStageFrameLists> conditions{};
  std::array<StageCommand, kStageFrameLists> commands{};
};

struct StageDefinition {
  bool present = false;
  uint16_t parallax = 256;
  int16_t priority = 0;  // the low 16 bits of the file's word
  uint8_t created_by_command = 0;
  uint8_t front = 0;
  uint8_t smooth = 0;
  std::vector<StageFrame> frames;
};

// The settings of ".\Bg\<name>Info.txt", section "Data", but for its lights, which go to the
// characters' lighting (StageLights).
struct StageInfoRecord {
  int32_t DropObj = 0;
  int32_t DropObj_Type = -1;
  int32_t DropObj_Max = kStageMaxDropObjects;
  int32_t DropObj_Alpha = 100;
  int32_t DropObj_H = 0;
  int32_t DropObj_Wait = 0;
  int32_t DropObj_PatNum = 0;
  int32_t DropObj_FrameNum = 0;
  int32_t DropObj_W = 0;
};

// The unpacked current stage; main thread only.
struct StageDataRecord {
  std::vector<uint8_t> main_block;
  std::vector<uint8_t> part_block;  // the part-animation set, empty when none
  CBmpParData* sprites = nullptr;
  std::vector<TextureHandle> textures;  // the part-animation set's pages, at most 50
  std::array<StageDefinition, kStageDefinitionCount> definitions;
  StageInfoRecord info;
  TextureHandle drop_texture = nullptr;
};
extern StageDataRecord StageData;

// The sprite cache keys of the stage's sprite-cut images: the key base ORed with the image.
uint32_t StageSpriteKeyBase(int32_t stage);

// 0 when the number is out of 0..99 or has no list entry, else 1. The same file is read
// again only when forced.
int LoadBgDataFile(int32_t stage, int32_t force);
// Unpacks the raw file once (main thread); 1.
int LoadBgStage();
void ReleaseBgData();
// ReleaseBgData, then the stage is forgotten so the next battle reads it again.
void ReleaseBgStage();

// Parses the raw bytes into the definitions (nothing else); what a bad offset names is
// dropped. Exposed for the mutation tests.
void ParseStageDefinitions(const uint8_t* main, size_t size,
                           std::array<StageDefinition, kStageDefinitionCount>* out);
// Reads the Info file of the named stage into StageData.info (and its falling-object texture)
// and StageLights (no lights without a file).
void ReadStageInfo(const char* data_file);

// The part-animation block's page textures: made from its images, and its image records'
// texture rectangles scaled to the image sizes. 0 without a block or a texture list.
int CreateStageTextures(std::vector<uint8_t>* block, std::vector<TextureHandle>* list);
void ReleaseStageTextures(std::vector<TextureHandle>* list);
// Fills the texture (A8R8G8B8 or A4R4G4B4) from 32-bit pixels b, g, r, a; 0 when it cannot
// be locked.
int ConvertStagePixels(TextureHandle texture, const uint8_t* pixels, uint32_t width,
                       uint32_t height);
// One 32-bit pixel narrowed to A4R4G4B4, no nonzero channel becoming 0.
uint16_t StagePixelToA4R4G4B4(uint32_t argb);
