// The process-test scene: its table, the list, the one pattern every test follows, and the
// four screens of the game it runs on random data (the effect tests live apart).
#include "scenes/SceneProcTest.h"

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "media/SysFont.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/GameMode.h"
#include "scenes/ProcTestEffects.h"
#include "scenes/SceneNextStage.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/StaffRoll.h"
#include "scenes/VSDemo.h"
#include "scenes/WinScreen.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"

ProcTestState ProcTest;

namespace {

constexpr uint32_t kDecide = 1u << kButtonDecide;
constexpr uint32_t kCancel = 1u << kButtonCancel;
constexpr uint32_t kStart = 1u << kButtonStart;
constexpr int16_t kLabelWidth = 14;
constexpr int16_t kLabelHeight = 24;
constexpr int kLabelAdvance = 11;
constexpr int16_t kLabelBucket = 2;
constexpr int32_t kPalettes = 36;
// The stages below this number each have a place of their own on the map.
constexpr uint32_t kMappedStages = 56;
constexpr float kMapEnd = 10.0f;

uint32_t Draw(uint32_t n) { return static_cast<uint32_t>(RandNext()) % n; }

// A character of the select grid, the random cell left out.
uint32_t RandomGridCharacter() {
  std::array<int32_t, kCselGridCells> found{};
  uint32_t n = 0;
  for (int32_t c : CharaSelectGrid) {
    if (c != kCselEmptyCell && c != kCselRandomCell) found[n++] = c;
  }
  return static_cast<uint32_t>(found[Draw(n)]);
}

// ---- the staff roll ----
void SetUpStaffRoll() {
  ResetStaffRoll();
  LoadStaffRoll();
  StaffRollEndAllowed = 1;
}
bool StepStaffRoll(const ProcTestInput& input) {
  if (StaffRollFinished) return false;
  StaffRollInput = input.pressed & kDecide ? kStaffRollSkip : 0;
  UpdateStaffRoll();
  DrawStaffRoll();
  return true;
}
void EndStaffRoll() {
  ReleaseStaffRoll();
  ResetStaffRoll();
}

// ---- the next-stage map on a random route ----
void SetUpNextStageMap() {
  NextStageMapRecordType& r = NextStageMapRecord;
  r = NextStageMapRecordType{};
  r.character = RandomGridCharacter();
  r.count = 1 + Draw(kMapEntries);
  r.position = Draw(r.count);
  // Every slot draws, so a set-up always takes the same number of values.
  for (NextStageMapEntry& e : r.entries) {
    e.stage = 1 + Draw(kMappedStages - 1);
    e.opponent = RandomGridCharacter();
    e.hidden = Draw(4) == 0 ? 1 : 0;
  }
  StartNextStageMap();
}
bool StepNextStageMap(const ProcTestInput&) {
  if (NextStageMap.T > kMapEnd) return false;
  TickNextStageMap();
  DrawNextStageMap();
  return true;
}
void EndNextStageMap() {
  ReleaseNextStageMap();
  StopBgm();
}

// ---- the VS demo with random characters ----
void SetUpVSDemo() {
  VSDemoEntry = {};
  for (int p = 0; p < kVSDemoPositions; ++p) {
    VSDemoEntryRecord& e = VSDemoEntry[static_cast<size_t>(p)];
    e.character = RandomGridCharacter();
    e.palette = Draw(kPalettes);
    e.style = static_cast<uint32_t>(CselStyleTable[Draw(CselStyleTable.size())]);
  }
  StartVSDemo();
}
bool StepVSDemo(const ProcTestInput&) {
  if (VSDemoFinished) return false;
  StepVSDemoFrame();
  return true;
}
void EndVSDemo() {
  ReleaseVSDemo();
  VSDemoEntry = {};
}

// ---- the win screen with a random winner ----
// The winner is handed over the way a match hands it: a versus win by either side, or an
// arcade win by the CPU, so all three name plates come up.
void SetUpWinResult() {
  const uint32_t pick = Draw(3);
  if (pick == kWinnerCpu) {
    GameMode = kGameModeArcade;
    RoundWinner = static_cast<uint8_t>(LocalPlayerSide ^ 1u);
  } else {
    GameMode = kGameModeVersus;
    RoundWinner = static_cast<uint8_t>(pick);
  }
  KoCharaNo = static_cast<uint8_t>(RandomGridCharacter());
  WinScreen = WinScreenState{};
  SetWinScreenInfo(0);
  LoadWinGraphics(0);
}
bool StepWinResult(const ProcTestInput&) {
  DrawWinnerDemo(kWinnerDemoNoQuote, 0, true);
  return true;
}
void EndWinResult() {
  ReleaseWinGraphics();
  ReleaseWinTarget();
  StopBgm();
}

constexpr ProcTestSubject kStaffRollTest{SetUpStaffRoll, StepStaffRoll, EndStaffRoll};
constexpr ProcTestSubject kNextStageTest{SetUpNextStageMap, StepNextStageMap, EndNextStageMap};
constexpr ProcTestSubject kVSDemoTest{SetUpVSDemo, StepVSDemo, EndVSDemo};
constexpr ProcTestSubject kWinResultTest{SetUpWinResult, StepWinResult, EndWinResult};

void QueueGround() {
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, kProcTestGround, kProcTestGround, kProcTestGround, kProcTestGround, 0);
}

void BackToList() {
  ProcTest.running = 0;
  ProcTest.first_frame = 1;
}

void RunTest(const ProcTestSubject& subject) {
  if (ProcTest.first_frame) {
    subject.set_up();
    ProcTest.first_frame = 0;
  }
  ProcTestInput input;
  ReadMenuInput(&input.direction, &input.pressed, nullptr, true);
  if (input.pressed & kCancel) {
    subject.release();
    BackToList();
  } else if (input.pressed & kStart) {
    subject.release();
    ProcTest.first_frame = 1;
  } else if (!subject.step(input)) {
    subject.release();
    BackToList();
  }
}

void DrawList() {
  int32_t x = kProcTestListX, y = kProcTestListY;
  for (size_t i = 0; i < ProcTestTable.size(); ++i) {
    const ProcTestEntry& e = ProcTestTable[i];
    const int32_t at = static_cast<int32_t>(i) == ProcTest.cursor ? x - kProcTestCursorShift : x;
    DrawFontText(at, kLabelWidth, y, e.label, 255, 255, kLabelBucket, &SysFonts[0], kLabelHeight, kLabelAdvance, 1);
    x += e.x_step;
    y += e.y_step;
  }
}

int RunList() {
  uint8_t direction = 0;
  uint32_t pressed = 0;
  ReadMenuInput(&direction, &pressed, nullptr, false);
  const int32_t n = static_cast<int32_t>(ProcTestTable.size());
  if (direction == 2) ProcTest.cursor = (ProcTest.cursor + 1) % n;
  if (direction == 8) ProcTest.cursor = (ProcTest.cursor + n - 1) % n;
  if (pressed & kDecide) {
    const ProcTestEntry& e = ProcTestTable[static_cast<size_t>(ProcTest.cursor)];
    if (e.id == kProcTestExitId) return -1;
    ProcTest.running = e.id;
    ProcTest.first_frame = 1;
  }
  DrawList();
  return 0;
}

}  // namespace

// clang-format off
const std::array<ProcTestEntry, kProcTestEntries> ProcTestTable = {{
    {1, "StaffRoll", &kStaffRollTest, 0, 24},
    {2, "NextStage", &kNextStageTest, 0, 24},
    {3, "VS SCREEN", &kVSDemoTest, 0, 24},
    {4, "WIN RESULT", &kWinResultTest, 0, 24},
    {9, "FADE TEST", &kFadeTest, 0, 24},
    {8, "NORMAL TEST", &kNormalAngleTest, 0, 24},
    {5, "ShaderTest", &kPointBlurTest, 0, 24},
    {7, "ShaderTest BLOOM", &kBloomTest, 0, 24},
    {6, "ShaderTest NOISE", &kNoiseTest, 0, 24},
    {10, "Particle Smoke", &kSmokeTest, 0, 24},
    {11, "ParticleTest", &kParticleTest, 0, 32},
    {kProcTestExitId, "Exit", nullptr, 0, 0},
}};
// clang-format on

const ProcTestEntry* FindProcTest(uint32_t id) {
  for (const ProcTestEntry& e : ProcTestTable) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

int SceneProcTestProc() {
  if (SceneInitRequest) {
    // A visit left in the middle of a test still holds what the test loaded.
    const ProcTestEntry* left = FindProcTest(ProcTest.running);
    if (left && left->subject && !ProcTest.first_frame) left->subject->release();
    ProcTest = ProcTestState{};
    SceneInitRequest = 0;
  }
  PollPads();
  UpdateKeyStates();
  int result = 0;
  if (ProcTest.running != 0) {
    const ProcTestEntry* e = FindProcTest(ProcTest.running);
    if (e && e->subject) RunTest(*e->subject); else BackToList();
  } else {
    result = RunList();
  }
  QueueGround();
  return result;
}
