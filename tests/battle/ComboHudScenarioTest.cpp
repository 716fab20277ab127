// What a player meets of the combo count, the life-bar flash, the stage view, the stage lights,
// the white-out and the battle's sound model, through the real battle scene on the sample
// set: two players, side 0 scripted frame by frame against an idle side 1, the drawing looked
// at in the draw queue the frame filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSound.h"
#include "battle/BattleStage.h"
#include "battle/BattleStageRuntime.h"
#include "battle/FrameControl.h"
#include "battle/SampleMatch.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/SampleBattleData.h"
#include "fixtures/SoundFixtures.h"
#include "scenes/GameMode.h"

namespace match {
namespace {

constexpr int kRunFrames = 2400;          // the fight starts near frame 270
constexpr int32_t kReach = 72 * 128;      // stand A lands on an opponent this close
constexpr int kPressFrames = 24;          // a move that has not started by then was refused
constexpr int kHitFrames = 40;            // a started move that has not hit by then missed
constexpr int kSettleFrames = 40;         // both free this long between two strings
constexpr int kStrings = 2;  // both first hits find the victim in its top life quarter
constexpr uint32_t kStandA = 1, kStandB = 2, kStandC = 3;
constexpr uint32_t kShadowBucket = 110 + 256;  // one more per stage light
// The sample's A and B sparks (kinds 0 and 1) take the hit sounds 0 and 1.
constexpr int32_t kHitSoundA = 0, kHitSoundB = 1;
constexpr uint32_t kHitSoundFrames = 30;
constexpr int32_t kCharaSound = 3;  // of side 0's own sound slots
constexpr uint32_t kCharaSoundFrames = 6;

// The quads queued into one bucket this frame.
std::vector<const GrpDrawCommand*> Quads(uint32_t bucket) {
  std::vector<const GrpDrawCommand*> out;
  for (GrpDrawNode* n = g_GrpQueue.heads[bucket].next; n && n->kind != 0; n = n->next) {
    if (n->kind == kGrpKindQuad) out.push_back(static_cast<const GrpDrawCommand*>(n));
  }
  return out;
}

float LeftEdge(const GrpDrawCommand* c) {
  float m = c->v[0].x;
  for (const GrpVertex& v : c->v) m = std::min(m, v.x);
  return m;
}

std::string Wav(uint32_t frames) {
  const size_t samples = 44100u * frames / 60u;
  const std::vector<uint8_t> b = fixtures::MakeWav(
      fixtures::Pcm(2, 44100, 16, fixtures::S16Bytes(std::vector<int16_t>(samples * 2, 1000))));
  return std::string(b.begin(), b.end());
}

// The sample fighter with more frame effects: stand C raises the white-out as its blow comes
// out; stand A plays one of its own sounds, which A's recovery asks after with frame
// condition 33 (quiet: on at once to an added one-frame ending; playing: the recovery waits).
std::string FighterWithWhiteOutAndSound() {
  std::vector<fixture::VdxPatternSpec> patterns = fixture::SampleFighterPatterns();
  for (fixture::VdxPatternSpec& p : patterns) {
    // Only the two attacks change; other patterns (the set's effects) may have a single frame.
    const bool changed = p.number == static_cast<int32_t>(kStandC) || p.number == static_cast<int32_t>(kStandA);
    if (!changed || p.frames.size() < 3) continue;
    fixture::VdxFrameSpec& active = p.frames[1];
    const auto next_effect = static_cast<uint32_t>(active.effects.size());
    if (p.number == static_cast<int32_t>(kStandC)) {
      active.effects.push_back({next_effect, 3, 2, std::vector<int32_t>(12, 0)});
    } else if (p.number == static_cast<int32_t>(kStandA)) {
      std::vector<int32_t> sound(12, 0);
      sound[0] = kCharaSound;
      active.effects.push_back({next_effect, 9, 1, sound});  // mode 1: one of the character's own
      fixture::VdxFrameSpec ending = p.frames[2];
      ending.duration = 10;
      fixture::VdxFrameSpec& recovery = p.frames[2];
      recovery.conditions.push_back({static_cast<uint32_t>(recovery.conditions.size()), 33, {3, kCharaSound, 0, 0}});
      p.frames.push_back(ending);
    }
  }
  return fixture::WriteVdxFile(patterns, fixture::VdxLayout::kPooled);
}

fixture::SessionSetup TwoPlayers(std::vector<std::pair<std::string, std::string>> files = {}) {
  fixture::SessionSetup setup;
  setup.game_mode = kGameModeVersus;
  setup.cpu = {false, false};
  setup.files = std::move(files);
  setup.files.push_back({"se/hit.wav", Wav(kHitSoundFrames)});
  setup.files.push_back({"se/chara.wav", Wav(kCharaSoundFrames)});
  return setup;
}

// The life-bar flash of both sides right after the hit pass of the frame, before the HUD
// counts the frame.
std::array<int32_t, 2> FlashAfterHits{};
void WatchFlash(int step) {
  if (step == 8) FlashAfterHits = {HudSideStates[0].FlashCount, HudSideStates[1].FlashCount};
}

struct Hit {
  int frame = 0;
  int string = 0;
  int32_t damage = 0;
  int16_t combo_hits = 0;          // of side 0's combo in progress
  std::array<int32_t, 2> flash{};  // both sides' life-bar flash
  int sound_playing = 0;           // the hit's sound, as the next frame's conditions see it
};

// Side 0 walks in and lands stand A, chains `second` into it once A has hit, and waits for
// both fighters to be free again; `strings` times. Side 1 stands idle.
class TwoHitStrings {
 public:
  TwoHitStrings(RawPadState* pad, uint32_t second = kStandB) : pad_(pad), second_(second) {}

  void Before(int /*frame*/) {
    RawPadState& pad = *pad_;
    pad = {};
    if (phase_ == kWalk) pad.direction = pad::kForward;
    // A press is new on one frame only: pressed every other frame until the move starts.
    if ((phase_ == kFirst || phase_ == kSecond) && (phase_frames_ % 2) == 0)
      pad.buttons = phase_ == kFirst ? pad::kA : (second_ == kStandB ? pad::kB : pad::kC);
  }

  void After(int frame) {
    const BattleObject& me = BattleCharas[0].object;
    const BattleObject& victim = BattleCharas[1].object;
    ++phase_frames_;
    if (fight < 0) {
      if (BattleClockHold != 0) return;
      fight = frame;
      Enter(kWalk);
      life_ = victim.life;
    }
    const bool hit = victim.life < life_;
    if (hit) {
      Hit h;
      h.frame = frame;
      h.string = string_;
      h.damage = life_ - victim.life;
      h.combo_hits = CurrentCombo(0).hits;
      h.flash = FlashAfterHits;
      h.sound_playing = IsBattleSePlaying(hits.size() % 2 == 0 ? kHitSoundA : kHitSoundB);
      hits.push_back(h);
    }
    life_ = victim.life;
    for (const ComboDisplay& r : BattleTeams[0].combos) {
      if (r.visible && string_ < kStrings) {
        int16_t& shown = shown_hits[static_cast<size_t>(string_)];
        shown = std::max(shown, r.hits);
      }
    }
    switch (phase_) {
      case kWalk:
        if (std::abs(victim.x - me.x) <= kReach) Enter(kFirst);
        break;
      case kFirst:
      case kSecond: {
        const uint32_t move = phase_ == kFirst ? kStandA : second_;
        if (me.pattern == move) {
          Enter(phase_ == kFirst ? kFirstHit : kSecondHit);
        } else if (phase_frames_ > kPressFrames) {
          failure = std::string("move ") + std::to_string(move) + " never started in string " + std::to_string(string_);
          Enter(kDone);
        }
        break;
      }
      case kFirstHit:
      case kSecondHit:
        if (hit) {
          Enter(phase_ == kFirstHit ? kSecond : kSettle);
        } else if (phase_frames_ > kHitFrames) {
          failure = std::string("no hit in string ") + std::to_string(string_);
          Enter(kDone);
        }
        break;
      case kSettle:
        if (!IsNeutralState(&me) || !IsNeutralState(&victim) || victim.hit_stun != 0) phase_frames_ = 0;
        if (phase_frames_ >= kSettleFrames) {
          ++string_;
          Enter(string_ == kStrings ? kDone : kWalk);
        }
        break;
      default:
        break;
    }
  }

  int fight = -1;
  std::vector<Hit> hits;
  std::array<int16_t, kStrings> shown_hits{};  // the highest count the combo display showed
  std::string failure;

 private:
  enum Phase { kBeforeFight, kWalk, kFirst, kFirstHit, kSecond, kSecondHit, kSettle, kDone };
  void Enter(Phase p) {
    phase_ = p;
    phase_frames_ = 0;
  }
  RawPadState* pad_;
  uint32_t second_;
  Phase phase_ = kBeforeFight;
  int phase_frames_ = 0;
  int string_ = 0;
  int32_t life_ = 0;
};

// The sample battle with two players, and what its drawing shows of the stage's lights.
class TwoPlayerScenario : public SampleMatch {
 protected:
  // The shadows queued for the first three light layers, ten frames into the fight.
  std::array<size_t, 3> ShadowsInTheFight() {
    std::array<size_t, 3> shadows{};
    bool seen = false;
    int fight = -1;
    MatchOptions o;
    o.render = false;
    o.frames = 400;
    o.after_frame = [&](int frame) {
      if (fight < 0 && BattleClockHold == 0) fight = frame;
    };
    o.with_queue = [&](int frame) {
      if (fight < 0 || seen || frame < fight + 10) return;
      for (size_t k = 0; k < shadows.size(); ++k) shadows[k] = Quads(kShadowBucket + static_cast<uint32_t>(k)).size();
      seen = true;
    };
    Run(o);
    EXPECT_TRUE(seen) << "the fight never started";
    return shadows;
  }
};

class ComboHudScenario : public TwoPlayerScenario {
 protected:
  static void SetUpTestSuite() {
    OpenSession(TwoPlayers());
    LoadSeSlot(".\\se\\hit", kHitSoundA);
    LoadSeSlot(".\\se\\hit", kHitSoundB);
  }

  // The strings played to their end (or the run's), with the queue looked at by `look`.
  TwoHitStrings Play(std::function<void(int)> look = nullptr) {
    TwoHitStrings script(&Pads()[0]);
    MatchOptions o;
    o.render = false;
    o.frames = kRunFrames;
    o.before_frame = [&](int frame) { script.Before(frame); };
    o.after_frame = [&](int frame) { script.After(frame); };
    o.with_queue = std::move(look);
    SetBattleStepObserver(WatchFlash);
    Run(o);
    SetBattleStepObserver(nullptr);
    return script;
  }
};

TEST_F(ComboHudScenario, EachStringIsOneComboOfTwoAndStartsAtFullDamage) {
  const TwoHitStrings s = Play();
  ASSERT_TRUE(s.failure.empty()) << s.failure;
  ASSERT_GE(s.fight, 0) << "the fight never started";
  ASSERT_EQ(s.hits.size(), static_cast<size_t>(2 * kStrings));
  struct Expect {
    const char* what;
    size_t hit;
    int16_t combo_hits;
  };
  const Expect table[] = {
      {"first string, A", 0, 1},
      {"first string, B", 1, 2},
      {"second string, A", 2, 1},
      {"second string, B", 3, 2},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.what);
    const Hit& h = s.hits[e.hit];
    EXPECT_EQ(h.combo_hits, e.combo_hits) << "the combo in progress after the hit";
    EXPECT_EQ(h.flash[1], 24) << "the victim's life bar flashes";
    EXPECT_EQ(h.flash[0], 0) << "not the attacker's";
    EXPECT_EQ(h.sound_playing, 1) << "the hit's sound plays for the next frame's conditions";
  }
  // No proration carried over from the first combo (the victim's life scaling is the same).
  EXPECT_EQ(s.hits[2].damage, s.hits[0].damage) << "a combo's first hit hurts in full";
  for (int k = 0; k < kStrings; ++k) EXPECT_EQ(s.shown_hits[static_cast<size_t>(k)], 2) << "string " << k;
  EXPECT_EQ(BattleTeams[0].max_hits, 2u) << "the longest combo, for the arcade bonus and the training log";
}

TEST_F(ComboHudScenario, TheBackgroundScrollsWithTheCamera) {
  struct View {
    int32_t camera = 0;
    float zoom = 1.0f;
    float background = 0.0f;  // the back object's left edge on the screen
    size_t quads = 0;
    // Where that edge lies in the world, seen through this frame's camera.
    float World() const { return (background - 320.0f) / zoom + static_cast<float>(camera) / 128.0f; }
  };
  std::vector<View> views;
  const TwoHitStrings s = Play([&](int) {
    if (BattleClockHold != 0 || views.size() >= 400) return;
    const std::vector<const GrpDrawCommand*> back = Quads(kStageBucketBack);
    views.push_back({BattleCamera.camera[0], BattleCamera.drawn_zoom, back.empty() ? 0.0f : LeftEdge(back[0]),
                     back.size()});
  });
  ASSERT_GE(views.size(), 2u);
  const View& first = views.front();
  const auto moved = std::max_element(views.begin(), views.end(), [&](const View& a, const View& b) {
    return std::abs(a.camera - first.camera) < std::abs(b.camera - first.camera);
  });
  ASSERT_EQ(first.quads, 1u) << "the sample stage's one back object";
  ASSERT_GT(std::abs(moved->camera - first.camera), 8 * 128) << "the camera follows the fighters";
  EXPECT_NE(moved->background, first.background) << "the background scrolls";
  // The back layer (parallax 256) stays put in the world.
  EXPECT_NEAR(moved->World(), first.World(), 2.0f);
}

// Without an Info file the stage has no lights: each fighter casts the one default shadow.
TEST_F(ComboHudScenario, AStageWithoutLightsCastsOneShadowEach) {
  EXPECT_EQ(ShadowsInTheFight(), (std::array<size_t, 3>{2, 0, 0}));
}

// Side 0 presses one button, far from the opponent, until its move starts, and lets it run.
class PressOnce {
 public:
  PressOnce(RawPadState* pad, uint32_t button, uint32_t move) : pad_(pad), button_(button), move_(move) {}
  void Before(int frame) {
    *pad_ = {};
    if (fight_ >= 0 && !started && frame > fight_ + 10 && frame % 2 == 0) pad_->buttons = button_;
  }
  void After(int frame) {
    if (fight_ < 0 && BattleClockHold == 0) fight_ = frame;
    if (BattleCharas[0].object.pattern == move_) started = true;
  }
  bool started = false;

 private:
  RawPadState* pad_;
  uint32_t button_, move_;
  int fight_ = -1;
};

// A fighter whose stand C raises the white-out and whose stand A plays a sound of its own.
class WhiteOutScenario : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    OpenSession(TwoPlayers({{"data/Sample.vdx", FighterWithWhiteOutAndSound()}}));
    LoadSeSlot(".\\se\\chara", kCharaSeFirstSlot + kCharaSound);
  }
};

TEST_F(WhiteOutScenario, TheWhiteOutStopsTheStageObjectsFor180Frames) {
  PressOnce script(&Pads()[0], pad::kC, kStandC);
  int white_out = -1, resumed = -1;
  uint32_t timer_at_white_out = 0;
  MatchOptions o;
  o.render = false;
  o.frames = 900;
  o.before_frame = [&](int frame) { script.Before(frame); };
  o.after_frame = [&](int frame) {
    script.After(frame);
    const uint32_t timer = StageObjects[0].timer;
    if (white_out < 0 && StageEffectCounter != 0) {
      white_out = frame;
      timer_at_white_out = timer;
    } else if (white_out >= 0 && resumed < 0 && timer != timer_at_white_out) {
      resumed = frame;
    }
  };
  Run(o);
  ASSERT_TRUE(script.started) << "stand C never started";
  ASSERT_GE(white_out, 0) << "stand C never raised the white-out";
  // Raised in the frame, counted by the clocks from the next one on: 180 frames stand still.
  EXPECT_EQ(resumed - white_out, 180);
}

// Frame condition 33 asks the sound model; the model must have seen this frame's requests.
TEST_F(WhiteOutScenario, ASoundThatPlaysHoldsTheFrameThatWaitsForQuiet) {
  PressOnce script(&Pads()[0], pad::kA, kStandA);
  int recovery_frames = 0, waited = -1;
  MatchOptions o;
  o.render = false;
  o.frames = 600;
  o.before_frame = [&](int frame) { script.Before(frame); };
  o.after_frame = [&](int frame) {
    script.After(frame);
    const BattleObject& me = BattleCharas[0].object;
    if (me.pattern != kStandA || waited >= 0) return;
    if (me.frame == 2) ++recovery_frames;
    if (me.frame == 3) waited = recovery_frames;
  };
  Run(o);
  ASSERT_TRUE(script.started) << "stand A never started";
  ASSERT_GE(waited, 0) << "the quiet branch was never taken";
  // Quiet at once the recovery would leave after its first frame; the sound keeps it there
  // until the sound's last frame has played.
  EXPECT_GT(waited, 1);
  EXPECT_LT(waited, static_cast<int>(kCharaSoundFrames));
}

// A stage whose Info file names two lights: each fighter casts one shadow per light.
class StageLightsScenario : public TwoPlayerScenario {
 protected:
  static void SetUpTestSuite() {
    const std::string info = fixture::WriteIniText({{"Data",
                                                     {{"LightNum", "2"},
                                                      {"Light00Pos", "312"},
                                                      {"Light00Power", "3000"},
                                                      {"Light01Pos", "712"},
                                                      {"Light01Power", "3000"}}}});
    OpenSession(TwoPlayers({{"Bg/SampleBgInfo.txt", info}}));
  }
};

TEST_F(StageLightsScenario, EachFighterCastsOneShadowPerLight) {
  EXPECT_EQ(ShadowsInTheFight(), (std::array<size_t, 3>{2, 2, 0})) << "two lights, two fighters";
}

}  // namespace
}  // namespace match
