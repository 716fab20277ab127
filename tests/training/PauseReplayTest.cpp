// A paused battle stands still: the frames a pause menu holds change no battle state, so a
// match played with pauses gives, frame for frame, the trace of the same input unpaused.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "../battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattlePasses.h"
#include "battle/BattleState.h"
#include "battle/PlayerInput.h"
#include "scenes/GameMode.h"
#include "training/PauseMenu.h"

namespace {

using fixture::InputWord;
using Frame = std::array<InputWord, kBattleCharaCount>;

constexpr int kNoButton = -1;

// Side 0 walks in and attacks now and then, side 1 backs away and crouches.
std::vector<Frame> Script(int frames) {
  std::vector<Frame> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    Frame& f = out[static_cast<size_t>(i)];
    f[0].direction = i % 40 < 25 ? 6 : 3;
    if (i % 17 == 5) f[0].buttons = 1u | 1u << kButtonHeldShift;
    f[1].direction = i % 30 < 12 ? 4 : 2;
    if (i % 23 == 9) f[1].buttons = 2u | 2u << kButtonHeldShift;
  }
  return out;
}

class PausedFrames : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    Begin();
  }
  void TearDown() override {
    DeletePauseMenu();
    GameMode = 0;
    BattleFixture::TearDown();
  }
  void Begin() {
    fixture::ResetBattleStateToStart();
    PlaceCharacters(2);
    GameMode = kGameModeVersus;
  }
  // One battle frame of the script with a system button of pad 0 pressed.
  void Step(const Frame& input, int button = kNoButton) {
    for (PadKeyState& s : Pads().system) s = PadKeyState{};
    if (button != kNoButton) Pads().system[0].buttons[button] = kKeyPressed | kKeyHeld;
    Run({input});
  }
};

TEST_F(PausedFrames, ChangeNoBattleStateAndLeaveTheTraceOfTheUnpausedMatch) {
  const std::vector<Frame> script = Script(150);
  std::vector<uint64_t> straight;
  for (const Frame& f : script) {
    Step(f);
    straight.push_back(HashBattleState());
  }
  ASSERT_GT(std::set<uint64_t>(straight.begin(), straight.end()).size(), 100u) << "the match moves";

  Begin();
  struct Pause {
    size_t at;
    int close;  // CONTINUE (the cursor starts on it), back, or Start again
  };
  const Pause pauses[] = {{20, kButtonDecide}, {64, kButtonCancel}, {111, kButtonStart}};
  std::vector<uint64_t> paused_run;
  size_t next_pause = 0;
  int paused_frames = 0;
  int total_paused = 0;
  for (size_t i = 0; i < script.size();) {
    int button = kNoButton;
    if (!BattlePaused && next_pause < std::size(pauses) && i == pauses[next_pause].at) {
      button = kButtonStart;
      ++next_pause;
      paused_frames = 0;
    } else if (BattlePaused && ++paused_frames == 20) {
      button = pauses[next_pause - 1].close;
    }
    Step(script[i], button);
    if (BattlePaused) {
      ++total_paused;
      continue;  // the frame's input was not taken: the same frame of the script comes again
    }
    paused_run.push_back(HashBattleState());
    ++i;
  }
  EXPECT_EQ(next_pause, std::size(pauses));
  EXPECT_GE(total_paused, 3 * 36) << "each pause held the battle through its fades";
  ASSERT_EQ(paused_run.size(), straight.size());
  for (size_t i = 0; i < straight.size(); ++i) ASSERT_EQ(paused_run[i], straight[i]) << "frame " << i;
}

}  // namespace
