// The battle pause: which pad may pause in which mode, the pause menu over the still battle
// (continue, the command list, a view of the paused screen, leaving, and the round controls
// of a replay being played back), the confirmation before leaving, the end of the attract
// demo on a button, and the challenger interrupt of arcade play.
#pragma once

#include <cstdint>
#include <memory>

#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/PauseMenuDefault.h"

// The pause-button handling of every battle frame; may set BattlePaused and EndOfBattleCode.
void PauseMenuCheck();
// 1 when the pause was just switched on, 2 just off, 0 handled.
extern uint8_t PauseTransition;
extern uint32_t PauseChangeFlag;  // 1 after every pause switch
// Flips BattlePaused and marks the change; the new BattlePaused.
uint8_t TogglePause();
// The battle's exit step: a menu still open is deleted.
void DeletePauseMenu();

constexpr int32_t kPauseMenuCentreY = 200;
constexpr int32_t kPauseSpacerHeight = 4;
constexpr int32_t kPauseHelpHeight = 80;
constexpr int32_t kPauseBoxLayer = 753;
constexpr const char kPauseHelpFile[] = ".\\Information\\PauseInfo.ini";

// Fade states beyond the window's own.
enum : int32_t {
  kPauseCommandList = 5,
  kPauseViewHiding = 6,
  kPauseViewing = 7,
  kPauseViewShowing = 8,
  kPauseConfirming = 9,
  kPauseBlackOut = 10,
};

// What the closed menu asks of the battle.
enum : int32_t {
  kPauseResultNone = -1,
  kPauseResultContinue = 0,
  kPauseResultReturnTitle = 3,
  kPauseResultCharaSelect = 4,
  kPauseResultResetRound = 10,
  kPauseResultNextRound = 11,
  kPauseResultPreviousRound = 12,
  kPauseResultReplayFileSelect = 13,
};

// End-of-battle codes of the attract demo and of a challenger.
constexpr uint8_t kDemoEndByStart = 1;
constexpr uint8_t kDemoEndByButton = 100;
constexpr uint8_t kEndForChallenger = 254;

// The question asked before leaving the battle.
class CPauseGoTitleMenu : public CGameMenu_YESNO {
 public:
  CPauseGoTitleMenu();
};

class CPauseMenuSet : public CGameMenuSet {
 public:
  explicit CPauseMenuSet(CGameMenuManager* owner);
};

class CPauseMenuManager : public CPauseMenu_Default {
 public:
  explicit CPauseMenuManager(int32_t pad);
  ~CPauseMenuManager() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;
  void OnClosed() override;

  std::unique_ptr<CPauseGoTitleMenu> box;
  int32_t brightness_target = 1;
  float black_out = 0.0f;  // opacity of the black over everything before a round or scene change
  std::unique_ptr<CInformationWindow> help;
};

struct PauseMenuStateRecord {
  int32_t pad = 0;
  int32_t result = kPauseResultNone;
  int32_t closed = 0;
  std::unique_ptr<CPauseMenuManager> menu;
};
extern PauseMenuStateRecord PauseMenuState;

// The steps of PauseMenuCheck, for the battle's own callers and for tests.
struct PausePress {
  int32_t pause = 0;  // a start press that may pause (or resume)
  int32_t any = 0;    // 1, or 100 in the attract demo for a button or a credit
};
PausePress CheckPauseButtons();
PausePress CheckPausedButtons();
int32_t CheckSidePause(int32_t pad);
void ApplyModePauseRules(int32_t pause_press);
void CreatePauseMenu(int32_t pad);
void RunPauseMenu();
void ApplyPauseResult(int32_t result);
int32_t CheckChallengerInterrupt();
int32_t IsChallengerAllowed();
