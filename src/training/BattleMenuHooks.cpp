// The pause and training words; the pause button does nothing until the pause menu lands.
#include "training/BattleMenuHooks.h"

uint8_t PauseTransition = 0;
uint32_t PauseChangeFlag = 0;
TrainingSettingsRecord TrainingSettings;
uint32_t ATTACK_DISPLAY = 0;
uint32_t INPUT_DISPLAY = 0;

void PauseMenuCheck() {}

TrainingSettingsRecord& InitTrainingSettings() {
  TrainingSettings = TrainingSettingsRecord{};
  return TrainingSettings;
}

void ResetTraining() {}
int IsTrainingSwitchHeld() { return 0; }
void CloseTrainingMenus() {}
void RestartTrainingRound() {}
void ApplyTrainingDummySettings() {}
void LogTrainingActionHit(BattleObject*, int32_t, int32_t) {}
void LogTrainingHit(const VdxAttack*, BattleObject*) {}
void AddDamageToComboEntry(int32_t, int32_t) {}
