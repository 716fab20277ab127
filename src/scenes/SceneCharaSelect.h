// The character select scene (scene 20): the per-frame input of both pads, the two cursor
// records the choosers step, the scene's state machine with its network barriers, and what
// the end of the selection writes into the setup and progress records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "net/NetVSOverlay.h"
#include "net/NetVersus.h"
#include "shell/SceneManager.h"

class CGameMenu_YESNO;

constexpr int kCselSides = 2;
constexpr int32_t kCselDecideLock = 30;
constexpr int32_t kCselNoPart = -10000;  // the pad word of a side that takes no part
constexpr uint32_t kCselMusic = 99;

// One frame of one pad.
struct CharaSelectPadInput {
  int32_t lock = -1;      // while not negative the frame's input is cleared
  uint8_t direction = 0;  // numpad digit on the frames the key-repeat byte marks
  uint32_t pressed = 0;   // bit 0 decide, bit 1 cancel
  uint32_t held = 0;
};

// Sub-states of a cursor record.
enum : int32_t {
  kCselChoosingChara = 0,
  kCselChoosingStyle = 1,
  kCselChoosingColour = 2,
  kCselColourDecided = 4,
  kCselDone = 5,
};

struct CharaSelectCursorState {
  int32_t cell_changed = 0;
  int32_t sub_state = 0;
  int32_t pad = -1;      // -1 none, kCselNoPart the side takes no part
  int32_t partner = -1;  // the record whose player handed control here
  int32_t cell = -1;
  int32_t character = 0;
  int32_t style = 0;
  int32_t colour = 0;
  int32_t automatic = 0;
};
extern std::array<CharaSelectCursorState, kCselSides> CharaSelectCursor;

// One word per battle slot, 1 while a human player takes part; sides 0 and 1 are used.
extern std::array<int32_t, 4> CharaSelectParticipation;
extern std::array<CharaSelectPadInput, kCselSides> CharaSelectPads;

// Seconds left to choose, -1 without a limit.
extern float SelectTimeLimit;
extern float SelectTimeAlpha;
extern float SelectFadeOut;

// What one record's step of a frame leaves for the end of that step.
struct CselRecordFrame {
  int32_t cell = -1;
  bool has_previous = false;  // a character to take over from the grid
  int32_t previous = 0;
  bool decided_character = false;
};

// What the whole of a frame's player step gathers.
struct CselPlayersFrame {
  bool cancel_request = false;
};

// Scene states.
enum : int32_t {
  kCselStateChoosing = 0,
  kCselStateStage = 1,
  kCselStateDialog = 3,
  kCselStateFinishBarrier = 4,
  kCselStateWaitMarks = 5,
  kCselStateFadeOut = 6,
  kCselStateNetEnd = 7,
  kCselStateNetDone = 8,
  kCselStateLeave = 9,
};

class CSceneCharaSelect : public CSceneProcessBase {
 public:
  CSceneCharaSelect();
  ~CSceneCharaSelect() override;
  int Process() override;
  void Update() override;

  int32_t frame_counter = 0;
  int32_t state = 0;
  int32_t dialog_pad = 0;
  std::unique_ptr<CGameMenu_YESNO> dialog;
  int32_t decided = 0;
  NetVSOverlay overlay;
  CKillGameSessionClose close;
  // Whether the last agreed-value send of the network end went out.
  uint32_t sync_sent = 0;
  // The screen's pieces are loaded (between the first frame and the release).
  bool loaded = false;

  void StepDialog();
  int32_t UpdatePlayers();
  void StepNetSelectEnd();
  void StepNetSelectDone();
  void LeaveCharaSelect();
};
extern CSceneCharaSelect SceneCharaSelect;

void InitCharaSelectScene();
void ReleaseCharaSelectScreen();
void ReadCharaSelectInput();
void DrawCharaSelectScreen();
void DrawModeLimitTexts();
void DrawCharaSelectDebugText();

// Replaces the caption of a yes/no box.
void SetMessageBoxCaption(CGameMenu_YESNO* box, const char* text);

// The lowest sub-state 0..2 of a record with a pad, 6 when none.
int32_t LowestActiveSubState();
// Every record done or not taking part: the credit prompts wait, 255 stage select next, 254
// not; otherwise -1 for a cancel request, else 1.
int32_t CheckCharaSelectFinished(bool cancel_request);
void FinishCharaSelection();
void CopySelectionToSetupRecords();
void CopySetupToSideProgress(int side, bool clear_character);
bool IsSameCharaAsBefore(int side);
void InitSideProgress(int side);
void SaveCharaUseCounts(const std::array<bool, kCselSides>& new_game);
void ChooseSceneAfterCharaSelect();
void EnterChallengerSelect();

// Matching mode, network versus and the game link all on.
bool IsLinkedMatchingMode();
// 0 on the host, 1 on the client.
int32_t NetOwnSide();
