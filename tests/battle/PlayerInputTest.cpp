// The input pass: pad words with their edges, facing and reversed control, the E macro, the
// training pad swap, replay playback, and the run-length history with its turn mirroring.
#include "battle/PlayerInput.h"

#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattlePasses.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/SideProgress.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"

namespace {

class PlayerInputTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    ReplayState = ReplayStateRecord{};
    saved_pads_ = AppJoystick;
    AppJoystick = &pads_;
    PlaceCharacters(2);
    for (int i = 0; i < kBattleCharaCount; ++i) CharaPriorityOrder[static_cast<size_t>(i)] = &BattleCharas[static_cast<size_t>(i)];
    UseHandFrames(2, 0);
  }
  void TearDown() override {
    AppJoystick = saved_pads_;
    ReplayState = ReplayStateRecord{};
    BattleFixture::TearDown();
  }
  // Pad `pad` holds the digit and the buttons (bit i: button i).
  void Hold(int pad, uint8_t direction, uint32_t buttons) {
    PadKeyState& s = pads_.battle[pad];
    s = PadKeyState{};
    s.direction = direction;
    for (int i = 0; i < 5; ++i) s.buttons[i] = (buttons >> i) & 1 ? kKeyHeld : 0;
  }
  void SetStance(int slot, uint8_t stance) { HandState(slot).stance = stance; }
  const InputChannel& Channel(int slot, int c) {
    return BattleCharas[static_cast<size_t>(slot)].input_history.channels[static_cast<size_t>(c)];
  }

  CAppJoystick pads_;
  CAppJoystick* saved_pads_ = nullptr;
};

TEST_F(PlayerInputTest, PressHoldAndRelease) {
  struct Step {
    uint32_t pad;
    uint32_t word;
    uint32_t released;
  } steps[] = {
      {0x1, 0x1001, 0},          // A pressed
      {0x1 | 0x4, 0x5004, 0},    // A held, C pressed
      {0x4, 0x4000, 0x1},        // A let go
      {0x0, 0x0, 0x4},           // C let go
      {0x0, 0x0, 0x0},
  };
  for (const Step& s : steps) {
    Hold(0, 0, s.pad);
    RunCharaInputPass();
    EXPECT_EQ(Chara(0).buttons, s.word) << s.pad;
    EXPECT_EQ(Chara(0).released, s.released) << s.pad;
  }
}

TEST_F(PlayerInputTest, FacingAndReversedControl) {
  struct Case {
    uint8_t facing;
    uint16_t reverse_timer;
    uint8_t pad;
    uint8_t raw;
  } cases[] = {
      {0, 0, 6, 6}, {1, 0, 6, 4}, {1, 0, 1, 3}, {1, 0, 8, 8},
      {0, 5, 1, 9}, {1, 5, 1, 7}, {1, 5, 4, 4}, {1, 5, 0, 0},
  };
  for (const Case& c : cases) {
    Chara(0).facing = c.facing;
    Chara(0).draw_facing = c.facing;
    Chara(0).reverse_control_timer = c.reverse_timer;
    Hold(0, c.pad, 0);
    RunCharaInputPass();
    EXPECT_EQ(Chara(0).raw_direction, c.raw) << int{c.pad};
    EXPECT_EQ(Chara(0).display_direction, c.pad) << int{c.pad};
    EXPECT_EQ(Channel(0, 0).runs[Channel(0, 0).head].value, c.raw);
  }
}

TEST_F(PlayerInputTest, EButtonMacro) {
  struct Case {
    uint8_t direction;
    uint32_t previous_macro;
    uint8_t stance;
    bool e_new;
    uint32_t added;
    uint32_t macro;
  } cases[] = {
      {6, 0, 0, true, 0x9009, 2}, {4, 0, 0, true, 0x9009, 2}, {2, 0, 0, true, 0x3003, 3},
      {0, 0, 0, true, 0x7007, 1}, {8, 1, 0, true, 0, 0},
      {0, 1, 0, false, 0x7000, 1},  // held E keeps A+B+C held after a neutral E
      {0, 1, 2, false, 0x7000, 1},
      {0, 1, 1, false, 0, 0},  // not in the air
      {6, 1, 0, false, 0, 0},
      {0, 2, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    BattleObject& o = Chara(0);
    o.raw_direction = c.direction;
    o.buttons = c.e_new ? 0x10010 : 0x10000;
    BattleCharas[0].macro_state = c.previous_macro;
    SetStance(0, c.stance);
    ApplyEButtonMacro(&o);
    EXPECT_EQ(o.buttons & ~0x10010u, c.added) << int{c.direction} << " " << c.e_new;
    EXPECT_EQ(BattleCharas[0].macro_state, c.macro) << int{c.direction} << " " << c.e_new;
  }
}

TEST_F(PlayerInputTest, TrainingRecordingSwapsPads) {
  Hold(0, 6, 0x1);
  Hold(1, 2, 0x2);
  GameMode = kGameModeTraining;
  ReplayState.dummy_use = 1;
  ReplayState.mode = kReplayModeRecord;
  RunCharaInputPass();
  EXPECT_EQ(Chara(0).raw_direction, 2);  // team 0 reads pad 1
  EXPECT_EQ(Chara(0).buttons, 0x2002u);
  EXPECT_EQ(Chara(1).raw_direction, 4);  // pad 0's 6, mirrored for the left-facing side
  EXPECT_EQ(Chara(1).buttons, 0x1001u);
  ReplayState.dummy_use = 0;
  RunCharaInputPass();
  EXPECT_EQ(Chara(0).raw_direction, 6);
}

TEST_F(PlayerInputTest, PlaybackKeepsLivePadsOut) {
  Hold(0, 6, 0x1);
  ReplayState.mode = kReplayModePlayback;
  RunCharaInputPass();
  // Without a recorded word the frame is neutral, never the pad's.
  EXPECT_EQ(Chara(0).raw_direction, 0);
  EXPECT_EQ(Chara(0).buttons, 0u);
  EXPECT_EQ(Channel(0, 1).runs[Channel(0, 1).head].value, 0);
  // A standby partner has no recorded words and reads no pad either.
  BattleCharas[2].in_use = 1;
  Chara(2).slot = 2;
  Chara(2).chara_record = &BattleCharas[2];
  Chara(2).teammate = &Chara(0);
  Chara(0).teammate = &Chara(2);
  RunCharaInputPass();
  EXPECT_EQ(Chara(2).raw_direction, 0);
  EXPECT_EQ(Chara(2).buttons, 0u);
}

TEST_F(PlayerInputTest, NothingWhilePausedOrBeforeThePhase) {
  Hold(0, 6, 0x1);
  BattlePaused = 1;
  RunCharaInputPass();
  EXPECT_EQ(Channel(0, 0).runs[Channel(0, 0).head].length, 0);
  BattlePaused = 0;
  BattlePhase = 0;
  RunCharaInputPass();
  EXPECT_EQ(Chara(0).buttons, 0u);  // the words stay, the frame is still recorded
  EXPECT_EQ(Channel(0, 0).runs[Channel(0, 0).head].length, 1);
}

TEST_F(PlayerInputTest, HistoryRunsAndTheirCap) {
  InputHistory h{};
  AppendInputHistoryFrame(&h, 2, 0x1);
  AppendInputHistoryFrame(&h, 2, 0x1);
  AppendInputHistoryFrame(&h, 3, 0x0);
  EXPECT_EQ(h.channels[0].head, 2);  // a fresh history starts on a run of 0 at index 0
  EXPECT_EQ(h.channels[0].runs[1].value, 2);
  EXPECT_EQ(h.channels[0].runs[1].length, 2);
  EXPECT_EQ(h.channels[0].runs[2].length, 1);
  EXPECT_EQ(h.channels[1].runs[1].length, 2);
  EXPECT_EQ(h.channels[1].runs[2].value, 0);
  for (int i = 0; i < 60010; ++i) AppendInputHistoryFrame(&h, 3, 0x0);
  EXPECT_EQ(h.channels[0].runs[2].length, kInputRunMax);
  // The ring wraps after 64 runs.
  InputHistory w{};
  for (int i = 0; i < 70; ++i) AppendInputHistoryFrame(&w, static_cast<uint8_t>(1 + i % 2), 0);
  EXPECT_EQ(w.channels[0].head, 70 % kInputHistoryRuns);
  // Consuming marks the newest runs, and only raises short ones.
  AppendInputHistoryFrame(&h, 3, 0x1);
  ConsumeInputHistory(&h);
  EXPECT_EQ(h.channels[0].runs[2].length, kInputRunMax);
  EXPECT_EQ(h.channels[1].runs[h.channels[1].head].length, kInputRunConsumed);
  EXPECT_EQ(h.channels[2].runs[h.channels[2].head].length, kInputRunMax);
}

TEST_F(PlayerInputTest, AnAirborneTurnMirrorsAfterLanding) {
  BattleChara& c = BattleCharas[0];
  Hold(0, 6, 0);
  RunCharaInputPass();
  ASSERT_EQ(Channel(0, 0).runs[Channel(0, 0).head].value, 6);
  SetStance(0, kStanceAirborne);
  Chara(0).draw_facing = 1;  // a turn is pending
  Chara(0).turn_request = 1;
  RunCharaInputPass();
  // In the air the pending turn changes nothing.
  EXPECT_EQ(Channel(0, 0).runs[Channel(0, 0).head].value, 6);
  EXPECT_EQ(Chara(0).turn_request, 1);
  SetStance(0, kStanceStanding);
  RunCharaInputPass();
  // On landing the frame is recorded mirrored (6 as 4, a run of its own), then the whole
  // channel is mirrored for the new facing.
  EXPECT_EQ(Chara(0).turn_request, 0);
  const InputChannel& ch = Channel(0, 0);
  EXPECT_EQ(ch.runs[ch.head].value, 6);
  EXPECT_EQ(ch.runs[ch.head].length, 1);
  EXPECT_EQ(ch.runs[ch.head - 1].value, 4);
  EXPECT_EQ(ch.runs[ch.head - 1].length, 2);
  (void)c;
}

TEST_F(PlayerInputTest, AnyPlayerButtonCountsThePlayersOfTheMode) {
  struct Case {
    uint32_t mode;
    uint8_t player_side;
    uint32_t cpu0, cpu1;
    uint32_t pressed;
  } cases[] = {
      {kGameModeVersus, 0, 0, 0, 0x3},
      {kGameModeArcade, 0, 0, 1, 0x1},
      {kGameModeArcade, 1, 1, 0, 0x2},
      {kGameModeTraining, 0, 0, 0, 0x1},
      {0x20, 0, 0, 1, 0x1},  // a CPU slot does not count while a human plays
      {0x20, 0, 1, 1, 0x3},  // with no human both count
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    LocalPlayerSide = c.player_side;
    g_PlayerSetup[0].cpu = c.cpu0;
    g_PlayerSetup[1].cpu = c.cpu1;
    pads_.local_system[0] = PadKeyState{};
    pads_.local_system[1] = PadKeyState{};
    pads_.local_system[0].buttons[0] = kKeyHeld | kKeyPressed;
    pads_.local_system[1].buttons[1] = kKeyHeld | kKeyPressed;
    pads_.local_system[1].repeat_direction = kDirChanged | 8;
    uint8_t direction = 0;
    uint32_t pressed = 0, held = 0;
    ReadAnyPlayerButton(&direction, &pressed, &held);
    EXPECT_EQ(pressed, c.pressed) << c.mode;
    EXPECT_EQ(held, c.pressed) << c.mode;
    EXPECT_EQ(direction, (c.pressed & 0x2) ? 8 : 0) << c.mode;
  }
}

}  // namespace
