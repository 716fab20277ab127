// The network versus words that the battle and the scenes read: the three mode flags and
// the session words of a match (shared seed, state, the agreed rules, the two selection
// blocks). The key exchange and its end handshake are the transport's (WSServerClient.h).
#pragma once

#include <array>
#include <cstdint>

// Matching mode, network versus active, game link up.
struct NetVSModeFlags {
  uint32_t matching = 0;
  uint32_t active = 0;
  uint32_t linkUp = 0;
};
extern NetVSModeFlags NetVSMode;

// One side's choice, exchanged at the match start.
struct NetSelectionBlock {
  int32_t character = -1;
  uint32_t palette = 0;
  uint32_t style = 0;
  uint32_t stage = 0;
  uint32_t music = 0;
};

constexpr uint32_t kNetSessionStopped = 3;
constexpr uint32_t kNetSessionLinkReady = 5;
constexpr uint32_t kNetSessionBothInBattle = 12;
constexpr uint32_t kNetSessionEnded = 13;

// The session's shared random seed, the same on both machines during a match; each network
// reseeding of the random streams takes it and raises it by one per stream seeded.
extern uint32_t NetSharedSeed;

struct NetSessionWordsRecord {
  uint32_t state = 0;
  uint32_t error_code = 0;
  uint32_t link = 0;
  uint32_t key_data_send = 0;
  std::array<uint32_t, 3> key_exchange{};
  uint32_t input_word = 0;
  // The rules agreed at the match start.
  int32_t wins_needed = 2;
  int32_t timer_speed = 2;
  int32_t damage_level = 2;
  // Block 0 the local side's, block 1 the peer's.
  std::array<NetSelectionBlock, 2> selection{};
};
extern NetSessionWordsRecord NetSessionWords;
// How the network select scene opens next: 4 after a challenger left a battle.
extern uint32_t NetVSSelectStartMode;

// 1 while the matching and active flags are set and the game link is not up yet.
int IsNetVSMatchingWait();
void StartNetVSSession();
void BeginNetVSGameLink();
void AbortNetVSSession();
void StopMatching();
// Counts a network win, loss or draw (255) of the local side.
void CountNetVSResult(uint32_t winner_side);
// The network frame gate of the scenes: 1 to run the frame.
int PollNetVSSession();
