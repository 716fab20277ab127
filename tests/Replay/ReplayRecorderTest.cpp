// The recorder and player driven through their hooks in match order, without a battle: the
// records the hooks read are set by hand, the input words come from tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "ReplayTestWorld.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;

struct Input {
  uint8_t direction = 0;
  uint32_t buttons = 0;
  uint32_t released = 0;
};

// What playback gives back of a recorded input: the bits the input word keeps.
Input Kept(const Input& in) {
  // Bits 0 to 7 and 12 to 19 of the buttons survive, and the low byte of the released bits. For
  // example 0xFFF01001 comes back as 0x01001.
  return {in.direction, in.buttons & 0xFF0FF, in.released & 0xFF};
}

bool operator==(const Input& a, const Input& b) {
  return a.direction == b.direction && a.buttons == b.buttons && a.released == b.released;
}

// Per slot, the input of a frame; nullopt-like `fed` false for a CPU slot.
struct SlotScript {
  // RecordRound and the playback check test this before calling the function, so a slot with false
  // here may leave the pointer null.
  bool fed = true;
  Input (*at)(int frame) = nullptr;
};

Input HoldForward(int) { return {6, 0x01000, 0}; }  // A held, 600 frames: runs 248, 248, 104
Input Mixed(int f) {
  static const Input kTable[] = {
      {2, 0x20000, 0},          // the sixth held bit
      {2, 0x20F00, 0},          // pressed bits 8-11 are dropped: the same run
      {3, 0xFFF01001, 0x300},   // bits 20 and above dropped, released keeps its low byte
      {9, 0x1F01F, 0x1F},
      {0, 0, 0},
  };
  // Each row lasts 7 frames and the table repeats after 35. Rows that are equal after masking join
  // into one longer run.
  return kTable[(f / 7) % 5];
}
// The direction changes on every frame, so no two neighbouring frames can share a run: the
// opposite extreme to HoldForward.
Input Tapping(int f) { return {static_cast<uint8_t>(f % 10), f % 3 ? 0x00002u : 0x02002u, 0}; }

class ReplayRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes every draw repeatable, and the global replay state is replaced so that
    // nothing carries over from another test.
    RandInitAllFromTime(4242);
    ReplayState = ReplayStateRecord{};
  }
  void TearDown() override { ReplayState = ReplayStateRecord{}; }

  // One round as the battle calls the hooks: round start under control state 2, the round
  // call, then the fight, each frame the input hooks of the fed slots and the frame record.
  void RecordRound(const std::vector<SlotScript>& slots, int frames) {
    // Value 2 stands for the time before the fight, when the frame hooks do nothing. It has to go
    // back to 0 before the loop or no frame would be recorded.
    BattleClockHold = 2;
    ReplayRoundStart();
    BattleClockHold = 0;
    for (int f = 0; f < frames; ++f) {
      for (int s = 0; s < 4; ++s) {
        if (!slots[s].fed) continue;
        Input in = slots[s].at(f);
        // All inputs of a frame go in before ReplayRecordFrame, which closes the frame by storing
        // one random draw.
        ReplayPutInput(s, in.direction, in.buttons, in.released);
      }
      ReplayRecordFrame();
    }
  }

  // A two-round match recorded into ReplayState.
  void RecordMatch() {
    world_.SetSnapshotState(0, {{0, {}, 0}, {0, {}, 0}}, {100, 200, 300, 400});
    RecordRound({{true, HoldForward}, {true, Mixed}, {false, nullptr}, {true, Tapping}}, 600);
    ASSERT_EQ(AdvanceReplayRound(), 1);
    // Set after the advance and before the round start, because the start takes the snapshot for
    // the round that is then current. The negative value checks that the sign is kept.
    world_.SetSnapshotState(1, {{1, {3}, 1}, {0, {}, 0}}, {30000, 0, -5, 7});
    RecordRound({{true, Tapping}, {true, HoldForward}, {false, nullptr}, {false, nullptr}}, 50);
    ASSERT_EQ(AdvanceReplayRound(), 1);
  }

  tvos_test::ReplayTestWorld world_;
};

TEST_F(ReplayRecorder, RecordingStoresRunsSeedsDrawsAndSnapshots) {
  std::array<int32_t, kRandStreamCount> expected_seeds{};
  {
    // Looks ahead at the values the round start will draw, then puts the generator back, so that
    // the recording draws the very same ones as its seeds.
    RandomStreams saved = g_RandomStreams;
    for (int32_t& v : expected_seeds) v = RandNext();
    g_RandomStreams = saved;
  }
  uint32_t draws_before = g_RandomStreams.draw_count;
  RecordMatch();
  const CReplayFile& f = ReplayState.replay;
  ASSERT_EQ(f.rounds.size(), 2u);
  const ReplayRound& r0 = f.rounds[0];
  EXPECT_EQ(r0.seeds, expected_seeds);
  ASSERT_EQ(r0.streams[0].runs.size(), 3u);
  EXPECT_EQ(r0.streams[0].runs[0].length, 248);
  EXPECT_EQ(r0.streams[0].runs[1].length, 248);
  EXPECT_EQ(r0.streams[0].runs[2].length, 104);
  EXPECT_EQ(r0.streams[0].runs[0].word, 0x01u);
  EXPECT_EQ(r0.streams[0].runs[0].direction, 6);
  EXPECT_TRUE(r0.streams[2].runs.empty()) << "a CPU slot records nothing";
  // Mixed: rows 0 and 1 differ only in dropped bits, so they share one run of 14 frames.
  EXPECT_EQ(r0.streams[1].runs[0].length, 14);
  EXPECT_EQ(r0.streams[1].runs[0].word, 0x20u);
  // In the stored word, held bits 12 to 19 come first and pressed bits 0 to 7 sit above them:
  // 0xFFF01001 gives 0x01 and 0x01 shifted by 8, together 0x0101.
  EXPECT_EQ(r0.streams[1].runs[1].word, 0x000101u) << "bits 20+ and 8-11 are lost";
  EXPECT_EQ(r0.random_values.size(), 600u);
  EXPECT_EQ(f.rounds[1].random_values.size(), 50u);
  // Each round costs 11 draws for the seeds and one per frame: 11 + 600 + 11 + 50 = 672.
  EXPECT_EQ(g_RandomStreams.draw_count, draws_before + 11 + 600 + 11 + 50);
  EXPECT_EQ(r0.snapshot.charas[3].magic_circuit, 400);
  const ReplayRoundSnapshot& s1 = f.rounds[1].snapshot;
  EXPECT_EQ(s1.final_round, 1u);
  EXPECT_EQ(s1.wins[0].count, 1u);
  EXPECT_EQ(s1.wins[0].marks[0], 3u);
  EXPECT_EQ(s1.wins[0].match_point, 1u);
  EXPECT_EQ(s1.charas[2].magic_circuit, -5);
  // Two rounds are stored, at 0 and 1, so the index now points just past the last one.
  EXPECT_EQ(f.current_round, 2u);
  EXPECT_EQ(ReplayState.saveable, 1);
}

TEST_F(ReplayRecorder, SavedRecordingLoadsAndSavesBackTheSameBytes) {
  ScopedTempDir dir;
  RecordMatch();
  ReplayState.replay.header.damage_level = 3;
  ASSERT_EQ(ReplayState.replay.Save(".\\a.rep"), 1);
  CReplayFile back;
  ASSERT_EQ(back.Load(".\\a.rep"), 1);
  ASSERT_EQ(back.Save(".\\b.rep"), 1);
  // Comparing whole files also covers the fields that no check here names: anything lost or
  // changed by loading would make the second file differ.
  EXPECT_EQ(ReadFile("a.rep"), ReadFile("b.rep"));
  EXPECT_EQ(back.header.damage_level, 3);
}

TEST_F(ReplayRecorder, PlaybackGivesTheRecordedInputAndDraws) {
  RecordMatch();
  // A separate copy to compare with, since playback works on the replay in the global state.
  CReplayFile recorded = ReplayState.replay;
  ReplayState.mode = kReplayModeRecord;
  ASSERT_EQ(StartReplayPlayback(), 1);
  ASSERT_EQ(ReplayState.mode, kReplayModePlayback);
  // Another seed than the recording had: without the reseeding at round start the draws compared
  // below would not match.
  RandInitAllFromTime(99);  // playback reseeds from the replay
  const std::vector<SlotScript> scripts[2] = {
      {{true, HoldForward}, {true, Mixed}, {false, nullptr}, {true, Tapping}},
      {{true, Tapping}, {true, HoldForward}, {false, nullptr}, {false, nullptr}}};
  const int frames[2] = {600, 50};
  for (int round = 0; round < 2; ++round) {
    // Filled with values the recording does not hold, so a field that the round start fails to
    // restore is noticed.
    world_.SetSnapshotState(77, {{9, {9, 9, 9}, 0}, {9, {9}, 1}}, {1, 1, 1, 1});
    BattleClockHold = 2;
    ReplayRoundStart();
    const ReplayRoundSnapshot& want = recorded.rounds[round].snapshot;
    EXPECT_EQ(uint32_t(FinalRoundMarker), want.final_round);
    EXPECT_EQ(uint32_t(SideWinRecords[0].rounds_won), want.wins[0].count);
    EXPECT_EQ(BattleCharas[0].object.magic_circuit, want.charas[0].magic_circuit);
    if (round == 1) {
      EXPECT_EQ(SideWinRecords[0].marks[0], 3);
      EXPECT_EQ(SideWinRecords[0].marks[1], 9) << "marks beyond the count stay";
    }
    BattleClockHold = 0;
    for (int f = 0; f < frames[round]; ++f) {
      for (int s = 0; s < 4; ++s) {
        // Odd starting values show whether the hook writes its outputs. For a CPU slot in match
        // playback it must write zeros, not leave them as they were.
        Input got{0xEE, 0xEEEE, 0xEE};
        ReplayGetInput(s, &got.direction, &got.buttons, &got.released);
        Input want_in = scripts[round][s].fed ? Kept(scripts[round][s].at(f)) : Input{};
        ASSERT_TRUE(got == want_in) << "round " << round << " frame " << f << " slot " << s;
      }
      ReplayRecordFrame();
      // The frame hook draws in playback as it does in recording, so the main stream has to give
      // the recorded value frame by frame.
      ASSERT_EQ(uint32_t(g_RandomStreams.last_value), recorded.rounds[round].random_values[f])
          << "round " << round << " frame " << f;
    }
    EXPECT_TRUE(ReplayState.replay.IsCurrentFinished());
    // Returns 1 while another round follows and 0 after the last.
    EXPECT_EQ(AdvanceReplayRound(), round == 0 ? 1 : 0);
  }
}

TEST_F(ReplayRecorder, HoldKeepsTheRunWhileTheMainStreamStillDraws) {
  RecordMatch();
  StartReplayPlayback();
  BattleClockHold = 2;
  ReplayRoundStart();
  BattleClockHold = 0;
  // The hold freezes the position in the input runs. Slot 3 is used because Tapping changes on
  // every frame, so a single step forward would be seen.
  ReplayState.hold = 1;
  uint32_t draws = g_RandomStreams.draw_count;
  for (int f = 0; f < 20; ++f) {
    Input got;
    ReplayGetInput(3, &got.direction, &got.buttons, &got.released);
    ASSERT_TRUE(got == Kept(Tapping(0))) << f;
    ReplayRecordFrame();
  }
  EXPECT_EQ(g_RandomStreams.draw_count, draws + 20);
  // The first frame recorded after the release moves on by one, to frame 1 and not to 21: held
  // frames are not skipped.
  ReplayState.hold = 0;
  ReplayRecordFrame();
  Input got;
  ReplayGetInput(3, &got.direction, &got.buttons, &got.released);
  EXPECT_TRUE(got == Kept(Tapping(1)));
  EXPECT_EQ(AdvanceReplayRound(), 1);
  ReplayState.hold = 1;
  // Round 1 is the last, so the result is 0, and the hold is cleared on this path as well.
  EXPECT_EQ(AdvanceReplayRound(), 0);
  EXPECT_EQ(ReplayState.hold, 0u) << "the round end clears the hold";
}

TEST_F(ReplayRecorder, DummySlotsRecordOnlyTheDummysSide) {
  struct Case {
    uint8_t player_side;
    int32_t slot;
    int stream;  // -1: ignored
  } cases[] = {
      {0, 0, -1}, {0, 1, 0}, {0, 2, -1}, {0, 3, 2},
      {1, 0, 0},  {1, 1, -1}, {1, 2, 2},  {1, 3, -1},
  };
  for (const Case& c : cases) {
    ReplayState = ReplayStateRecord{};
    LocalPlayerSide = c.player_side;
    StartDummyRecording(4);
    ReplayPutInput(c.slot, 8, 0x01001, 0);
    // Dummy use has ten rounds, each serving as one recording slot; the argument 4 picks the
    // fifth.
    ASSERT_EQ(ReplayState.replay.rounds.size(), 10u);
    const ReplayRound& r = ReplayState.replay.rounds[4];
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(r.streams[s].runs.size(), s == c.stream ? 1u : 0u)
          << "side " << int(c.player_side) << " slot " << c.slot << " stream " << s;
    }
    StartDummyPlayback(4);
    Input got{5, 5, 5};
    ReplayGetInput(c.slot, &got.direction, &got.buttons, &got.released);
    // A slot that is not the dummy's keeps its outputs untouched, so live input can stay in place.
    // Match playback differs: there an empty slot reads as zeros.
    Input want = c.stream < 0 ? Input{5, 5, 5} : Input{8, 0x01001, 0};
    EXPECT_TRUE(got == want) << "side " << int(c.player_side) << " slot " << c.slot;
  }
}

TEST_F(ReplayRecorder, DummyRecordingReplacesItsSlotAndLeavesTheMatchAlone) {
  LocalPlayerSide = 0;
  StartDummyRecording(2);
  for (int f = 0; f < 5; ++f) {
    ReplayPutInput(1, 6, 0, 0);
    ReplayRecordFrame();
  }
  // Starting again on the same slot first empties it. Without that the run of five frames with
  // direction 6 would still stand before the new one.
  StartDummyRecording(2);
  ReplayPutInput(1, 4, 0, 0);
  ReplayRecordFrame();
  const ReplayRound& r = ReplayState.replay.rounds[2];
  ASSERT_EQ(r.streams[0].runs.size(), 1u);
  EXPECT_EQ(r.streams[0].runs[0].direction, 4);
  EXPECT_EQ(r.random_values.size(), 1u) << "the old recording's draws are gone";
  // Match-level hooks do nothing in dummy use.
  g_BattleRules.difficulty = 4;
  ReplayState.replay.header.difficulty = 1;
  // In a match this would copy difficulty 4 into the header; the 1 checked below shows that it was
  // left alone.
  SyncReplayBattleRules();
  BattleStageNumber = 9;
  SyncReplayStageAndPlayers();
  uint32_t draws = g_RandomStreams.draw_count;
  ReplayRoundStart();
  EXPECT_EQ(g_RandomStreams.draw_count, draws);
  EXPECT_EQ(ReplayState.replay.header.difficulty, 1);
  EXPECT_EQ(ReplayState.replay.header.stage, 0u);
  // Reports success but does not move: in dummy use the current round is the chosen slot, and a
  // round end must not change it.
  EXPECT_EQ(AdvanceReplayRound(), 1);
  EXPECT_EQ(ReplayState.replay.current_round, 2u);
}

// Control state 2 stops all three hooks in both modes, while state 1 lets them run. A finished
// round stops them in dummy use but not in a match.
TEST_F(ReplayRecorder, GatesStopTheFrameHooks) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint32_t dummy;
    uint8_t control_state;
    uint8_t round_end;
    bool acts;
  } cases[] = {
      {"recording in the fight", kReplayModeRecord, 0, 0, 0, true},
      {"playback in the round call", kReplayModePlayback, 0, 1, 0, true},
      {"recording, control state 2", kReplayModeRecord, 0, 2, 0, false},
      {"playback, control state 2", kReplayModePlayback, 0, 2, 0, false},
      {"match after the round end", kReplayModeRecord, 0, 0, 1, true},
      {"dummy after the round end", kReplayModeRecord, 1, 0, 1, false},
      {"dummy playback after the round end", kReplayModePlayback, 1, 0, 3, false},
      {"off", kReplayModeOff, 0, 0, 0, false},
      {"unknown mode", 3, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    ReplayState = ReplayStateRecord{};
    LocalPlayerSide = 0;
    CReplayFile& f = ReplayState.replay;
    f.EnsureRounds(1);
    // One run is stored beforehand so that playback has something to return. Its direction differs
    // from the 6 put in below, so recording has to add a second run instead of lengthening this
    // one.
    f.rounds[0].streams[1].runs = {{2, 5, 0x0101}};
    ReplayState.mode = c.mode;
    ReplayState.dummy_use = c.dummy;
    BattleClockHold = c.control_state;
    RoundEndState = c.round_end;
    uint32_t draws = g_RandomStreams.draw_count;
    ReplayPutInput(1, 6, 0, 0);
    Input got{7, 7, 7};
    // In dummy use with the player on side 0, slot 1 is the dummy's and plays stream 0.
    ReplayGetInput(1, &got.direction, &got.buttons, &got.released);
    ReplayRecordFrame();
    // Any change from the starting number of runs counts as recorded: stream 1 starts with one run
    // and stream 0, the dummy's, with none.
    bool recorded = f.rounds[0].streams[c.dummy ? 0 : 1].runs.size() != (c.dummy ? 0u : 1u);
    bool drew = g_RandomStreams.draw_count != draws;
    // The outputs start as 7, which the stored run does not hold, so a hook that returns early is
    // told apart from one that plays.
    bool played = !(got == Input{7, 7, 7});
    EXPECT_EQ(drew, c.acts) << c.what;
    EXPECT_EQ(recorded, c.acts && c.mode == kReplayModeRecord) << c.what;
    EXPECT_EQ(played, c.acts && c.mode == kReplayModePlayback) << c.what;
  }
  // SetUp does not reset these globals, so they are put back for the tests that follow.
  BattleClockHold = 0;
  RoundEndState = 0;
}

TEST_F(ReplayRecorder, LongRoundMakesTheMatchUnsaveable) {
  // The round start hook is not called here, so the round that the frame hooks write to is made by
  // hand.
  ReplayState.replay.EnsureRounds(1);
  BattleClockHold = 0;
  for (uint32_t f = 0; f < kReplayMaxSaveableFrames; ++f) {
    ReplayPutInput(0, 6, 0, 0);
    ReplayRecordFrame();
  }
  EXPECT_EQ(ReplayState.saveable, 1) << "108000 frames are still saveable";
  // The limit itself is allowed; the first frame beyond it clears the flag.
  ReplayPutInput(0, 6, 0, 0);
  ReplayRecordFrame();
  EXPECT_EQ(ReplayState.saveable, 0);
  ReplayPutInput(0, 6, 0, 0);
  ReplayRecordFrame();
  // The frame that broke the limit is still stored, the next input is not. The draws go on
  // regardless, hence limit + 1 frames of input but limit + 2 random values.
  EXPECT_EQ(ReplayState.replay.rounds[0].streams[0].TotalFrames(), kReplayMaxSaveableFrames + 1);
  EXPECT_EQ(ReplayState.replay.rounds[0].random_values.size(), kReplayMaxSaveableFrames + 2);
  ResetReplay();
  EXPECT_EQ(ReplayState.saveable, 1);
  EXPECT_TRUE(ReplayState.replay.rounds.empty());
  EXPECT_EQ(ReplayState.mode, kReplayModeRecord);
}

TEST_F(ReplayRecorder, RulesStageAndFightersGoIntoTheHeaderAndBack) {
  // In order: difficulty, damage level, wins needed and timer speed. All four differ, so a mix-up
  // between fields would show.
  g_BattleRules = {4, 1, 3, 0};
  BattleStageNumber = 14;
  g_PlayerSetup[0].cpu = 0;
  g_PlayerSetup[0].character = 5;
  g_PlayerSetup[0].style = 2;
  g_PlayerSetup[0].palette = 33;
  g_PlayerSetup[1].cpu = 1;
  g_PlayerSetup[1].character = 7;
  SyncReplayBattleRules();
  SyncReplayStageAndPlayers();
  const ReplayHeader& h = ReplayState.replay.header;
  EXPECT_EQ(h.difficulty, 4);
  EXPECT_EQ(h.damage_level, 1);
  EXPECT_EQ(h.wins_needed, 3);
  EXPECT_EQ(h.timer_speed, 0);
  EXPECT_EQ(h.stage, 14u);
  EXPECT_EQ(h.players[0].character, 5);
  EXPECT_EQ(h.players[0].style, 2);
  EXPECT_EQ(h.players[0].palette, 33);
  EXPECT_EQ(h.players[1].cpu, 1);

  // The same two calls now copy the other way, from the header into the game. The globals are
  // cleared first so that the old values cannot pass for restored ones.
  ReplayState.mode = kReplayModePlayback;
  g_BattleRules = {};
  BattleStageNumber = 0;
  SyncReplayBattleRules();
  SyncReplayStageAndPlayers();
  EXPECT_EQ(g_BattleRules.difficulty, 4);
  EXPECT_EQ(g_BattleRules.timer_speed, 0);
  EXPECT_EQ(BattleStageNumber, 14u);
  // The header holds no music number; outside the route the stage number is used for it.
  EXPECT_EQ(BattleMusicNumber, 14);

  // In arcade mode the music is the route row's when it has one.
  GameMode = 0x10;
  LocalPlayerSide = 1;
  // The row is taken from the local player's side, here 1, at its route position. Music 0 in a row
  // means that it has none, and the stage number is used again.
  SideProgress[1].route_position = 2;
  SideProgress[1].route[2].music = 5;
  SyncReplayStageAndPlayers();
  EXPECT_EQ(BattleMusicNumber, 5);
  SideProgress[1].route[2].music = 0;
  SyncReplayStageAndPlayers();
  EXPECT_EQ(BattleMusicNumber, 14);
  SideProgress[1].route_position = 100000;
  SyncReplayStageAndPlayers();
  EXPECT_EQ(BattleMusicNumber, 14) << "a route position off the table has no row";
}

TEST_F(ReplayRecorder, StartPlaybackFillsTheSetupFromTheHeader) {
  ReplayHeader& h = ReplayState.replay.header;
  h.players[0] = {1, 11, 2, 30};
  h.players[1] = {0, 12, 1, 31};
  ReplayState.replay.EnsureRounds(2);
  // Left in the middle on purpose: starting playback has to go back to round 0.
  ReplayState.replay.current_round = 1;
  // Leftovers of an earlier match in fields the header does not carry. They must be reset, since
  // playback with other settings than the recording had would drift away from it.
  g_PlayerSetup[0].data_mode = 5;
  g_PlayerSetup[1].alternate = 6;
  g_PlayerSetup[1].size = 50;
  g_PlayerSetup[2].character = 51;  // the partner of an earlier match
  g_PlayerSetup[3].character = 51;
  LocalPlayerSide = 1;
  ChallengerState = 1;
  SceneId = 2;
  SceneInitRequest = 0;
  ASSERT_EQ(StartReplayPlayback(), 1);
  for (int side = 0; side < 2; ++side) {
    // The header holds the two sides; their partner slots follow them, as character select
    // left them when the match was recorded.
    const PlayerSetupRecord& partner = g_PlayerSetup[side + 2];
    EXPECT_EQ(partner.character, h.players[side].character) << side;
    EXPECT_EQ(int32_t(partner.style), h.players[side].style) << side;
    EXPECT_EQ(partner.side, uint32_t(side));
    const PlayerSetupRecord& r = g_PlayerSetup[side];
    EXPECT_EQ(int32_t(r.cpu), h.players[side].cpu);
    EXPECT_EQ(r.character, h.players[side].character);
    EXPECT_EQ(int32_t(r.style), h.players[side].style);
    EXPECT_EQ(int32_t(r.palette), h.players[side].palette);
    EXPECT_EQ(r.size, 100u);
    EXPECT_EQ(r.side, uint32_t(side));
    EXPECT_EQ(r.data_mode, 0u);
    EXPECT_EQ(r.alternate, 0u);
    EXPECT_EQ(int32_t(r.chara_filter), GetCharaFilter());
  }
  EXPECT_EQ(LocalPlayerSide, 1) << "the player's side survives the settings reset";
  EXPECT_EQ(MenuPlayerIndex, 1u);
  EXPECT_EQ(SideProgress[1].stage_count, 1);
  EXPECT_EQ(GameMode, 1u);
  EXPECT_EQ(SceneId, uint32_t(kSceneVSScreen));
  // Setting the scene id is not enough; this request has to be raised with it.
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(ChallengerState, 0);
  EXPECT_EQ(ReplayState.replay.current_round, 0u);
  EXPECT_EQ(ReplayState.mode, kReplayModePlayback);
}

TEST_F(ReplayRecorder, RestoreCopiesAtMostTenMarks) {
  ReplayState.mode = kReplayModePlayback;
  ReplayRoundSnapshot s;
  s.wins[1].count = 12;  // only an image built in memory can hold this
  for (int i = 0; i < 10; ++i) s.wins[1].marks[i] = 40 + i;
  ReplayState.replay.SetRoundSnapshot(0, s);
  ReplayRoundStart();
  // Both the count and the copying stop at 10, the size of the marks table, so a count of 12 does
  // not run past its end. The last mark is 40 + 9 = 49.
  EXPECT_EQ(SideWinRecords[1].rounds_won, 10);
  EXPECT_EQ(SideWinRecords[1].marks[9], 49);
}

}  // namespace
