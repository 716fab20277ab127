/*
 * Checks how raw pad states turn into the battle, system and local system key states, and how the
 * menu, player, network and name-entry queries read them. Most tests write a direction and raw
 * button bits into a pad object installed as the global one, run an update, and then look at the
 * states or ask a query. Changed, pressed and released come from comparing an update with the one
 * before it, so the number and order of updates are part of what is tested. Mode, role and side
 * are globals too, and the tests that switch them put them back.
 */
#include "shell/AppJoystick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "battle/BattleSetup.h"
#include "battle/PlayerInput.h"
#include "net/NetRole.h"
#include "net/NetVersus.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "shell/SaveData.h"
#include "support/TempDir.h"

namespace {

// The pad layer on its own: raw states are written straight into the pad object.
class AppJoystickTest : public ::testing::Test {
 protected:
  // The free functions work on the global pointer, so it is aimed at this fixture's pads. The key
  // maps have to be filled before the first update, because they decide which button a raw bit
  // lands on.
  void SetUp() override {
    saved_ = AppJoystick;
    AppJoystick = &pads;
    pads.UpdateKeyMaps();
  }
  // The pads die with the fixture, so the global must not keep pointing at them.
  void TearDown() override { AppJoystick = saved_; }
  // Plays one frame. The raw state of the given pad starts from fresh, so nothing carries over
  // from the last call, while the other pads keep their raw input and are updated along with it.
  void Frame(int pad, uint32_t direction, uint32_t buttons) {
    pads.raw[pad] = RawPadState{};
    pads.raw[pad].direction = direction;
    pads.raw[pad].buttons = buttons;
    UpdateKeyStates();
  }

  CAppJoystickWindows pads;
  CAppJoystick* saved_ = nullptr;
};

TEST_F(AppJoystickTest, HeldDirectionRepeatsAfter24FramesThenEvery4) {
  std::vector<int> repeat_frames, change_frames;
  // The change itself is flagged in frame 0, the first repeat comes at 24, and then one every four
  // frames up to 44. The plain direction is flagged in frame 0 alone.
  for (int f = 0; f < 45; ++f) {
    Frame(0, 6, 0);
    if (pads.system[0].repeat_direction & kDirChanged) repeat_frames.push_back(f);
    if (pads.system[0].direction & kDirChanged) change_frames.push_back(f);
    // The low four bits carry the held digit in each frame, flagged or not; the flag sits beside
    // them.
    EXPECT_EQ(pads.system[0].repeat_direction & 0x0F, 6);
  }
  EXPECT_EQ(repeat_frames, (std::vector<int>{0, 24, 28, 32, 36, 40, 44}));
  EXPECT_EQ(change_frames, (std::vector<int>{0}));
  // Frame 44 was a repeat frame, so the query answers 6. It reports a direction when it is
  // flagged, which is why a plainly held 4 answers 0 below.
  EXPECT_EQ(GetPadKeyState(0, kPadKindSystem), 6);
  // A change starts the count again.
  Frame(0, 4, 0);
  EXPECT_EQ(pads.system[0].repeat_direction, 4 | kDirChanged);
  // The count starts at 1 in the change frame itself, not at 0.
  EXPECT_EQ(pads.system[0].frames_since_change, 1u);
  Frame(0, 4, 0);
  EXPECT_EQ(GetPadKeyState(0, kPadKindSystem), 0);
  Frame(0, 0, 0);
  EXPECT_EQ(pads.system[0].direction, kDirChanged);  // back to neutral is a change too
}

// An idle pad never flags its neutral again after the release, so that the pads read in
// turn (ReadAnyPlayerButton takes the last flagged digit) keep a move of the other pad in
// whatever frame it comes.
TEST_F(AppJoystickTest, AnIdlePadDoesNotRepeatItsNeutralOverTheOtherPadsMove) {
  const auto saved_setup = g_PlayerSetup;
  const uint32_t saved_mode = GameMode;
  // Both sides are set to human players in versus mode so that the input of both pads is read.
  g_PlayerSetup[0].cpu = g_PlayerSetup[1].cpu = 0;
  GameMode = kGameModeVersus;
  Frame(1, 6, 0);
  Frame(1, 0, 0);  // released: the change frame flags the neutral once
  EXPECT_EQ(pads.local_system[1].repeat_direction, kDirChanged);
  // Periods of three and four meet in all twelve combinations, five times each over 60 frames, and
  // the run goes well past the 24-frame repeat delay.
  for (int f = 0; f < 60; ++f) {
    // Pad 0 taps down every third frame: in every phase of pad 1's count of four.
    pads.raw[1] = RawPadState{};
    pads.raw[0] = RawPadState{};
    pads.raw[0].direction = f % 3 == 0 ? 2 : 0;
    UpdateKeyStates();
    EXPECT_EQ(pads.local_system[1].repeat_direction & kDirChanged, 0) << "frame " << f;
    uint8_t direction = 0;
    uint32_t pressed = 0;
    ReadAnyPlayerButton(&direction, &pressed, nullptr);
    EXPECT_EQ(direction, f % 3 == 0 ? 2 : 0) << "frame " << f;
  }
  GameMode = saved_mode;
  g_PlayerSetup = saved_setup;
}

TEST_F(AppJoystickTest, PressAndReleaseInConsecutiveFrames) {
  // Held and pressed come together in the first frame, held stays alone after that, and released
  // lasts for a single frame. The last row presses decide while A is already down: each button
  // keeps its own edge.
  struct Step {
    uint32_t raw;
    uint8_t a;  // battle button 0 (A)
    uint8_t decide;
  } steps[] = {
      {0, 0, 0},
      {kRawA | kRawDecide, kKeyHeld | kKeyPressed, kKeyHeld | kKeyPressed},
      {0, kKeyReleased, kKeyReleased},
      {0, 0, 0},
      {kRawA, kKeyHeld | kKeyPressed, 0},
      {kRawA, kKeyHeld, 0},
      {kRawA | kRawDecide, kKeyHeld, kKeyHeld | kKeyPressed},
  };
  int i = 0;
  for (const Step& s : steps) {
    Frame(1, 0, s.raw);
    EXPECT_EQ(pads.battle[1].buttons[0], s.a) << "step " << i;
    EXPECT_EQ(pads.system[1].buttons[kButtonDecide], s.decide) << "step " << i;
    // With local updates the local system state matches the system state; the two part when a pad
    // is fed from the wire.
    EXPECT_EQ(pads.local_system[1].buttons[kButtonDecide], s.decide) << "step " << i;
    ++i;
  }
}

TEST_F(AppJoystickTest, DefaultMapsSortRawBitsIntoBattleAndSystemButtons) {
  // Decide, cancel and start have system buttons of their own. The other raw bits tried here, even
  // the otherwise unmapped 0x0002, set bit 31 of the system mask, and Fn1 and Fn2 set it beside
  // their own bit.
  struct Case {
    uint32_t raw;
    uint32_t battle_held, system_held;
  } cases[] = {
      {kRawA, 1u << 0, 1u << 31},
      {kRawB, 1u << 1, 1u << 31},
      {kRawC, 1u << 2, 1u << 31},
      {kRawD, 1u << 3, 1u << 31},
      {kRawQA, 1u << 4, 1u << 31},
      {kRawDecide, 0, 1u << 0},
      {kRawCancel, 0, 1u << 1},
      {kRawStart, 0, 1u << 2},
      {kRawFn1, 0, 1u << 3 | 1u << 31},
      {kRawFn2, 0, 1u << 4 | 1u << 31},
      {0x0002, 0, 1u << 31},
  };
  for (const Case& c : cases) {
    Frame(0, 0, c.raw);
    uint32_t held = 0, pressed = 0;
    GetKeyMasks(pads.battle[0], &held, &pressed);
    EXPECT_EQ(held, c.battle_held) << std::hex << c.raw;
    uint32_t sheld = 0;
    GetKeyMasks(pads.system[0], &sheld, nullptr);
    EXPECT_EQ(sheld, c.system_held) << std::hex << c.raw;
    Frame(0, 0, 0);
  }
  // The base class maps each raw bit to the button of the same number; the sorting tested above
  // belongs to the derived class the fixture uses.
  CAppJoystick base;
  base.UpdateKeyMaps();
  for (int i = 0; i < kPadButtons; ++i) EXPECT_EQ(base.map_a[3][i], 1u << i);
}

TEST_F(AppJoystickTest, KeyMasksAreOredIntoTheCallersWords) {
  Frame(0, 0, kRawA);
  // The old bits must survive, 0x100 becoming 0x101, so that a caller can gather several pads in
  // one word. It also means a caller has to zero its words first.
  uint32_t held = 0x100, pressed = 0x200;
  GetKeyMasks(pads.battle[0], &held, &pressed);
  EXPECT_EQ(held, 0x101u);
  EXPECT_EQ(pressed, 0x201u);
}

TEST_F(AppJoystickTest, WireFormRoundTrip) {
  RawPadState raw;
  raw.direction = 3;
  raw.stick0 = 9;
  raw.stick1 = 1;
  raw.buttons = kRawA | kRawC | kRawDecide | kRawStart;
  raw.extra = 5;
  PadWireInput a = PackPadWireInput(raw, pads.map_a[0]);
  PadWireInput b = PackPadWireInput(raw, pads.map_b[0]);
  // Both words end in binary 101 for different reasons: in map a the bits are A and C, in map b
  // they are decide and start. A and C reach map b just as bit 31.
  EXPECT_EQ(a.buttons, 1u << 0 | 1u << 2);
  EXPECT_EQ(b.buttons, 1u << 0 | 1u << 2 | 1u << 31);
  // Any nonzero extra value travels as 1, so the 5 is not preserved.
  EXPECT_EQ(a.extra, 1);

  uint8_t bytes[kPadWireBytes];
  WritePadWireInput(b, bytes);
  // The button word 0x80000005 goes low byte first, followed by direction, the two sticks and
  // extra, one byte each.
  const uint8_t expect[kPadWireBytes] = {0x05, 0x00, 0x00, 0x80, 3, 9, 1, 1};
  EXPECT_EQ(std::memcmp(bytes, expect, sizeof bytes), 0);
  PadWireInput back = ReadPadWireInput(bytes);
  EXPECT_EQ(back.buttons, b.buttons);
  EXPECT_EQ(back.direction, 3);
  EXPECT_EQ(back.stick0, 9);
  EXPECT_EQ(back.stick1, 1);
  EXPECT_EQ(back.extra, 1);

  // The state built from the wire equals the one built locally from the same raw state.
  PadKeyState local, wire;
  BuildKeyState(&local, raw, pads.map_b[0]);
  UnpackPadWireInput(back, &wire);
  // The whole structure is compared, so a field that the wire path fills differently from the
  // local path fails here.
  EXPECT_EQ(std::memcmp(&local, &wire, sizeof local), 0);
  EXPECT_EQ(wire.extra, kKeyHeld);
}

TEST_F(AppJoystickTest, UpdateFromWireTakesRemoteStatesAndTheLocalDevices) {
  // UpdatePadFromWire draws on three sources: the first packet feeds the battle state, the second
  // the system state, and this raw input the local system state. Start therefore shows in the
  // system state and cancel in the local one.
  pads.raw[1].buttons = kRawCancel;  // local devices of pad 1
  PadWireInput a, b;
  a.buttons = 1u << 1;
  a.direction = 8;
  b.buttons = 1u << 2;
  b.extra = 1;
  UpdatePadFromWire(1, a, b);
  EXPECT_EQ(pads.battle[1].buttons[1], kKeyHeld | kKeyPressed);
  EXPECT_EQ(pads.battle[1].direction, 8 | kDirChanged);
  EXPECT_TRUE(IsStartPressed(1));
  // The extra value gets press and release edges just like a button.
  EXPECT_EQ(pads.system[1].extra, kKeyHeld | kKeyPressed);
  EXPECT_EQ(pads.local_system[1].buttons[kButtonCancel], kKeyHeld | kKeyPressed);
  EXPECT_EQ(pads.local_system[1].buttons[kButtonStart], 0);
  UpdatePadFromWire(1, PadWireInput{}, PadWireInput{});
  EXPECT_EQ(pads.battle[1].buttons[1], kKeyReleased);
  EXPECT_EQ(pads.system[1].extra, kKeyReleased);
}

TEST_F(AppJoystickTest, MenuQueriesTryPadZeroThenPadOne) {
  pads.raw[0].direction = 2;
  pads.raw[0].buttons = kRawCancel;
  pads.raw[1].direction = 8;
  pads.raw[1].buttons = kRawDecide;
  UpdateKeyStates();
  // In the mask, bit 0 stands for pad 0 and bit 1 for pad 1. With both set, pad 0's down wins over
  // pad 1's up. Note that GetMenuDecideCancel takes the same two arguments in the opposite order,
  // and answers 1 for decide and 2 for cancel.
  EXPECT_EQ(GetMenuUpDown(3, kPadKindSystem), 2);
  EXPECT_EQ(GetMenuUpDown(2, kPadKindSystem), 8);
  EXPECT_EQ(GetMenuUpDown(0, kPadKindSystem), 0);
  EXPECT_EQ(GetMenuDecideCancel(kPadKindSystem, 3), 2);
  EXPECT_EQ(GetMenuDecideCancel(kPadKindSystem, 2), 1);
  // The battle map has no decide or cancel.
  EXPECT_EQ(GetMenuDecideCancel(kPadKindBattle, 3), 0);
  EXPECT_EQ(GetMenuLeftRight(3), 0);

  uint8_t dir = 0;
  uint32_t pressed = 0, held = 0;
  ReadMenuInput(&dir, &pressed, &held, false);
  // Unlike the queries above, ReadMenuInput merges the pads: down and up give 10, which is no
  // direction digit, so callers have to test bits. Decide from one pad and cancel from the other
  // give 3.
  EXPECT_EQ(dir, 2 | 8);
  EXPECT_EQ(pressed, 3u);
  EXPECT_EQ(held, 3u);
  UpdateKeyStates();  // held, no repeat this frame
  ReadMenuInput(&dir, &pressed, &held, false);
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(pressed, 0u);
  EXPECT_EQ(held, 3u);
  // With the last argument true, held directions count without a change or repeat flag. The held
  // word may be null.
  ReadMenuInput(&dir, &pressed, nullptr, true);
  EXPECT_EQ(dir, 2 | 8);
  EXPECT_EQ(GetMenuUpDown(3, kPadKindSystem), 0);
}

TEST_F(AppJoystickTest, PlayerQueries) {
  Frame(0, 0, kRawStart);
  EXPECT_TRUE(IsStartPressed(0));
  EXPECT_TRUE(IsAnyButtonPressed(0));
  EXPECT_TRUE(IsAnyButtonPressedExceptCancel(0));
  EXPECT_FALSE(IsStartPressed(1));
  // A pad number out of range answers false.
  EXPECT_FALSE(IsStartPressed(7));
  // Start stays down from the frame before, so cancel is the one new press, and the query that
  // leaves cancel out finds nothing.
  Frame(0, 0, kRawStart | kRawCancel);
  EXPECT_TRUE(IsAnyButtonPressed(0));
  EXPECT_FALSE(IsAnyButtonPressedExceptCancel(0));
  // A last argument of 2 asks for a new press, 1 for a held button, and 0 matches nothing. One
  // frame later the press is gone while the hold remains.
  EXPECT_TRUE(TestCancelButton(0, 2));
  EXPECT_TRUE(TestCancelButton(0, 1));
  EXPECT_FALSE(TestCancelButton(0, 0));
  Frame(0, 0, kRawStart | kRawCancel);
  EXPECT_FALSE(TestCancelButton(0, 2));
  EXPECT_TRUE(TestCancelButton(0, 1));
  EXPECT_TRUE(TestPlayerButtons(0, 1u << kButtonStart, 1));
  EXPECT_FALSE(TestPlayerButtons(0, 1u << kButtonDecide, 3));
}

TEST_F(AppJoystickTest, ActivePlayersByModeAndRole) {
  uint32_t saved_mode = GameMode;
  int32_t saved_role = NetIsClient;
  uint8_t saved_side = LocalPlayerSide;
  // Input comes from pad 1 alone, so each answer shows whether that pad was read. In network play
  // the role picks the pad and the local side is ignored: a client on side 0 still uses pad 1.
  pads.raw[1].buttons = kRawStart | kRawDecide;
  UpdateKeyStates();
  struct Case {
    uint32_t mode;
    uint8_t side;
    int32_t role;
    bool network;
    bool answer;
  } cases[] = {
      {1, 0, 0, false, true},      // versus: either pad
      {0x10, 0, 0, false, false},  // arcade: only the local side's pad
      {0x10, 1, 0, false, true},
      {1, 0, 0, true, false},      // network host plays pad 0
      {1, 0, 1, true, true},       // network client plays pad 1
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    LocalPlayerSide = c.side;
    NetIsClient = c.role;
    EXPECT_EQ(IsStartPressedByActive(c.network), c.answer) << c.mode << " " << int(c.side);
    EXPECT_EQ(IsDecidePressedByActive(c.network), c.answer) << c.mode << " " << int(c.side);
    if (!c.network) {
      EXPECT_EQ(IsAnyButtonPressedByActive(), c.answer);
    }
  }
  GameMode = saved_mode;
  NetIsClient = saved_role;
  LocalPlayerSide = saved_side;
}

TEST_F(AppJoystickTest, ConsumeKeysNeedsBothSides) {
  // Word 0 is one side and the remaining words together are the other. The full mask in word 0 is
  // not enough, and a failed call consumes nothing. Once 0x001 and 0x100 in two other words add up
  // to 0x101, the call succeeds and clears the bits in all words.
  pads.NetExtraBitsIn[0] = 0x101;
  EXPECT_FALSE(ConsumeKeys(0x101));
  EXPECT_EQ(pads.NetExtraBitsIn[0], 0x101u);
  pads.NetExtraBitsIn[1] = 0x001;
  pads.NetExtraBitsIn[2] = 0x100;
  EXPECT_TRUE(ConsumeKeys(0x101));
  for (uint32_t w : pads.NetExtraBitsIn) EXPECT_EQ(w, 0u);
}

TEST_F(AppJoystickTest, NameEntryInputWordTakesPressedButtonsAndStart) {
  struct Case {
    uint32_t raw;
    bool accept;
    uint32_t word;
  } cases[] = {
      {kRawDecide, true, 0x1},
      {kRawCancel, true, 0x2},
      {kRawStart, true, 0x4 | kNameEntryStartPress},
      {kRawDecide | kRawStart, true, 0x5 | kNameEntryStartPress},
      {kRawDecide | kRawStart, false, 0},
      {0, true, 0},
  };
  for (const Case& c : cases) {
    // The neutral frame makes the next one a new press. Without it, start would still be held from
    // the row before and the fourth case would lose its start bits.
    Frame(0, 0, 0);
    Frame(0, 0, c.raw);
    EXPECT_EQ(NameEntryInputWord(*GetPadKeyStateBlock(0, 0), c.accept), c.word) << std::hex << c.raw;
    Frame(0, 0, c.raw);  // held, no longer pressed
    EXPECT_EQ(NameEntryInputWord(*GetPadKeyStateBlock(0, 0), c.accept), 0u) << std::hex << c.raw;
  }
}

TEST_F(AppJoystickTest, NameEntryReadsTheRolesPadInALinkedNetworkMatch) {
  const NetVSModeFlags saved_mode = NetVSMode;
  const int32_t saved_role = NetIsClient;
  const uint8_t saved_side = LocalPlayerSide;
  // Once the link is up, the local side reads the pad of its role, 0 for the host and 1 for the
  // client, and the other side reads the remaining pad. A client on side 0 thus gives pads 1 and
  // 0. Without a link, side and pad numbers match.
  struct Case {
    NetVSModeFlags mode;
    int32_t role;
    uint8_t local;
    int pad0, pad1;
  } cases[] = {
      {{0, 0, 0}, 1, 1, 0, 1},
      {{1, 1, 0}, 1, 0, 0, 1},  // not linked: each side its own pad
      {{1, 1, 1}, 0, 0, 0, 1},  // host on side 0
      {{1, 1, 1}, 0, 1, 1, 0},  // host on side 1 reads pad 0 for its side
      {{1, 1, 1}, 1, 0, 1, 0},  // client on side 0 reads pad 1
      {{1, 1, 1}, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    NetVSMode = c.mode;
    NetIsClient = c.role;
    LocalPlayerSide = c.local;
    EXPECT_EQ(NameEntryPad(0), c.pad0) << int(c.mode.linkUp) << c.role << int(c.local);
    EXPECT_EQ(NameEntryPad(1), c.pad1) << int(c.mode.linkUp) << c.role << int(c.local);
  }
  NetVSMode = saved_mode;
  NetIsClient = saved_role;
  LocalPlayerSide = saved_side;
}

TEST_F(AppJoystickTest, FinishedNameEntryIsCommittedOnceAndAnswers120) {
  // Committing an entry saves the play data under a relative path, so the test runs in a temporary
  // folder that already holds System.
  tvos_test::ScopedTempDir dir;
  std::filesystem::create_directory("System");
  PlayDataRecord play{};
  ResetPlayData(&play);
  g_PlayData = &play;
  NameEntryRecords = {};
  CreditRecords = {};
  NameEntryRecords[1].active = 1;
  NameEntryRecords[1].state = kNameEntryFinished;
  // Both sides are blocked so that the checks can show the commit unblocking its own side and
  // leaving the other alone.
  CreditRecords[1].join_blocked = 1;
  CreditRecords[0].join_blocked = 1;

  EXPECT_EQ(FeedPadToNameEntry(0, true), 0) << "side 0 has no finished entry";
  EXPECT_FALSE(std::filesystem::exists("System/_KVPlayData.dat"));
  EXPECT_EQ(FeedPadToNameEntry(1, true), 120);
  EXPECT_EQ(NameEntryRecords[1].state, kNameEntryIdle);
  EXPECT_TRUE(IsNameEntryDone(1));
  EXPECT_EQ(CreditRecords[1].join_blocked, 0);
  EXPECT_EQ(CreditRecords[0].join_blocked, 1);
  EXPECT_TRUE(std::filesystem::exists("System/_KVPlayData.dat")) << "the play data is saved";
  // The first commit set the state to idle, so the second call finds no finished entry, although
  // the side still counts as done.
  EXPECT_EQ(FeedPadToNameEntry(1, true), 0) << "committed once";
  EXPECT_EQ(FeedPadToNameEntry(2, true), 0);
  EXPECT_EQ(FeedPadToNameEntry(-1, true), 0);
  // The record is local to this test, so the global pointer has to be dropped before it goes out
  // of scope.
  g_PlayData = nullptr;
  NameEntryRecords = {};
  CreditRecords = {};
}

TEST_F(AppJoystickTest, ResetClearAndCopy) {
  Frame(2, 6, kRawDecide);
  pads.NetExtraBitsOut = 1;
  pads.NetExtraBitsIn[3] = 1;
  pads.CopyKeyState(2, 0);
  EXPECT_EQ(pads.system[0].buttons[kButtonDecide], kKeyHeld | kKeyPressed);
  // Clearing a pad empties its battle and system states but leaves the local system state. The
  // copy made in pad 0 is separate and lasts until ResetAll.
  pads.ClearPad(2);
  EXPECT_EQ(pads.system[2].buttons[kButtonDecide], 0);
  EXPECT_EQ(pads.battle[2].direction, 0);
  EXPECT_EQ(pads.local_system[2].buttons[kButtonDecide], kKeyHeld | kKeyPressed);
  pads.ResetAll();
  EXPECT_EQ(pads.NetExtraBitsOut, 0u);
  EXPECT_EQ(pads.NetExtraBitsIn[3], 0u);
  EXPECT_EQ(pads.system[0].buttons[kButtonDecide], 0);
}

TEST_F(AppJoystickTest, PollPadsZeroesThenAsksTheInputManager) {
  CInputManagerBase* saved = InputManager;
  // Without an input manager nothing refills the raw states, so the 0 proves that polling wipes
  // the old input first. Otherwise a button could stay down after its device is gone.
  InputManager = nullptr;
  pads.raw[0].buttons = 7;
  PollPads();
  EXPECT_EQ(pads.raw[0].buttons, 0u);
  InputManager = saved;
}

}  // namespace
