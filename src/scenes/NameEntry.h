// The per-player name entry of an arcade score: two records stepped beside whatever scene
// runs, each drawn in its player's half of the top strip, and the storing of the finished
// name with its score in the ranking table.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kNameEntryPlayers = 2;
// The letters a name is made of; a slot holds an index into this text.
inline constexpr char NameEntryCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._& @";
constexpr int32_t kNameEntryLetters = 41;
constexpr int32_t kNameEntryBackMark = 39;  // the blank
constexpr int32_t kNameEntryEndMark = 40;   // "@"
constexpr int32_t kNameEntrySlots = 4;      // three letters and the end mark
constexpr int32_t kNameEntryFrames = 3600;
constexpr int32_t kNameEntryBlinkFrames = 120;
// Record states.
constexpr int32_t kNameEntryEntering = 0;
constexpr int32_t kNameEntryFinishing = 1;
constexpr int32_t kNameEntryFinished = 2;  // finished, waiting to be stored
constexpr int32_t kNameEntryIdle = 3;
// StepNameEntry's input word: pressed buttons 0..3 in bits 0..3 (bit 0 decides), a start
// press in bit 28.
constexpr uint32_t kNameEntryDecidePress = 0x1;
constexpr uint32_t kNameEntryStartPress = 0x10000000;
// What HandleNameEntryInput answers.
enum : int32_t { kNameEntryUnchanged = 0, kNameEntryChanged = 1, kNameEntryDone = 2 };

struct NameEntryRecord {
  uint8_t active = 0;
  int32_t letters[kNameEntrySlots] = {-1, -1, -1, -1};  // alphabet indices; -1 empty
  int32_t timer = 0;
  int32_t blink = 0;  // frames since the last change
  int32_t cursor = 0;
  int32_t rank = 0;  // place + 1
  uint64_t score = 0;
  int32_t state = kNameEntryIdle;
  int32_t character = 0;
  int32_t style = 0;
  int32_t colour = 0;
};
extern std::array<NameEntryRecord, kNameEntryPlayers> NameEntryRecords;
// The name-entry sheet; null when it could not be opened, and then no slot is drawn.
extern TextureHandle NameEntrySheet;

// With the system resources: both records idle and in use, the sheet opened. 1 when the
// sheet was found.
int LoadNameEntryFont();
void ReleaseNameEntryFont();

// The player's arcade score (points × 100 + the capped counters, from the side's team) and
// its place; false when it does not place or the side has no character.
bool GetPlayerRankingScore(int player, int* place, uint64_t* score);
// Starts an idle record when the player's score ranks; 1 when it ranks, whether or not an
// entry was already under way.
int StartNameEntry(int player);
// One frame of a player's entry: the input word above and the direction digit (0 when no
// repeat fired this frame).
void StepNameEntry(int player, uint32_t buttons, int direction);
// The entering state's input: unchanged, changed or done.
int32_t HandleNameEntryInput(NameEntryRecord* r, uint32_t buttons, int direction);
// True when the player's record is not in use or idle.
bool IsNameEntryDone(int player);
// Inserts the finished name with its score into the ranking; 1 when it placed. Nothing is
// saved here.
int CommitNameEntryScore(int player);
// Slots 0..2 as text: empty slots and the end mark end it.
std::array<char, 4> GetNameEntryText(const NameEntryRecord& r);
bool IsNameEntrySlotVisible(const NameEntryRecord& r, int slot);
// Names that are stored as the default instead: the empty and blank ones, a few filler and
// rude ones, and any longer than three characters.
bool IsRejectedName(const char* name);
// A finished entry is dropped without storing its score (the title and main menu do this
// when they are entered).
void DropFinishedNameEntries();
// Queues the player's row in place of the credit prompt.
void DrawNameEntry(int player);
