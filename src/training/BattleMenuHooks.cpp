// The training words; the training steps do nothing until training lands.
#include "training/BattleMenuHooks.h"

TrainingSettingsRecord TrainingSettings;
uint32_t ATTACK_DISPLAY = 0;
uint32_t INPUT_DISPLAY = 0;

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
int32_t TrainingFrameBegin() { return 0; }
void UpdateTrainingMenu() {}
void HandleTrainingKeys() {}
void DrawTrainingHud() {}
void StepDummyPlayback() {}
