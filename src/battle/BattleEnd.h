// The end of a battle: the next round, a challenger, the network end agreement and the
// after-battle decision that picks the next scene; and a challenger joining an arcade game.
#pragma once

#include <cstdint>

// End codes with their own path; every other nonzero code leaves the match.
constexpr uint8_t kEndNextRound = 0xFF;
constexpr uint8_t kEndChallenger = 0xFE;
constexpr uint32_t kRoundIndexWrap = 9;
// The values both network peers agree on before leaving a battle: the end marker, then the
// final one.
constexpr int32_t kNetEndSyncValue = 4;
constexpr int32_t kNetFinalSyncValue = 1;
constexpr uint32_t kNetEndSendError = 0x1038001;
constexpr uint32_t kNetSelectChallengerStart = 4;

// The transport calls of the end agreement (0 from a send is success). The program's
// transport unless a test puts its own.
struct NetEndTransport {
  uint32_t (*send_key_data_end)();
  uint32_t (*send_sync_value)(int32_t value);
  int32_t (*agreed_sync_value)();
  int (*key_data_idle)();
  void (*shift_sync_values)();
  void (*close_game_sockets)();
  // Empties the key batch and both key queues.
  void (*clear_key_queues)();
};
extern NetEndTransport BattleEndTransport;
NetEndTransport ProgramNetEndTransport();

// 0 no send in flight, 1 the last send went out and its agreement is awaited, 2 agreed.
extern uint32_t NetEndRetry;

// Every frame after DrawBattle while the battle runs.
void RunBattleEndStep();
void StartNetBattleEnd();
void WaitNetEndAgreement();
void WaitNetEndAgreementFinal();

// The result 0..12 of a finished battle, from the game mode, the end code and the demo flag.
int32_t DecideAfterBattle();
void ApplyAfterBattleDecision();

// Nonzero when the other side's player joined the arcade game as a challenger.
int CheckChallengerEntry();
void GoCharaSelectForChallenger();
