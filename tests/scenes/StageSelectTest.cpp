// The stage chooser's cursor over the stage list and the mode's exclusions, and its step.
#include "scenes/StageSelect.h"

#include <gtest/gtest.h>

#include "CharaSelectTestSupport.h"

namespace {

class StageCursor : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    ReleaseBgList();
    StageList[0] = new StageListEntry();
    for (int32_t n : {1, 3, 20, 55, 60}) StageList[static_cast<size_t>(n)] = new StageListEntry();
  }
};

TEST_F(StageCursor, SkipsExcludedAndAbsentStagesAndWraps) {
  struct Case {
    uint32_t mode;
    int32_t stage, delta, expected;
  };
  const Case cases[] = {
      {kGameModeVersus, 0, 1, 1},    {kGameModeVersus, 1, 1, 60},   // 3, 20 and 55 are excluded
      {kGameModeVersus, 60, 1, 0},   {kGameModeVersus, 0, -1, 60},  // the wrap between 0 and the highest
      {kGameModeVersus, 0, 2, 60},   {kGameModeVersus, 0, -2, 1},  {kGameModeVersus, 7, 0, 7},
      {kGameModeTraining, 1, 1, 3},  {kGameModeTraining, 3, 1, 20}, {kGameModeTraining, 20, 1, 60},  // 55 stays out
      {kGameModeTraining, 0, -1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage * 100 + c.delta);
    GameMode = c.mode;
    EXPECT_EQ(StepStageCursor(c.stage, c.delta), c.expected);
  }
}

TEST_F(StageCursor, OnlyTheRandomStageLeft) {
  ReleaseBgList();
  StageList[0] = new StageListEntry();
  EXPECT_EQ(StepStageCursor(0, 1), 0);
  EXPECT_EQ(StepStageCursor(0, -5), 0);
  ReleaseBgList();  // not even stage 0 in the list: it stays selectable
  EXPECT_EQ(StepStageCursor(0, 3), 0);
  EXPECT_EQ(StepStageCursor(42, 1), 0);
}

TEST_F(StageCursor, DecideDuringTheOpeningDoesNothing) {
  CharaSelectParticipation = {1, 1, 0, 0};
  InitStageSelect();
  BattleStageNumber = 0;
  Frame(tvos_test::Pad::kDecide);
  StageSelect.hide = 0.5f;
  EXPECT_EQ(StepStageSelect(), 0);
  StageSelect.hide = 0.0f;
  EXPECT_EQ(StepStageSelect(), 255);
  Frame();
  Frame(tvos_test::Pad::kCancel);
  EXPECT_EQ(StepStageSelect(), -1);
}

}  // namespace
