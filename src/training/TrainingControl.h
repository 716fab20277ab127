// Training mode's control: the settings applied to the dummy, the training keys, the training
// menu opened on the pause and acted on when it closes, the round restart and the reset at each
// training battle's start.
#pragma once

#include <cstdint>
#include <memory>

#include "training/TrainingSettings.h"

constexpr const char kDummyScriptPath[] = ".\\data\\deku.cpf";
// Training battle key buttons: the switch that hands the dummy to the player, and the restart
// (or dummy control) button.
constexpr int kTrainingSwitchButton = 3;
constexpr int kTrainingRestartButton = 4;

enum : int32_t {
  kTrainingResultNone = 0,
  kTrainingResultContinue = 1,
  kTrainingResultRestart = 2,
  kTrainingResultCharaSelect = 3,
  kTrainingResultExit = 4,
};

// The open training menu's record.
struct TrainingMenuRecord {
  int32_t result = kTrainingResultNone;
  int32_t value = 0;  // what the pause code gets back
  int32_t cursor = 0;
  int32_t page = 0;
};
class CTM_MainMenu;
extern std::unique_ptr<TrainingMenuRecord> TrainingMenuState;
extern std::unique_ptr<CTM_MainMenu> TrainingMenu;
extern uint32_t TrainingMenuFrames;
// The record's cursor and page, kept from one opening to the next.
extern int32_t TrainingMenuCursor;
extern int32_t TrainingMenuPage;

struct BattleObject;
// The side's main character, or its partner while the partner is the team's active member.
const BattleObject& ActiveCharacterOfSide(int32_t side);

void ApplyTrainingSettings(int32_t side, int32_t force);
void ApplyEnemyStatus(int32_t human_side, int32_t requesting_side);
void LoadDummyScripts();
// 1 in training while no dummy recording or playback runs and the player holds the switch.
int IsTrainingSwitchHeld();
// 1 when a running dummy recording has reached its cap; draws the dummy status line.
int32_t TrainingFrameBegin();
void HandleTrainingKeys();
int32_t UpdateTrainingMenu();
void RestartTrainingRound();
void CloseTrainingMenus();
// The first-frame set-up of every training battle.
void ResetTraining();
// The menu's end: its result from how it ended, then the acting on it.
int32_t TrainingMenuResult(int32_t declined, const char* key);
void ActOnTrainingMenuResult(int32_t result);
