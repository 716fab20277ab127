// The story interpreter on small scripts: the reveal and page ends, waits, music numbers,
// the side mirror, faces, the ends of a script, the skip fade, and scripts that are broken
// in every way a file can be (none may hang or read past its text).
#include "scenes/StoryScript.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleSetup.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/StaffRoll.h"
#include "scenes/StoryDisplay.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "support/TempDir.h"

namespace {

StoryInput Active() {
  StoryInput in;
  in.active = 1;
  return in;
}
StoryInput Advance() {
  StoryInput in = Active();
  in.advance = 1;
  return in;
}
StoryInput Hurry() {
  StoryInput in = Active();
  in.hurry = 1;
  return in;
}
StoryInput Skip() {
  StoryInput in = Active();
  in.skip = 1;
  return in;
}

// Two full-width letters per page line: "ＡＢ" in Shift-JIS.
const std::string kTwoLetters = "\x82\x60\x82\x61";

class StoryScriptTest : public tvos_test::D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    SceneId = kSceneStory;
    LocalPlayerSide = 0;
    ResetStaffRoll();
  }
  void TearDown() override {
    EndStory();
    LocalPlayerSide = 0;
    D3DTest::TearDown();
  }
  void Load(const std::string& text) {
    EndStory();
    SetStoryScriptText(text.data(), text.size());
    InitStoryDisplay();
  }
  // Calls until the result is not 1 or the limit passes; the call count, or -1.
  int RunUntilResult(const StoryInput& in, int limit, uint32_t* result) {
    for (int i = 1; i <= limit; ++i) {
      *result = RunStoryScript(in);
      if (*result != kStoryRunning) return i;
    }
    return -1;
  }
  const StoryMessageSlot& Slot(int k) { return StoryDisplay.slots[static_cast<size_t>(k)]; }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(StoryScriptTest, PageOfNUnitsIsShownInThreeNFrames) {
  // Three letters and a line break: four units.
  Load("XM 0 0\r\n" + kTwoLetters + "\r\n\x82\x62\\\r\nED\r\n");
  RunStoryScript(Active());
  ASSERT_EQ(StoryScript.current_slot, 0);
  EXPECT_EQ(Slot(0).length, 4);
  EXPECT_EQ(Slot(0).visible, 1u);
  int frames = 1;
  while (Slot(0).shown < 4 && frames < 100) {
    RunStoryScript(Active());
    ++frames;
  }
  // The set-up call itself counts frame 1; one more unit every third frame.
  EXPECT_EQ(frames, 12);
}

// The interpreter and the display are battle state: a story stopped halfway must leave them
// as on a machine that showed none, or the two peers of a network game start apart.
TEST_F(StoryScriptTest, AStoryEndedHalfwayLeavesNothingBehind) {
  Load("XM 0 0\r\n" + kTwoLetters + "\\\r\nED\r\n");
  for (int i = 0; i < 4; ++i) RunStoryScript(Active());
  ASSERT_EQ(Slot(0).visible, 1u);
  ASSERT_GT(Slot(0).shown, 0);
  ASSERT_GT(StoryScript.line_counter + StoryScript.frame_counter, 0u);
  EndStory();
  const StoryScriptState fresh_script;
  const StoryDisplayState fresh_display;
  EXPECT_EQ(StoryScript.line_counter, fresh_script.line_counter);
  EXPECT_EQ(StoryScript.frame_counter, fresh_script.frame_counter);
  EXPECT_EQ(StoryScript.current_slot, fresh_script.current_slot);
  EXPECT_EQ(StoryScript.cursor, 0u);
  EXPECT_TRUE(StoryScript.text.empty());
  EXPECT_EQ(Slot(0).visible, fresh_display.slots[0].visible);
  EXPECT_EQ(Slot(0).shown, fresh_display.slots[0].shown);
  EXPECT_EQ(Slot(0).length, fresh_display.slots[0].length);
  EXPECT_EQ(StoryDisplay.focus, fresh_display.focus);
}

TEST_F(StoryScriptTest, AdvanceCompletesThenEndsAPage) {
  Load("XM 0 0\r\n" + kTwoLetters + "\\\r\nED\r\n");
  RunStoryScript(Active());
  RunStoryScript(Advance());
  EXPECT_EQ(Slot(0).shown, 2);
  EXPECT_EQ(StoryScript.current_slot, 0);
  RunStoryScript(Advance());
  EXPECT_EQ(StoryScript.current_slot, -1);
  uint32_t result = 0;
  EXPECT_EQ(RunUntilResult(Active(), 3, &result), 1);
  EXPECT_EQ(result, kStoryEnded);
}

TEST_F(StoryScriptTest, HurryEndsPagesExceptThoseStartedByMS) {
  struct Case {
    const char* command;
    bool hurry_ends;
  } cases[] = {{"XM 0 0", true}, {"MD 0 0", true}, {"MP 0 0", true}, {"MS 0 0 0 0 0", false}};
  for (const Case& c : cases) {
    Load(std::string(c.command) + "\r\n" + kTwoLetters + "\\\r\nED\r\n");
    RunStoryScript(Active());
    RunStoryScript(Hurry());
    RunStoryScript(Hurry());
    EXPECT_EQ(StoryScript.current_slot == -1, c.hurry_ends) << c.command;
  }
}

TEST_F(StoryScriptTest, PageEndsByItselfAfter120FramesOnceFull) {
  Load("XM 0 0\r\n" + kTwoLetters + "\\\r\nED\r\n");
  RunStoryScript(Active());
  int frames = 1;
  while (StoryScript.current_slot != -1 && frames < 500) {
    RunStoryScript(Active());
    ++frames;
  }
  // Full at frame 6 (two units), which counts as its first full frame; it ends when the
  // count passes 120.
  EXPECT_EQ(frames, 6 + 120);
}

TEST_F(StoryScriptTest, FrameWaitOfSW) {
  struct Case {
    int wait;
    int calls_to_end;  // calls until ED answers
  } cases[] = {{0, 2}, {3, 5}, {-4, 2}};
  for (const Case& c : cases) {
    Load("SW " + std::to_string(c.wait) + "\r\nED\r\n");
    uint32_t result = 0;
    EXPECT_EQ(RunUntilResult(Active(), 20, &result), c.calls_to_end) << c.wait;
    EXPECT_EQ(result, kStoryEnded);
  }
}

TEST_F(StoryScriptTest, InactiveInputInterpretsNothing) {
  Load("ED\r\n");
  StoryInput idle;
  EXPECT_EQ(RunStoryScript(idle), kStoryRunning);
  EXPECT_EQ(StoryScript.frame_counter, 0u);
  EXPECT_EQ(RunStoryScript(Active()), kStoryEnded);
}

TEST_F(StoryScriptTest, SideMirrorSwapsSpeakerSlotsOnly) {
  struct Case {
    uint8_t side;
    const char* command;
    int slot;
  } cases[] = {
      {0, "XM 0 0", 0}, {1, "XM 0 0", 1}, {1, "MD 3 0", 2}, {1, "MP 0 0", 0}, {1, "MS 1 0 0 0 0", 101},
  };
  for (const Case& c : cases) {
    LocalPlayerSide = c.side;
    Load(std::string(c.command) + "\r\n" + kTwoLetters + "\\\r\nED\r\n");
    RunStoryScript(Active());
    EXPECT_EQ(StoryScript.current_slot, c.slot) << c.command << " side " << int{c.side};
  }
  // XW switches the mirror off until the display is set up again.
  LocalPlayerSide = 1;
  Load("XW 1 0\r\nXM 0 0\r\n" + kTwoLetters + "\\\r\nED\r\n");
  RunStoryScript(Active());
  RunStoryScript(Active());
  EXPECT_EQ(StoryScript.current_slot, 0);
}

TEST_F(StoryScriptTest, EndsOfAScript) {
  struct Case {
    const char* script;
    uint32_t result;
  } cases[] = {
      {"ED\r\n", kStoryEnded},
      {"BT\r\n", kStoryLeave},
      {"BC\r\n", kStoryLeave},
      {"// only a comment\r\n; and another\r\n", kStoryEnded},
      {"", kStoryEnded},
  };
  for (const Case& c : cases) {
    SceneId = kSceneStory;
    Load(c.script);
    uint32_t result = 0;
    EXPECT_EQ(RunUntilResult(Active(), 5, &result), 1) << c.script;
    EXPECT_EQ(result, c.result) << c.script;
  }
  // BC leaves for the next-stage map and ends the story, outside a battle.
  SceneId = kSceneStory;
  Load("BC\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(SceneId, kSceneNextStage);
  EXPECT_FALSE(IsStoryScriptLoaded());
  // Inside a battle it is a frame break.
  SceneId = kSceneBattle;
  Load("BC\r\nED\r\n");
  EXPECT_EQ(RunStoryScript(Active()), kStoryRunning);
  EXPECT_EQ(RunStoryScript(Active()), kStoryEnded);
  EXPECT_EQ(SceneId, kSceneBattle);
}

TEST_F(StoryScriptTest, EndStaysOnEDEveryCall) {
  Load("ED\r\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunStoryScript(Active()), kStoryEnded);
}

TEST_F(StoryScriptTest, SkipFadeCompletesAt256AndTheEndingCannotBeSkipped) {
  Load("SW 100\r\nED\r\n");
  RunStoryScript(Active());
  RunStoryScript(Skip());
  EXPECT_EQ(StoryScript.skip_state, kSkipFading);
  uint32_t result = 0;
  const int calls = RunUntilResult(Active(), 40, &result);
  EXPECT_EQ(result, kStorySkipped);
  EXPECT_EQ(calls, 17);  // 16 steps of 1/16, then the call that finds it full
  Load("SW 100\r\nED\r\n");
  StoryInput ending = Skip();
  ending.no_skip = 1;
  RunStoryScript(ending);
  EXPECT_EQ(StoryScript.skip_state, kSkipNone);
}

TEST_F(StoryScriptTest, MusicNumbersOfBP) {
  struct Case {
    const char* arg;
    int32_t music;
  } cases[] = {{"12a", 120}, {"3", 3}, {"0", 0}, {"7c", 172}};
  for (const Case& c : cases) EXPECT_EQ(StoryMusicNumber(c.arg), c.music) << c.arg;
  // Music 0 plays nothing: the music playing before stays.
  BgmNumber = -5;
  Load("BP 0\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(BgmNumber, -5);
}

TEST_F(StoryScriptTest, FaceAlternationOfFWThenFC) {
  // limit 2: the alternate face for 10 frames, then the face itself for good.
  struct Case {
    int limit;
    std::vector<std::pair<int, bool>> spans;  // frames, alternate shown
  } cases[] = {
      {2, {{10, true}, {30, false}}},
      {0, {{10, true}, {11, false}, {11, true}, {11, false}}},
  };
  for (const Case& c : cases) {
    Load("FW 0 01 02 10 0" + std::to_string(c.limit) + " 00\r\nFC 0 1 1\r\nED\r\n");
    RunStoryScript(Active());
    ASSERT_EQ(StoryDisplay.alternation[0].active, 1u);
    // No pictures exist: the alternation shows the alternate (null) on even toggles and
    // the face on odd ones; the counts tell which.
    int frame = 0;
    for (const auto& [frames, alternate] : c.spans) {
      for (int i = 0; i < frames; ++i, ++frame) {
        StepFaceAlternation(0);
        const StoryFaceAlternation& a = StoryDisplay.alternation[0];
        const bool shows_alternate = a.active && a.toggles % 2 == 0;
        EXPECT_EQ(shows_alternate, alternate) << "limit " << c.limit << " frame " << frame;
      }
    }
  }
}

TEST_F(StoryScriptTest, FaceChangeAndFaceOff) {
  Load("FC 2 3 4\r\nFS 2 1 0\r\nFS 2 0 0\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(Slot(2).face_on, 1u);
  EXPECT_EQ(Slot(2).face_index, 2);
  RunStoryScript(Active());
  EXPECT_EQ(Slot(2).face_on, 1u) << "b not 0 keeps a face that is on";
  RunStoryScript(Active());
  EXPECT_EQ(Slot(2).face_on, 0u);
}

TEST_F(StoryScriptTest, SkipStoryScriptStopsAtTheNextGBOrED) {
  Load("XM 0 0\r\n" + kTwoLetters + "\\\r\nGB 120\r\nGI 200\r\nED\r\n");
  EXPECT_EQ(SkipStoryScript(), 1u);
  EXPECT_EQ(StoryScript.end_state, 1);
  // The cursor is past the GB line: a second walk runs to ED.
  EXPECT_EQ(SkipStoryScript(), 1u);
  EXPECT_EQ(StoryScript.text[StoryScript.cursor], 'E');
  EndStory();
  EXPECT_EQ(SkipStoryScript(), 0u);
}

TEST_F(StoryScriptTest, CameraDescentAndZoom) {
  Load("CM 0\r\nCZ 0\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(StoryBattleOverrides.camera_height, kStoryCameraHeight);
  EXPECT_FLOAT_EQ(BattleCamera.forced_zoom, 1.0f - 0.160105f) << "CZ 0 takes its end zoom at once";
  Load("CZ 10\r\nCM 40\r\nSW 200\r\nED\r\n");
  for (int i = 0; i < 12; ++i) RunStoryScript(Active());
  EXPECT_FLOAT_EQ(BattleCamera.forced_zoom, 1.0f - 0.160105f);
  EXPECT_GT(StoryBattleOverrides.camera_height, kStoryCameraHeight);
  for (int i = 0; i < 200 && StoryDisplay.descent_frames != 0; ++i) RunStoryScript(Active());
  EXPECT_EQ(StoryBattleOverrides.camera_height, 0);
  EndStory();
  EXPECT_EQ(StoryBattleOverrides.camera_height, 0);
}

TEST_F(StoryScriptTest, DisplayFlagsOfCDAndBD) {
  Load("BD 0\r\nCD 56 0\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(StoryBattleOverrides.draw_battle, 0);
  EXPECT_EQ(StoryBattleOverrides.draw_effects, 0);
  EXPECT_EQ(StoryCharaVisible[0], 0);
  EndStory();
  EXPECT_EQ(StoryBattleOverrides.draw_battle, 1);
  EXPECT_EQ(StoryCharaVisible[0], 1);
}

TEST_F(StoryScriptTest, EffectWaitsBlockTheScriptAndHurryShortensThem) {
  struct Case {
    const char* script;
    bool hurry;
    int calls_to_end;
  } cases[] = {
      {"EF 0 1 30\r\nED\r\n", false, 31},
      {"EF 0 1 30\r\nED\r\n", true, 3},
      {"EF 0 1 -30\r\nED\r\n", false, 2},  // a negative wait counts as 0
      {"XY 1 -5\r\nED\r\n", false, 2},
      {"XW 1 -5\r\nED\r\n", false, 2},
      {"EF 77 1 30\r\nED\r\n", false, 2},  // an unknown code starts nothing
      {"FD\r\nWD\r\nED\r\n", false, 21},  // FD goes straight on; WD ends the call
  };
  for (const Case& c : cases) {
    Load(c.script);
    uint32_t result = 0;
    StoryInput in = c.hurry ? Hurry() : Active();
    EXPECT_EQ(RunUntilResult(in, 100, &result), c.calls_to_end) << c.script << " hurry " << c.hurry;
  }
}

TEST_F(StoryScriptTest, TintTable) {
  struct Case {
    int b;
    uint32_t end_colour;
  } cases[] = {{0, 0x00FFFFFF}, {1, 0xFFFFFFFF}, {2, 0x00000000}, {3, 0xFF000000}};
  for (const Case& c : cases) {
    Load("EF 0 " + std::to_string(c.b) + " 30\r\nED\r\n");
    for (int i = 0; i < 31; ++i) RunStoryScript(Active());
    EXPECT_EQ(StoryDisplay.tint, c.end_colour) << c.b;
  }
  // From white: the call that starts the effect steps it too, so 16 calls leave 14 frames.
  Load("EF 0 0 30\r\nED\r\n");
  for (int i = 0; i < 16; ++i) RunStoryScript(Active());
  EXPECT_EQ(StoryDisplay.tint >> 24, 14u * 255u / 30u);
}

TEST_F(StoryScriptTest, StaffRollLeavesOnlyWhenItHasFinished) {
  Load("XR 2.5\r\nED\r\n");
  EXPECT_EQ(RunStoryScript(Active()), kStoryRunning);
  EXPECT_EQ(StoryScript.staff_roll_running, 1u);
  EXPECT_FLOAT_EQ(StaffRoll.speed, 2.5f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RunStoryScript(Active()), kStoryRunning);
  EXPECT_EQ(StaffRollEndAllowed, 1u);
  EXPECT_EQ(StoryScript.end_state, 2);
  StaffRollFinished = 1;
  EXPECT_EQ(RunStoryScript(Active()), kStoryLeave);
}

// Broken scripts: each ends, never hangs, and (under the sanitizer) reads nothing past its
// text. The text is copied into a buffer of exactly its size.
TEST_F(StoryScriptTest, MalformedScriptsEndWithinTheirText) {
  const std::string long_arg(600, 'x');
  const std::string cases[] = {
      "XM 0 0\r\n" + kTwoLetters,                      // a page without "\"
      "XM 0 0\r\n\x82",                                // a lone lead byte at the end
      "XM 0 0\r\n<\x82\xA0",                           // an open reading
      "GB 3",                                          // a command at the very end
      "X",                                             // half a command
      "ZZ 1 2 3\r\nG? 4\r\nhello\r\nED\r\n",           // unknown letters and stray text
      "XM 40 0\r\n" + kTwoLetters + "\\\r\nWI 99 1 1 0\r\nFC -3 1 1\r\nMX 77 50\r\nED\r\n",
      "XM 0 0\r\n\x83\x5C\x83\x5C\\\r\nED\r\n",        // 0x5C trail bytes inside the page
      "SE " + long_arg + "\r\nBP " + long_arg + "\r\nLB " + long_arg + "\r\nCG " + long_arg + "\r\nED\r\n",
      "EF 1 1 -1\r\nXY 0 -100\r\nXW 0 -9\r\nCZ -4\r\nED\r\n",
      "KW",
  };
  for (const std::string& text : cases) {
    Load(text);
    uint32_t result = 0;
    StoryInput in = Advance();
    const int calls = RunUntilResult(in, 2000, &result);
    EXPECT_GT(calls, 0) << text;
    EXPECT_EQ(result, kStoryEnded) << text;
  }
}

TEST_F(StoryScriptTest, TrailByte5CDoesNotEndAPage) {
  // "ソ" is 0x83 0x5C: its trail byte is the page-end byte.
  Load("XM 0 0\r\n\x83\x5C\x83\x5C\\\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(Slot(0).length, 2);
  EXPECT_EQ(Slot(0).text, "\x83\x5C\x83\x5C");
}

TEST_F(StoryScriptTest, MutatedScriptsNeverHang) {
  const std::string base = "GB 1\r\nFC 0 0 0\r\nSE v_st00\r\nXM 0 0\r\n" + kTwoLetters + "<\x82\xA0>\r\n" + kTwoLetters +
                           "\\\r\nSW 30\r\nXH 100 0\r\nXW 1 20\r\nEF 0 1 10\r\nXR 4.0\r\nED\r\n";
  std::mt19937 rng(44);
  const char bytes[] = {'\\', '\r', '\n', 0, '<', '>', ' ', '-', '9', 'E', 'D', 'X', 'M', '\x82', '\x5C'};
  for (int round = 0; round < 300; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = bytes[rng() % sizeof bytes]; break;
        case 1: text.erase(at, 1 + rng() % 4); break;
        default: text.insert(at, 1, bytes[rng() % sizeof bytes]); break;
      }
      if (text.empty()) text = "E";
    }
    Load(text);
    ResetStaffRoll();
    uint32_t result = 0;
    int calls = 0;
    for (; calls < 3000; ++calls) {
      result = RunStoryScript(calls % 2 ? Advance() : Hurry());
      if (result != kStoryRunning) break;
      if (StoryScript.staff_roll_running) StaffRollFinished = 1;
    }
    EXPECT_LT(calls, 3000) << "round " << round;
  }
}

// Numbers at the ends of the int32 range, or past them, in the commands whose waits become
// alpha ramps: each is held to a range where it is read, so no ramp overflows (the
// sanitizer build runs this) and every alpha stays a byte.
TEST_F(StoryScriptTest, HugeScriptNumbersKeepTheirRamps) {
  const char* lines[] = {
      "XW 1 2147483647", "XW 0 2147483647",      "EF 0 0 2147483647", "EF 0 1 2147483647",
      "EF 0 2 99999999999999", "EF 0 3 -2147483648", "XW 1 -99999999999", "XY 2147483647 2147483647",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Load(std::string(line) + "\r\nSW 5\r\nED\r\n");
    for (int frame = 0; frame < 8; ++frame) {
      RunStoryScript(Active());
      UpdateStoryDisplay();
      GrpResetQueue(nullptr);
      EXPECT_GE(StoryDisplay.lower_alpha, 0);
      EXPECT_LE(StoryDisplay.lower_alpha, 255);
      EXPECT_GE(StoryDisplay.effect.wait, 0);
    }
  }
}

// FW reads its five fields after the slot with two digits each: "123" is a face of 12
// followed by an expression of 3.
TEST_F(StoryScriptTest, FWFieldsHaveTwoDigits) {
  Load("FW 0 123 10 05 00\r\nED\r\n");
  RunStoryScript(Active());
  const StoryFaceAlternation& a = StoryDisplay.alternation[0];
  EXPECT_EQ(a.face, 12);
  EXPECT_EQ(a.expression, 3);
  EXPECT_EQ(a.interval, 10);
  EXPECT_EQ(a.limit, 5);
  EXPECT_EQ(a.delay, 0);
}

}  // namespace

namespace {

// Faces light up with the focus and dim away from it, eight steps either way, or at once
// under hurry; style 2 lights both sides.
TEST_F(StoryScriptTest, FaceDimmingFollowsTheFocus) {
  struct Case {
    const char* script;
    bool hurry;
    std::array<float, 2> dims;  // faces 0 and 1 after the calls
  } cases[] = {
      {"FC 0 0 0\r\nFC 1 1 0\r\nXM 1 0\r\n\x82\x60\\\r\nED\r\n", false, {1.0f, 0.0f}},
      {"FC 0 0 0\r\nFC 1 1 0\r\nXM 0 0\r\n\x82\x60\\\r\nED\r\n", false, {0.0f, 1.0f}},
      {"FC 0 0 0\r\nFC 1 1 0\r\nXM 0 2\r\n\x82\x60\\\r\nED\r\n", false, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Load(c.script);
    for (int i = 0; i < 12; ++i) RunStoryScript(Active());
    EXPECT_FLOAT_EQ(StoryDisplay.dim[0], c.dims[0]) << c.script;
    EXPECT_FLOAT_EQ(StoryDisplay.dim[1], c.dims[1]) << c.script;
  }
  // Half way after four calls of the page; hurry takes it all the way in one.
  Load("XM 1 0\r\n\x82\x60\\\r\nED\r\n");
  RunStoryScript(Active());
  for (int i = 0; i < 3; ++i) RunStoryScript(Active());
  EXPECT_FLOAT_EQ(StoryDisplay.dim[0], 0.5f);
  RunStoryScript(Hurry());
  EXPECT_FLOAT_EQ(StoryDisplay.dim[0], 1.0f);
}

}  // namespace

#include "OverlayTestSupport.h"

namespace {

// Inside a battle the voice plays for its length in frames: a page does not end by itself
// while it plays, but advance still ends it once no voice is loading.
TEST_F(StoryScriptTest, APlayingVoiceHoldsTheTimedPageEnd) {
  tvos_test::ScopedSoundFront sound(10);
  ASSERT_TRUE(sound.ok());
  std::filesystem::create_directories("se/story_se");
  fixtures::WriteFile("se/story_se/v3.ogg", fixtures::MakeOgg(fixtures::SineS16(22050, 2, 440, 3.0), 2, 22050));
  SceneId = kSceneBattle;
  const std::string script = "SE v3\r\nXM 0 0\r\n" + kTwoLetters + "\\\r\nED\r\n";
  Load(script);
  RunStoryScript(Active());
  ASSERT_NE(SoundSlot[kVoiceSlot], nullptr);
  const uint32_t voice = GetSeSlotLengthFrames(kVoiceSlot);
  ASSERT_GE(voice, 170u);
  int frames = 1;
  while (StoryScript.current_slot != -1 && frames < 1000) {
    RunStoryScript(Active());
    ++frames;
  }
  // The count starts once the voice has run out.
  EXPECT_GE(frames, static_cast<int>(voice) + 120);
  EXPECT_LT(frames, static_cast<int>(voice) + 130);
  EXPECT_EQ(SoundSlot[kVoiceSlot], nullptr) << "the page end frees the voice";

  Load(script);
  for (int i = 0; i < 10; ++i) RunStoryScript(Active());
  RunStoryScript(Advance());
  EXPECT_EQ(StoryScript.current_slot, -1);
}

}  // namespace
