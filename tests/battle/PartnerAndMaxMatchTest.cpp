// The shipped set's partnered fighter and its MAX style, through the real battle frame with a
// player on side 0: the partner follows its point character and attacks when called in by
// "0202D", the CPU calls its own partner in, and a full circuit of the MAX style puts the
// fighter into the MAX mode that the HUD's circuit gauge shows; the heat style's activation
// lights its fighter up for a moment, not for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/EffectObjects.h"
#include "battle/SampleMatch.h"
#include "fixtures/SampleSet.h"
#include "fixtures/SampleSetPartner.h"
#include "scenes/GameMode.h"

namespace match {
namespace {

constexpr uint32_t kButtonD = 1u << 3;
constexpr uint32_t kCallPose = 53;
constexpr uint8_t kMaxMode = 2;
constexpr int kPointSlot = 0, kPartnerSlot = 2;

fixture::SessionSetup ShippedSet(uint32_t game_mode, std::array<bool, 2> cpu, std::array<int32_t, 2> character,
                                 std::array<uint32_t, 2> style) {
  fixture::SessionSetup setup = fixture::Played(game_mode, cpu, style);
  setup.characters = character;
  setup.partner_slots = true;
  setup.files = fixture::SampleSetBattleFiles();
  return setup;
}

BattleObject& Slot(int slot) { return BattleCharas[static_cast<size_t>(slot)].object; }

// Whether an effect object of the partner is out (its shot).
bool PartnerEffectOut() {
  for (const BattleEffect& e : BattleEffects) {
    if (e.in_use && e.object.owner == &Slot(kPartnerSlot)) return true;
  }
  return false;
}

// Side 0's pad for a fighter that walks in, then plays the A, B, C chain again and again (its
// hits fill the circuit), with `activation` pressed in the pause after each chain; the
// buttons as the suite's key map has them.
struct ChainButtons {
  uint32_t a, b, c, activation;
};
RawPadState ChainPad(int frames_into_fight, const ChainButtons& k) {
  RawPadState pad{};
  const int32_t apart = Slot(1).x - Slot(0).x;
  if ((apart < 0 ? -apart : apart) > 70 * 128) {
    pad.direction = pad::kForward;
    return pad;
  }
  const int beat = frames_into_fight % 36;
  pad.buttons = beat < 3                  ? k.a
                : beat >= 10 && beat < 13 ? k.b
                : beat >= 20 && beat < 23 ? k.c
                : beat >= 30 && beat < 33 ? k.activation
                                          : 0;
  return pad;
}

// ---- the partner, called by the player

class PartnerCallByPlayer : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    OpenSession(ShippedSet(kGameModeVersusCpu, {false, true}, {fixture::kSampleSetPartneredChara, 11}, {0, 0}));
  }
};

// The call's command, one element per few frames: neutral, down, neutral, down, then D.
struct Element {
  uint32_t direction, buttons;
};
const Element kCall[] = {{pad::kNeutral, 0}, {pad::kDown, 0}, {pad::kNeutral, 0}, {pad::kDown, 0}, {pad::kNeutral, kButtonD}};
constexpr int kElementFrames = 3;
constexpr int kCallAfter = 40;  // frames into the fight

TEST_F(PartnerCallByPlayer, ThePartnerFollowsAndAttacksWhenCalledIn) {
  int fight = -1, pose_at = -1, attack_at = -1, shot_at = -1;
  int32_t farthest = 0;
  MatchOptions o;
  o.render = false;
  o.frames = 900;
  o.before_frame = [&](int frame) {
    Pads()[0] = {};
    if (fight < 0) return;
    const int at = (frame - fight - kCallAfter) / kElementFrames;
    if (frame - fight >= kCallAfter && at < static_cast<int>(std::size(kCall))) {
      Pads()[0].direction = kCall[at].direction;
      Pads()[0].buttons = kCall[at].buttons;
    }
  };
  o.after_frame = [&](int frame) {
    if (fight < 0 && BattleClockHold == 0) fight = frame;
    if (fight < 0) return;
    const int32_t apart = Slot(kPartnerSlot).x - Slot(kPointSlot).x;
    farthest = std::max(farthest, apart < 0 ? -apart : apart);
    if (pose_at < 0 && Slot(kPointSlot).pattern == kCallPose) pose_at = frame;
    if (pose_at >= 0 && attack_at < 0 && Slot(kPartnerSlot).pattern == fixture::kPartnerCallPattern) attack_at = frame;
    if (attack_at >= 0 && shot_at < 0 && PartnerEffectOut()) shot_at = frame;
  };
  Run(o);
  ASSERT_GE(fight, 0) << "the fight never started";
  ASSERT_TRUE(BattleCharas[kPartnerSlot].in_use) << "the partner was not loaded";
  EXPECT_EQ(BattleTeams[0].partner_present, 1u);
  EXPECT_FALSE(BattleCharas[3].in_use) << "the other side's entry names no partner";
  // It keeps near its point character on the stage, not off it.
  EXPECT_LE(farthest, 300 * 128 + 64 * 128);
  ASSERT_GE(pose_at, 0) << "\"0202D\" did not start the call pose";
  EXPECT_LE(pose_at - fight, kCallAfter + kElementFrames * static_cast<int>(std::size(kCall)) + 2);
  ASSERT_GE(attack_at, 0) << "the called partner did not attack";
  EXPECT_LE(attack_at - pose_at, 3);
  EXPECT_GE(shot_at, 0) << "the partner's attack fired nothing";
}

// ---- the partner, called by the CPU

class PartnerCallByCpu : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    OpenSession(ShippedSet(kGameModeCpuVersusCpu, {true, true},
                           {fixture::kSampleSetPartneredChara, fixture::kSampleSetPartneredChara}, {0, 0}));
  }
};

TEST_F(PartnerCallByCpu, TheCpuCallsItsPartnerInWhoAttacks) {
  int calls = 0, attacks = 0;
  std::array<uint32_t, 4> last{};
  MatchOptions o;
  o.render = false;
  o.frames = 1500;  // as long as a sanitizer build runs it
  o.after_frame = [&](int) {
    for (int slot = 0; slot < 4; ++slot) {
      const uint32_t pattern = Slot(slot).pattern;
      const bool started = pattern != last[static_cast<size_t>(slot)];
      if (started && slot < 2 && pattern == kCallPose) ++calls;
      if (started && slot >= 2 && pattern == fixture::kPartnerCallPattern) ++attacks;
      last[static_cast<size_t>(slot)] = pattern;
    }
  };
  Run(o);
  EXPECT_GE(calls, 1) << "neither CPU called its partner in";
  EXPECT_GE(attacks, 1) << "no partner attacked";
}

// ---- the MAX style

class MaxStyle : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    OpenSession(ShippedSet(kGameModeVersusCpu, {false, true}, {11, 0}, {fixture::kSampleSetMaxStyle, 0}));
  }
  // The pixels of the circuit gauge's caption on side 0 (the digits in the normal mode, the
  // mode's label in MAX).
  static std::vector<uint32_t> CircuitCaption() {
    const std::vector<uint32_t> frame = FramePixels();
    std::vector<uint32_t> caption;
    for (int y = 446; y < 474; ++y)
      for (int x = 100; x < 228; ++x) caption.push_back(frame[static_cast<size_t>(y) * 640 + x]);
    return caption;
  }
};

TEST_F(MaxStyle, AFullCircuitEntersMaxWhichTheGaugeShows) {
  constexpr int kShownAfter = 20;  // frames into the mode when the gauge is looked at
  int fight = -1, max_at = -1;
  int32_t before = 0;
  uint8_t shown_mode = 0;
  std::vector<uint32_t> normal_caption, max_caption;
  MatchOptions o;
  o.frames = 1500;  // as long as a sanitizer build runs it
  o.before_frame = [&](int frame) {
    Pads()[0] = {};
    if (fight >= 0 && max_at < 0) Pads()[0] = ChainPad(frame - fight, {pad::kA, pad::kB, pad::kC, 0});
  };
  o.after_frame = [&](int frame) {
    if (fight < 0 && BattleClockHold == 0) fight = frame;
    if (fight < 0) return;
    const BattleObject& me = Slot(0);
    if (frame == fight + 30) normal_caption = CircuitCaption();
    if (max_at >= 0) {
      if (frame == max_at + kShownAfter) {
        max_caption = CircuitCaption();
        shown_mode = static_cast<uint8_t>(HudSideStates[0].GaugeMode);
      }
      return;
    }
    if (me.gauge_mode != kMaxMode) {
      before = me.magic_circuit;
      return;
    }
    max_at = frame;
    EXPECT_GE(before, fixture::kMaxStyleCircuit / 2) << "the circuit was not filling";
    EXPECT_EQ(me.magic_circuit, fixture::kMaxStyleCircuit - 10000) << "one super's worth stays";
    EXPECT_GT(me.gauge_mode_timer, 590);
  };
  Run(o);
  ASSERT_GE(fight, 0) << "the fight never started";
  ASSERT_GE(max_at, 0) << "the circuit never filled into MAX (last seen " << before << ")";
  EXPECT_EQ(shown_mode, kMaxMode) << "the HUD does not show the mode";
  ASSERT_FALSE(normal_caption.empty());
  ASSERT_EQ(max_caption.size(), normal_caption.size()) << "the run ended before the gauge was looked at";
  int changed = 0;
  for (size_t i = 0; i < max_caption.size(); ++i) changed += max_caption[i] != normal_caption[i] ? 1 : 0;
  // The circuit's digits give way to the mode's label.
  EXPECT_GT(changed, static_cast<int>(max_caption.size()) / 10);
}

// ---- the heat style's activation flash

class HeatStyle : public SampleMatchButtonsAboveStart {
 protected:
  static void SetUpTestSuite() { OpenSession(ShippedSet(kGameModeVersusCpu, {false, true}, {11, 0}, {0, 0})); }
};

// A+B+C starts heat once the chains have filled a third of the circuit; the activation's flash
// fades the fighter from white back to its own colours within its 30 frames.
TEST_F(HeatStyle, TheActivationFlashFadesOut) {
  constexpr int kFlashFrames = 30;
  int fight = -1, heat_at = -1;
  uint32_t flash_then = 0, flash_after = 0;
  MatchOptions o;
  o.render = false;
  o.frames = 1500;  // as long as a sanitizer build runs it
  o.before_frame = [&](int frame) {
    constexpr uint32_t kA = pad::kA << pad::kBattleBitBase, kB = pad::kB << pad::kBattleBitBase,
                       kC = pad::kC << pad::kBattleBitBase;
    Pads()[0] = {};
    if (fight >= 0 && heat_at < 0) Pads()[0] = ChainPad(frame - fight, {kA, kB, kC, kA | kB | kC});
  };
  o.after_frame = [&](int frame) {
    if (fight < 0 && BattleClockHold == 0) fight = frame;
    if (fight < 0) return;
    const BattleObject& me = Slot(0);
    if (heat_at < 0 && me.gauge_mode != 0) {
      heat_at = frame;
      flash_then = FlashColour(&me);
    }
    if (heat_at >= 0 && frame == heat_at + kFlashFrames + 1) flash_after = FlashColour(&me);
  };
  Run(o);
  ASSERT_GE(heat_at, 0) << "A+B+C never started heat";
  EXPECT_NE(flash_then, 0u) << "the activation did not light the fighter";
  EXPECT_EQ(flash_after, 0u) << "the fighter stays lit after the flash's 30 frames";
}

}  // namespace
}  // namespace match
