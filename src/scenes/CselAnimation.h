// The select screen's character animation as other screens use it (the option screen's
// preview), and the random pick of the select grid. The select screen arrives with its own
// issue; until then nothing loads, steps or draws and the pick is the empty grid's answer.
#pragma once

#include <cstdint>

// One animation object of two parts (a character's File1 and File2 pictures).
struct CselAnimation {
  int32_t run_counter = 0;
  int32_t change_flags = 0;
  int32_t colour = 0;
  int32_t character = -1;
  int32_t ready = 255;  // 255: may play
  int32_t step_counter = 0;
  int32_t tick_counter = 0;
  int32_t load_count = 0;
  int32_t colour_override = 0;
  uint32_t override_colour = 0;
};
constexpr int32_t kCselReady = 255;
constexpr int kCselPartCount = 2;

// 1 when the part's select-screen script loaded.
int LoadCselScript(CselAnimation* object, int32_t part, int32_t character);
// 1 when the part's palette file loaded.
int LoadCselPalette(CselAnimation* object, int32_t part, int32_t character);
// The sprite pages of the loaded parts with the object's colour (palette 0 when the
// character has fewer palettes); the object is then ready.
void FinishCselLoad(CselAnimation* object);
int StepCselAnimation(CselAnimation* object);
// Side 1 is drawn mirrored; the priority is a draw layer.
int DrawCselAnimation(CselAnimation* object, int32_t x, int32_t y, int32_t mirror, int32_t priority);
void FreeCselAnimation(CselAnimation* object, int32_t part);

// A random character number from the select grid; 0 when the grid is empty.
int32_t PickRandomSelectEntry();
