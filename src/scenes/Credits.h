// The arcade-style join and continue model of the two players: a credit record each, the
// per-frame coin and start flags, the prompts drawn over every screen, and the per-frame
// step that also drives each player's name entry and saves the play statistics when a
// player's game is over. The input layer reports no coins here, so credits stay 0 and only
// joining, continuing and the prompts have effect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kCreditPlayers = 2;
constexpr int32_t kCreditsMax = 99;
constexpr int32_t kContinueFrames = 599;

// Credit status, the same in both records; player 0's is read.
enum : int32_t {
  kCreditStatusNormal = 0,
  kCreditStatusWaiting = 1,    // "PLEASE WAIT"
  kCreditStatusNameEntry = 2,  // name entry and continue
  kCreditStatusHidden = 3,
};
// Continue kinds.
enum : int32_t {
  kContinueNone = 0,
  kContinuePrompt = 1,      // the decide button speeds it up
  kContinueWinnerDemo = 2,  // the winner demo's continue screen
};

struct CreditRecord {
  int32_t credits = 0;  // 0..99
  int32_t spare = 0;    // always 0; compared with the previous frame like the credits
  int32_t join_blocked = 0;
  int32_t status = kCreditStatusNormal;
  int32_t continue_active = kContinueNone;
  int32_t continue_countdown = 0;  // frames left
  int32_t after_game = 0;          // 1: the player's game end stops the timers and saves
};

class CCreditManageBase {
 public:
  virtual ~CCreditManageBase() = default;
};
extern CCreditManageBase CreditManage;
extern CCreditManageBase* CreditManager;

extern std::array<CreditRecord, kCreditPlayers> CreditRecords;
extern std::array<CreditRecord, kCreditPlayers> PreviousCreditRecords;
// This frame: a coin or credit change, and a start press or coin, per player.
extern std::array<uint8_t, kCreditPlayers> CreditCoinFlags;
extern std::array<uint8_t, kCreditPlayers> CreditStartFlags;
// Frames since the last credit change; drives the prompts' alternation.
extern uint32_t CreditFrameCounter;
// One frame without prompts.
extern uint8_t CreditPromptHideFlag;
// One frame without the coin sound; set at start-up.
extern uint32_t CreditStartUpWord;

constexpr int kCreditCoinSe = 140;
// Draw priorities (game layers) of the prompts.
constexpr int kCreditPromptBucket = 999;
constexpr int kTitlePromptBucket = 100;

void ResetCredits();
void UpdateCredits();
// 1 when the players were processed, 0 when no prompts are drawn this frame.
int DrawCreditPrompts();
bool CanPlayerJoin(int player);
void SetPlayerCreditState(int player, int32_t after_game, int32_t continue_active);
// The countdown while the player's continue is active, else 0.
int32_t GetContinueCountdown(int player);
// "CONTINUE? n", alternating with "PRESS START BUTTON" every second.
void FormatContinuePrompt(char* buffer, size_t size, int32_t countdown);
void DrawTitlePressPrompt();
bool IsAnyCreditInput();
void StartContinueForBoth();
// -1 for both players.
void CancelContinue(int player);
// After an arcade game: 2 when the side's score ranks and its name entry is to run.
int32_t RecordArcadeScore(int side);
