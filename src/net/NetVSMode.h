// The network versus words that the battle and the scenes read: the three mode flags and
// the session words of a match (shared seed, state, the agreed rules, the two selection
// blocks), and the session operations they call. The key exchange and its end handshake
// are the transport's (WSServerClient.h).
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

// One side's choice, exchanged at the match start: words of the transport's versus records
// (WSServerClient.h), which the hello carries, so that each machine learns the other's.
struct NetSelectionBlock {
  int32_t character = -1;
  uint32_t palette = 0;
  uint32_t style = 0;
  uint32_t stage = 0;
  uint32_t music = 0;
};

// The session's shared random seed, the same on both machines during a match: the seed
// word of the battle-settings block that the host sent at the link (WSServerClient.h); each
// network reseeding of the random streams takes it and raises it by one per stream seeded.
extern uint32_t& NetSharedSeed;

// The session's words that live nowhere else. Its state and result code are the session
// manager's (NetVSSession.h); the key-data end word, the end handshake, the key queues and
// the agreed rules are the transport's (WSServerClient.h): NetAgreedBattleRules reads them.
struct NetSessionWordsRecord {
  uint32_t input_word = 0;
};
extern NetSessionWordsRecord NetSessionWords;

// Block 0 is this machine's own versus record (sent in the hello), block 1 the peer's
// (received there).
NetSelectionBlock NetSelection(int block);
void SetNetSelection(int block, const NetSelectionBlock& selection);
// How scene 100 resumes when entered again: 4 after a link failure of the session or when a
// challenger left a battle, 6 after any other end of the session.
extern uint32_t NetVSSelectStartMode;

// The rules of the host's battle-settings block, the same on both machines.
struct NetAgreedRules {
  int32_t wins_needed;
  int32_t timer_speed;
  int32_t damage_level;
};
NetAgreedRules NetAgreedBattleRules();

// 1 while the matching and active flags are set and the game link is not up yet.
int IsNetVSMatchingWait();

// The session of a matched game (NetVSSession.h), as the scenes and the battle use it.
// The network frame gate of the scenes: 1 to run the frame; 0 when the session has ended
// and scene 100 has been requested.
int PollNetVSSession();
// 0 once the session has ended.
int TickNetVSSession();
void StartNetVSSession();
void AbortNetVSSession();
void BeginNetVSGameLink();
void SetNetVSSessionError(uint32_t code);
// A network win, loss or draw (255) of the local side, counted once per game: 0 nothing
// counted, 1 already counted, 2 counted.
uint32_t CountNetVSResult(uint32_t winner_side);
// Stops the matchmaking client's current activity.
void StopMatching();
