// The process-test scene through the real dispatcher and input manager with a scripted
// keyboard (W up, S down, C decide, V cancel, Q start): the list's cursor, start and
// cancel in a test, the way back to the title, every test run on the sample data, and the
// list as a golden picture.
#include "scenes/SceneProcTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "PictureCards.h"
#include "Quillkit/DxEffect.h"
#include "Sound/soundproc.h"
#include "fixtures/SampleSelectData.h"
#include "fixtures/SampleVSData.h"
#include "media/Particle.h"
#include "platform/audio/Audio.h"
#include "platform/input/KeyCodes.h"
#include "scenes/ProcTestEffects.h"
#include "scenes/SceneNextStage.h"
#include "scenes/StaffRoll.h"
#include "scenes/VSDemo.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"

namespace {

using plat::kKeyC;
using plat::kKeyQ;
using plat::kKeyS;
using plat::kKeyV;
using plat::kKeyW;
using tvos_test::WriteCard;

// Drives the process-test scene by held keys, one dispatcher frame at a time, and reads the
// outcome from the ProcTest state. A tap is a frame with the key and a frame without, so starting
// an entry both decides it and runs its set-up. Two fixtures share this path: the plain one checks
// cursor, start and cancel without rendering, and the sample run adds sound, shaders and frame
// targets to run the tests themselves. The golden fixture stands apart and calls the dispatcher
// directly. Exit is the last entry, which is why one step up from the top reaches it.
constexpr int32_t kExitIndex = kProcTestEntries - 1;

class ProcTestScene : public tvos_test::ScriptedKeyboardMenuTest {
 protected:
  // The main stream gets a fixed seed so that the values drawn repeat from run to run. The old
  // streams are kept first, because seeding overwrites them.
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    saved_streams_ = g_RandomStreams;
    RandSeedStream(kMainRandStream, 4711);
    ResetSceneDispatcher();
    SeRequests.fill(0);
    for (int i = 0; i < 3; ++i) Frame();  // the keyboard is acquired on the first polls
    Enter();
  }
  // The scene is entered once more before anything is restored, since its entry frame does the
  // releasing.
  void TearDown() override {
    // Coming back releases whatever a test still holds.
    RequestScene(kSceneProcTest);
    Frame();
    ResetSceneDispatcher();
    SeRequests.fill(0);
    g_RandomStreams = saved_streams_;
    ScriptedKeyboardMenuTest::TearDown();
  }
  void Enter() {
    RequestScene(kSceneProcTest);
    Frame();
  }
  // One frame of the dispatcher with these keys held.
  void Frame(std::initializer_list<uint8_t> keys = {}) {
    script_->keys.fill(0);
    for (uint8_t k : keys) script_->SetKey(k, true);
    manager_.Poll();
    DispatchScene();
    SeRequests.fill(0);
    if (render_every_ && ++frames_ % render_every_ == 0) GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearEffectInstances();
  }
  // The empty second frame lets go of the key, so that the next tap of the same key counts as a
  // new press.
  void Tap(std::initializer_list<uint8_t> keys) {
    Frame(keys);
    Frame();
  }
  // Moves only downwards and relies on the wrap to reach entries above the cursor. An index
  // outside the list would make this loop endless.
  void MoveTo(int32_t index) {
    while (ProcTest.cursor != index) Tap({kKeyS});
  }
  // The cursor on the entry, decided; the test set up on the frame after.
  void Start(int32_t index) {
    MoveTo(index);
    Tap({kKeyC});
  }

  RandomStreams saved_streams_;
  int render_every_ = 0;
  int frames_ = 0;
};

TEST_F(ProcTestScene, EntryOpensTheListOnItsFirstEntry) {
  EXPECT_EQ(SceneInitRequest, 0);
  EXPECT_EQ(ProcTest.running, 0u);
  EXPECT_EQ(ProcTest.cursor, 0);
  EXPECT_EQ(ProcTest.first_frame, 1u);
}

TEST_F(ProcTestScene, TheCursorWrapsAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> taps;
    int32_t cursor;
  };
  const std::vector<Case> cases = {
      {"up from the first entry reaches Exit", {kKeyW}, kExitIndex},
      {"down from Exit comes back to the first", {kKeyW, kKeyS}, 0},
      {"down walks the list", {kKeyS, kKeyS, kKeyS}, 3},
      {"up walks back", {kKeyS, kKeyS, kKeyW}, 1},
      {"twelve downs go round once", std::vector<uint8_t>(kProcTestEntries, kKeyS), 0},
  };
  // Entering again puts the cursor back on entry 0, so each case starts from the top whatever the
  // one before did.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter();
    for (uint8_t key : c.taps) Tap({key});
    EXPECT_EQ(ProcTest.cursor, c.cursor);
    EXPECT_EQ(ProcTest.running, 0u);
  }
  Enter();
  Tap({kKeyW});
  EXPECT_STREQ(ProcTestTable[static_cast<size_t>(ProcTest.cursor)].label, "Exit");
}

TEST_F(ProcTestScene, ExitAnswersAndTheDispatcherGoesToTheTitle) {
  Tap({kKeyW});
  Frame({kKeyC});
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(SceneInitRequest, 1);
}

TEST_F(ProcTestScene, StartRerunsTheSetUpWithNewDrawsOfTheMainStream) {
  ASSERT_TRUE(fixture::WriteSampleVSData("."));
  // The index is the place in the list and the id is what ProcTest.running holds. They happen to
  // differ by one here but not further down, where index 5 has id 8 and index 6 has id 5.
  struct Case {
    int32_t index;
    uint32_t id;
    uint32_t draws;  // the set-up's main-stream values
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 2, 51}, Case{2, 3, 6}, Case{3, 4, 2}}) {
    SCOPED_TRACE(ProcTestTable[static_cast<size_t>(c.index)].label);
    Enter();
    // The count is taken before Start, whose second frame runs the set-up, so the difference is
    // what that set-up drew: 51 values for index 1, for example.
    uint32_t before = g_RandomStreams.draw_count;
    Start(c.index);
    ASSERT_EQ(ProcTest.running, c.id);
    EXPECT_EQ(ProcTest.first_frame, 0u);
    EXPECT_EQ(g_RandomStreams.draw_count - before, c.draws);
    const int32_t first_value = g_RandomStreams.last_value;
    before = g_RandomStreams.draw_count;
    // The start key only releases the test and asks for a new set-up, so no value may be drawn in
    // this frame. The frame after must draw the same number as the first time, but go on in the
    // stream, which makes the last value differ.
    Frame({kKeyQ});
    EXPECT_EQ(ProcTest.first_frame, 1u) << "start releases; the next frame sets up";
    EXPECT_EQ(g_RandomStreams.draw_count, before);
    Frame();
    EXPECT_EQ(ProcTest.running, c.id);
    EXPECT_EQ(ProcTest.first_frame, 0u);
    EXPECT_EQ(g_RandomStreams.draw_count - before, c.draws);
    // A set-up that draws nothing leaves the last value as it was, so there is nothing to compare.
    if (c.draws) {
      EXPECT_NE(g_RandomStreams.last_value, first_value);
    }
    Tap({kKeyV});
  }
}

TEST_F(ProcTestScene, CancelReturnsToTheListWithTheCursorKept) {
  Start(6);
  ASSERT_EQ(ProcTest.running, 5u);  // "ShaderTest"
  for (int i = 0; i < 5; ++i) Frame();
  Frame({kKeyV});
  EXPECT_EQ(ProcTest.running, 0u);
  EXPECT_EQ(ProcTest.first_frame, 1u);
  EXPECT_EQ(ProcTest.cursor, 6);
  Tap({kKeyC});
  EXPECT_EQ(ProcTest.running, 5u) << "the same entry starts again";
}

TEST_F(ProcTestScene, ARunningIdWithoutAnEntryFallsBackToTheList) {
  MoveTo(4);
  // No entry has id 12. Clearing first_frame makes the scene believe that test is already set up,
  // so the fallback is reached from the running state.
  ProcTest.running = 12;
  ProcTest.first_frame = 0;
  Frame();
  EXPECT_EQ(ProcTest.running, 0u);
  EXPECT_EQ(ProcTest.first_frame, 1u);
  EXPECT_EQ(ProcTest.cursor, 4);
}

TEST_F(ProcTestScene, LeavingInTheMiddleOfATestReleasesItOnTheNextVisit) {
  const uint32_t live = LiveTextureCount;
  WriteCard("grp/system/eff00", 512, 256, 0xFFC06020);
  Start(10);  // "ParticleTest"
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_GT(ParticleList.count, 0u);
  EXPECT_GT(LiveTextureCount, live);
  // No frame runs between the two requests, so the title never gets its turn. The release must
  // therefore come from the entry of the process-test scene itself.
  RequestScene(kSceneTitle);
  Enter();
  EXPECT_EQ(ProcTest.running, 0u);
  EXPECT_EQ(ParticleList.count, 0u);
  EXPECT_EQ(LiveTextureCount, live);
}

// Every test on the sample data with the effect files registered and every tenth frame
// rendered: the screens run to their end, the others until cancelled, and each gives back
// all it loaded.
class ProcTestSampleRun : public ProcTestScene {
 protected:
  // The null backend is chosen before sound starts, so no audio device is needed. The scripts
  // write the sample files that LoadShaders then reads, hence their order. If a script fails the
  // test is skipped, but GoogleTest still calls TearDown.
  void SetUp() override {
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ProcTestScene::SetUp();
    ASSERT_EQ(InitSound(), 1);
    tvos_test::SetUpFrameTargets();
    for (const char* step : {"50-shaders.sh", "88-proctest.sh"}) {
      const std::string command = std::string("bash '") + TVOS_SOURCE_DIR + "/tools/sample/" + step + "' . . >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) GTEST_SKIP() << step << " did not run (ffmpeg missing?)";
    }
    LoadShaders();
    render_every_ = 10;
  }
  void TearDown() override {
    Enter();  // releases a test still running while the device is there
    ClearEffectInstances();
    ReleaseEffectTextures();
    tvos_test::TearDownFrameTargets();
    ShutdownSound();
    ProcTestScene::TearDown();
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
  }
};

TEST_F(ProcTestSampleRun, EveryTestRunsToItsEndOrUntilCancelled) {
  struct Case {
    int32_t index;
    bool ends;  // a screen with an end of its own
    int frames;
  };
  // For a test that ends by itself, frames is an upper limit; for the others it is how long they
  // run before the cancel key. Exit, index 11, is left out because it would leave the scene.
  const Case cases[] = {
      {0, true, 4000}, {1, true, 700}, {2, true, 700},  {3, false, 200}, {4, false, 200},  {5, false, 60},
      {6, false, 60},  {7, false, 60}, {8, false, 60}, {9, false, 120}, {10, false, 120},
  };
  ASSERT_TRUE(fixture::WriteSampleVSData("."));
  ASSERT_TRUE(fixture::WriteSampleSelectData("."));
  const uint32_t live = LiveTextureCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(ProcTestTable[static_cast<size_t>(c.index)].label);
    Start(c.index);
    ASSERT_EQ(ProcTest.running, ProcTestTable[static_cast<size_t>(c.index)].id);
    int ran = 0;
    while (ProcTest.running != 0 && ran < c.frames) {
      Frame();
      ++ran;
    }
    if (c.ends) {
      EXPECT_EQ(ProcTest.running, 0u) << "still running after " << ran << " frames";
    } else {
      EXPECT_NE(ProcTest.running, 0u);
      Frame({kKeyV});
    }
    EXPECT_EQ(ProcTest.running, 0u);
    EXPECT_EQ(ProcTest.cursor, c.index);
    // Compared after each test and not just once at the end, so a leak is reported under the label
    // of the test that caused it.
    EXPECT_EQ(LiveTextureCount, live) << "what the test loaded is given back";
    EXPECT_EQ(ParticleList.count, 0u);
    EXPECT_EQ(SceneId, kSceneProcTest);
  }
}

TEST_F(ProcTestSampleRun, TheNormalTestChangesItsModeOnDecide) {
  render_every_ = 0;
  Start(5);
  ASSERT_EQ(ProcTest.running, 8u);
  for (int mode = 1; mode <= 5; ++mode) {
    Tap({kKeyC});
    // The modulo allows for the mode wrapping to 0 within these five presses.
    EXPECT_EQ(NormalAngleTest.mode, mode % kNormalAngleModes);
  }
  Tap({kKeyC});
  Tap({kKeyC});  // "3)Random Particle10"
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(ParticleList.count, 10u) << "the random drops are kept at their number";
}

class ProcTestGolden : public tvos_test::MenuGoldenTest {
 protected:
  void TearDown() override {
    ResetSceneDispatcher();
    MenuGoldenTest::TearDown();
  }
};

TEST_F(ProcTestGolden, TheListWithItsCursorOnTheFourthEntry) {
  RequestScene(kSceneProcTest);
  DispatchScene();
  GrpResetQueue(nullptr);
  // Set only after the first dispatch, because the entry frame puts the cursor on 0. The queue of
  // that frame is dropped, so the picture holds just the second one, with the cursor on index 3.
  ProcTest.cursor = 3;
  DispatchScene();
  Compare(RenderQueued(), "scenes", "proc_test_list.png");
}

}  // namespace
