// The small animated figure of the character under a select cursor: up to two figures per
// character, each an ordinary character project with its own palette file, stepped by the
// end actions of its hit-judgement frames.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "battle/CharaDataSet.h"

constexpr int32_t kCselReady = 255;
constexpr int32_t kCselColourChanged = 1 << 0;
constexpr int32_t kCselCharaChanged = 1 << 1;
constexpr int32_t kCselFirstChara = 1 << 16;
constexpr uint32_t kCselPaletteBytes = 1024;

struct CselLayer {
  int32_t pattern = 0;
  int32_t frame = 0;
  int32_t counter = 0;
  int32_t image = 0;
};

struct CselDataSlot {
  int32_t owner = -1;
  std::unique_ptr<uint8_t[]> palette;  // the whole palette file
  uint32_t palette_size = 0;
  std::unique_ptr<CharaDataSet> data;
};

struct CselAnimation {
  int32_t run_counter = 0;
  int32_t change_flags = 0;
  int32_t colour = 0;  // -1 the random colour entry
  int32_t character = -1;
  // Written by the loader thread while it holds the side: release on write, acquire on read.
  std::atomic<int32_t> ready{kCselReady};
  int32_t step_counter = 0;
  int32_t tick_counter = 0;
  int32_t load_count = 0;
  int32_t override_flag = 0;
  uint32_t override_colour = 0;
  std::array<CselLayer, 2> layers{};
  std::array<CselDataSlot, 2> slots{};
};

// The data name k (0 File1, 1 File2) of a character, null when it has none or the name
// marks a slot without select-screen data (it begins with '0' or '1').
const char* CselDataName(int32_t character, int k);

int LoadCselScript(CselDataSlot* slot, int k, int32_t character);
int LoadCselPalette(CselDataSlot* slot, int k, int32_t character);
void FreeCselAnimation(CselDataSlot* slot);
// Both slots freed and made again, empty, owned by the side.
void ResetCselSlots(CselAnimation* object, int32_t side);
// The palette of a colour from a palette file: a colour the file does not hold takes
// palette 0; false when the file holds no whole palette.
bool CselPaletteOf(const uint8_t* file, uint32_t size, int32_t colour, std::array<uint32_t, 256>* out);
void FinishCselLoad(CselAnimation* object);
int32_t SetCselCharacter(CselAnimation* object, int32_t character, int32_t colour);
int StepCselAnimation(CselAnimation* object);
int DrawCselAnimation(const CselAnimation* object, int x, int y, bool mirror, int32_t priority);
