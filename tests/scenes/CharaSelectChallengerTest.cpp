// A challenger joining an arcade game on the select screen: the sides' challenger counters
// and the developer line that shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CharaSelectTestSupport.h"
#include "battle/BattleObjects.h"
#include "shell/SceneProcess.h"

namespace {

using tvos_test::Pad;

class CharaSelectChallenger : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    BattleTeams = {};
    CreditRecords = {};
    use_dispatcher_ = true;
  }
  void TearDown() override {
    DebugDisplayOn = 0;
    BattleTeams = {};
    CreditRecords = {};
    CharaSelectTest::TearDown();
  }

  // An arcade game of side 0 on stage 2 of 3 with character 0; the select screen opens and
  // player 2 presses start.
  void ChallengeArcadeGame() {
    GameMode = kGameModeArcade;
    ChallengerState = 0;
    CreditRecords = {};
    SideProgress[0].character = 0;
    SideProgress[0].stage_count = 3;
    SideProgress[0].route_position = 1;
    EnterUntilReady();
    ASSERT_EQ(Cursor(1).pad, kCselNoPart);
    Tap(Pad::kNone, Pad::kStart);
    ASSERT_EQ(ChallengerState, 255);
    ASSERT_EQ(Cursor(1).pad, 1) << "the challenger takes side 1";
  }

  // The text of the developer line at `y`, read back from the queued debug glyphs.
  static std::string DebugLine(int y) {
    std::vector<std::pair<float, char>> glyphs;
    for (const tvos_test::QueuedCommand& c : tvos_test::QueuedCommands()) {
      const GrpDrawCommand& q = *c.command;
      if (q.texture != (*DebugGlyphTexture)->texture || q.v[0].y != static_cast<float>(y + 1)) continue;
      const int cell_x = static_cast<int>(std::lround(q.v[0].u * 256 - 0.5f));
      const int cell_y = static_cast<int>(std::lround(q.v[0].v * 256 - 0.5f));
      glyphs.emplace_back(q.v[0].x, static_cast<char>(0x20 + cell_x / 8 + cell_y / 10 * 32));
    }
    std::sort(glyphs.begin(), glyphs.end());
    std::string text;
    for (const auto& g : glyphs) text += g.second;
    return text;
  }
};

// Each challenger counts on both sides; a side that starts a new game starts its count again.
TEST_F(CharaSelectChallenger, EachChallengerCountsOnBothSidesAndTheDeveloperLineShowsIt) {
  struct Entry {
    bool challenger_changes_character;
    int32_t local_count;
    int32_t challenger_count;
  } entries[] = {
      {false, 1, 1},  // the challenger's new game
      {false, 2, 2},  // the same characters: both games go on
      {true, 3, 1},   // another character: the challenger's new game
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(testing::Message() << "entry " << e.local_count);
    ChallengeArcadeGame();
    // The line shows the local side's count of the challengers before this one.
    keep_queue_ = true;
    DebugDisplayOn = 1;
    Frame();
    DebugDisplayOn = 0;
    keep_queue_ = false;
    ASSERT_NE(DebugGlyphTexture, nullptr);
    EXPECT_EQ(DebugLine(86), "StartPad = 0, Continue = 0, Rannyu = " + std::to_string(e.local_count - 1));
    GrpResetQueue(nullptr);
    if (e.challenger_changes_character) Tap(Pad::kNone, Pad::kRight);
    for (int step = 0; step < 3; ++step) Decide(Pad::kDecide, Pad::kDecide);
    RunUntilLeft();
    ASSERT_EQ(SceneId, static_cast<uint32_t>(kSceneVSScreen));
    EXPECT_EQ(BattleTeams[0].challenger_counter, e.local_count);
    EXPECT_EQ(BattleTeams[1].challenger_counter, e.challenger_count);
    ResetSceneDispatcher();
  }
}

}  // namespace
