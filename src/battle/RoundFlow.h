// The round flow: the battle phase state machine, the round end with KO and match result,
// the win marks of both sides and the round's counters. The phase machine and the round end
// arrive with the round flow itself; until then they leave the battle where it is.
#pragma once

#include <array>
#include <cstdint>

// 0 init, 1 intro, 2 round call, 5 start without round call, 12 replay round start, 50
// network intro sync, 99 replay pre-start, 100 and 101 the black wipe, 250 and 251 the
// story-battle script, 255 fight. No simulation pass runs while it is 0.
extern uint32_t BattlePhase;
// 0 while the fight goes on; nonzero once the round is decided.
extern uint8_t RoundEndState;
// The round-end wait, also the round-end display counter.
extern uint16_t RoundEndWait;
extern uint32_t RoundEndCounter;  // raised by system effect 253
extern int32_t KoCauseWord;
// The side that won the match when it ended, 255 for none.
extern uint32_t WinnerSide;
// 0; 1 after a drawn round with both sides at match point; 255 from the next round start
// on (the final round).
extern int32_t FinalRoundMarker;
extern int32_t RoundTimer;
// Set to 60 by the round end; no trail image is drawn while it is nonzero.
extern uint8_t TrailBlockCounter;
// The HUD presentation factor and its target.
extern float HudSlide;
extern float HudSlideTarget;
extern float BattleStartFactor;
extern uint8_t HudOffByte;
extern uint8_t DrawOffByte;
extern uint8_t HideChara32;
extern uint32_t LastFinishType;  // 20 and 21 are special finishes
extern uint32_t BgStopTimer;     // counts down per battle frame
extern uint32_t SpecialKnockoutSetting;

constexpr int kWinMarkCount = 10;
constexpr int32_t kWinMarkFlying = 100;  // added to a mark's cell while it flies in
struct SideWinRecord {
  int32_t rounds_won = 0;
  int32_t rounds_needed = 0;
  std::array<int32_t, kWinMarkCount> marks{};
  uint8_t match_point = 0;
};
extern std::array<SideWinRecord, 2> SideWinRecords;

template <class V>
void VisitFields(V& v, SideWinRecord& r) {
  v("rounds_won", r.rounds_won);
  v("rounds_needed", r.rounds_needed);
  v("marks", r.marks);
  v("match_point", r.match_point);
}

// One step of the phase machine, every battle frame.
void StepBattlePhase();
// One step of the KO and round-end sequence; sets EndOfBattleCode when the round is over.
void StepRoundEnd();
// The fast-forward button during replay playback and CPU against CPU.
void CheckFastForward();
// The round reset of the first frame of every round.
void ResetRound(int32_t mode);
void InitBattleRound();
void DecideNextRound();
// The screen fade step of every battle frame.
void StepScreenFade();
// The battle's full-screen fade; drawn while its alpha byte (bits 24..31) is nonzero.
extern uint32_t ScreenFadeColour;
void StepHudFactor();
void TickRoundTimer();
void AddWinMark(int side, int32_t mark_state);
void SpawnWinMarkEffect(int side, int32_t index);
void RecordRoundResult();
void SettleWinMarks(int side);
// Pushes a notice onto the team's notice list.
void ShowNotice(int32_t team, int32_t number);
