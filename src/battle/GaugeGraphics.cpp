// Loading and release of the HUD's gauge sheets and system pictures, and of the per-slot face,
// palette-chip and cut-in pictures.
#include "battle/GaugeGraphics.h"

#include <cstddef>
#include <cstdio>

#include "battle/BattleObjects.h"
#include "scenes/CharaList.h"

GaugeGraphicsSet GaugeGraphics;
std::array<HudFaceSet, kHudFaceSetCount> HudFaceSets;

namespace {

// The folders end in a backslash because the format strings join folder and file name directly.
constexpr const char kGaugeFolder[] = ".\\grp\\Gauge_KV\\";
constexpr const char kFaceFolder[] = ".\\grp\\Gauge_KV\\Face\\";
constexpr const char kPaletteFolder[] = ".\\grp\\C_Sel_KV\\Palette\\";
constexpr const char kCutInFolder[] = ".\\grp\\cut\\";

// Takes the handle by reference and empties it, so a second release does nothing and lookups
// return an empty picture.
void Release(TextureHandle& handle) {
  if (handle) ReleaseTextureObject(handle);
  handle = nullptr;
}

template <class... Args>
TextureHandle LoadFormatted(const char* format, Args... args) {
  char name[160];
  const int n = std::snprintf(name, sizeof name, format, args...);
  // snprintf returns the length it needed. A name that does not fit loads nothing, instead of a
  // file with a clipped name.
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return nullptr;
  return LoadTexture(name);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kHudFaceSetCount; }

// The character whose cut-ins the slot shows, or -1 for none.
int32_t CutInCharacter(const CharaListEntry& entry, int32_t slot) {
  switch (entry.TagType) {
    case 0:
    case 255:
      return entry.number;
    case 1:
      // For TagType 1, slots 0 and 1 show the character named by File1, and slots 2 and 3 the one
      // named by File2.
      return FindCharaNoByName(slot < 2 ? entry.File1 : entry.File2);
    case 2:
    case 3:
      // Partner slots load no cut-ins of their own; GetCutInTexture sends them to the main slot.
      return slot < 2 ? entry.number : -1;
    default:
      return -1;
  }
}

}  // namespace

// The handles are overwritten without a release, so ReleaseGaugeGraphics must run before a second
// load.
int LoadGaugeGraphics() {
  for (int n = 0; n < kGaugeSheetCount; ++n)
    GaugeGraphics.gauge[static_cast<size_t>(n)] = LoadFormatted("%sgauge%02d", kGaugeFolder, n);
  GaugeGraphics.demo_overlay = LoadTexture(".\\grp\\system\\P00dem40");
  GaugeGraphics.combo[0] = LoadTexture(".\\grp\\Combo\\sys_combo00");
  GaugeGraphics.combo[1] = LoadTexture(".\\grp\\Combo\\sys_combo01");
  GaugeGraphics.flare = LoadTexture(".\\grp\\system\\Flare00");
  GaugeGraphics.black_fade = LoadTexture(".\\grp\\system\\fade_black00");
  GaugeGraphics.monitor = LoadTexture(".\\grp\\system\\monitor");
  return 1;
}

void ReleaseGaugeGraphics() {
  for (TextureHandle& h : GaugeGraphics.gauge) Release(h);
  Release(GaugeGraphics.demo_overlay);
  for (TextureHandle& h : GaugeGraphics.combo) Release(h);
  Release(GaugeGraphics.flare);
  Release(GaugeGraphics.black_fade);
  Release(GaugeGraphics.monitor);
}

TextureHandle GaugeSheet(int n) {
  return n >= 0 && n < kGaugeSheetCount ? GaugeGraphics.gauge[static_cast<size_t>(n)] : nullptr;
}

void FreeCharaFaceGraphics(int32_t slot) {
  if (!ValidSlot(slot)) return;
  HudFaceSet& set = HudFaceSets[static_cast<size_t>(slot)];
  Release(set.face);
  Release(set.palette);
  for (TextureHandle& h : set.cut_in) Release(h);
  Release(set.extra);
}

void LoadCharaFaceGraphics(int32_t slot, int32_t chara_no, int32_t side) {
  if (!ValidSlot(slot)) return;
  // Freeing comes before the lookup, so an unknown character leaves the slot empty and not with
  // the previous pictures.
  FreeCharaFaceGraphics(slot);
  const CharaListEntry* entry = GetCharaListEntry(chara_no);
  if (!entry) return;
  HudFaceSet& set = HudFaceSets[static_cast<size_t>(slot)];
  // Character 7 on side 1 loads face07_01.
  set.face = LoadFormatted("%sface%02d_%02d", kFaceFolder, entry->number, side);
  set.palette = LoadFormatted("%scolor_c%02d", kPaletteFolder, entry->number);
  const int32_t cut_chara = CutInCharacter(*entry, slot);
  if (cut_chara < 0) return;
  for (int i = 0; i < kCutInCount; ++i)
    set.cut_in[static_cast<size_t>(i)] = LoadFormatted("%scut_%02d%02d", kCutInFolder, cut_chara, i);
}

TextureHandle GetCutInTexture(int32_t slot, int32_t index) {
  if (!ValidSlot(slot) || index < 0 || index >= kCutInCount) return nullptr;
  const int32_t tag = GetCharaTagType(BattleCharas[static_cast<size_t>(slot)].object.chara_no);
  // The tag type is read from the character now in the slot. Slot 3 then reads the cut-ins of slot
  // 1, because LoadCharaFaceGraphics left its own empty.
  if (tag == 2 || tag == 3) slot %= 2;
  return HudFaceSets[static_cast<size_t>(slot)].cut_in[static_cast<size_t>(index)];
}
