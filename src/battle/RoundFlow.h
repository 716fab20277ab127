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
// 0; 1 after a drawn round with both sides at match point; 255 from the next round start
// on (the final round).
extern int32_t FinalRoundMarker;
extern int32_t RoundTimer;
// The HUD presentation factor and its target.
extern float HudSlide;
extern float HudSlideTarget;
extern float BattleStartFactor;
extern uint8_t HudOffByte;
extern uint8_t DrawOffByte;
extern uint8_t HideChara32;
extern uint32_t LastFinishType;  // 20 and 21 are special finishes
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

// The round's winner: team 0 or 1, kNoRoundWinner for a draw.
constexpr uint8_t kNoRoundWinner = 255;
extern uint8_t RoundWinner;
// 1 when the match winner is not the player side.
extern uint8_t MatchLoserFlag;
// 0 knockout (also a double knockout), 1 knockout by a special finish, 2 time up; also the
// kind stored in the win marks.
extern uint32_t RoundKoKind;
// Set by a human button press during the round-end sequence; the waiting states then jump.
extern uint32_t RoundEndSkip;
// 0 undecided, 1 match over, 2 versus draw, 3, 13 and 14 arcade route codes, 255 next round.
extern uint32_t MatchResultCode;
// The loser's character number for the win screen (the winner's is KoCharaNo).
extern uint8_t WinScreenLoserCharaNo;
// The black wipe's counter (0..16) of phases 100 and 101.
extern uint32_t WipeCounter;
// How far the running wipe has come: 0.0 as a wipe starts, 1.0 at its end and while no wipe
// runs (so nothing that waits for a wipe waits for ever).
float BattleWipeProgress();

// The arcade score of the round the player side won.
struct ArcadeScoreRecord {
  uint32_t time_bonus = 0;
  uint32_t life_bonus = 0;
  uint32_t combo_bonus = 0;
  uint32_t perfect_bonus = 0;
  uint32_t total = 0;
};
extern ArcadeScoreRecord ArcadeScore;
// The fade at the end of an arcade match: kind 1 black, 2 white, 100 white then black.
struct ArcadeEndFadeRecord {
  uint32_t kind = 0;
  uint32_t alpha = 0;  // 0..255
};
extern ArcadeEndFadeRecord ArcadeEndFade;

template <class V>
void VisitFields(V& v, ArcadeScoreRecord& r) {
  v("time_bonus", r.time_bonus);
  v("life_bonus", r.life_bonus);
  v("combo_bonus", r.combo_bonus);
  v("perfect_bonus", r.perfect_bonus);
  v("total", r.total);
}
template <class V>
void VisitFields(V& v, ArcadeEndFadeRecord& r) {
  v("kind", r.kind);
  v("alpha", r.alpha);
}

// ---- the phase machine ----
// One step of the phase machine, every battle frame.
void StepBattlePhase();
// 99 with a recording or playing replay (not the dummy's), 5 in training, else 2; the join
// block goes up outside the demo.
void EnterRoundStart();
void StartSkipWipe();
bool AnyPlayerPressedButton();
// Opens the battle's music unless it already plays; the round call's control state.
void StartFightBgm();
// The round reset of the first frame of every round.
void ResetRound(int32_t mode);
void StepHudFactor();
// The fast-forward button during replay playback and CPU against CPU.
void CheckFastForward();
// The wipe of phases 100 (opening) and 101 (closing) at counter c.
void DrawBattleWipe(uint32_t phase, uint32_t c);

// ---- the round end ----
// One step of the KO and round-end sequence; hands the result to EndOfBattleCode.
void StepRoundEnd();
// 1 when the clock ran this frame (0 when a stop held it).
int TickRoundTimer();
// 0 the fight goes on, 1 one team beaten, 2 both, 99 time up.
int CheckRoundOver();
uint8_t DecideKoWinner();
uint8_t DecideTimeUpWinner();
int CountUnsettledCharas();
int IsKnockdownSettled();
int IsPerfectWin(int side);
// For a draw -1 in the deciding round, else 0; for a winner 1 when the win ends the match.
int DecidesMatch(uint8_t winner);
void RecordRoundResult();
void AddWinMark(int side, int32_t kind);
void SettleWinMarks(int side);
void SpawnWinMarkEffect(int side, int32_t wins);
int CheckRoundEndSkip();
int ComputeArcadeScore();
// max(1, floor(((6000 - t) * 0.1 / 600)^2 * 1000)) in single precision, 6000 - t at least 0.
uint32_t ComputeTimeBonus(uint32_t round_frames);
uint32_t ComboBonus(int32_t hits);
int StepArcadeEndFade();
void DrawArcadeEndFade();
void EndNetMatchingRound(uint8_t winner);

// The round initialisation and the end-of-round decision of the battle scene.
void InitBattleRound();
void DecideNextRound();
// The screen fade step of every battle frame (the arcade end fade).
void StepScreenFade();
// Pushes a notice onto the team's notice list.
void ShowNotice(int32_t team, int32_t number);
