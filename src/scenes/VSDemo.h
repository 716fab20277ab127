// The VS demo shown on both VS screens while the characters load: a movie behind two masked
// cut-in panels, a portrait, flash and name banner per side, and an information strip per
// side that slides in and out. One clock of seconds follows the movie and ends at 9.4 s.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/GrpManager.h"
#include "media/MovieTexture.h"

constexpr float kVSDemoEnd = 9.4f;
constexpr int kVSDemoPositions = 2;
constexpr int32_t kHiddenPictureNumber = 99;

// What one display position shows.
struct VSDemoEntryRecord {
  uint32_t character = 0;
  uint32_t hidden = 0;
  uint32_t palette = 0;  // 0..35
  uint32_t style = 0;
};
// Room for four, two used; the process-test scene fills it itself before StartVSDemo.
extern std::array<VSDemoEntryRecord, 4> VSDemoEntry;

// One element's window in its layer's clock.
struct VSDemoWindow {
  float start = 0;
  float length = 0;
  // The progress 0..1 inside the window, or a negative value outside it.
  bool Holds(float clock) const { return clock - start >= 0.0f && clock - start < length; }
};

struct VSDemoPanel {
  GrpDrawQueue queue;
  TextureHandle target = nullptr;
  TextureHandle cut_in = nullptr;
  TextureHandle mask = nullptr;
};

struct VSDemoGraphics {
  std::array<VSDemoPanel, kVSDemoPositions> panels;
  TextureHandle streak = nullptr;
  TextureHandle panel_bg = nullptr;
  std::array<TextureHandle, kVSDemoPositions> portrait{}, flash{}, banner{};
  TextureHandle bar = nullptr, style_sheet = nullptr, colour_sheet = nullptr;
  std::array<TextureHandle, kVSDemoPositions> name_strip{}, colour_bars{}, commands{};
  MovieTexturePair movie;
};
extern VSDemoGraphics VSDemoPictures;

struct VSDemoState {
  float t = 0;  // seconds
  float portrait_clock = 0;
  float info_clock = 0;
  float cut_in_clock = 0;
};
extern VSDemoState VSDemo;
// 1 once the clock has reached its end.
extern uint32_t VSDemoFinished;

void SetVSDemoPlayers(int32_t hidden_side);
void StartVSDemo();
void UpdateVSDemo();
void RenderVSDemoPanels();
void DrawVSDemoPortraits();
void DrawVSDemoInfo();
void ReleaseVSDemoCutIns();
void ReleaseVSDemoPortraits();
void ReleaseVSDemoInfoGraphics();
// One frame of the running demo in the order its callers keep: the clock, the movie, the
// panels, the portraits and the information strips.
void StepVSDemoFrame();
// The three layers and the movie.
void ReleaseVSDemo();

// The queue-filling step of every frame (called by UpdateVSDemo with the clock before it moves).
void QueueVSDemoCutIns(float t);

struct VSDemoSlide {
  int32_t offset = 0;
  int32_t alpha = 0;
};
// The horizontal offset and alpha of information element `k` at progress `p` (0..1).
VSDemoSlide GetVSDemoSlideOffset(int k, float p, int position);

// Style (0..9) to command-set file and to style-label index.
constexpr std::array<uint32_t, 10> kVSCommandSetOfStyle = {0, 1, 2, 3, 0, 0, 0, 0, 3, 3};
constexpr std::array<uint32_t, 10> kVSStyleLabelOfStyle = {0, 1, 2, 3, 0, 0, 0, 0, 2, 3};

// Buckets of the main queue the demo draws into.
constexpr uint32_t kVSPanelBucket = 10;
