// The pause menu in the real battle scene on the sample match, its keys pressed on pad 0: a
// look at the paused screen and CONTINUE leave the match's end as it was, and in a replay's
// playback RESET, NEXT and PREVIOUS ROUND play the round they name, frame for frame as the
// straight playback plays it, to the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSound.h"
#include "battle/BattleState.h"
#include "battle/RoundFlow.h"
#include "battle/SampleMatch.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "training/PauseMenu.h"

namespace match {
namespace {

// The session's pads map raw bit n to system button n.
constexpr uint32_t Raw(int system_button) { return 1u << system_button; }

bool Fighting() { return BattlePhase == 255 && BattleClockHold == 0 && RoundEndState == 0; }
// The HUD's bars follow their values every frame, paused too: a hit just before the pause
// would still move them while paused.
bool HudBarsSettled() {
  for (const HudSideState& h : HudSideStates) {
    if (h.LifeShown != h.Life || h.RedLifeShown != h.RedLife || h.DamageLifeShown != h.DamageLife ||
        h.CircuitShown != h.Circuit)
      return false;
  }
  return true;
}

CGameMenuSet* PausePage() {
  CPauseMenuManager* m = PauseMenuState.menu.get();
  return m && !m->sets.empty() ? m->sets[0].get() : nullptr;
}

std::string Highlighted() {
  CGameMenuSet* page = PausePage();
  return page ? page->elements[static_cast<size_t>(page->cursor)]->key : "";
}

int IndexOf(const std::string& key) {
  CGameMenuSet* page = PausePage();
  for (size_t i = 0; page && i < page->elements.size(); ++i)
    if (page->elements[i]->key == key) return static_cast<int>(i);
  return -1;
}

bool MenuTakesInput() {
  const CPauseMenuManager* m = PauseMenuState.menu.get();
  return m && m->fade_state == kMenuFadeOpen && m->accepting_input && !m->box;
}

// What a player does on pad 0, one step after the other; a press lasts one frame and is
// followed by a free frame, so that each press and each direction is new.
struct PadStep {
  enum Kind {
    kStartInFight,   // Start once the fight of round `round` has run a while
    kChoose,         // the cursor onto `key`, then decide
    kButtonOnView,   // any button while the paused screen is in view
  } kind;
  uint32_t round = 0;
  const char* key = "";
};

class PadPlayer {
 public:
  explicit PadPlayer(std::vector<PadStep> steps) : steps_(std::move(steps)) {}

  void Frame(RawPadState* pad) {
    *pad = RawPadState{};
    if (rest_) {
      rest_ = false;
      return;
    }
    if (done()) return;
    const PadStep& s = steps_[next_];
    switch (s.kind) {
      case PadStep::kStartInFight:
        if (!BattlePaused && RoundIndex == s.round && Fighting() && ++waited_ >= kFightFrames && HudBarsSettled())
          Press(pad, Raw(kButtonStart));
        break;
      case PadStep::kChoose:
        if (!MenuTakesInput()) break;
        if (Highlighted() == s.key) {
          Press(pad, Raw(kButtonDecide));
        } else {
          pad->direction = IndexOf(s.key) > PausePage()->cursor ? 2 : 8;
          rest_ = true;
        }
        break;
      case PadStep::kButtonOnView:
        if (PauseMenuState.menu && PauseMenuState.menu->fade_state == kPauseViewing) {
          saw_view_ = true;
          if (++waited_ >= kViewFrames) Press(pad, Raw(kButtonCancel));
        }
        break;
    }
  }
  bool done() const { return next_ == steps_.size(); }
  PadPlayer Fresh() const { return PadPlayer(steps_); }
  bool saw_view() const { return saw_view_; }

 private:
  static constexpr int kFightFrames = 150;
  static constexpr int kViewFrames = 30;
  void Press(RawPadState* pad, uint32_t buttons) {
    pad->buttons = buttons;
    rest_ = true;
    waited_ = 0;
    ++next_;
  }
  std::vector<PadStep> steps_;
  size_t next_ = 0;
  int waited_ = 0;
  bool rest_ = false;
  bool saw_view_ = false;
};

// A slow build runs the first round's intro, call and a part of its fight, where the pause
// falls; the paused runs get room for the frames the pause holds and the round begun again.
constexpr int kSlowBuildFrames = 900;
constexpr int kSlowBuildRoom = 600;
int MatchFrames() { return kSlowBuild ? kSlowBuildFrames : MatchOptions::kFrameLimit; }

// Per frame, beside the trace: was the battle paused at its end, and which round ran.
struct Frames {
  MatchTrace trace;
  std::vector<uint8_t> paused;
  std::vector<uint32_t> round, replay_round, phase;
  std::string paused_change;  // "frame N, field F": the first paused frame that changed the state
  std::vector<uint64_t> held;  // the state's hash without the HUD's eased values (below)
  std::vector<uint64_t> round_state;  // the state's hash without the match's counters (below)
  std::map<int, BattleSnapshot> kept;        // the state after the frames asked for
  std::map<int, BattleSnapshot> kept_round;  // the same without the match's counters
};

// The HUD's drawn gauges go on easing toward their values while the battle is paused, as
// the game has it; what a pause must hold is everything else. Runs `take` with them aside.
template <class Take>
auto WithHudEasingAside(Take take) {
  std::array<std::array<float, 4>, kHudSideStateCount> kept{};
  for (size_t i = 0; i < HudSideStates.size(); ++i) {
    HudSideState& h = HudSideStates[i];
    kept[i] = {h.LifeShown, h.RedLifeShown, h.DamageLifeShown, h.CircuitShown};
    h.LifeShown = h.RedLifeShown = h.DamageLifeShown = h.CircuitShown = 0.0f;
  }
  auto result = take();
  for (size_t i = 0; i < HudSideStates.size(); ++i) {
    HudSideState& h = HudSideStates[i];
    h.LifeShown = kept[i][0];
    h.RedLifeShown = kept[i][1];
    h.DamageLifeShown = kept[i][2];
    h.CircuitShown = kept[i][3];
  }
  return result;
}

// A round begun again from the menu carries what the round's snapshot does not hold: the
// match's counters (its fight frames and the teams' statistics over all rounds), the sound
// model's clock, which counts the whole battle scene (its slots compare by what they still
// play and since when), and the shatter grid, which the battle scene draws from the main
// stream as it sets itself up, before the round's streams are seeded, for the screen it
// breaks on the way in. Everything else of a round begun again is the straight playback's.
// Runs `take` with those aside.
template <class Take>
auto WithMatchCountersAside(Take take) {
  const uint32_t fight_frames = std::exchange(MatchFightFrameCount, 0);
  const auto teams = BattleTeams;
  for (BattleTeam& t : BattleTeams) {
    t.total_hits = t.score = t.score_total = t.play_time = 0;
    t.max_hits = t.max_unbroken_hits = t.max_damage = 0;
    t.accumulated_life = 0;
  }
  const BattleSeModel sounds = BattleSeState;
  for (size_t i = 0; i < sounds.started.size(); ++i) {
    const uint32_t age = sounds.frame - sounds.start_frame[i];
    const bool plays = sounds.started[i] && (sounds.length[i] == kSeLengthLooping || age < sounds.length[i]);
    BattleSeState.started[i] = plays ? 1 : 0;
    BattleSeState.start_frame[i] = plays ? age : 0;
    BattleSeState.length[i] = plays ? sounds.length[i] : 0;
  }
  BattleSeState.frame = 0;
  const ShatterState shatter = std::exchange(Shatter, ShatterState{});
  auto result = take();
  Shatter = shatter;
  BattleSeState = sounds;
  BattleTeams = teams;
  MatchFightFrameCount = fight_frames;
  return result;
}

class PauseInSampleMatch : public SampleMatch {
 protected:
  void TearDown() override {
    DeletePauseMenu();
    BattlePaused = 0;
    PauseTransition = 0;
    FrameCaptureRequest = 0;
    SampleMatch::TearDown();
  }

  Frames RunWith(MatchOptions o, PadPlayer* player, const std::set<int>& keep = {}) {
    Frames f;
    BattleSnapshot last;
    o.before_frame = [&](int) {
      if (player) player->Frame(&Pads()[0]);
    };
    o.after_frame = [&](int frame) {
      // While the player's keys may pause, each frame's state is kept to name what a paused
      // frame changed.
      if (player && !player->done() && (BattlePaused || Fighting())) {
        BattleSnapshot now = WithHudEasingAside([] { return SharedSnapshot(); });
        if (BattlePaused && !f.paused.empty() && f.paused.back() && f.paused_change.empty()) {
          const std::string field = FirstStateDifference(last, now);
          if (!field.empty()) f.paused_change = "frame " + std::to_string(frame) + ", field " + field;
        }
        last = std::move(now);
      }
      f.paused.push_back(BattlePaused);
      f.held.push_back(WithHudEasingAside([] { return SharedStateHash(); }));
      f.round.push_back(RoundIndex);
      f.replay_round.push_back(ReplayState.replay.current_round);
      f.phase.push_back(BattlePhase);
      f.round_state.push_back(WithMatchCountersAside([&] { return SharedStateHash(o.counter_aside); }));
      if (keep.count(frame)) {
        f.kept[frame] = SharedSnapshot(o.counter_aside);
        f.kept_round[frame] = WithMatchCountersAside([&] { return SharedSnapshot(o.counter_aside); });
      }
    };
    f.trace = Run(o);
    return f;
  }
};

// The frames that ran, without those the pause held.
MatchTrace Unpaused(const Frames& f) {
  MatchTrace out;
  out.end_scene = f.trace.end_scene;
  for (size_t i = 0; i < f.paused.size(); ++i) {
    if (f.paused[i]) continue;
    out.hashes.push_back(f.trace.hashes[i]);
    out.draw_counts.push_back(f.trace.draw_counts[i]);
  }
  return out;
}

// After the frame that paused, every paused frame leaves the state as it found it.
int FirstPausedFrameThatChanged(const Frames& f) {
  for (size_t i = 1; i < f.paused.size(); ++i)
    if (f.paused[i] && f.paused[i - 1] && f.held[i] != f.held[i - 1]) return static_cast<int>(i);
  return -1;
}

// The frame of the run that was the n-th unpaused one.
int UnpausedFrame(const Frames& f, int n) {
  for (size_t i = 0; i < f.paused.size(); ++i)
    if (!f.paused[i] && n-- == 0) return static_cast<int>(i);
  return -1;
}

TEST_F(PauseInSampleMatch, ALookAtThePausedScreenThenContinueLeavesTheSameEnd) {
  MatchOptions o;
  o.render = false;
  o.frames = MatchFrames();
  const Frames straight = RunWith(o, nullptr);

  PadPlayer player({{PadStep::kStartInFight, 0},
                    {PadStep::kChoose, 0, "VIEW_SCREEN"},
                    {PadStep::kButtonOnView},
                    {PadStep::kChoose, 0, "CONTINUE"}});
  MatchOptions paused_options = o;
  if (kSlowBuild) paused_options.frames += kSlowBuildRoom;
  const Frames paused = RunWith(paused_options, &player);

  EXPECT_TRUE(player.done()) << "the menu did not take every press";
  EXPECT_TRUE(player.saw_view());
  EXPECT_GT(std::count(paused.paused.begin(), paused.paused.end(), 1), 2 * 16 + 30) << "the pause lasted";
  EXPECT_EQ(FirstPausedFrameThatChanged(paused), -1) << paused.paused_change;
  MatchTrace ran = Unpaused(paused);
  MatchTrace expected = straight.trace;
  if (kSlowBuild) {
    const size_t n = std::min(ran.hashes.size(), expected.hashes.size());
    for (MatchTrace* t : {&ran, &expected}) t->hashes.resize(n), t->draw_counts.resize(n);
  } else {
    EXPECT_EQ(paused.trace.end_scene, kSceneWinnerDemo);
  }
  EXPECT_EQ(ran.end_scene, expected.end_scene);
  const int differs = FirstDifferentFrame(ran, expected);
  EXPECT_EQ(differs, -1);
  if (differs >= 0) {
    PadPlayer again = player.Fresh();
    const int at = UnpausedFrame(paused, differs);
    const Frames a = RunWith(paused_options, &again, {at});
    const Frames b = RunWith(o, nullptr, {differs});
    ADD_FAILURE() << "frame " << at << " of the paused run, field " << FirstStateDifference(a.kept.at(at), b.kept.at(differs));
  }
}

// A replay recorded from the sample match and the frames of its straight playback, made once.
struct Recorded {
  bool made = false;
  CReplayFile replay;
  Frames playback;
};
Recorded& Recording() {
  static Recorded r;
  return r;
}

// The frame in which round `round`'s replay start ran for the last time (it restores the
// round's snapshot and seeds, then the phase is 2); -1 when it never ran.
int LastRoundStart(const Frames& f, uint32_t round) {
  int at = -1;
  for (size_t i = 1; i < f.phase.size(); ++i)
    if (f.phase[i] == 2 && f.phase[i - 1] != 2 && f.round[i] == round) at = static_cast<int>(i);
  return at;
}

struct RoundCase {
  const char* name;
  uint32_t pause_round;
  const char* key;
  uint32_t goes_to;
};

class PauseInPlayback : public PauseInSampleMatch, public ::testing::WithParamInterface<RoundCase> {
 protected:
  void SetUp() override {
    PauseInSampleMatch::SetUp();
    saved_mode_ = ReplayState.mode;
  }
  void TearDown() override {
    ReplayState.mode = saved_mode_;
    ReplayState.hold = 0;
    ResetReplay();
    PauseInSampleMatch::TearDown();
  }
  static MatchOptions Options() {
    MatchOptions o;
    o.render = false;
    o.counter_aside = true;  // a recording counts its seed draws, its playback seeds without drawing
    o.frames = MatchFrames();
    return o;
  }
  Frames Play(PadPlayer* player, int extra_frames, const std::set<int>& keep = {}) {
    ReplayState.replay = Recording().replay;
    ReplayState.mode = kReplayModePlayback;
    ReplayState.replay.current_round = 0;
    ReplayState.hold = 0;
    MatchOptions o = Options();
    o.frames += extra_frames;
    return RunWith(o, player, keep);
  }
  const Recorded& MadeRecording() {
    Recorded& r = Recording();
    if (!r.made) {
      ReplayState.mode = kReplayModeRecord;
      ResetReplay();
      ReplayState.replay.current_round = 0;
      // The playback of a recording repeats its frames (the determinism suite shows it), so
      // the recording's own frames are those of the straight playback.
      r.playback = RunWith(Options(), nullptr);
      r.replay = ReplayState.replay;
      r.made = true;
    }
    return r;
  }
  uint32_t saved_mode_ = kReplayModeRecord;
};

TEST_P(PauseInPlayback, TheRoundItemPlaysItsRoundAsTheStraightPlayback) {
  const RoundCase& c = GetParam();
  const Recorded& rec = MadeRecording();
  if (rec.replay.rounds.size() <= std::max(c.pause_round, c.goes_to))
    GTEST_SKIP() << "a slow build records " << rec.replay.rounds.size() << " round(s) only";
  const int straight_start = LastRoundStart(rec.playback, c.goes_to);
  ASSERT_GE(straight_start, 0);

  PadPlayer player({{PadStep::kStartInFight, c.pause_round}, {PadStep::kChoose, 0, c.key}});
  const int room = kSlowBuild ? kSlowBuildRoom : 0;
  const Frames paused = Play(&player, room);
  ASSERT_TRUE(player.done()) << "the menu did not take every press";
  EXPECT_EQ(FirstPausedFrameThatChanged(paused), -1) << paused.paused_change;

  // The menu closed after its black-out and the battle scene began the round again.
  const auto closed = std::find(paused.paused.rbegin(), paused.paused.rend(), 1);
  ASSERT_NE(closed, paused.paused.rend());
  const size_t resumed = static_cast<size_t>(paused.paused.rend() - closed);
  ASSERT_LT(resumed, paused.round.size());
  EXPECT_EQ(paused.round[resumed], c.goes_to);
  EXPECT_EQ(paused.replay_round[resumed], c.goes_to);

  const int start = LastRoundStart(paused, c.goes_to);
  ASSERT_GT(start, static_cast<int>(resumed) - 1) << "round " << c.goes_to << " did not start again";
  MatchTrace tail, expected;
  auto take = [](const Frames& f, size_t from, MatchTrace* out) {
    out->hashes.assign(f.round_state.begin() + static_cast<ptrdiff_t>(from), f.round_state.end());
    out->draw_counts.assign(f.trace.draw_counts.begin() + static_cast<ptrdiff_t>(from), f.trace.draw_counts.end());
    out->end_scene = f.trace.end_scene;
  };
  take(paused, static_cast<size_t>(start), &tail);
  take(rec.playback, static_cast<size_t>(straight_start), &expected);
  if (kSlowBuild) {
    const size_t n = std::min(tail.hashes.size(), expected.hashes.size());
    for (MatchTrace* t : {&tail, &expected}) t->hashes.resize(n), t->draw_counts.resize(n);
  } else {
    EXPECT_EQ(tail.end_scene, kSceneWinnerDemo) << "the playback ends with the match";
  }
  EXPECT_EQ(tail.end_scene, expected.end_scene);
  const int differs = FirstDifferentFrame(tail, expected);
  EXPECT_EQ(differs, -1);
  if (differs >= 0) {
    // The straight playback of the recording runs the recording's frames.
    PadPlayer again = player.Fresh();
    const int at = start + differs, straight_at = straight_start + differs;
    const Frames a = Play(&again, room, {at});
    const Frames b = Play(nullptr, 0, {straight_at});
    if (a.kept_round.count(at) && b.kept_round.count(straight_at))
      ADD_FAILURE() << "frame " << at << " of the paused run, field "
                    << FirstStateDifference(a.kept_round.at(at), b.kept_round.at(straight_at));
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, PauseInPlayback,
                         ::testing::Values(RoundCase{"ResetTheFirst", 0, "RESET_ROUND", 0},
                                           RoundCase{"ResetTheLast", 1, "RESET_ROUND", 1},
                                           RoundCase{"NextFromTheFirst", 0, "NEXT_ROUND", 1},
                                           RoundCase{"PreviousFromTheLast", 1, "PREVIOUS_ROUND", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace match
