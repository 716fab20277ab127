// The select-screen figure: its data slots, palettes, steps and drawing.
#include "scenes/CselAnimation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/BmpparFiles.h"
#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleSetup.h"
#include "battle/CharaLoader.h"
#include "lib/DataCursor.h"
#include "scenes/CharaList.h"

namespace {

// Loads, steps and draws the figure under a select cursor. SetCselCharacter records a new choice
// and clears run_counter, which stops stepping and drawing; the load functions fill the slots;
// FinishCselLoad builds the textures, sets run_counter to 1 and publishes ready. From then on
// StepCselAnimation advances the layers and DrawCselAnimation shows them. Both test ready and
// run_counter first, so neither touches a slot's data while a load holds it.
constexpr char kCselDataFolder[] = ".\\data\\_csel\\";

// The path of a slot's file in a bounded buffer; false when it does not fit.
bool CselPath(char (&path)[160], const char* format, const char* name) {
  // snprintf returns the length it wanted to write, so a result of 160 or more means the path was
  // cut off.
  const int n = std::snprintf(path, sizeof path, format, kCselDataFolder, name);
  return n > 0 && static_cast<size_t>(n) < sizeof path;
}

// Moves the layer to a frame that exists; a frame that does not exist stops it where it is.
bool SetCselLayerFrame(CselLayer* layer, const CVdxData* vdx, int32_t pattern, int32_t frame) {
  // Tested before the casts below, where a negative number would turn into a huge unsigned index.
  if (pattern < 0 || frame < 0) return false;
  const VdxFrame* f = GetVdxFrame(vdx, static_cast<uint32_t>(pattern), static_cast<uint32_t>(frame));
  if (!f) return false;
  layer->pattern = pattern;
  layer->frame = frame;
  // The duration test in StepCselAnimation counts from here, so every frame change starts at 0.
  layer->counter = 0;
  layer->image = f->anim.graphic_number;
  return true;
}

// Puts both layers on pattern 0, frame 0. A slot without frame data keeps a zeroed layer, which
// the step and draw functions pass over.
void RestartLayers(CselAnimation* o) {
  for (size_t k = 0; k < o->layers.size(); ++k) {
    CselLayer& layer = o->layers[k];
    layer = CselLayer{};
    const CharaDataSet* set = o->slots[k].data.get();
    if (set && set->vdx) SetCselLayerFrame(&layer, set->vdx, 0, 0);
  }
}

}  // namespace

const char* CselDataName(int32_t character, int k) {
  const CharaListEntry* e = GetCharaListEntry(character);
  if (!e) return nullptr;
  const char* name = k == 0 ? e->File1 : e->File2;
  // The digit marks a slot without select-screen data, so callers see it as having no name.
  if (name[0] == '0' || name[0] == '1') return nullptr;
  return name;
}

// Reuses the slot's data set, emptying it before the new project is read into it. The result is 1
// on every path and says nothing about success; FinishCselLoad looks at the loaded data itself
// instead.
int LoadCselScript(CselDataSlot* slot, int k, int32_t character) {
  const char* name = CselDataName(character, k);
  if (!slot || !name) return 1;
  if (!slot->data) slot->data = std::make_unique<CharaDataSet>();
  if (slot->data) ReleaseDataSet(slot->data.get());
  char path[160];
  if (CselPath(path, "%scsel_%s.txt", name)) LoadCharaProjectFile(slot->data.get(), path);
  return 1;
}

int LoadCselPalette(CselDataSlot* slot, int k, int32_t character) {
  const char* name = CselDataName(character, k);
  if (!slot) return 0;
  // The old palette goes before anything can fail, so a failed load leaves no palette rather than
  // the previous character's.
  slot->palette.reset();
  slot->palette_size = 0;
  char path[160];
  if (!name || !CselPath(path, "%s%s.pal", name)) return 0;
  uint32_t size = 0;
  uint8_t* bytes = LoadWholeFile(path, &size);
  if (!bytes) return 0;
  // The slot keeps its own copy, because the loader's buffer has to go back through FreeBuffer and
  // a unique_ptr would use delete[].
  slot->palette = std::make_unique<uint8_t[]>(size);
  std::memcpy(slot->palette.get(), bytes, size);
  slot->palette_size = size;
  FreeBuffer(bytes);
  return 1;
}

// Empties a slot. The data set's contents are released before the object that holds them is
// destroyed; owner stays as it was.
void FreeCselAnimation(CselDataSlot* slot) {
  if (!slot) return;
  if (slot->data) ReleaseDataSet(slot->data.get());
  slot->data.reset();
  slot->palette.reset();
  slot->palette_size = 0;
}

void ResetCselSlots(CselAnimation* object, int32_t side) {
  for (CselDataSlot& s : object->slots) {
    FreeCselAnimation(&s);
    s.owner = side;
    s.data = std::make_unique<CharaDataSet>();
  }
}

// Reads a file made of a 4-byte palette count followed by palettes of 1024 bytes, 256 colours of 4
// bytes each. The size test also keeps the subtraction below from wrapping.
bool CselPaletteOf(const uint8_t* file, uint32_t size, int32_t colour, std::array<uint32_t, 256>* out) {
  if (!file || size < 4) return false;
  // The count is believed only as far as the file reaches.
  const uint32_t held = (size - 4) / kCselPaletteBytes;
  const uint32_t count = std::min(LoadU32(file), held);
  if (count == 0) return false;
  // With 2052 bytes and a stated count of 8, held is 2: colour 1 starts at byte 1028, while colour
  // 5 or -1 falls back to palette 0.
  const uint32_t c = colour >= 0 && static_cast<uint32_t>(colour) < count ? static_cast<uint32_t>(colour) : 0;
  const uint8_t* p = file + 4 + static_cast<size_t>(c) * kCselPaletteBytes;
  for (size_t i = 0; i < out->size(); ++i) (*out)[i] = LoadU32(p + 4 * i);
  return true;
}

// The last step of a load, run once the slots hold their scripts and palettes. Slots without a
// name or bitmap data are skipped, so a character with one figure passes through as well.
void FinishCselLoad(CselAnimation* object) {
  if (!object) return;
  for (size_t k = 0; k < object->slots.size(); ++k) {
    CselDataSlot& slot = object->slots[k];
    if (!CselDataName(object->character, static_cast<int>(k)) || !slot.data || !slot.data->bmp) continue;
    std::array<uint32_t, 256> palette{};
    // Without a usable palette the textures are made with a null palette argument.
    const bool has = CselPaletteOf(slot.palette.get(), slot.palette_size, object->colour, &palette);
    CreateBmpParTextures(slot.data->bmp, has ? palette.data() : nullptr, nullptr, 1);
  }
  // A change of colour alone leaves the layers where they are, so the figure goes on from the same
  // frame in its new colours.
  if (object->change_flags & kCselCharaChanged) RestartLayers(object);
  ++object->load_count;
  object->run_counter = 1;
  // Must stay the last write: a thread that reads 255 with acquire then also sees the textures,
  // layers and counters written above.
  object->ready.store(kCselReady, std::memory_order_release);
}

// Records the choice and returns what changed, 0 for nothing or while a load is running. It loads
// nothing and leaves ready alone, so the caller has to start the load when the result is not 0.
// Going from character -1 to 5 in the same colour gives kCselCharaChanged | kCselFirstChara.
int32_t SetCselCharacter(CselAnimation* object, int32_t character, int32_t colour) {
  if (!object || object->ready.load(std::memory_order_acquire) != kCselReady) return 0;
  int32_t flags = 0;
  if (character != object->character) {
    flags |= kCselCharaChanged;
    if (object->character < 0) flags |= kCselFirstChara;
    object->character = character;
    for (CselLayer& l : object->layers) l = CselLayer{};
    // Restarts the fade-in that DrawCselAnimation derives from this counter; a colour change alone
    // does not fade in again.
    object->step_counter = 0;
  }
  if (colour != object->colour) {
    flags |= kCselColourChanged;
    object->colour = colour;
  }
  if (flags) {
    object->change_flags = flags;
    // Holds stepping and drawing even though ready still reads 255, until FinishCselLoad sets it
    // to 1.
    object->run_counter = 0;
    object->tick_counter = 0;
  }
  return flags;
}

int StepCselAnimation(CselAnimation* object) {
  if (!object) return 0;
  // Counts waiting frames too, unlike step_counter, which moves only when the figure is stepped.
  ++object->tick_counter;
  if (object->ready.load(std::memory_order_acquire) != kCselReady || object->run_counter == 0) return 0;
  ++object->run_counter;
  for (size_t k = 0; k < object->layers.size(); ++k) {
    const CharaDataSet* set = object->slots[k].data.get();
    if (!set || !set->vdx) continue;
    CselLayer& layer = object->layers[k];
    const VdxFrame* f =
        GetVdxFrame(set->vdx, static_cast<uint32_t>(layer.pattern), static_cast<uint32_t>(layer.frame));
    if (!f) continue;
    ++layer.counter;
    // A frame of duration 5 stays for five steps: the counter goes from 0 to 5 and the fifth step
    // changes the frame.
    if (layer.counter < static_cast<int32_t>(f->anim.duration)) continue;
    // End type 0 jumps to the start of another pattern, 1 goes to the next frame, 2 jumps within
    // the pattern. If the target does not exist the layer stays put, and the counter, still past
    // the duration, makes each later step try again.
    switch (f->anim.end_type) {
      case 0: SetCselLayerFrame(&layer, set->vdx, f->anim.jump_target, 0); break;
      case 1: SetCselLayerFrame(&layer, set->vdx, layer.pattern, layer.frame + 1); break;
      case 2: SetCselLayerFrame(&layer, set->vdx, layer.pattern, f->anim.jump_target); break;
      default: break;
    }
  }
  ++object->step_counter;
  return 1;
}

int DrawCselAnimation(const CselAnimation* object, int x, int y, bool mirror, int32_t priority) {
  if (!object || object->ready.load(std::memory_order_acquire) != kCselReady || object->run_counter == 0) return 0;
  const int32_t tag = GetCharaTagType(object->character);
  int layer_count = 2;
  std::array<int32_t, 2> offset{0, 0};
  std::array<int32_t, 2> layer_priority{priority, priority};
  // The tag type places the two figures: side by side for 1 to 3, with the second one priority
  // higher for 3. Type 0 draws just the first.
  switch (tag) {
    case 0: layer_count = 1; break;
    case 1:
    case 2: offset = {24, -24}; break;
    case 3:
      offset = {-24, 24};
      layer_priority[1] = priority + 1;
      break;
    default: break;
  }
  // Swaps the sides along with the figures: for tag type 1 at x 100, the first figure moves from
  // 124 to 76.
  if (mirror) offset = {-offset[0], -offset[1]};
  uint32_t colour, additive = 0;
  if (object->colour == -1) {
    // The random entry has black as its colour and gains 8 alpha a step, reaching its limit of 128
    // at step 16.
    colour = static_cast<uint32_t>(std::min(object->step_counter * 8, 128)) << 24;
    additive = 0xC8C8C8;
  } else {
    // Fades in over eight steps: step 4 gives alpha 127, step 8 and later 255.
    colour = (static_cast<uint32_t>(std::clamp(object->step_counter * 255 / 8, 0, 255)) << 24) | 0xFFFFFF;
  }
  // Replaces the colour and its fade; the additive part chosen above still applies.
  if (object->override_flag) colour = object->override_colour;
  int drawn = 0;
  for (int k = 0; k < layer_count; ++k) {
    const CharaDataSet* set = object->slots[static_cast<size_t>(k)].data.get();
    // Ends the loop rather than skipping, so the second figure is not drawn without the first.
    if (!set || !set->vdx) break;
    const CselLayer& layer = object->layers[static_cast<size_t>(k)];
    if (!GetVdxFrame(set->vdx, static_cast<uint32_t>(layer.pattern), static_cast<uint32_t>(layer.frame))) break;
    Matrix4 m, step;
    MatrixScaling(&m, 2.0f, 2.0f, 1.0f);
    if (mirror) {
      MatrixScaling(&step, -1.0f, 1.0f, 1.0f);
      MatrixMultiply(&m, &m, &step);
    }
    // The translation comes last, so the scaling and mirroring work about the figure's own origin
    // and x and y stay in unscaled units.
    MatrixTranslation(&step, static_cast<float>(x + offset[static_cast<size_t>(k)]), static_cast<float>(y), 0.0f);
    MatrixMultiply(&m, &m, &step);
    VdxFrameRef ref;
    ref.pattern = static_cast<uint32_t>(layer.pattern);
    ref.frame = static_cast<uint32_t>(layer.frame);
    ref.user0 = static_cast<uint32_t>(layer.image);
    ref.user1 = static_cast<uint32_t>(object->step_counter);
    VdxFrameDraw req;
    req.bucket = static_cast<uint32_t>(layer_priority[static_cast<size_t>(k)] + 256);
    req.blend = 1;
    req.colour_mod = colour;
    req.additive = additive;
    const uint32_t c = static_cast<uint32_t>(object->colour) & 0xFF, ch = static_cast<uint32_t>(object->character) & 0xFF;
    // Colour and character fill the upper 16 bits. Colour 2 of character 5 gives 0x02050000 for
    // the first figure and 0x42050000 for the second, so their cache entries stay apart.
    req.cache_key_base = k == 0 ? ((c << 8) | ch) << 16 : (((c | 0x40) << 8) | ch) << 16;
    req.technique = g_PlayerSetup[mirror ? 1 : 0].chara_filter;
    req.frame = &ref;
    req.mirror = mirror ? 1 : 0;
    req.extra = &m;
    req.vdx = set->vdx;
    req.bmp = set->bmp;
    req.mosk = set->mosk;
    DrawVdxFrame(&req);
    ++drawn;
  }
  return drawn ? 1 : 0;
}
