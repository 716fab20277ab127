// The damage of a hit through its steps, the combo correction and hit count, the circuit both
// sides gain, the score table and the finish kind.
#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleHits.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSetup.h"
#include "battle/GaugeTestSupport.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace {

// Slot 0 hits slot 1 in these tests. SetUp brings the factors of the damage to a state in which a
// base of 1000 gives exactly 1000, so a test changes one of them and reads its effect directly.
class Damage : public fixture::GaugeFixture {
 protected:
  // The base class prepares the battle first and the values here are laid over it; the other way
  // round they could be lost.
  void SetUp() override {
    GaugeFixture::SetUp();
    NeutralType();
    BattleMaxVitality = 11400;
    for (int slot = 0; slot < 2; ++slot) Chara(slot).frame_record = nullptr;  // standing
  }
  int32_t Hit(int32_t base, int32_t final = 1) { return CalcDamage(&Chara(0), &Chara(1), base, final); }
  // The counter only grows while a test runs, so tests compare it before and after a hit to see
  // whether the damage used a random number.
  uint32_t Draws() const { return g_RandomStreams.draw_count; }
};

TEST_F(Damage, ReferenceHitIsTheBase) { EXPECT_EQ(Hit(1000), 1000); }

TEST_F(Damage, LevelsLifeQuartersCombosAndCorrections) {
  struct Case {
    const char* name;
    int32_t level;
    int32_t life;
    int16_t hits;
    int16_t correction;
    int32_t want;
  };
  // The factor P starts at 32 and is divided by 32. The lives 8549, 5699 and 2849 are one below
  // three, two and one quarters of 11400 and take 1, 2 and 3 off P. Each combo hit takes 1 more:
  // ten hits give 1000 × 22 / 32 = 687, cut from 687.5. Forty hits would go below zero, so P stops
  // at 1.
  const Case cases[] = {
      {"level 0", 0, 11400, 0, 0, 400},
      {"level 1", 1, 11400, 0, 0, 750},
      {"level 3", 3, 11400, 0, 0, 1250},
      {"level 4", 4, 11400, 0, 0, 1800},
      {"second quarter", 2, 8549, 0, 0, 968},  // 31/32
      {"third quarter", 2, 5699, 0, 0, 937},   // 30/32
      {"last quarter", 2, 2849, 0, 0, 906},    // 29/32
      {"ten hits", 2, 11400, 10, 0, 687},      // 22/32
      {"thirty hits", 2, 11400, 30, 0, 62},    // 2/32
      {"P' floor 1", 2, 11400, 40, 0, 31},     // 1/32
      {"correction 50", 2, 11400, 0, 50, 500},
      {"correction and hits", 2, 11400, 16, 50, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleRules.damage_level = c.level;
    // Level, life, hits and correction are all set in each turn, because they stay in the global
    // state after a case.
    Chara(1).life = c.life;
    ComboDisplay& combo = CurrentCombo(0);
    combo.hits = c.hits;
    combo.correction = c.correction;
    EXPECT_EQ(Hit(1000), c.want);
  }
}

TEST_F(Damage, ComboCorrectionModes) {
  struct Case {
    const char* name;
    int16_t start;
    int32_t value;
    int32_t mode;
    int16_t want;
  };
  // A correction of 0 means that there is none and counts as 100 percent, so subtracting 30 from
  // it gives 70. The floor is 1 for that reason: 20 - 50 stored as 0 would restore full damage.
  const Case cases[] = {
      {"minimum from none", 0, 80, 0, 80},   {"minimum keeps lower", 60, 80, 0, 60},
      {"minimum takes lower", 90, 80, 0, 80}, {"multiply from none", 0, 80, 1, 80},
      {"multiply", 50, 80, 1, 40},            {"subtract from none", 0, 30, 2, 70},
      {"subtract floor 1", 20, 50, 2, 1},     {"multiply floor 1", 1, 50, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentCombo(0).correction = c.start;
    ApplyComboCorrection(&Chara(0), c.value, c.mode);
    EXPECT_EQ(CurrentCombo(0).correction, c.want);
    // The team's shown value has to follow the combo's in all three modes.
    EXPECT_EQ(BattleTeams[0].shown_correction, c.want);
  }
}

TEST_F(Damage, StanceFactorsAndTheKnockoutReaction) {
  BattleTypeParam& t = BattleTypeParams[0];
  t.DamageVal_Ground = 0.9f;
  EXPECT_EQ(Hit(1000), 900);
  Chara(1).reaction_vector = 98;
  // The knockout factor 0.42 takes the place of the stance factor 0.9. Multiplied together they
  // would give 378.
  EXPECT_EQ(Hit(1000), 420);
  Chara(1).reaction_vector = 0;
  // A hit stun of -3 has the same effect as the knockout reaction, while -2 is back at the stance
  // factor.
  Chara(1).hit_stun = -3;
  EXPECT_EQ(Hit(1000), 420);
  Chara(1).hit_stun = -2;
  EXPECT_EQ(Hit(1000), 900);
}

TEST_F(Damage, ZeroAndSmallBases) {
  uint32_t before = Draws();
  EXPECT_EQ(Hit(0), 0);
  EXPECT_EQ(Draws() - before, 1u);  // d <= 0 draws even for a base of 0
  Chara(1).reaction_vector = 98;
  // The damage is random here, from 1 to 10, so one hit would say little about its bounds. A
  // positive base thus still does some damage after the knockout factor took it to 0.
  for (int i = 0; i < 20; ++i) {
    before = Draws();
    const int32_t d = Hit(2);  // 2 × 0.42 truncates to 0
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 10);
    EXPECT_EQ(Draws() - before, 1u);
  }
  // A base that the level factor takes to 0 stays 0 (and still draws).
  g_BattleRules.damage_level = 0;
  before = Draws();
  // 1 × 0.4 is cut to 0 before the knockout factor is applied, and such a hit does not get the
  // random minimum.
  EXPECT_EQ(Hit(1), 0);
  EXPECT_EQ(Draws() - before, 1u);
  before = Draws();
  EXPECT_EQ(Hit(100), 16);  // 40 × 0.42
  EXPECT_EQ(Draws() - before, 0u);
}

TEST_F(Damage, ArcadeRouteRaisesCpuDamage) {
  GameMode = kGameModeArcade;
  LocalPlayerSide = 1;  // the attacker in slot 0 is the CPU side
  // The raise follows the route position of the local player's side, which is the side being hit,
  // not that of the attacker.
  SideProgress[1].route_position = 10;
  // 1000 + 10 × 0.03 × 1000 in f32 (299.99998, so 299) = 1299, P = 32 + 2 = 34:
  // 1299 × 34 / 32 = 1380.
  EXPECT_EQ(Hit(1000), 1380);
  // The event flag switches off both the route raise and the change of P, and so gives the plain
  // base.
  ArcadeEventFlag = 1;
  EXPECT_EQ(Hit(1000), 1000);
  ArcadeEventFlag = 0;
  SideProgress[1].route_position = 0;
  // At route position 0 the raise is 0 and P is 30: 1000 × 30 / 32 = 937.5, cut to 937.
  EXPECT_EQ(Hit(1000), 937);  // P = 30
}

TEST_F(Damage, ReduceDamageWindowAndBanner) {
  // The window belongs to the side that is hit. While it is open, 70 percent of the damage goes
  // through, the use is noted, and the banner appears on that side.
  BattleCharas[1].reduce_damage.state = kReduceOpen;
  EXPECT_EQ(Hit(1000, 0), 700);
  EXPECT_EQ(BattleCharas[1].reduce_damage.used, 1);
  EXPECT_EQ(NoticeLists[1].banner.kind, kReduceOpen);
  BattleCharas[1].reduce_damage.state = kReduceCoolDown;
  // In the cool down the damage is full but the banner still comes. The 5 set here shows that its
  // entrance starts again from 0.
  NoticeLists[1].banner.entrance = 5;
  EXPECT_EQ(Hit(1000, 0), 1000);
  EXPECT_EQ(NoticeLists[1].banner.kind, kReduceCoolDown);
  EXPECT_EQ(NoticeLists[1].banner.entrance, 0u);
}

TEST_F(Damage, ChainPenaltyCorrectsTheCombo) {
  Chara(0).reverse_beat_penalty = 5000;  // 72 percent
  EXPECT_EQ(Hit(1000), 720);
  // The penalty is written into the combo as its correction, so it lowers this hit and stays for
  // those that follow.
  EXPECT_EQ(CurrentCombo(0).correction, 72);
}

TEST_F(Damage, RegisterComboHitCountsAndMarks) {
  VdxAttack attack{};
  attack.ATHS = 90;
  attack.ATHT = 0;
  BattleObject& victim = Chara(1);
  RegisterComboHit(&Chara(0), &attack, &victim);
  EXPECT_EQ(CurrentCombo(0).hits, 1);
  EXPECT_EQ(CurrentCombo(0).correction, 90);
  // The mark on the victim is passed to the combo with the next hit that counts.
  victim.recovery_window_mark = 1;
  RegisterComboHit(&Chara(0), &attack, &victim);
  EXPECT_EQ(CurrentCombo(0).hits, 2);
  EXPECT_EQ(CurrentCombo(0).mark, 1);
  // With these two flag bits set, the hit is counted neither in the combo nor in the team's total.
  attack.ATF1 = 0x20 | 0x4;
  RegisterComboHit(&Chara(0), &attack, &victim);
  EXPECT_EQ(CurrentCombo(0).hits, 2);
  EXPECT_EQ(BattleTeams[0].total_hits, 2u);
  attack.ATF1 = 0;
  // Throw protection keeps the hit out of the combo but not out of the total, so the two counters
  // part here: 2 and 3.
  victim.throw_protection = 1;
  RegisterComboHit(&Chara(0), &attack, &victim);
  EXPECT_EQ(CurrentCombo(0).hits, 2);
  EXPECT_EQ(BattleTeams[0].total_hits, 3u);
}

TEST_F(Damage, CircuitGainOnHitAndGuard) {
  MC_PlusHoseiStart = 1.0f;  // no float scale raise
  BattleTypeParam& t = BattleTypeParams[0];
  t.MC_GuardPlus = 1;
  t.IsExGuard = 1;
  struct Case {
    const char* name;
    int32_t a;
    int32_t guarded;
    bool victim_ex;
    // The factor is out of 256, so 128 halves the attacker's gain on a hit from 1000 to 500.
    uint16_t attacker_break_factor;  // 0: not broken
    uint16_t victim_break_factor;
    int32_t want_attacker;
    int32_t want_victim;
  };
  // On a hit the victim gains 30 percent of the value. On guard the attacker gets 85 percent and
  // the victim 15, and an ex guard adds 350 to that. A broken victim loses the normal part but
  // keeps the 350. A value of 0 gives the attacker nothing, while the victim still gains a fixed
  // amount.
  const Case cases[] = {
      {"hit", 1000, 0, false, 0, 0, 1000, 300},
      {"hit without gain value", 0, 0, false, 0, 0, 0, 111},
      {"hit, attacker broken", 1000, 0, false, 128, 0, 500, 300},
      {"hit, victim broken", 1000, 0, false, 0, 128, 1000, 0},
      {"guard", 1000, 1, false, 0, 0, 850, 150},
      {"guard, no value", 0, 1, false, 0, 0, 0, 89},
      {"ex guard", 1000, 1, true, 0, 0, 850, 500},
      {"ex guard, no value", 0, 1, true, 0, 0, 0, 150},
      {"guard, attacker broken", 1000, 1, false, 128, 0, 450, 150},
      {"broken ex guard", 1000, 1, true, 0, 128, 850, 350},
      {"broken guard", 1000, 1, false, 0, 128, 850, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattleObject& a = Chara(0);
    BattleObject& v = Chara(1);
    a.magic_circuit = v.magic_circuit = 0;
    // A circuit counts as broken while its timer runs, so the timer is set along with the factor.
    a.circuit_break_timer = c.attacker_break_factor ? 100 : 0;
    a.circuit_gain_factor = c.attacker_break_factor;
    v.circuit_break_timer = c.victim_break_factor ? 100 : 0;
    v.circuit_gain_factor = c.victim_break_factor;
    v.ex_guard_state = c.victim_ex ? kExGuardOpen : 0;
    // The victim comes before the attacker here, the reverse of the order in CalcDamage.
    GainOnHit(c.a, c.guarded, &v, &a);
    EXPECT_EQ(a.magic_circuit, c.want_attacker);
    EXPECT_EQ(v.magic_circuit, c.want_victim);
  }
  Chara(0).magic_circuit = 0;
  Chara(0).circuit_break_timer = 0;
  // The combo's own percentage also scales the attacker's gain, here 1000 to 500.
  CurrentCombo(0).gain_percent = 50;
  GainOnHit(1000, 0, &Chara(1), &Chara(0));
  EXPECT_EQ(Chara(0).magic_circuit, 500);
}

TEST_F(Damage, ScaleByCircuitRaisesWithTheFloatScale) {
  MC_PlusHoseiStart = 0.5f;
  MC_PlusHoseiMax = 1.0f;
  BattleObject& o = Chara(1);
  o.float_scale = 0.25f;
  EXPECT_EQ(ScaleByCircuit(300, &o), 300);
  o.float_scale = 0.75f;
  EXPECT_EQ(ScaleByCircuit(300, &o), 450);  // 300 × (1 + 0.25 / 0.5)
  MC_PlusHoseiStart = 1.0f;  // a start of 1.0 never raises
  EXPECT_EQ(ScaleByCircuit(300, &o), 300);
}

TEST_F(Damage, ScoreTableAndWhenScoreCounts) {
  const struct {
    int32_t damage;
    int32_t score;
  } rows[] = {{0, 1}, {99, 1}, {100, 2}, {299, 4}, {499, 8}, {699, 10}, {899, 15},
              {999, 20}, {1199, 30}, {1499, 50}, {1999, 80}, {2000, 100}};
  // The rows stand on the upper edges of the damage ranges: 99 still scores 1 and 100 scores 2.
  // From 2000 on the score shown is 100.
  for (const auto& r : rows) EXPECT_EQ(ScoreForDamage(r.damage), r.score) << r.damage;
  GameMode = kGameModeArcade;
  // 1000 lies between the rows 999 and 1199 and scores 30. The three later calls add nothing: a
  // CPU attacker, a locked score and a mode other than arcade each stop it. Each bar is lifted
  // before the next is set, so one alone is at work.
  AddScore(&Chara(0), 1000);
  EXPECT_EQ(BattleTeams[0].score, 30u);
  Chara(0).cpu = 1;
  AddScore(&Chara(0), 1000);
  Chara(0).cpu = 0;
  ScoreLockWord = 255;
  AddScore(&Chara(0), 1000);
  ScoreLockWord = 0;
  GameMode = kGameModeVersus;
  AddScore(&Chara(0), 1000);
  EXPECT_EQ(BattleTeams[0].score, 30u);
}

TEST_F(Damage, KnockoutsInTrainingAndForStandbyMembers) {
  EXPECT_EQ(KoAllowed(&Chara(1), 0), 1);
  // A member standing by cannot be knocked out, whatever the mode.
  Chara(1).standby = 1;
  EXPECT_EQ(KoAllowed(&Chara(1), 0), 0);
  Chara(1).standby = 0;
  GameMode = kGameModeTraining;
  // In training the LIFE setting decides: 0 rules out a knockout and 4 allows it.
  TrainingSettings.LIFE = 0;
  EXPECT_EQ(KoAllowed(&Chara(1), 0), 0);
  TrainingSettings.LIFE = 4;
  EXPECT_EQ(KoAllowed(&Chara(1), 0), 1);
}

TEST_F(Damage, FinishKindIsKeptAsTheLastOne) {
  // 99 is no result of the call, so the check below shows that the kind was stored as well as
  // returned.
  LastFinishType = 99;
  EXPECT_EQ(GetFinishKind(&Chara(0)), kFinishKindNormal);  // no finish list
  EXPECT_EQ(LastFinishType, static_cast<uint32_t>(kFinishKindNormal));
}

}  // namespace
