// The story scene: its loaders and file names, the exit chosen by the kind of script, the
// skip and the challenger in one frame, and scene 4.
#include "scenes/SceneStory.h"

#include <gtest/gtest.h>

#include <string>

#include "SceneTestSupport.h"
#include "battle/BattleSetup.h"
#include "net/MatchingClient.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "Quillkit/IniFile.h"
#include "scenes/CharaList.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "scenes/StaffRoll.h"
#include "scenes/StoryDisplay.h"

namespace {

using tvos_test::SceneTest;

// Writes small story scripts to disk, loads them through the three loaders and follows the scene
// to its exit. A loader builds the file name from the local player's character, records the kind
// of story and moves to the story scene; the kind and the script's result later choose the next
// scene. The fixture therefore needs a character list with one entry, Sample00, and clears the
// progress, challenger and staff roll globals that steer the exits. Some tests play whole frames,
// others call the loader, exit or input functions directly.
class SceneStoryTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    std::filesystem::create_directories("story/battle");
    tvos_test::WriteFile("charaselect.txt", "[CharaNo_000]\r\nName=Sample00\r\nFile1=s00\r\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Open(".\\charaselect.txt"));
    ASSERT_EQ(LoadCharaSelectList(&ini), 1);
    saved_setup_ = g_PlayerSetup;
    g_PlayerSetup[0].character = 0;
    SideProgress = {};
    LocalPlayerSide = 0;
    ChallengerState = 0;
    StoryKind = kStoryKindNone;
    ResetStaffRoll();
  }
  // The story is ended first, while the character list and player set-up it was loaded with are
  // still in place.
  void TearDown() override {
    EndStory();
    FreeCharaSelectList();
    g_PlayerSetup = saved_setup_;
    SideProgress = {};
    ChallengerState = 0;
    SceneTest::TearDown();
  }
  // Expects story/battle to exist already; SetUp creates it.
  static void Script(const std::string& name, const std::string& text) { tvos_test::WriteFile("story/battle/" + name, text); }
  decltype(g_PlayerSetup) saved_setup_;
};

TEST_F(SceneStoryTest, LoadersPickTheLocalCharactersFiles) {
  char path[128];
  BuildStoryScriptPath(path, sizeof path, "_start.txt", false);
  EXPECT_STREQ(path, ".\\story\\battle\\Sample00_start.txt");
  BuildStoryScriptPath(path, sizeof path, "_ending.txt", true);
  EXPECT_STREQ(path, ".\\story\\battle\\Sample00Ex_ending.txt");
  // The list holds only character 0, so the name part comes out empty and just the folder and
  // suffix remain.
  g_PlayerSetup[0].character = 7;  // not in the list: no name
  BuildStoryScriptPath(path, sizeof path, "_start.txt", false);
  EXPECT_STREQ(path, ".\\story\\battle\\_start.txt");
}

TEST_F(SceneStoryTest, LoadersWithAndWithoutTheirScripts) {
  // Missing: the opening goes to the map, the others change nothing.
  SceneId = kSceneCharaSelect;
  EXPECT_EQ(LoadStoryStartScript(), 0);
  EXPECT_EQ(SceneId, kSceneNextStage);
  SceneId = kSceneBattle;
  EXPECT_EQ(LoadStoryBattleScript(), 0);
  EXPECT_EQ(LoadStoryEndingScript(), 0);
  EXPECT_EQ(SceneId, kSceneBattle);

  Script("Sample00_start.txt", "ED\r\n");
  // Battle scripts are named by character, two digits of route position and a letter: position 1
  // gives Sample0001A, position 0 gives Sample0000A.
  Script("Sample0001A.txt", "ED\r\n");
  Script("Sample00Ex_ending.txt", "ED\r\n");
  struct Case {
    int (*loader)();
    int32_t route_position, ex;
    // The ending case sets ex_flag, and only the Ex form of the ending file exists here, so a
    // return of 1 also shows that the flag reached the file name.
    uint32_t kind;
  } cases[] = {
      {LoadStoryStartScript, 0, 0, kStoryKindOpening},
      {LoadStoryBattleScript, 1, 0, kStoryKindBattle},
      {LoadStoryEndingScript, 0, 1, kStoryKindEnding},
  };
  for (const Case& c : cases) {
    SceneId = kSceneBattle;
    SideProgress[0].route_position = c.route_position;
    SideProgress[0].ex_flag = c.ex;
    EXPECT_EQ(c.loader(), 1) << c.kind;
    EXPECT_EQ(SceneId, kSceneStory);
    EXPECT_EQ(StoryKind, c.kind);
    EXPECT_TRUE(IsStoryScriptLoaded());
  }
}

TEST_F(SceneStoryTest, ExitByKindAndResult) {
  struct Case {
    uint32_t kind, result;
    int exited;
    // The return value and the scene are separate answers. A story of no kind reports an exit but
    // stays where it is, and an unknown kind, 7, goes to the title. An ending ignores both the end
    // of its script and a skip, and leaves only on kStoryLeave.
    uint32_t scene;
  } cases[] = {
      {kStoryKindBattle, kStoryEnded, 1, kSceneVSScreen},
      {kStoryKindBattle, kStorySkipped, 1, kSceneVSScreen},
      {kStoryKindOpening, kStoryEnded, 1, kSceneNextStage},
      {kStoryKindOpening, kStorySkipped, 1, kSceneNextStage},
      {kStoryKindEnding, kStoryEnded, 0, kSceneStory},
      {kStoryKindEnding, kStorySkipped, 0, kSceneStory},
      {kStoryKindEnding, kStoryLeave, 1, kSceneWinnerDemo},
      {kStoryKindNone, kStoryEnded, 1, kSceneStory},
      {7, kStoryEnded, 1, kSceneTitle},
      {kStoryKindBattle, kStoryRunning, 0, kSceneStory},
      {kStoryKindBattle, 253, 0, kSceneStory},
      {kStoryKindBattle, 257, 0, kSceneStory},
  };
  for (const Case& c : cases) {
    SceneId = kSceneStory;
    SceneInitRequest = 0;
    StoryKind = c.kind;
    // An earlier opening case sets this mark, so it is cleared for each case.
    SideProgress[0].progress[kProgressStoryStart] = 0;
    EXPECT_EQ(ChooseStorySceneExit(c.result), c.exited) << c.kind << " " << c.result;
    EXPECT_EQ(SceneId, c.scene) << c.kind << " " << c.result;
    // A new scene must be asked to initialise; when the scene stays, a request would start it
    // over.
    EXPECT_EQ(SceneInitRequest, c.scene != kSceneStory ? 1 : 0);
    if (c.kind == kStoryKindOpening && c.exited) {
      EXPECT_EQ(SideProgress[0].progress[kProgressStoryStart], 1);
    }
  }
  // Inside the battle or the winner demo nothing changes.
  for (uint32_t scene : {kSceneBattle, kSceneWinnerDemo}) {
    SceneId = scene;
    StoryKind = kStoryKindBattle;
    EXPECT_EQ(ChooseStorySceneExit(kStoryEnded), 1);
    EXPECT_EQ(SceneId, scene);
  }
}

TEST_F(SceneStoryTest, OpeningPlaysToTheMapAndMarksTheSide) {
  Script("Sample00_start.txt", "XM 0 0\r\n\x82\x60\\\r\nED\r\n");
  SceneId = kSceneCharaSelect;
  ASSERT_EQ(LoadStoryStartScript(), 1);
  Frame();
  EXPECT_EQ(SceneId, kSceneStory);
  // The limit of 400 frames turns a story that never ends into a failed check instead of a hang.
  for (int i = 0; i < 400 && SceneId == kSceneStory; ++i) Frame();
  EXPECT_EQ(SceneId, kSceneNextStage);
  EXPECT_EQ(SideProgress[0].progress[kProgressStoryStart], 1);
  EXPECT_FALSE(IsStoryScriptLoaded());
  LeaveStoryScene();  // a second run finds nothing and changes nothing
  EXPECT_EQ(SceneId, kSceneNextStage);
}

TEST_F(SceneStoryTest, StartSkipsABattleScriptToTheVSScreen) {
  Script("Sample0000A.txt", "SW 1000\r\nED\r\n");
  SceneId = kSceneBattle;
  ASSERT_EQ(LoadStoryBattleScript(), 1);
  Frame();
  Press(0, kRawStart);
  Frame();
  Release();
  int frames = 0;
  while (SceneId == kSceneStory && frames < 40) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(SceneId, kSceneVSScreen);
  // The skip doesn't cut at once: after the frame with the press the story still runs 17 frames.
  // The limit of 40 only keeps the loop finite.
  EXPECT_EQ(frames, 17);
}

TEST_F(SceneStoryTest, EndingWithoutAFinishedRollStays) {
  Script("Sample00_ending.txt", "XR 0\r\nED\r\n");
  SceneId = kSceneBattle;
  ASSERT_EQ(LoadStoryEndingScript(), 1);
  // The script has long reached its end by now, but for an ending that isn't enough. The scene
  // waits for the staff roll, and the frame after StaffRollFinished is set moves on.
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(SceneId, kSceneStory);
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusWaiting);
  StaffRollFinished = 1;
  Frame();
  EXPECT_EQ(SceneId, kSceneWinnerDemo);
}

TEST_F(SceneStoryTest, InputReadsSkipThenHurryThenAdvance) {
  struct Case {
    uint32_t buttons;
    uint32_t skip, hurry, advance;
  } cases[] = {
      {kRawStart, 1, 0, 0},
      {kRawStart | kRawCancel, 1, 0, 0},
      {kRawCancel, 0, 1, 0},
      {kRawDecide, 0, 0, 1},
      {kRawDecide | kRawCancel, 0, 1, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Press(0, c.buttons);
    SceneInputStep();
    const StoryInput in = ReadStoryInput();
    EXPECT_EQ(in.skip, c.skip) << c.buttons;
    EXPECT_EQ(in.hurry, c.hurry) << c.buttons;
    EXPECT_EQ(in.advance, c.advance) << c.buttons;
    // The input is stepped with nothing held before the next case, so that its buttons are seen as
    // newly pressed.
    Release();
    SceneInputStep();
    SceneInputStep();
  }
  // While a challenger is being shown the story takes no input, even though decide is newly
  // pressed.
  ChallengerState = 1;
  Press(0, kRawDecide);
  SceneInputStep();
  const StoryInput in = ReadStoryInput();
  EXPECT_EQ(in.active, 0u);
  EXPECT_EQ(in.advance, 0u);
}

// A matched opponent interrupts the story; the game link then fails to come up: the player
// is taken to the network select scene in its link-failure form (start mode 4), and the
// story ends. The matching server's VS start (this side hosts) is played by the test.
TEST_F(SceneStoryTest, AMatchedInterruptWhoseLinkFailsShowsTheLinkFailure) {
  Script("Sample00_start.txt", "XM 0 0\r\n\x82\x60\x82\x61\\\r\nSW 6000\r\nED\r\n");
  ASSERT_EQ(LoadStoryStartScript(), 1);
  GameMode = kGameModeArcade;
  NetVSMode.matching = NetVSMode.active = 1;
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kWaiting;
  AppMatchingClient.SetPhase(netmatch::CMatchingClient::kVSStart, 15);
  SceneInitRequest = 1;
  bool interrupted = false;
  for (int frame = 0; frame < 2000 && SceneId == kSceneStory; ++frame) {
    Frame();
    // Remembered across frames, because the challenger state may have changed again by the time
    // the loop ends.
    interrupted = interrupted || ChallengerState == 1;
  }
  EXPECT_TRUE(interrupted) << "the challenger screen ran";
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
  EXPECT_EQ(NetVSSelectStartMode, 4u);
  EXPECT_FALSE(IsStoryScriptLoaded()) << "the story ended";
  // The fixture's TearDown doesn't reset the network state, so the test does it here. The checks
  // just above are EXPECT, which carry on after a failure, so these lines are still reached.
  NetVSMode = {};
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
  NetVSMatiukeManage.session_ended = 0;
  NetVSMatiukeManage.result_code = 0;
  AppMatchingClient.SetPhase(netmatch::CMatchingClient::kIdle, 0);
  GameMode = 0;
}

TEST_F(SceneStoryTest, SceneFourLoadsThePlainEndingAndEntersTheStory) {
  Script("Sample00_ending.txt", "ED\r\n");
  // Only the plain file was written. If the flag were followed, the loader would look for
  // Sample00Ex_ending.txt, find nothing and not enter the story.
  SideProgress[0].ex_flag = 1;  // scene 4 uses the plain form only
  SceneId = kSceneStoryEnding;
  SceneInitRequest = 1;
  EXPECT_EQ(SceneStoryEndingProc(), 1);
  EXPECT_EQ(SceneId, kSceneStory);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_TRUE(IsStoryScriptLoaded());
}

}  // namespace
