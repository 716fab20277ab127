// The choosers of the character select screen: the grid cursor, the style chooser and the
// colour chooser, the per-mode placing of both cursors, the look-alike colour rule, the
// random picks, and the small operations other screens use on the setup records.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/SceneCharaSelect.h"

constexpr int kCselGridColumns = 9;
constexpr int kCselGridRows = 7;
constexpr int kCselGridCells = kCselGridColumns * kCselGridRows;
constexpr int32_t kCselEmptyCell = -1;
constexpr int32_t kCselRandomCell = 99;
constexpr int kCselStyleCount = 3;
constexpr int kCselColourCount = 36;
constexpr int kCselColourGroup = 6;

extern const std::array<int32_t, kCselGridCells> CharaSelectGrid;
// Chooser index to the style written into the cursor record and to the style file number.
extern const std::array<int32_t, 5> CselStyleTable;

enum : int32_t {
  kStylePhaseClosed = 0,
  kStylePhaseOpen = 1,
  kStylePhaseDecided = 100,
  kStylePhaseSpin = 1000,
  kStylePhaseShown = 1001,
};

struct StyleChooserRecord {
  int32_t open_request = 0;
  int32_t phase = kStylePhaseClosed;
  int32_t index = 0;
  int32_t frame_counter = 0;
  float disc_angle = 0.0f;
  float swing = 0.0f;
  float alpha = 0.0f;
  float eased_alpha = 0.0f;
  float flash = 0.0f;
  int32_t spin_frame = 0;
  int32_t spin_tick = 0;
  float second_flash = 0.0f;
  int32_t x = 0, y = 0;
};
extern std::array<StyleChooserRecord, kCselSides> StyleChoosers;

struct ColourListRecord {
  int32_t open_frames = 0;
  float alpha = 0.0f;
  int32_t slide_frames = 0;
  int32_t random_selected = 0;
  float move_fraction = 0.0f;
  std::array<int32_t, kCselColourCount> previous_slot{};
  std::array<int32_t, kCselColourCount> slot{};
};

// The character on a grid cell of the screen: the built-in table once the screen's grid
// exists, -1 for an empty cell, a cell out of range or no grid.
int32_t CselCellCharacter(int32_t cell);
// The first cell holding the character, -1 when none does.
int32_t FindCselCell(int32_t character);
int32_t MoveCharaCursorVertical(int32_t cell, int32_t step);
int32_t MoveCharaCursorHorizontal(int32_t cell, int32_t step);

// kind 0 at screen load, 1 after a cancelled stage choice or a challenger's arrival.
void SetupCharaSelectSides(int kind);

// The per-player steps of the scene's choosing state.
int32_t StepCharaCursor(int side, CharaSelectPadInput* pad, CselRecordFrame* frame);
void ReturnControlToPartner(int side);
int32_t RunStyleChooser(int side, const CharaSelectPadInput& pad);
int32_t RunColourChooser(int side, const CharaSelectPadInput& pad);

int32_t PickRandomSelectEntry();
bool IsStyleAvailable(int player, int32_t n);
int32_t PickRandomStyle(int player);
bool IsColourFree(int player, int32_t colour);
int32_t ResolveColourConflict(int32_t colour, int player);
void AutoPickColourAndStyle(int player);

// -1 for the small size (40), 1 for the large (160), 0 otherwise.
int32_t GetCharaSizeClass(int32_t player);
void ResetSetupRecordsForDemo();
// (side + 2 x member) -> setup record.
void GetSideSlotTable(int32_t (&out)[4]);

// The colour list of a side laid out for colour c.
void LayoutColourList(ColourListRecord* list, int32_t colour);
void InitStyleChoosers();
void UpdateStyleChoosers();
void DrawStyleChoosers();
void UpdateColourLists();
void LoadStyleChooserTextures();
void ReleaseStyleChooserTextures();
