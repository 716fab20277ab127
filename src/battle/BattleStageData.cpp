// The current stage's data: the raw ".dat" read, its unpacking into checked records, the
// Info settings, the part-animation page textures and the release of it all.
#include "battle/BattleStageData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/BmpparFiles.h"
#include "Quillkit/D3D_Tools.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Draw.h"
#include "battle/BattleStage.h"
#include "battle/BattleStageList.h"
#include "battle/BattleStageRuntime.h"
#include "battle/CharaSprites.h"
#include "lib/DataCursor.h"
#include "shell/SaveData.h"

// Turns a stage's data file into the records and textures held in StageData, in two steps joined
// by CurrentStage. LoadBgDataFile leaves the raw bytes and the stage index there; LoadBgStage then
// reads the Info settings, copies and parses the blocks, frees the raw bytes and sets the loaded
// flag. Offsets taken from the file pass a range check before anything is read through them, and a
// part that fails is left out while the rest still loads. ReleaseBgData undoes the unpacking, and
// ReleaseBgStage also forgets the file.
StageDataRecord StageData;

namespace {

// Offsets inside the part-animation block.
constexpr uint32_t kPartImageBlockWord = 0x9C68;
// This offset and the next count from the start of the image block inside the part block; the
// record table's offset counts from the start of the part block itself.
constexpr uint32_t kPartImageOffsets = 0x1C;
constexpr uint32_t kPartImageSizes = 0xD64;
constexpr uint32_t kPartImageRecords = 0xFC8;
constexpr uint32_t kPartImageRecordCount = 200 * 5;
constexpr uint32_t kPartImageRecordSize = 0x18;  // image index, 4 unread bytes, 4 coordinates

using BlockView = StageBlockView;

// Does no range check of its own: the caller must have shown through TableEntry that the whole
// record lies in the block.
StageCondition ReadCondition(const BlockView& b, size_t at) {
  StageCondition c;
  c.type = b.I16(at);
  c.target = b.I32(at + 4);
  c.value = b.I32(at + 8);
  c.axis = b.I32(at + 12);
  c.compare = b.I32(at + 16);
  return c;
}

StageCommand ReadCommand(const BlockView& b, size_t at) {
  StageCommand c;
  c.type = b.I16(at);
  c.definition = b.I16(at + 2);
  for (size_t k = 0; k < c.args.size(); ++k) c.args[k] = b.I32(at + 4 + 4 * k);
  c.extra = b.U16(at + 20);
  return c;
}

// A table entry named by a frame: index i of the table at `table` (from the main block
// start); none when the table or the entry lies outside the block.
bool TableEntry(const BlockView& b, uint64_t table, int16_t index, size_t* at) {
  if (index < 0) return false;
  // The sum is made in 64 bits because the table position is already the sum of two 32-bit values
  // and could wrap. Index 3 of a table at 1000 gives 1000 + 3 * 52 = 1156.
  const uint64_t pos = table + static_cast<uint64_t>(index) * kStageRecordSize;
  if (!b.Holds(pos, kStageRecordSize)) return false;
  *at = static_cast<size_t>(pos);
  return true;
}

bool ReadDefinition(const BlockView& b, uint32_t offset, StageDefinition* d) {
  if (!b.Holds(offset, kStageDefinitionHeaderSize)) return false;
  const uint32_t count = b.U32(offset);
  // Dividing the space left avoids a product that could overflow, and the check above keeps the
  // subtraction from going below zero. With 324 bytes after the header, 324 / 132 allows 2 frames,
  // so a count of 3 is refused.
  if (count > (b.size - offset - kStageDefinitionHeaderSize) / kStageFrameSize) return false;
  d->parallax = b.U16(offset + 4);
  d->priority = static_cast<int16_t>(b.U32(offset + 8) & 0xFFFF);
  // The file gives both table positions relative to the definition; adding its offset makes them
  // relative to the main block, as TableEntry expects.
  const uint64_t conditions = uint64_t{offset} + b.U32(offset + 12);
  const uint64_t commands = uint64_t{offset} + b.U32(offset + 16);
  d->created_by_command = b.U8(offset + 20);
  d->front = b.U8(offset + 21);
  d->smooth = b.U8(offset + 22);
  // Frame indexes are bytes: frames past 255 cannot be reached.
  d->frames.resize(std::min<uint32_t>(count, 256));
  for (size_t i = 0; i < d->frames.size(); ++i) {
    const size_t at = offset + kStageDefinitionHeaderSize + i * kStageFrameSize;
    StageFrame& f = d->frames[i];
    f.picture = b.I16(at);
    f.x = b.I16(at + 2);
    f.y = b.I16(at + 4);
    f.duration = b.U16(at + 6);
    f.blend = b.U8(at + 9);
    f.alpha = b.U8(at + 10);
    f.end_type = b.U8(at + 11);
    f.jump = b.U8(at + 12);
    f.interpolate = b.U8(at + 20);
    f.exit = b.U8(at + 21);
    f.loops = b.U8(at + 22);
    for (size_t k = 0; k < 4; ++k) f.move_flags[k] = b.U8(at + 44 + k);
    f.vx = b.I16(at + 52);
    f.vy = b.I16(at + 54);
    f.ax = b.I16(at + 60);
    f.ay = b.I16(at + 62);
    for (size_t k = 0; k < kStageFrameLists; ++k) {
      size_t entry = 0;
      // An index that names no entry leaves the default record, whose type 0 means none. The two
      // index lists take bytes 100 to 115 and 116 to 131, the end of the 132-byte frame.
      if (TableEntry(b, conditions, b.I16(at + 100 + 2 * k), &entry)) f.conditions[k] = ReadCondition(b, entry);
      if (TableEntry(b, commands, b.I16(at + 116 + 2 * k), &entry)) f.commands[k] = ReadCommand(b, entry);
    }
  }
  d->present = true;
  return true;
}

// The default stands in only for a missing key: text that doesn't start with a number reads as 0,
// and "12abc" reads as 12.
int32_t IniInt(CIniFile2* ini, const char* key, int32_t def) {
  const char* v = ini->FindValue("Data", key);
  if (!v) return def;
  const long n = std::strtol(v, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

// The DropObj switch is cleared with the texture, so the settings don't go on asking for falling
// objects whose image is gone.
void ReleaseDropTexture() {
  ReleaseTextureObject(StageData.drop_texture);
  StageData.drop_texture = nullptr;
  StageData.info.DropObj = 0;
}

// The block at (offset, size) of the raw file, or empty when it does not lie inside it.
std::vector<uint8_t> TakeBlock(const BlockView& raw, uint32_t offset, uint32_t size) {
  if (offset == 0 || size == 0 || !raw.Holds(offset, size)) return {};
  return std::vector<uint8_t>(raw.data + offset, raw.data + offset + size);
}

void Unpack() {
  ResetStageRuntime();
  const BlockView raw{static_cast<const uint8_t*>(CurrentStage.data), CurrentStage.size};
  // The block offsets and sizes read below end at byte 36; a missing or shorter file leaves the
  // stage without definitions or sprites.
  if (!raw.data || !raw.Holds(0, 36)) return;
  const uint32_t part_offset = raw.U32(20), part_size = raw.U32(24);
  const uint32_t sprite_offset = raw.U32(28), sprite_size = raw.U32(32);
  StageData.part_block = TakeBlock(raw, part_offset, part_size);
  std::vector<uint8_t> sprite_block = TakeBlock(raw, sprite_offset, sprite_size);
  // The main block ends where the sprite block starts, or the part block when there is no sprite
  // block. It is copied from byte 0 of the file, so offsets inside it stay valid unchanged.
  const uint32_t main_end = sprite_offset != 0 ? sprite_offset : part_offset;
  if (main_end == 0) return;
  // An end past the file is cut to the file's size, so the copy never reads beyond the raw bytes.
  StageData.main_block.assign(raw.data, raw.data + std::min<size_t>(main_end, raw.size));
  if (StageData.sprites) ReleaseBmpParData(StageData.sprites);
  StageData.sprites = nullptr;
  if (!sprite_block.empty()) {
    StageData.sprites = ParseBmpParData(sprite_block.data(), sprite_block.size(), 1);
    if (StageData.sprites) CreateBmpParTextures(StageData.sprites, nullptr, nullptr, 1);
  }
  // Cached textures are dropped before the new set becomes current and its images are preloaded
  // under this stage's keys.
  ClearSpriteTextureCache();
  CurrentBmpParSet = StageData.sprites;
  if (StageData.sprites) {
    PreloadSpriteTextures(StageSpriteKeyBase(CurrentStage.index));
  }
  if (!StageData.part_block.empty()) CreateStageTextures(&StageData.part_block, &StageData.textures);
  ParseStageDefinitions(StageData.main_block.data(), StageData.main_block.size(), &StageData.definitions);
  // Runs after the definitions are parsed, and the runtime was reset at the top, so the first
  // objects start from this stage's data alone.
  CreateInitialStageObjects();
  SetUpDropObjects();
}

}  // namespace

// Leaves the low 16 bits free for the image number: stage 5 gives 0x70050000, and its image 3 the
// key 0x70050003.
uint32_t StageSpriteKeyBase(int32_t stage) { return (static_cast<uint32_t>(stage) | 0x7000u) << 16; }

void ParseStageDefinitions(const uint8_t* main, size_t size,
                           std::array<StageDefinition, kStageDefinitionCount>* out) {
  const BlockView b{main, size};
  for (size_t n = 0; n < out->size(); ++n) {
    StageDefinition& d = (*out)[n];
    // Each entry is reset first, so one that is skipped below keeps nothing of the stage before.
    // Entry 2 has its offset word at 84 + 4 * 2 = 92.
    d = StageDefinition();
    const uint64_t at = kStageDefinitionTableOffset + 4 * n;
    if (!b.Holds(at, 4)) continue;
    const uint32_t offset = b.U32(static_cast<size_t>(at));
    if (offset == kStageNoDefinition) continue;
    // A definition that does not lie whole inside the block is dropped.
    if (!ReadDefinition(b, offset, &d)) d = StageDefinition();
  }
}

void ReadStageInfo(const char* data_file) {
  ReleaseDropTexture();
  StageInfoRecord& info = StageData.info;
  // Defaults are set before the file is opened, so a stage without an Info file has no lights and
  // no falling objects. The texture is not part of this record and had to be released separately
  // above.
  info = StageInfoRecord();
  StageLights.count = 0;
  StageLights.lights = {};
  if (!data_file || data_file[0] == '\0') return;
  char path[128];
  std::snprintf(path, sizeof path, "%s%s%sInfo.txt", ".\\Bg", "\\", data_file);
  CIniFile2 ini;
  if (!ini.Open(path)) return;
  StageLights.count = std::clamp(IniInt(&ini, "LightNum", 0), 0, kStageLightCapacity);
  for (int i = 0; i < StageLights.count; ++i) {
    StageLight& light = StageLights.lights[static_cast<size_t>(i)];
    char key[32];
    // Light numbers have two digits and start at 0: Light00Pos, Light01Pos and so on.
    std::snprintf(key, sizeof key, "Light%02dPos", i);
    light.x = IniInt(&ini, key, 0);
    std::snprintf(key, sizeof key, "Light%02dPower", i);
    light.intensity = IniInt(&ini, key, 0);
  }
  info.DropObj = IniInt(&ini, "DropObj", 0);
  if (info.DropObj != 0) {
    info.DropObj_Type = IniInt(&ini, "DropObj_Type", -1);
    // Type 1 has its own defaults, 150 for DropObj_H and 50 for DropObj_Wait where other types get
    // 0, and only it reads DropObj_Max; the others keep the record's 100.
    const bool streaks = info.DropObj_Type == 1;
    if (streaks) info.DropObj_Max = std::clamp(IniInt(&ini, "DropObj_Max", 100), 0, kStageMaxDropObjects);
    info.DropObj_Alpha = IniInt(&ini, "DropObj_Alpha", 100);
    info.DropObj_H = IniInt(&ini, "DropObj_H", streaks ? 150 : 0);
    info.DropObj_Wait = IniInt(&ini, "DropObj_Wait", streaks ? 50 : 0);
    info.DropObj_PatNum = IniInt(&ini, "DropObj_PatNum", 0);
    info.DropObj_FrameNum = IniInt(&ini, "DropObj_FrameNum", 0);
    info.DropObj_W = IniInt(&ini, "DropObj_W", 0);
    char name[33] = {};
    if (info.DropObj_Type == 0 && ini.GetValueString("Data", "DropObjFile", name, sizeof name) > 0) {
      char texture[64];
      std::snprintf(texture, sizeof texture, "%s%s.bmp", ".\\Bg\\", name);
      StageData.drop_texture = LoadColorAlphaTexture(texture, nullptr);
    }
  }
  // StageAnimation is "off" when nonzero: no falling objects then.
  if (g_GameData && g_GameData->StageAnimation != 0) info.DropObj = 0;
}

int LoadBgDataFile(int32_t stage, int32_t force) {
  const StageListEntry* entry = GetStageListEntry(stage);
  if (!entry) return 0;
  char path[256];
  std::snprintf(path, sizeof path, "%s%s%s.dat", ".\\Bg", "\\", entry->DataFile);
  // The name stays set after unpacking, so asking for the same stage again keeps the unpacked data
  // and the loaded flag.
  if (CurrentStage.name == path && force == 0) return 1;
  ResetCurrentStage();
  const uint32_t size = GetFileSizeByName(path);
  uint8_t* bytes = size ? LoadWholeFile(path) : nullptr;
  CurrentStage.data = bytes;
  CurrentStage.size = bytes ? size : 0;
  // Name and index are recorded even when no bytes were read. The call still returns 1, and the
  // file is not tried again unless forced or forgotten.
  CurrentStage.name = path;
  CurrentStage.index = stage;
  return 1;
}

int LoadBgStage() {
  if (CurrentStage.loaded) return 1;
  ReleaseBgData();
  const StageListEntry* entry = GetStageListEntry(CurrentStage.index);
  // The settings must be read before Unpack, which ends by setting up the falling objects.
  ReadStageInfo(entry ? entry->DataFile : nullptr);
  Unpack();
  // The colour factors that the character and effect drawing read start plain.
  StageLights.red = StageLights.green = StageLights.blue = 1.0f;
  // The blocks were copied into StageData's own vectors, so the raw bytes are no longer needed.
  // The loaded flag is set even if unpacking stopped early, which keeps later calls from repeating
  // it.
  FreeBuffer(CurrentStage.data);
  CurrentStage.data = nullptr;
  CurrentStage.size = 0;
  CurrentStage.loaded = 1;
  return 1;
}

void ReleaseBgData() {
  ReleaseDropTexture();
  ResetStageRuntime();
  StageData.main_block.clear();
  ReleaseStageTextures(&StageData.textures);
  StageData.part_block.clear();
  if (StageData.sprites) {
    // The shared pointer is cleared only if it points at this set, before the set is freed;
    // another set that is current stays current.
    if (CurrentBmpParSet == StageData.sprites) CurrentBmpParSet = nullptr;
    ReleaseBmpParData(StageData.sprites);
    StageData.sprites = nullptr;
  }
  for (StageDefinition& d : StageData.definitions) d = StageDefinition();
}

void ReleaseBgStage() {
  ReleaseBgData();
  ResetCurrentStage();
}

uint16_t StagePixelToA4R4G4B4(uint32_t argb) {
  // Keeps the top four bits but lifts a small nonzero value to 1, so faint alpha or colour doesn't
  // vanish. 0x80FF0305 becomes 0x8F11: blue 05 and green 03 both end as 1.
  auto nibble = [](uint32_t byte) -> uint32_t { return byte == 0 ? 0 : std::max<uint32_t>(byte >> 4, 1); };
  return static_cast<uint16_t>(nibble(argb & 0xFF) | (nibble((argb >> 8) & 0xFF) << 4) |
                               (nibble((argb >> 16) & 0xFF) << 8) | (nibble(argb >> 24) << 12));
}

int ConvertStagePixels(TextureHandle texture, const uint8_t* pixels, uint32_t width,
                       uint32_t height) {
  if (!texture || !*texture || !pixels) return 0;
  TextureObject* t = *texture;
  // The lock is tried a few times; a texture that never locks stays empty.
  uint8_t* bits = nullptr;
  for (int attempt = 0; attempt < 3 && !bits; ++attempt) bits = static_cast<uint8_t*>(LockTexture(t, nullptr));
  if (!bits) return 0;
  // Only the area common to image and texture is written. Source rows still advance by the full
  // image width and target rows by the lock's pitch, which may exceed the row's pixels.
  const uint32_t w = std::min(width, t->desc.width), h = std::min(height, t->desc.height);
  const size_t pitch = static_cast<size_t>(t->lock_pitch);
  const bool narrow = t->desc.format == kPageFormatA4R4G4B4;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * width * 4;
    uint8_t* dst = bits + y * pitch;
    if (!narrow) {
      std::memcpy(dst, src, static_cast<size_t>(w) * 4);
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t v = StagePixelToA4R4G4B4(LoadU32(src + 4 * x));
      dst[2 * x] = static_cast<uint8_t>(v);
      dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  UnlockTexture(t);
  return 1;
}

// Pages are appended, so the list should come in empty. The block's coordinates are rewritten in
// place, so a second call on the same block would scale them again.
int CreateStageTextures(std::vector<uint8_t>* block, std::vector<TextureHandle>* list) {
  if (!block || !list || block->empty()) return 0;
  const BlockView b{block->data(), block->size()};
  if (!b.Holds(kPartImageBlockWord, 4)) return 0;
  const uint32_t images = b.U32(kPartImageBlockWord);
  // The size table lies after the offset table, so this one check covers both.
  if (!b.Holds(uint64_t{images} + kPartImageSizes, 4 * kStageMaxTextures)) return 0;
  const uint32_t format = DisplayFormatIs16Bit() ? kPageFormatA4R4G4B4 : kPageFormatA8R8G8B8;
  std::array<uint32_t, kStageMaxTextures> sizes{};
  for (uint32_t k = 0; k < kStageMaxTextures; ++k) {
    const uint32_t offset = b.U32(images + kPartImageOffsets + 4 * k);
    const uint32_t size = b.U32(images + kPartImageSizes + 4 * k);
    if (offset == 0) continue;
    // The image's pixels must lie whole inside the block; a bad image makes no page.
    const uint64_t start = uint64_t{images} + offset;
    // Images are square with 4 bytes a pixel; the product is made in 64 bits, and the 4096 limit
    // also bounds the texture created.
    if (size == 0 || size > 4096 || !b.Holds(start, uint64_t{size} * size * 4)) {
      // The null entry holds the bad image's place, so the pages after it don't move up. Its size
      // stays 0, which leaves its records unscaled below.
      list->push_back(nullptr);
      continue;
    }
    sizes[k] = size;
    D3DLock lock;
    TextureHandle t = CreateManagedTexture(static_cast<int>(size), static_cast<int>(size), format);
    if (t) ConvertStagePixels(t, block->data() + start, size, size);
    list->push_back(t);
  }
  // The coordinates are given for 256-pixel images; larger images scale them.
  for (uint32_t r = 0; r < kPartImageRecordCount; ++r) {
    if (!b.Holds(kPartImageRecords + 4 * r, 4)) break;
    const uint32_t record = b.U32(kPartImageRecords + 4 * r);
    if (record == 0 || !b.Holds(record, kPartImageRecordSize)) continue;
    const uint32_t image = b.U32(record);
    if (image >= kStageMaxTextures) continue;
    // A 512-pixel image gives factor 2, so coordinate 64 becomes 128. Sizes below 512 give 0 or 1
    // and need no change.
    const uint32_t factor = sizes[image] >> 8;
    if (factor <= 1) continue;
    for (size_t w = 0; w < 4; ++w) {
      // The four coordinates follow the image index and the 4 unread bytes. They are written back
      // byte by byte, low byte first, as LoadU32 reads them, so the record needs no alignment.
      uint8_t* p = block->data() + record + 8 + 4 * w;
      const uint32_t v = LoadU32(p) * factor;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
    }
  }
  return 1;
}

void ReleaseStageTextures(std::vector<TextureHandle>* list) {
  if (!list) return;
  for (TextureHandle t : *list) ReleaseTextureObject(t);
  // Emptied at once, so a second release finds no handle to release again.
  list->clear();
}
