/*
 * Drives the input manager frame by frame on a scripted backend: a test writes keys, buttons, axes
 * and hats into the shared script, Poll takes them over, and the getters turn that snapshot into
 * pad states, key marks and button edges. Nothing written to the script shows before the next
 * Poll. The bindings come from the global KeyConfigRecords, which tests change between frames. A
 * record counts controllers from 1, with 0 for none, while the calls on the manager count them
 * from 0. The last test checks the stick-to-direction function without a manager.
 */
#include "shell/InputManager.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Windows/KeyConfig.h"
#include "platform/input/KeyCodes.h"

namespace {

// A manager on the scripted backend with player 1 bound to controller 1 by the defaults
// of the page (up Y-, down Y+, left X-, right X+, Start button 6, A button 1 ...).
class InputManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records are global, so they are cleared here as well as in TearDown, and neither an
    // earlier test nor a later one sees another's bindings.
    for (auto& r : KeyConfigRecords) r = KeyConfigRecord{};
    script = std::make_shared<plat::ScriptedInput>();
  }
  void TearDown() override {
    manager.Shutdown();
    for (auto& r : KeyConfigRecords) r = KeyConfigRecord{};
  }
  // The controllers go into the script before Init, which builds the manager's list from them. The
  // defaults are loaded next and the device number is put on top: 1 means the manager's controller
  // 0.
  void Start(int controllers = 1) {
    for (int i = 0; i < controllers; ++i) script->AddController("Pad " + std::to_string(i + 1));
    manager.UseInputSystem(plat::CreateScriptedInputSystem(script));
    ASSERT_TRUE(manager.Init(nullptr));
    ResetKeyConfig(0);
    KeyConfigRecords[0].device = 1;
  }
  plat::ControllerState& Pad(int i = 0) { return script->controllers[i].state; }
  // One frame is one Poll and one read. The pad state is new each time because GetPadState keeps a
  // direction it finds there, so a reused one would hold the direction of the frame before.
  RawPadState Frame(int player = 0) {
    manager.Poll();
    RawPadState raw;
    manager.GetPadState(player, &raw);
    return raw;
  }

  std::shared_ptr<plat::ScriptedInput> script;
  CInputManagerDirectInput manager;
};

TEST_F(InputManagerTest, ControllerStatesGiveDirectionsSticksAndButtons) {
  Start();
  // Stick 0 on the left stick too (these values also count as buttons 12 to 15).
  KeyConfigRecords[0].value[16] = 24;
  // Values 16 to 19 are up, down, left and right of stick 0. The codes come in pairs for each
  // axis, plus before minus: 21 and 22 are X+ and X-, 23 and 24 are Y+ and Y-.
  KeyConfigRecords[0].value[17] = 23;
  KeyConfigRecords[0].value[18] = 22;
  KeyConfigRecords[0].value[19] = 21;
  // Directions are digits as on a numeric keypad: 8 up, 2 down, 4 left, 6 right, the odd digits
  // the diagonals and 0 none. Negative y is up, so x -1000 with y 1000 gives 1.
  struct Case {
    const char* what;
    int32_t x, y;       // -1000..1000
    uint32_t pov;
    int button;         // -1 none, else 0-based
    uint32_t direction, stick0, buttons;
  } cases[] = {
      {"neutral", 0, 0, plat::kPovCentred, -1, 0, 0, 0},
      {"stick up", 0, -1000, plat::kPovCentred, -1, 8, 8, 0},
      {"stick down-left", -1000, 1000, plat::kPovCentred, -1, 1, 1, 0},
      // A direction needs more than 15 of 127: 125 scales to 15, 126 to 16.
      {"barely pushed right", 125, 0, plat::kPovCentred, -1, 0, 0, 0},
      {"pushed right", 126, 0, plat::kPovCentred, -1, 6, 0, 0},
      // The stick direction needs more than 63: 495 scales to 63, 502 to 64.
      {"stick at 63", 495, 0, plat::kPovCentred, -1, 6, 0, 0},
      {"stick at 64", 502, 0, plat::kPovCentred, -1, 6, 6, 0},
      {"button 1 is A and Decide", 0, 0, plat::kPovCentred, 0, 0, 0, kRawA | kRawDecide},
      {"button 6 is Start", 0, 0, plat::kPovCentred, 5, 0, 0, kRawStart},
      {"button 4 is D", 0, 0, plat::kPovCentred, 3, 0, 0, kRawD},
      {"unbound button", 0, 0, plat::kPovCentred, 9, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The whole state is rebuilt, so a button pressed by the case before is up again.
    Pad() = {};
    Pad().axis[0] = c.x;
    Pad().axis[1] = c.y;
    Pad().pov[0] = c.pov;
    if (c.button >= 0) Pad().buttons[c.button] = 0x80;
    RawPadState raw = Frame();
    EXPECT_EQ(raw.direction, c.direction) << c.what;
    EXPECT_EQ(raw.stick0, c.stick0) << c.what;
    // The mask leaves out bits 12 to 15, which the stick 0 bindings set as well: "stick up" would
    // otherwise show bit 12 where the case expects 0.
    EXPECT_EQ(raw.buttons & 0x0FFF, c.buttons) << c.what;
    EXPECT_EQ(raw.extra, 0u) << c.what;
  }
}

TEST_F(InputManagerTest, UpWinsOverDownOnAControllerButDownWinsOnTheKeyboard) {
  Start();
  // Up and down both on buttons.
  KeyConfigRecords[0].value[0] = 1;
  // Button values count from 1, so value 1 is buttons[0]. With up and down both held the
  // controller gives 8, and adding left, value 3 on buttons[2], turns that into 7.
  KeyConfigRecords[0].value[1] = 2;
  KeyConfigRecords[0].value[2] = 3;
  Pad().buttons[0] = Pad().buttons[1] = 0x80;
  EXPECT_EQ(Frame().direction, 8u);
  Pad().buttons[2] = 0x80;
  EXPECT_EQ(Frame().direction, 7u);

  // The controller has to be let go first: its direction comes before the keyboard's, and the 7
  // from above would hide the keys.
  Pad() = {};
  script->SetKey(plat::kKeyW, true);
  script->SetKey(plat::kKeyS, true);
  EXPECT_EQ(Frame().direction, 2u);
  // All four keys are down now. Down beats up and left beats right, which leaves down-left, 1.
  script->SetKey(plat::kKeyA, true);
  script->SetKey(plat::kKeyD, true);
  EXPECT_EQ(Frame().direction, 1u);
}

// Directions and buttons are joined differently. The stick's 6 replaces the 4 of the A key, but
// the C key's A and Decide still count although a controller is bound.
TEST_F(InputManagerTest, ControllerDirectionComesBeforeTheKeyboard) {
  Start();
  Pad().axis[0] = 1000;
  script->SetKey(plat::kKeyA, true);
  script->SetKey(plat::kKeyC, true);
  RawPadState raw = Frame();
  EXPECT_EQ(raw.direction, 6u);
  EXPECT_EQ(raw.buttons, kRawA | kRawDecide);
  // A direction the caller already put in stays.
  manager.Poll();
  RawPadState given;
  // The stick is still fully right and would give 6, so the 2 can only be the caller's own.
  given.direction = 2;
  manager.GetPadState(0, &given);
  EXPECT_EQ(given.direction, 2u);
}

TEST_F(InputManagerTest, KeyboardLayoutsOfPlayersOneAndTwo) {
  Start();
  // With no controller bound, what arrives comes from the keyboard alone. In the table 0x0410 is
  // bits 4 and 10, A and Decide on one key, and 0x0820 is bits 5 and 11.
  KeyConfigRecords[0].device = 0;
  struct Case {
    uint8_t key;
    int player;
    uint32_t direction, buttons;
  } cases[] = {
      {plat::kKeyS, 0, 2, 0},      {plat::kKeyW, 0, 8, 0},     {plat::kKeyA, 0, 4, 0},
      {plat::kKeyD, 0, 6, 0},      {plat::kKeyC, 0, 0, 0x0410}, {plat::kKeyV, 0, 0, 0x0820},
      {plat::kKeyB, 0, 0, 0x0008}, {plat::kKeyF, 0, 0, 0x0004}, {plat::kKeyE, 0, 0, 0x0080},
      {plat::kKeyQ, 0, 0, 0x0001}, {plat::kKeyK, 1, 2, 0},      {plat::kKeyI, 1, 8, 0},
      {plat::kKeyJ, 1, 4, 0},      {plat::kKeyL, 1, 6, 0},      {plat::kKeyLeft, 1, 0, 0x0410},
      {plat::kKeyDown, 1, 0, 0x0820}, {plat::kKeyRight, 1, 0, 0x0008},
      {plat::kKeyUp, 1, 0, 0x0004},   {plat::kKeyO, 1, 0, 0x0080}, {plat::kKeyU, 1, 0, 0x0001},
  };
  for (const Case& c : cases) {
    // Releases the key of the case before, which would otherwise add to this one.
    script->keys.fill(0);
    script->SetKey(c.key, true);
    manager.Poll();
    // Every player is read for every key, so a key that also reached a player it does not belong
    // to would fail here.
    for (int p = 0; p < kInputPlayers; ++p) {
      RawPadState raw;
      manager.GetPadState(p, &raw);
      bool mine = p == c.player;
      EXPECT_EQ(raw.direction, mine ? c.direction : 0u) << "key " << int(c.key) << " player " << p;
      EXPECT_EQ(raw.buttons, mine ? c.buttons : 0u) << "key " << int(c.key) << " player " << p;
    }
  }
}

// A key byte has 0x80 while the key is held, 0x40 on the frame it went down and 0x20 on the frame
// it came up. Each edge lasts one Poll: 0xC0, then 0x80, then 0x20, then 0.
TEST_F(InputManagerTest, KeyArrayMarksPressAndReleaseFrames) {
  Start();
  script->SetKey(plat::kKeyEscape, true);
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0xC0);
  EXPECT_TRUE(manager.IsQuitKeyDown());
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0x80);
  script->SetKey(plat::kKeyEscape, false);
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0x20);
  EXPECT_FALSE(manager.IsQuitKeyDown());
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0);
}

TEST_F(InputManagerTest, ConfiguredButtonsCarryPressAndReleaseEdges) {
  Start();
  Pad().buttons[0] = 0x80;  // A (value 8) and Decide (value 14)
  manager.Poll();
  // A binding's bit is its value number less 4: value 8 gives bit 4 and value 14 gives bit 10. One
  // physical button bound to two values therefore sets two bits, and both get their edges
  // together.
  EXPECT_EQ(manager.Entry(0).held, 1u << 4 | 1u << 10);
  EXPECT_EQ(manager.Entry(0).pressed, 1u << 4 | 1u << 10);
  manager.Poll();
  EXPECT_EQ(manager.Entry(0).pressed, 0u);
  Pad().buttons[0] = 0;
  manager.Poll();
  EXPECT_EQ(manager.Entry(0).held, 0u);
  EXPECT_EQ(manager.Entry(0).released, 1u << 4 | 1u << 10);
}

// Hat angles are hundredths of a degree and are cut down to the 45 degree step below, not rounded
// to the nearest: 4499 is still up, 4500 is up-right and 35999 is still up-left. From 36000 on
// there is no direction.
TEST_F(InputManagerTest, PovCodesAndPovDirections) {
  struct Case {
    uint32_t pov, digit;
  } cases[] = {{0, 8},     {4500, 9},  {9000, 6},  {13500, 3},   {18000, 2},     {22500, 1},
               {27000, 4}, {31500, 7}, {35999, 7}, {36000, 0},   {0xFFFF, 0},    {0xFFFFFFFF, 0},
               {4499, 8},  {1000, 8}};
  for (const Case& c : cases) EXPECT_EQ(PovDirection(c.pov), c.digit) << c.pov;

  Start();
  KeyConfigRecords[0].value[0] = kInputCodePovUp;
  KeyConfigRecords[0].value[1] = kInputCodePovDown;
  KeyConfigRecords[0].value[2] = kInputCodePovLeft;
  KeyConfigRecords[0].value[3] = kInputCodePovRight;
  // A diagonal hat meets two bindings at once: 31500 counts as up and as left, which together give
  // 7.
  Pad().pov[0] = 31500;
  EXPECT_EQ(Frame().direction, 7u);
  Pad().pov[0] = 13500;
  EXPECT_EQ(Frame().direction, 3u);
  // Reads the state of the last Poll, where the hat stood at 13500. A digital input that is on
  // gives the full 127, as a button does.
  EXPECT_EQ(manager.EvaluateInputCode(0, kInputCodePovDown), 127);
  EXPECT_EQ(manager.EvaluateInputCode(0, kInputCodePovUp), 0);
}

TEST_F(InputManagerTest, ControllerWithoutHatReadsItsPovAsCentred) {
  // The second argument says the controller has no hats. The 0 put into its hat state is a valid
  // angle, so the manager must replace it with the centred code rather than pass it on.
  script->AddController("No hat", 0).state.pov[0] = 0;  // would read as up
  manager.UseInputSystem(plat::CreateScriptedInputSystem(script));
  ASSERT_TRUE(manager.Init(nullptr));
  manager.Poll();
  EXPECT_EQ(manager.GetJoystickState(0).pov0 & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(manager.EvaluateInputCode(0, kInputCodePovUp), 0);
}

TEST_F(InputManagerTest, EvaluateInputCodeOutOfRangeGivesNothing) {
  Start();
  Pad().buttons[0] = 0x80;
  Pad().axis[6] = -1000;
  manager.Poll();
  EXPECT_EQ(manager.EvaluateInputCode(0, 1), 127);
  // Codes 33 and 34 are the plus and minus halves of axis 6, by 21 + 2 * axis for the plus half.
  // The axis is at -1000, so 34 gives 127 and 33 gives 0.
  EXPECT_EQ(manager.EvaluateInputCode(0, 34), 127);
  EXPECT_EQ(manager.EvaluateInputCode(0, 33), 0);
  // 0, 35 and -1 lie outside the codes, and controller positions run from 0 to 15. All of these
  // must give 0 without reading past a table.
  EXPECT_EQ(manager.EvaluateInputCode(0, 0), 0);
  EXPECT_EQ(manager.EvaluateInputCode(0, 35), 0);
  EXPECT_EQ(manager.EvaluateInputCode(0, -1), 0);
  EXPECT_EQ(manager.EvaluateInputCode(-1, 1), 0);
  EXPECT_EQ(manager.EvaluateInputCode(16, 1), 0);
  // A controller position with nothing there is never connected.
  EXPECT_EQ(manager.GetJoystickState(1).connected, 0);
  EXPECT_EQ(manager.EvaluateInputCode(1, 1), 0);
}

TEST_F(InputManagerTest, RecordsWithoutAControllerGiveNoInput) {
  Start();
  Pad().buttons[0] = 0x80;
  Pad().axis[0] = 1000;
  // Button and stick stay pushed through all cases, so a record that reached the controller after
  // all would show. The extremes matter because a device number counts from 1, and taking 1 from
  // INT32_MIN would overflow.
  struct Case {
    int32_t device;
    const char* what;
  } cases[] = {{0, "no device"},     {2, "beyond the controllers"}, {-1, "missing from the file"},
               {17, "beyond 16"},     {INT32_MIN, "most negative"},  {INT32_MAX, "largest"}};
  for (const Case& c : cases) {
    KeyConfigRecords[0].device = c.device;
    RawPadState raw = Frame();
    EXPECT_EQ(raw.direction, 0u) << c.what;
    EXPECT_EQ(raw.buttons, 0u) << c.what;
  }
  // Values missing from the file (-1) or out of range read as nothing too.
  KeyConfigRecords[0].value[4] = INT32_MIN;
  KeyConfigRecords[0].value[8] = INT32_MAX;
  KeyConfigRecords[0].device = 1;
  EXPECT_EQ(Frame().buttons & (kRawStart | kRawA), 0u);
  KeyConfigRecords[0].device = 1;
  for (int32_t& v : KeyConfigRecords[0].value) v = -1;
  RawPadState raw = Frame();
  EXPECT_EQ(raw.direction, 0u);
  EXPECT_EQ(raw.buttons, 0u);
}

TEST_F(InputManagerTest, PlayersThreeAndFourUseOnlyTheirControllers) {
  Start(2);
  // Player 3 gets player 1's bindings but the second controller. Player 4's record stays cleared.
  KeyConfigRecords[2] = KeyConfigRecords[0];
  KeyConfigRecords[2].device = 2;
  // Q and U are Start in the layouts of players 1 and 2. That player 4 reads 0 shows the keyboard
  // stops at player 2; player 3's Start is button 6 of its own controller.
  script->SetKey(plat::kKeyQ, true);
  script->SetKey(plat::kKeyU, true);
  Pad(1).buttons[5] = 0x80;
  manager.Poll();
  RawPadState p3, p4;
  manager.GetPadState(2, &p3);
  manager.GetPadState(3, &p4);
  EXPECT_EQ(p3.buttons, kRawStart);
  EXPECT_EQ(p4.buttons, 0u);
  RawPadState p1;
  manager.GetPadState(0, &p1);
  EXPECT_EQ(p1.buttons, kRawStart);  // the keyboard's Q
}

TEST_F(InputManagerTest, SticksOneAndTwoFromValuesSixteenToTwentyThree) {
  Start();
  KeyConfigRecord& r = KeyConfigRecords[0];
  // Clears the default bindings of both sticks, so that just the four set below can answer.
  for (int k = 16; k < 24; ++k) r.value[k] = 0;
  r.value[18] = 22;  // stick 0 left: X-
  r.value[19] = 21;  // stick 0 right: X+
  r.value[20] = 28;  // stick 1 up: Rx-
  r.value[21] = 27;  // stick 1 down: Rx+
  Pad().axis[0] = -1000;
  Pad().axis[3] = 1000;
  RawPadState raw = Frame();
  // X at -1000 meets code 22, left, which is 4. Rx at 1000 meets code 27, which is bound to down,
  // 2.
  EXPECT_EQ(raw.stick0, 4u);
  EXPECT_EQ(raw.stick1, 2u);
  // Values 16 to 19 count as buttons 12 to 15 as well.
  EXPECT_EQ(raw.buttons & 0xF000, 0x4000u);
}

TEST_F(InputManagerTest, LostControllerKeepsItsStateAndReacquiringIsBounded) {
  Start();
  Pad().buttons[0] = 0x80;
  manager.Poll();
  ASSERT_EQ(manager.GetJoystickState(0).held, 1u);

  Pad().buttons[0] = 0;
  // One read fails. The manager acquires the device once and keeps the old state for this frame,
  // so the release shows one Poll late instead of being lost.
  script->controllers[0].lost_polls = 1;
  manager.Poll();
  EXPECT_EQ(manager.GetJoystickState(0).held, 1u);  // last good state
  EXPECT_EQ(script->controllers[0].acquire_calls, 1);
  manager.Poll();
  EXPECT_EQ(manager.GetJoystickState(0).held, 0u);

  // A device that reports lost input for ever must not hold the frame.
  script->controllers[0].lost_forever = true;
  script->controllers[0].acquire_calls = 0;
  // The call count was set back to 0, so it holds the tries of this one Poll, which must stop at
  // the limit.
  manager.Poll();
  EXPECT_EQ(script->controllers[0].acquire_calls, CInputManagerDirectInput::kMaxReacquireTries);
}

TEST_F(InputManagerTest, LostKeyboardReadsAllReleasedForThatFrame) {
  Start();
  script->SetKey(plat::kKeyEscape, true);
  manager.Poll();
  ASSERT_TRUE(manager.IsQuitKeyDown());
  // A lost keyboard is treated unlike a lost controller: its keys drop to 0 at once, so a held key
  // cannot stick. The 0 also means that the gap carries no release mark.
  script->keyboard_lost = true;
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0);
  // This count runs from the start of the test, so it includes one acquire from before the loss
  // besides the bounded tries.
  EXPECT_EQ(script->keyboard_acquire_calls, 1 + CInputManagerDirectInput::kMaxReacquireTries);
  script->keyboard_lost = false;
  manager.Poll();
  EXPECT_EQ(manager.Key(plat::kKeyEscape), 0xC0);  // pressed again after the gap
}

TEST_F(InputManagerTest, InitSkipsControllersThatFailAndUsesOnlySixteen) {
  // One of the 20 cannot be opened, which leaves 19 for 16 places. The list closes up over the
  // gap, so positions and script indexes differ from position 1 on.
  for (int i = 0; i < 20; ++i) script->AddController("Pad " + std::to_string(i));
  script->controllers[1].open_fails = true;
  manager.UseInputSystem(plat::CreateScriptedInputSystem(script));
  ASSERT_TRUE(manager.Init(nullptr));
  EXPECT_EQ(manager.ControllerCount(), 16);
  EXPECT_EQ(manager.ControllerName(0), "Pad 0");
  EXPECT_EQ(manager.ControllerName(1), "Pad 2");  // the failed one is not in the list
  EXPECT_EQ(manager.ControllerName(16), "");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(manager.GetJoystickState(i).connected, 1);
  EXPECT_FALSE(manager.IsExitRequested());
  EXPECT_FALSE(manager.IsReservedQuery());
  EXPECT_FALSE(manager.IsCoinInserted(0));
  manager.Shutdown();
  manager.Shutdown();  // harmless
  EXPECT_EQ(manager.ControllerCount(), 0);
}

// A controller that cannot be opened is just left out, but without a keyboard Init as a whole
// fails.
TEST_F(InputManagerTest, InitFailsWithoutAKeyboard) {
  script->keyboard_fails = true;
  manager.UseInputSystem(plat::CreateScriptedInputSystem(script));
  EXPECT_FALSE(manager.Init(nullptr));
}

// Each axis is judged alone against 63, so 127,63 is plain right and not a diagonal. Positive y is
// down: 0,64 gives 2.
TEST(StickDirection, SixtyThreeIsNeutralAndSixtyFourADirection) {
  struct Case {
    int32_t x, y;
    uint32_t digit;
  } cases[] = {{0, 0, 0},     {63, 0, 0},      {64, 0, 6},    {-63, 0, 0},   {-64, 0, 4},
               {0, 64, 2},    {0, -64, 8},     {64, 64, 3},   {64, -64, 9},  {-64, 64, 1},
               {-64, -64, 7}, {127, 63, 6},    {-127, -127, 7}};
  for (const Case& c : cases) EXPECT_EQ(StickDirection(c.x, c.y), c.digit) << c.x << "," << c.y;
}

}  // namespace
