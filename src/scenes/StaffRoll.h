// The staff roll at the end of an arcade story: strips cut from ten page pictures scroll up
// the screen, then after a wait a logo shows over a dimmed screen and all fades to white.
// The story script player starts it, feeds it input, and ends when it reports it finished.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kStaffRollPages = 10;
constexpr int kStaffRollLineSlots = 200;  // the last slot always ends the table
constexpr uint32_t kStaffRollFastForward = 0x80000000u;
constexpr uint32_t kStaffRollSkip = 0x1u;

enum : int32_t {
  kStaffRollScrolling = 0,
  kStaffRollWaiting = 10,
  kStaffRollLogo = 100,
};

struct StaffRollLine {
  int32_t page = -1;  // -1 ends the table
  int32_t x_shift = 0;
  int32_t texel_top = 0;
  int32_t height = 0;
  int32_t next = 0;  // pixels from this line's top to the next one's
};

struct StaffRollState {
  int32_t state = kStaffRollScrolling;
  int32_t frame = 0;
  float clock = 0;
  float offset = 0;
  float mark = 0;
  float speed = 1.0f;
  float overlay = 0;
  float overlay_target = 0.5f;
  std::array<StaffRollLine, kStaffRollLineSlots> lines{};
};
extern StaffRollState StaffRoll;

extern uint32_t StaffRollLogoShown;
extern uint32_t StaffRollInput;
extern uint32_t StaffRollEndAllowed;
extern uint32_t StaffRollFinished;

void ResetStaffRoll();
void LoadStaffRoll();
// Reads a layout text into the line table and the speed; an empty table without [Data].
void ReadStaffRollLayout(const char* text);
void UpdateStaffRoll();
void DrawStaffRoll();
void ReleaseStaffRoll();
