// The HUD and system pictures that stay loaded for the whole run (the ten gauge sheets, the
// demo overlay, the combo sheets, the flare, the black fade and the training monitor), and
// the per-slot face, palette-chip and cut-in pictures loaded with the characters. A missing
// file leaves its handle empty, and whatever would draw it draws nothing.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kGaugeSheetCount = 10;
constexpr int kComboSheetCount = 2;

struct GaugeGraphicsSet {
  std::array<TextureHandle, kGaugeSheetCount> gauge{};  // gauge00 .. gauge09
  TextureHandle demo_overlay = nullptr;
  std::array<TextureHandle, kComboSheetCount> combo{};
  TextureHandle flare = nullptr;
  TextureHandle black_fade = nullptr;
  TextureHandle monitor = nullptr;
};
extern GaugeGraphicsSet GaugeGraphics;

// Loads every picture of the set, each by base name (.dds, .png, .bmp); returns 1 always.
int LoadGaugeGraphics();
// Releases every picture of the set and empties its handles.
void ReleaseGaugeGraphics();
// Gauge sheet n (0..9); empty outside.
TextureHandle GaugeSheet(int n);

constexpr int kCutInCount = 5;
struct HudFaceSet {
  TextureHandle face = nullptr;
  TextureHandle palette = nullptr;
  std::array<TextureHandle, kCutInCount> cut_in{};
  TextureHandle extra = nullptr;  // released with the others
};
constexpr int kHudFaceSetCount = 4;
extern std::array<HudFaceSet, kHudFaceSetCount> HudFaceSets;

// Frees the slot's set, then loads the face of the character and side, its palette chip and
// the five cut-ins chosen by the character's TagType.
void LoadCharaFaceGraphics(int32_t slot, int32_t chara_no, int32_t side);
// Releases and empties the eight handles of the slot's set; nothing outside 0..3.
void FreeCharaFaceGraphics(int32_t slot);
// Cut-in `index` of the slot; a partner slot of a TagType 2 or 3 character shows the cut-ins
// of slot (slot % 2). Empty outside the slots and indexes.
TextureHandle GetCutInTexture(int32_t slot, int32_t index);
