// The scene dispatcher: the battle clean-up on leaving scene 1, the heap scene of id 100,
// the exit id, and the process-test return to the title.
#include "shell/SceneManager.h"

#include <gtest/gtest.h>

#include "battle/SceneBattle.h"
#include "net/NetVersus.h"
#include "net/SceneNetVSSelect.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

class SceneDispatch : public ::testing::Test {
 protected:
  void SetUp() override { ResetSceneDispatcher(); }
  // The list holds the scenes whose function a test here replaces; a test that replaces another
  // one must add its id. The return code is cleared because GoNetVSSelect keeps the first code, so
  // an old one would block the next. The uint32_t braces give the list a single element type.
  void TearDown() override {
    for (uint32_t id : {uint32_t{kSceneBattle}, uint32_t{kSceneProcTest}, uint32_t{kSceneNetVSSelect}}) SetSceneProcForTest(id, nullptr);
    ResetSceneDispatcher();
    ResetCurrentStage();
    NetVSReturnCode = 0;
  }
  // The request takes effect in the very next RunScenes, so one call both leaves the old scene and
  // runs the new one.
  static void GoFrame(uint32_t id) {
    RequestScene(id);
    RunScenes();
  }
};

TEST_F(SceneDispatch, LeavingBattleReleasesTheStageExceptForTheWinnerDemo) {
  struct Case {
    uint32_t next;
    bool stage_kept;
  } cases[] = {{kSceneWinnerDemo, true}, {kSceneTitle, false}, {kSceneStory, false}, {kSceneNetVSSelect, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    ResetSceneDispatcher();
    GoFrame(kSceneBattle);
    // The state is set after the battle's frame, because the battle's own first frame resets the
    // phase.
    CurrentStage.index = 7;
    CurrentStage.loaded = 1;
    BattlePhase = 3;
    GoFrame(c.next);
    // An index of -1 with loaded at 0 is the released state. The phase is cleared in every case,
    // the winner demo included.
    EXPECT_EQ(CurrentStage.index, c.stage_kept ? 7 : -1);
    EXPECT_EQ(CurrentStage.loaded, c.stage_kept ? 1 : 0);
    EXPECT_EQ(BattlePhase, 0u);
    // The winner demo case leaves the stage set, so it is cleared before the next case.
    ResetCurrentStage();
  }
}

TEST_F(SceneDispatch, CleanUpRunsOnceAndOnlyWhenTheBattleIsLeft) {
  // The battle's own first frame resets the phase; an empty battle keeps the test on the
  // dispatcher's clean-up.
  SetSceneProcForTest(kSceneBattle, [] { return 1; });
  GoFrame(kSceneTitle);
  BattlePhase = 5;
  GoFrame(kSceneMainMenu);
  EXPECT_EQ(BattlePhase, 5u);  // not from the battle
  GoFrame(kSceneBattle);
  RunScenes();
  EXPECT_EQ(BattlePhase, 5u);  // staying in the battle
  GoFrame(kSceneTitle);
  EXPECT_EQ(BattlePhase, 0u);
  // A new phase set after the battle has been left must survive the next frame, or the clean-up
  // would be running again.
  BattlePhase = 4;
  RunScenes();
  EXPECT_EQ(BattlePhase, 4u);
  SetSceneProcForTest(kSceneBattle, nullptr);
}

TEST_F(SceneDispatch, NetworkSelectLivesFromItsFirstDispatchToTheFrameItIsLeft) {
  GoFrame(kSceneNetVSSelect);
  ASSERT_NE(HeapScene(), nullptr);
  CSceneProcessBase* first = HeapScene();
  RunScenes();
  // The same pointer shows that the scene is kept from frame to frame and not built anew at each
  // dispatch.
  EXPECT_EQ(HeapScene(), first);
  // The scene itself leaves during its frame: deleted at the end of that frame.
  SetSceneProcForTest(kSceneNetVSSelect, [] {
    RequestScene(kSceneTitle);
    return 1;
  });
  RunScenes();
  EXPECT_EQ(HeapScene(), nullptr);
  EXPECT_EQ(SceneId, kSceneTitle);
}

TEST_F(SceneDispatch, NetworkSelectLeftOutsideADispatchIsFreedNotLeaked) {
  GoFrame(kSceneNetVSSelect);
  ASSERT_NE(HeapScene(), nullptr);
  RequestScene(kSceneTitle);  // between frames, as the network tick may
  RunScenes();
  EXPECT_EQ(HeapScene(), nullptr);
  GoFrame(kSceneNetVSSelect);
  EXPECT_NE(HeapScene(), nullptr);
  GoFrame(kSceneMainMenu);
  GoFrame(kSceneNetVSSelect);
  EXPECT_NE(HeapScene(), nullptr);  // and recreated on the next visit
}

TEST_F(SceneDispatch, ExitIdEndsTheProgramOtherIdsGoOn) {
  for (uint32_t id : {uint32_t{kSceneNone}, uint32_t{kSceneOpening}, 77u, uint32_t{kSceneBattle}}) {
    RequestScene(id);
    EXPECT_EQ(RunScenes(), 1) << id;
  }
  // Read after the loop, so that the difference is the exit frame alone: it is counted even though
  // it ends the program.
  uint32_t frames = SceneFrameCounter;
  RequestScene(kSceneExit);
  EXPECT_EQ(RunScenes(), 0);
  EXPECT_EQ(SceneFrameCounter, frames + 1);
}

TEST_F(SceneDispatch, ProcessTestAnsweringMinusOneReturnsToTheTitle) {
  // An answer of 0 from this scene neither ends the program nor changes the scene; only -1 leads
  // back to the title.
  SetSceneProcForTest(kSceneProcTest, [] { return 0; });
  GoFrame(kSceneProcTest);
  EXPECT_EQ(SceneId, kSceneProcTest);
  SetSceneProcForTest(kSceneProcTest, [] { return -1; });
  // Cleared first, so that the 1 below can only come from the return to the title.
  SceneInitRequest = 0;
  RunScenes();
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(SceneInitRequest, 1);
}

TEST_F(SceneDispatch, SceneStartClearsTheKeyExchangeWords) {
  // Process is overridden just to make the type usable; the inherited Start is what is tested.
  struct Probe : CSceneProcessBase {
    int Process() override { return 1; }
  } probe;
  NetSendFlags = 3;
  NetReceivedFlags[0] = NetReceivedFlags[1] = 1;
  NetReadyCounts[0] = NetReadyCounts[1] = 2;
  NetFrameHeld = NetFrameHeldSeen = 1;
  probe.Start();
  EXPECT_EQ(NetSendFlags, 0u);
  // Or-ing the words gives 0 only if each of them is 0.
  EXPECT_EQ(NetReceivedFlags[0] | NetReceivedFlags[1] | NetReadyCounts[0] | NetReadyCounts[1], 0u);
  EXPECT_EQ(NetFrameHeld | NetFrameHeldSeen, 0u);
}

TEST_F(SceneDispatch, OfflineInputStepLetsTheSceneRun) {
  NetFrameHeld = NetFrameHeldSeen = 1;
  EXPECT_EQ(SceneInputStep(), 1);
  EXPECT_EQ(NetFrameHeld | NetFrameHeldSeen, 0u);
}

TEST_F(SceneDispatch, LeavingANetworkMatchKeepsTheFirstResultCode) {
  // Both flags are set beforehand to show that going back to the selection clears them.
  WSServerClient.key_data_ended = WSServerClient.close_requested = 1;
  GoNetVSSelect(0x10002);
  EXPECT_EQ(SceneId, kSceneNetVSSelect);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(WSServerClient.key_data_ended | WSServerClient.close_requested, 0u);
  GoNetVSSelect(0x20005);
  EXPECT_EQ(NetVSReturnCode, 0x10002u);
}

TEST_F(SceneDispatch, NextArcadeStageReadsTheLocalSidesRoute) {
  struct Case {
    int32_t position;
    int32_t story_start;
    int32_t row_flags;
    uint32_t scene;
  };
  // At position 0 the story start decides before the row flags do. After that, 0x400 leads to the
  // versus screen and 0x002 to the next-stage scene. Position 200 must be caught before the route
  // is indexed.
  const Case cases[] = {
      {0, 0, 0x400, kSceneNextStage},  // the story start script comes first
      {0, 1, 0x400, kSceneVSScreen},
      {1, 0, 0x400, kSceneVSScreen},
      {1, 0, 0x002, kSceneNextStage},
      {200, 0, 0x400, kSceneNextStage},  // no such row
  };
  // The fixture does not reset these globals, so the test puts them back itself. It uses only
  // EXPECT in between, because a failing ASSERT would return before the restore.
  const SideProgressRecord saved = SideProgress[1];
  const uint8_t saved_side = LocalPlayerSide;
  for (const Case& c : cases) {
    LocalPlayerSide = 1;
    SideProgressRecord& p = SideProgress[1];
    p.route_position = c.position;
    p.progress[kProgressStoryStart] = c.story_start;
    // Every row gets the same flags, so the result does not depend on which row the position
    // selects.
    for (RouteTableRow& row : p.route) row.flags = c.row_flags;
    GoNextArcadeStage();
    EXPECT_EQ(SceneId, c.scene) << c.position << " " << c.story_start;
  }
  SideProgress[1] = saved;
  LocalPlayerSide = saved_side;
}

}  // namespace
