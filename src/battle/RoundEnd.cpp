// The round end: knockouts, double knockouts and time up, the round's winner, the poses with
// their network handshakes, the win marks and match points, the arcade score with its end
// fade, and the match result handed to the battle scene.
#include <algorithm>
#include <array>
#include <cstddef>

#include "battle/BattleCommands.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/PlayerInput.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SideLookup.h"
#include "net/NetVSMode.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "training/BattleMenuHooks.h"

uint8_t RoundWinner = 0;
uint8_t MatchLoserFlag = 0;
uint32_t RoundKoKind = 0;
// A latch: once a press has set it, the later waiting states pass at once. State 0 clears it on
// each update of the fight, so a press made while fighting does not count.
uint32_t RoundEndSkip = 0;
uint32_t MatchResultCode = 0;
uint8_t WinScreenLoserCharaNo = 0;
ArcadeScoreRecord ArcadeScore;
ArcadeEndFadeRecord ArcadeEndFade;

namespace {

constexpr uint32_t kPoseWin = 52;
constexpr uint32_t kPoseLose = 248;
// Below the round reset's 30003, above what the fight leaves pending.
constexpr int16_t kPosePriority = 30000;
constexpr uint8_t kKoFlagOut = 0x01;
constexpr uint8_t kKoFlagNoPose = 0x10;
// The two handshakes share bit 0x400 and differ in the low bits, which tells the one after the win
// pose from the one after the time-up's losing pose.
constexpr uint32_t kPoseSyncBits = 0x401;
constexpr uint32_t kTimeUpSyncBits = 0x402;
constexpr uint32_t kKoKindSpecial = 1;
constexpr uint32_t kKoKindTimeUp = 2;
constexpr uint32_t kSpecialFinishA = 20;
constexpr uint32_t kSpecialFinishB = 21;
constexpr uint8_t kTagInvulnerableFrames = 200;
constexpr int kEndFadeLayer = 1022;

bool IsArcade() { return GameMode == kGameModeArcade; }
bool IsArcadeLike() { return GameMode == kGameModeArcade || GameMode == kGameModeRoute2; }
bool IsTraining() { return GameMode == kGameModeTraining; }
bool IsTagModes() { return (GameMode & (kGameModePartnerBit | kGameModeTagBit)) != 0; }
bool GameLinkUp() { return NetVSMode.linkUp == 1; }
// The states set RoundEndWait and test it but do not count it down themselves.
bool Waiting() { return RoundEndWait != 0; }
// The waiting states from the poses on: a human's button press ends them (for good), those
// of a time-up as well as those of a knockout.
bool SkipOrWaiting() { return CheckRoundEndSkip() == 0 && RoundEndWait != 0; }
bool IsDraw() { return RoundWinner == kNoRoundWinner; }
// Falls back to side 0 when no valid side is set, so the result can index SideProgress.
uint8_t PlayerSide() { return LocalPlayerSide < kSideCount ? LocalPlayerSide : 0; }
bool PlayerWon() { return RoundWinner == PlayerSide(); }
// Reads match_point, which AddWinMark does not touch; a value outside the sides gives false.
bool SideAtMatchPoint(uint8_t side) {
  return side < kSideCount && SideWinRecords[side].match_point != 0;
}

SideProgressRecord& PlayerProgress() { return SideProgress[PlayerSide()]; }
// Off the route there are no flags, so each test on the result fails and no special arcade ending
// is chosen.
int32_t PlayerRowFlags() {
  const SideProgressRecord& p = PlayerProgress();
  if (p.route_position < 0 || p.route_position >= kRouteRowCount) return 0;
  return p.route[static_cast<size_t>(p.route_position)].flags;
}
// The special route (route word 51): the side record keeps no route word, so no route is it.
bool OnSpecialRoute() { return false; }

void RaiseSyncBits(uint32_t bits) {
  if (AppJoystick) AppJoystick->NetExtraBitsOut |= bits;
}

template <class F>
void ForEachActive(F&& f) {
  for (BattleChara& c : BattleCharas) {
    if (c.in_use && IsActiveMember(&c.object)) f(c.object);
  }
}
// Active, not standing by, posing allowed for its team.
bool MayPose(const BattleObject& o) {
  return o.standby == 0 && BattleTeams[o.team % kBattleTeamCount].no_pose == 0;
}
// Per team, the members in use and those knocked out (by KO value, or by the KO flag once
// the round end has marked them). A team is beaten when any member is out; in the tag modes
// only when all are (the single-KO rule of a mode is not kept by its launcher yet).
struct TeamKnockouts {
  bool beaten0 = false, beaten1 = false;
};
// With by_flags it relies on the KO flags that CheckRoundOver sets, so that has to have run first.
// All members in use are counted, active or not, because a tag team is beaten only with its whole
// roster.
TeamKnockouts CountKnockouts(bool by_flags) {
  std::array<int, kBattleTeamCount> members{}, out{};
  for (const BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    const size_t t = c.object.team % kBattleTeamCount;
    ++members[t];
    if (by_flags ? (c.object.ko_flags & kKoFlagOut) != 0 : c.object.ko_value != 0) ++out[t];
  }
  // One of two members out beats the team in an ordinary mode but not in a tag mode. The test for
  // members keeps an empty team, 0 out of 0, from counting as beaten.
  auto beaten = [&](size_t t) { return IsTagModes() ? members[t] > 0 && out[t] == members[t] : out[t] > 0; };
  return TeamKnockouts{beaten(0), beaten(1)};
}

// Requests the pose, or marks the character as not posing when it has none.
void RequestPose(BattleObject& o, uint32_t pattern) {
  if (HasPattern(&o, pattern)) {
    RequestPattern(&o, pattern, kPosePriority, 0);
  } else {
    // CountPosing leaves marked characters out, so a character without the pattern does not hold
    // up the states that wait for poses to end.
    o.ko_flags |= kKoFlagNoPose;
  }
}

// Active characters of the filter still in a pattern other than 0, not marked as not posing.
template <class F>
int CountPosing(F&& filter) {
  int n = 0;
  ForEachActive([&](BattleObject& o) {
    // Pattern 0 is taken as a finished pose. A pose that has been requested but not begun looks
    // the same, which is why state 100 sets a wait before state 101 counts.
    if (filter(o) && o.pattern != 0 && (o.ko_flags & kKoFlagNoPose) == 0) ++n;
  });
  return n;
}

void SpawnKoCall(int32_t type, int32_t code) {
  ParticleBlock b{};
  b[2] = type;
  b[3] = code;
  SpawnScreenEffect(b, 255, 0);
}

void AccumulateTeamLife() {
  // Adds to a running total, so it may run once per round. Both winner decisions call it, and
  // StartRoundEnd makes just one of them.
  ForEachActive([](BattleObject& o) { BattleTeams[o.team % kBattleTeamCount].accumulated_life += o.life; });
}

void MarkSpecialKnockouts() {
  if (FinalRoundMarker != 255) return;
  ForEachActive([](BattleObject& o) {
    BattleTeam& team = BattleTeams[o.team % kBattleTeamCount];
    if (IsSpecialKoTarget(&o) && team.special_word == 0) team.special_word = 1;
  });
}

uint32_t WinnerPanelCode() {
  if (IsArcadeLike()) return PlayerWon() ? 0x10 : 0x110;
  if (IsTagModes()) return 0;
  return RoundWinner;
}

// Copies the arcade score into the panel, so ComputeArcadeScore must have run. Setting the slide
// target to exactly 1 is also what makes StepRoundEnd update and draw the panel.
void StartWinnerPresentation() {
  const BattleObject* o = GetSideCharaObject(RoundWinner, 0);
  WinnerPanel = WinnerPanelRecord{WinnerPanelCode(), o ? o->chara_no : 0u, ArcadeScore.life_bonus,
                                  ArcadeScore.time_bonus, ArcadeScore.combo_bonus, ArcadeScore.perfect_bonus,
                                  ArcadeScore.total};
  StartWinnerPanel();
  HudSlideTarget = 1.0f;
}

// The round's accounting for the winner: play time, score, and the arcade counters.
void AccountRound() {
  if (IsDraw()) return;
  BattleTeam& team = BattleTeams[RoundWinner];
  team.play_time += FightFrameCount;
  team.score_total += ArcadeScore.total;
  if (IsArcade()) {
    if (PlayerWon()) {
      if (IsPerfectWin(RoundWinner)) {
        ++PlayerProgress().progress[kProgressPerfect];
        ++RoundBonusCounter;
      }
    } else {
      ++PlayerProgress().progress[kProgressLostRounds];
    }
  }
  if (GameMode == kGameModeRoute2 && PlayerWon()) {
    BattleObject* o = GetSideCharaObject(RoundWinner, 0);
    if (!o) return;
    const int32_t r = RoundKoKind == kKoKindTimeUp ? 1000 : 1000 + 6 * static_cast<int32_t>(ArcadeScore.time_bonus);
    // The recoverable part rises first because it caps life. With a time bonus of 100, r is 1600:
    // recoverable life gains 800, life up to 1600, but no more than the recoverable life.
    o->recoverable_life = std::min(BattleMaxVitality, o->recoverable_life + r / 2);
    o->life = std::min(o->recoverable_life, o->life + r);
  }
}

// The member of the winning side shown on the win screen.
int32_t WinningMember() {
  if (GameMode & kGameModePartnerBit) {
    for (int32_t m = 0; m < 2; ++m) {
      const BattleObject* o = GetSideCharaObject(RoundWinner, m);
      if (o && IsActiveMember(o)) return m;
    }
    return 0;
  }
  if (GameMode & kGameModeTagBit) {
    const int32_t m = RandNext() & 1;
    const BattleObject* o = GetSideCharaObject(RoundWinner, m);
    // Of the two tag partners one is picked at random, and the other is taken instead when the
    // pick is knocked out.
    return o && o->ko_value != 0 ? m ^ 1 : m;
  }
  return 0;
}

// Runs in state 255 and leads to one of three ends: the challenger screen in state 201, the end of
// the match in state 200, or another round through SceneInitRequest.
void DecideMatch() {
  for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) {
    if (BattleCharas[static_cast<size_t>(slot)].in_use) StopCharaSounds(slot);
  }
  if (DemoBattleFlag != 0) {
    MatchResultCode = 1;
  } else {
    // A drawn final round counts as a loss for the player in the arcade-like modes and ends the
    // match with code 2 elsewhere. DecidesMatch is asked again below because RoundWinner may have
    // changed here; with the final round's marker set, the new winner then decides the match.
    if (DecidesMatch(RoundWinner) == -1) {
      if (IsArcadeLike()) {
        RoundWinner = static_cast<uint8_t>(PlayerSide() ^ 1);
      } else {
        MatchResultCode = 2;
      }
    }
    if (DecidesMatch(RoundWinner) == 1) {
      const BattleObject* winner = GetSideCharaObject(RoundWinner, WinningMember());
      const BattleObject* loser = GetSideCharaObject(RoundWinner ^ 1, 0);
      KoCharaNo = winner ? winner->chara_no : 0;
      WinScreenLoserCharaNo = loser ? loser->chara_no : 0;
      MatchLoserFlag = RoundWinner != PlayerSide() ? 1 : 0;
      MatchResultCode = 1;
    }
  }
  // A mark whose effect has not landed yet would still carry its flying offset, so both sides are
  // settled before the scene moves on.
  SettleWinMarks(0);
  SettleWinMarks(1);
  if (IsArcade() && PlayerWon() && UnlockExtraRoute()) {
    if (NetVSMode.matching == 1 && NetVSMode.active == 1) AbortNetVSSession();
    RoundEndState = 201;
    InitChallengerScreen();
    for (CreditRecord& r : CreditRecords) r.join_blocked = 1;
  }
  // A state other than 255 here means the challenger screen has taken over, and the match result
  // must not overwrite it.
  if (RoundEndState != 255) return;
  if (MatchResultCode != 0) {
    RoundEndState = 200;
    return;
  }
  SceneInitRequest = 1;
  // RecordRoundResult sets the marker to 1 when a round is drawn with both sides at match point;
  // here it becomes 255, which makes the coming round the one that decides.
  if (!IsTraining() && FinalRoundMarker == 1) FinalRoundMarker = 255;
  MatchResultCode = 255;
  EndOfBattleCode = static_cast<uint8_t>(MatchResultCode);
  // The next round begins with the frame driver's post-effect pass.
  FrameCaptureRequest = 1;
}

// r is CheckRoundOver's result: 1 for one team beaten, 2 for both, 99 for time up. The state is
// set to 199 first, so that the arcade finish further down can replace it with 220.
void StartRoundEnd(int r) {
  RoundEndState = 199;
  if (r == 99) {
    RoundWinner = DecideTimeUpWinner();
    SpawnKoCall(99, IsDraw() ? 2 : 0);
    RoundKoKind = kKoKindTimeUp;
  } else {
    MarkSpecialKnockouts();
    RoundWinner = DecideKoWinner();
    PendingSlowMotionFrames = 90;
    RoundKoKind = 0;
    if (r == 2) {
      SpawnKoCall(6, 0);
    } else {
      SpawnKoCall(static_cast<int32_t>(LastFinishType), IsPerfectWin(RoundWinner));
      const bool special = LastFinishType == kSpecialFinishA || LastFinishType == kSpecialFinishB;
      if (special) RoundKoKind = kKoKindSpecial;
      if (IsArcade() && special) ++RoundBonusCounter;
      const bool ends_match = SideAtMatchPoint(RoundWinner);
      // An arcade match ending on a win at these route rows, or with the route active, takes the
      // short way through state 220, without poses or winner panel.
      if (IsArcade() && ends_match &&
          (((PlayerRowFlags() & kRouteRowVSScreen) && PlayerWon()) || (OnSpecialRoute() && !PlayerWon()) ||
           (IsRouteActive() && PlayerWon()))) {
        RoundEndState = 220;
      }
    }
  }
  // Nonzero includes -1, so a drawn final round is reported as well. The win marks are recorded
  // later, in state 199 or 220.
  if (DecidesMatch(RoundWinner) != 0) {
    EndNetMatchingRound(RoundWinner);
    CountNetVSResult(RoundWinner);
  }
  RoundEndWait = 10;
  TimeStopFrames = 60;
}

// Runs one state per call. A knockout goes 0, 199, 2, 4, 250, 251, 252, 253, 255. A time up goes
// from 199 to 250 first, then through the poses from 99 to 120 before joining at 251. With a
// network link, states 50, 102 and 121 wait for the sync bits that the state before them raised.
void RunRoundEndState() {
  switch (RoundEndState) {
    case 0: {
      MatchResultCode = 0;
      ArcadeEndFade.alpha = 0;
      RoundEndSkip = 0;
      const int r = CheckRoundOver();
      if (r != 0) StartRoundEnd(r);
      break;
    }
    case 199:
      // The order matters: CountUnsettledCharas locks the characters it sees, and the short
      // circuit keeps it from running before the wait is over.
      if (Waiting() || CountUnsettledCharas() != 0 || KoOverlay.done == 0) break;
      if (RoundKoKind == kKoKindTimeUp) {
        RoundEndState = 250;
        RecordRoundResult();
      } else if (IsKnockdownSettled()) {
        RoundEndState = 2;
        RecordRoundResult();
      }
      break;
    case 2:
      if (Waiting()) break;
      ForEachActive([](BattleObject& o) {
        // Characters marked as not posing, or still turning to the other side, are left alone. In
        // a draw everyone else gets the losing pose.
        if (!MayPose(o) || (o.ko_flags & kKoFlagNoPose) || o.facing != o.draw_facing) return;
        const bool wins = !IsDraw() && o.team == RoundWinner;
        RequestPose(o, wins ? kPoseWin : kPoseLose);
      });
      RoundEndState = 4;
      RoundEndWait = 30;
      break;
    case 4: {
      CheckRoundEndSkip();
      int posing = 0;
      ForEachActive([&](BattleObject& o) {
        if (MayPose(o) && !(o.ko_flags & kKoFlagNoPose) && o.pattern != 0 && HasPattern(&o, kPoseWin)) ++posing;
      });
      if (RoundEndSkip) {
        RoundEndState = 250;
      } else if (posing == 0) {
        if (GameLinkUp()) {
          RaiseSyncBits(kPoseSyncBits);
          RoundEndState = 50;
        } else {
          RoundEndState = 250;
        }
      }
      // Replaces whatever was chosen above, so training leaves this state on its first step and
      // never reaches the score or the match decision.
      if (IsTraining()) {
        RoundEndState = 150;
        RoundEndWait = 201;
      }
      break;
    }
    case 50:
      CheckRoundEndSkip();
      if (RoundEndSkip || ConsumeKeys(kPoseSyncBits)) RoundEndState = 250;
      break;
    case 99:
      if (Waiting()) break;
      RoundEndState = IsDraw() ? 110 : 100;
      break;
    case 100:
      // SkipOrWaiting also reads the buttons. On a skip the wait is ignored, but the pose is still
      // requested before the state jumps to 251.
      if (SkipOrWaiting()) break;
      ForEachActive([](BattleObject& o) {
        if (o.team == RoundWinner && MayPose(o)) RequestPose(o, kPoseWin);
      });
      if (RoundEndSkip) {
        RoundEndState = 251;
      } else {
        RoundEndWait = 10;
        RoundEndState = 101;
      }
      break;
    case 101:
      if (SkipOrWaiting()) break;
      if (RoundEndSkip) {
        RoundEndState = 251;
      } else if (CountPosing([](const BattleObject& o) { return o.team == RoundWinner; }) == 0) {
        if (GameLinkUp()) {
          RaiseSyncBits(kPoseSyncBits);
          RoundEndState = 102;
        } else {
          RoundEndWait = 30;
          RoundEndState = 105;
        }
      }
      break;
    case 102:
      if (CheckRoundEndSkip()) {
        RoundEndState = 251;
      } else if (ConsumeKeys(kPoseSyncBits)) {
        RoundEndWait = 30;
        RoundEndState = 105;
      }
      break;
    case 105:
    case 110:
      if (SkipOrWaiting()) break;
      ForEachActive([](BattleObject& o) {
        // Shared by both ways here: after a win the losers pose, and in a draw, which comes in as
        // state 110, every active character does.
        if (RoundEndState == 110 || o.team != RoundWinner) RequestPose(o, kPoseLose);
      });
      RoundEndState = RoundEndSkip ? 251 : 120;
      break;
    case 120:
      if (SkipOrWaiting()) break;
      if (RoundEndSkip) {
        RoundEndState = 251;
      } else if (CountPosing([](const BattleObject&) { return true; }) == 0) {
        if (GameLinkUp()) {
          RaiseSyncBits(kTimeUpSyncBits);
          RoundEndState = 121;
        } else {
          RoundEndWait = 60;
          RoundEndState = 251;
        }
      }
      break;
    case 121:
      if (CheckRoundEndSkip()) {
        RoundEndState = 251;
      } else if (ConsumeKeys(kTimeUpSyncBits)) {
        RoundEndWait = 60;
        RoundEndState = 251;
      }
      break;
    case 150:
      if (SkipOrWaiting()) break;
      RoundWinner = kNoRoundWinner;
      RoundEndState = 254;
      break;
    case 220:
      // The latch is set by hand so that state 252 goes straight to the fade. Recording and
      // scoring are done here because this way passes by 199 and 250.
      RoundEndWait = 0;
      RecordRoundResult();
      RoundEndSkip = 1;
      ComputeArcadeScore();
      PendingSlowMotionFrames = 180;
      RoundEndState = 252;
      break;
    case 250:
      // The score comes first since the winner panel copies it.
      ComputeArcadeScore();
      if (RoundEndSkip == 0) {
        // Called for its marking of knocked-out characters; the result is not needed any more.
        CheckRoundOver();
        if (!IsDraw()) StartWinnerPresentation();
      }
      if (RoundKoKind == kKoKindTimeUp) {
        RoundEndState = 99;
      } else {
        RoundEndWait = 30;
        RoundEndState = 251;
      }
      break;
    case 251:
      if (SkipOrWaiting()) break;
      AccountRound();
      RoundEndState = 252;
      RoundEndWait = 201;
      break;
    case 252:
      if (SkipOrWaiting()) break;
      // Zero means the fade is complete or that none applies, so modes without one pass through at
      // once.
      if (StepArcadeEndFade() == 0) RoundEndState = 253;
      break;
    case 253:
      RoundEndState = 255;
      break;
    case 255:
      DecideMatch();
      break;
    case 200:
      if (StepArcadeEndFade() != 0) break;
      if (IsArcade() && MatchLoserFlag == 0) {
        const int32_t flags = PlayerRowFlags();
        // The first match wins: a row with both 0x4 and 0x2 gives 13. The codes replace the plain
        // 1 that DecideMatch set.
        if (flags & (0x4 | kRouteRowVSScreen)) {
          MatchResultCode = 13;
        } else if (flags & 0x2) {
          MatchResultCode = 3;
        } else if (flags & 0x8) {
          MatchResultCode = 14;
        }
      }
      EndOfBattleCode = static_cast<uint8_t>(MatchResultCode);
      break;
    case 201:
      UpdateChallengerScreen();
      DrawChallenger();
      if (IsChallengerScreenOver()) EndOfBattleCode = 4;
      break;
    case 254:
      if (Waiting()) break;
      if (IsTraining()) {
        RestartTrainingRound();
      } else {
        SceneInitRequest = 1;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void StepRoundEnd() {
  TickRoundTimer();
  // The clock ticks before the states run, so a timer that reaches 0 is seen as time up in the
  // same call.
  RunRoundEndState();
  if (RoundEndState != 0 && HudSlideTarget == 1.0f) {
    UpdateWinnerPanel();
    DrawWinnerPanel();
  }
}

// Returns 1 when the clock was free to run, even if the timer itself stood still because it is at
// 0, has no speed or is held by a gauge.
int TickRoundTimer() {
  if (BattleTimerRan != 0 || GlobalStopFrames != 0 || BattleClockHold != 0 || RoundEndState != 0) return 0;
  if (RoundTimer > 0 && g_BattleRules.timer_speed != 0 && IsClockHeldByGauge(1) == 0) --RoundTimer;
  return 1;
}

// Returns 2 when both teams are beaten, 1 for one, 99 for time up and 0 while the fight goes on; a
// knockout on the last frame thus goes before the time up. It also marks the active knocked-out
// characters, which DecideKoWinner depends on.
int CheckRoundOver() {
  const TeamKnockouts k = CountKnockouts(false);
  ForEachActive([](BattleObject& o) {
    if (o.ko_value == 0) return;
    o.ko_flags |= kKoFlagOut;
    o.round_over_lock = 1;
    if (!IsTagModes()) return;
    const bool falling = CurrentStance(&o) == 1 && !IsNeutralState(&o) && o.reaction_timer == 0 &&
                         o.reaction_timers[0] >= o.reaction_timers[1];
    // In the tag modes the fight may go on after a knockout, so a member who is falling or able to
    // tag out cannot be hit for 200 frames.
    if (falling || CanTagOut(&o)) {
      o.strike_invulnerable[0] = kTagInvulnerableFrames;
      o.throw_invulnerable = kTagInvulnerableFrames;
    }
  });
  if (k.beaten0 && k.beaten1) return 2;
  if (k.beaten0 || k.beaten1) return 1;
  return RoundTimer == 0 ? 99 : 0;
}

uint8_t DecideKoWinner() {
  AccumulateTeamLife();
  const TeamKnockouts k = CountKnockouts(true);
  if (k.beaten0 && !k.beaten1) return 1;
  if (k.beaten1 && !k.beaten0) return 0;
  // Both teams beaten, or neither by the flags, gives no winner.
  return kNoRoundWinner;
}

uint8_t DecideTimeUpWinner() {
  AccumulateTeamLife();
  uint8_t winner = kNoRoundWinner;
  bool found = false;
  int32_t best = 0;
  // The highest life wins and a tie at the top gives no winner, but a later, higher value still
  // takes over: 300, 300, 500 goes to the team with 500.
  ForEachActive([&](BattleObject& o) {
    if (o.ko_value != 0) return;
    if (!found) {
      if (o.life < 0) return;
      found = true;
      best = o.life;
      winner = static_cast<uint8_t>(o.team);
    } else if (o.life > best) {
      best = o.life;
      winner = static_cast<uint8_t>(o.team);
    } else if (o.life == best) {
      winner = kNoRoundWinner;
    }
  });
  return winner;
}

int CountUnsettledCharas() {
  int n = 0;
  ForEachActive([&](BattleObject& o) {
    // The first sight of a character without the lock sets it and counts as unsettled, so it can
    // pass on the next call at the earliest. Knocked-out characters are not judged by their
    // pattern here; IsKnockdownSettled does that.
    if (o.round_over_lock == 0) {
      o.round_over_lock = 1;
      ++n;
    } else if (o.ko_flags == 0 && (o.pattern != 0 || o.pattern_request != kNoRequest)) {
      ++n;
    }
  });
  return n;
}

int IsKnockdownSettled() {
  bool any = false, settled = true;
  ForEachActive([&](BattleObject& o) {
    if ((o.ko_flags & kKoFlagOut) == 0) return;
    any = true;
    if ((o.ko_flags & kKoFlagNoPose) == 0 && !IsNeutralState(&o)) settled = false;
  });
  // With nobody marked as out the answer is 0, not a vacuous yes.
  return any && settled ? 1 : 0;
}

int IsPerfectWin(int side) {
  if (IsTagModes()) {
    int full = 0;
    for (const BattleChara& c : BattleCharas) {
      if (c.in_use && c.object.team == side && c.object.life == BattleMaxVitality) ++full;
    }
    // A tag side needs two members at full life; in the other modes the first member alone
    // decides.
    return full >= 2 ? 1 : 0;
  }
  const BattleObject* o = GetSideCharaObject(side, 0);
  return o && o->life == BattleMaxVitality ? 1 : 0;
}

// 1 means this winner takes the match, 0 that another round follows, and -1 that the final round
// was drawn, which DecideMatch resolves by mode.
int DecidesMatch(uint8_t winner) {
  if (winner == kNoRoundWinner) return FinalRoundMarker == 255 ? -1 : 0;
  return FinalRoundMarker == 255 || SideAtMatchPoint(winner) ? 1 : 0;
}

void RecordRoundResult() {
  if (IsTraining()) return;
  auto mark = [](int side) {
    // Read before AddWinMark raises it, so the effect gets the index of the new mark: 0 for a
    // side's first win.
    const int32_t before = SideWinRecords[static_cast<size_t>(side)].rounds_won;
    AddWinMark(side, static_cast<int32_t>(RoundKoKind));
    SpawnWinMarkEffect(side, before);
  };
  if (!IsDraw()) {
    mark(RoundWinner);
    return;
  }
  for (int side = 0; side < kSideCount; ++side) {
    // In a draw both sides gain a mark, except one already at match point, so a draw does not
    // complete a win.
    if (!SideAtMatchPoint(static_cast<uint8_t>(side))) mark(side);
  }
  if (SideAtMatchPoint(0) && SideAtMatchPoint(1) && FinalRoundMarker != 255) FinalRoundMarker = 1;
}

// A new mark carries kWinMarkFlying until its effect settles it, so the HUD shows it only
// once the flying mark has landed.
void AddWinMark(int side, int32_t kind) {
  if (side < 0 || side >= kSideCount) return;
  SideWinRecord& r = SideWinRecords[static_cast<size_t>(side)];
  // Wins beyond the table overwrite the last mark, while rounds_won goes on counting.
  const int32_t index = std::clamp(r.rounds_won, 0, kWinMarkCount - 1);
  r.marks[static_cast<size_t>(index)] = kind + kWinMarkFlying;
  ++r.rounds_won;
}

void SettleWinMarks(int side) {
  if (side < 0 || side >= kSideCount) return;
  for (int32_t& mark : SideWinRecords[static_cast<size_t>(side)].marks) {
    // Marks below the offset are left alone, so settling twice changes nothing.
    if (mark >= kWinMarkFlying) mark -= kWinMarkFlying;
  }
}

void SpawnWinMarkEffect(int side, int32_t wins) {
  ParticleBlock b{};
  b[0] = side;
  b[1] = wins;
  SpawnParticleEffect(b, 300, 0, nullptr);
}

// In network versus the skip reads the exchanged battle key states, which both peers hold on
// the same frame; a local pad read would let one peer run past the pose handshake alone.
int CheckRoundEndSkip() {
  if (RoundEndSkip != 0) return 1;
  uint32_t pressed = 0;
  if (IsNetVersusReady()) {
    for (int pad = 0; pad < kSideCount; ++pad) {
      const PadKeyState* state = GetPadKeyStateBlock(pad, kPadKindBattle);
      uint32_t p = 0;
      if (state) GetKeyMasks(*state, nullptr, &p);
      // Either side's press ends the waiting for both peers.
      pressed |= p;
    }
  } else {
    uint8_t direction = 0;
    ReadAnyPlayerButton(&direction, &pressed, nullptr);
  }
  if (pressed != 0) RoundEndSkip = 1;
  return static_cast<int>(RoundEndSkip);
}

// Takes the last row whose threshold the hits reach and adds the hits beyond it: 6 hits use the
// row for 5 and give 301, 12 give 502. The rows must stay in ascending order. From 90 hits on the
// closing row applies, and its -1 adds one more: 95 gives 800 + 1 + 95 = 896.
uint32_t ComboBonus(int32_t hits) {
  struct Row {
    int32_t threshold, value;
  };
  static constexpr std::array<Row, 18> kRows{{{0, 0},     {1, 666},   {2, 100},   {3, 200},  {5, 300},  {7, 400},
                                              {10, 500},  {14, 550},  {18, 580},  {20, 600}, {24, 620}, {28, 650},
                                              {32, 680},  {40, 700},  {50, 720},  {70, 750}, {90, 780}, {-1, 800}}};
  if (hits <= 0) return 0;
  Row row = kRows.back();
  if (hits < 90) {
    for (const Row& r : kRows) {
      if (r.threshold >= 0 && r.threshold <= hits) row = r;
    }
  }
  return static_cast<uint32_t>(std::clamp(row.value - row.threshold + hits, 0, 9999));
}

uint32_t ComputeTimeBonus(uint32_t round_frames) {
  // Past 6000 frames (no time limit, or a clock held by freezes) the square would grow again
  // and at last overflow the conversion: the remaining time stops at 0.
  const int64_t left = std::max<int64_t>(0, 6000 - static_cast<int64_t>(round_frames));
  // The bonus is the square of the remaining share times 1000: after 3000 frames half is left,
  // which gives 250. An immediate win gives 1000, and the result does not fall below 1.
  float v = static_cast<float>(left) * 0.1f;
  v = v / 600.0f;
  v = v * v;
  v = v * 1000.0f;
  return static_cast<uint32_t>(std::max(1, static_cast<int32_t>(v)));
}

int ComputeArcadeScore() {
  ArcadeScore = ArcadeScoreRecord{};
  // The record is cleared before this test, so a loss, another mode or the final round after a
  // draw leaves all bonuses at 0.
  if (!PlayerWon() || !IsArcadeLike() || FinalRoundMarker == 255) return 0;
  const BattleObject& o = BattleCharas[RoundWinner].object;
  const float ratio =
      BattleMaxVitality == 0 ? 0.1f : static_cast<float>(o.life) / static_cast<float>(BattleMaxVitality);
  ArcadeScore.life_bonus = static_cast<uint32_t>(static_cast<int32_t>(ratio * 600.0f));
  if (o.life == BattleMaxVitality) {
    // Two route positions make one step, up to ten: position 6 gives (3 + 3) * 50 = 300, and the
    // most is 650.
    const int32_t stage = std::min(PlayerProgress().route_position / 2, 10);
    ArcadeScore.perfect_bonus = static_cast<uint32_t>((stage + 3) * 50);
  }
  ArcadeScore.time_bonus = ComputeTimeBonus(FightFrameCount);
  ArcadeScore.combo_bonus = ComboBonus(static_cast<int32_t>(BattleTeams[RoundWinner].max_hits));
  ArcadeScore.total =
      ArcadeScore.combo_bonus + ArcadeScore.perfect_bonus + ArcadeScore.life_bonus + ArcadeScore.time_bonus;
  return 1;
}

// Returns 1 while the fade runs and 0 when it is full or does not apply. The kind is chosen anew
// on each call but alpha is kept, so the call in state 200 finds a fade completed in state 252 and
// passes at once. Steps of 8 take 32 calls, steps of 4 take 64.
int StepArcadeEndFade() {
  ArcadeEndFade.kind = 0;
  if (IsDraw() || GameMode != kGameModeArcade) return 0;
  const int32_t flags = PlayerRowFlags();
  const SideProgressRecord& p = PlayerProgress();
  uint32_t step = 0;
  if (p.route_flag != kRouteFlagActive && (flags & 0xE) && PlayerWon() && SideAtMatchPoint(RoundWinner) &&
      DemoBattleFlag == 0) {
    ArcadeEndFade.kind = (flags & 0x4) ? 2 : 1;
    step = 8;
  } else if ((p.route_flag == kRouteFlagActive && PlayerWon() && SideAtMatchPoint(RoundWinner)) ||
             (OnSpecialRoute() && !PlayerWon() && SideAtMatchPoint(RoundWinner) && !(flags & kRouteRowVSScreen))) {
    ArcadeEndFade.kind = 100;
    step = 4;
  } else {
    return 0;
  }
  ArcadeEndFade.alpha = std::min<uint32_t>(ArcadeEndFade.alpha + step, 255);
  return ArcadeEndFade.alpha < 255 ? 1 : 0;
}

void DrawArcadeEndFade() {
  const uint32_t a = ArcadeEndFade.alpha;
  if (a == 0) return;
  uint32_t colour = a << 24 | 0xFFFFFFu;
  if (ArcadeEndFade.kind == 1) {
    colour = a << 24;
  } else if (ArcadeEndFade.kind == 100) {
    const uint32_t twice = 2 * a;
    const uint32_t grey = 510 - twice;
    // Kind 100 fades to white in its first half and from white to black in the second. Alpha 100
    // gives white at 200, alpha 200 an opaque grey of 110, and alpha 255 black.
    colour = twice <= 255 ? twice << 24 | 0xFFFFFFu : 0xFF000000u | grey << 16 | grey << 8 | grey;
  }
  GameDrawColorRect(0, 0, 640, 480, colour, kEndFadeLayer);
}

void StepScreenFade() { DrawArcadeEndFade(); }

void EndNetMatchingRound(uint8_t winner) {
  // Concerns a running search for an opponent with no link made yet; a linked match is left alone.
  if (NetVSMode.matching != 1 || NetVSMode.active != 1 || NetVSMode.linkUp != 0) return;
  const SideProgressRecord& p = PlayerProgress();
  if (winner == PlayerSide()) {
    // A win stops the search only on the last stage: at position 7 of 8, 7 + 1 reaches the stage
    // count. Before that the search continues into the next battle.
    if (p.route_position + 1 >= p.stage_count) AbortNetVSSession();
    return;
  }
  // A lost or drawn battle stops the search as the abort does.
  AbortNetVSSession();
}
