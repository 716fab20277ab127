// The per-player name entry of an arcade score: the two records and the steps that the
// shell's pad step drives. Until the entry itself is built, stepping and committing are
// stand-ins that leave the records and the ranking as they are.
#pragma once

#include <array>
#include <cstdint>

constexpr int kNameEntryPlayers = 2;
// Record states.
constexpr int32_t kNameEntryEntering = 0;
constexpr int32_t kNameEntryFinishing = 1;
constexpr int32_t kNameEntryFinished = 2;  // finished, waiting to be stored
constexpr int32_t kNameEntryIdle = 3;
// StepNameEntry's input word: pressed buttons 0..3 in bits 0..3, a start press in bit 28.
constexpr uint32_t kNameEntryStartPress = 0x10000000;

struct NameEntryRecord {
  uint8_t active = 0;
  int32_t letters[4] = {-1, -1, -1, -1};  // alphabet indices; -1 empty
  int32_t timer = 0;
  int32_t blink = 0;
  int32_t cursor = 0;
  int32_t rank = 0;  // place + 1
  uint64_t score = 0;
  int32_t state = kNameEntryIdle;
  int32_t character = 0;
  int32_t style = 0;
  int32_t colour = 0;
};
extern std::array<NameEntryRecord, kNameEntryPlayers> NameEntryRecords;

// One frame of a player's entry: the input word above and the direction digit (0 when no
// repeat fired this frame).
void StepNameEntry(int player, uint32_t buttons, int direction);
// Inserts the finished name with its score into the ranking; 1 when it placed.
int CommitNameEntryScore(int player);
// True when the player's record is not in use or idle.
bool IsNameEntryDone(int player);
// Starts the player's entry when the player's arcade score ranks; 1 when it does. Until the
// entry is built no score ranks and nothing starts.
int StartNameEntry(int player);
// Queues the player's entry in place of the credit prompt; nothing until the entry is built.
void DrawNameEntry(int player);
