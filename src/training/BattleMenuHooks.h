// What the battle and the pause code call of training: the pause words (training/PauseMenu.h),
// the training settings record and the training steps. Training arrives with its own issue;
// until then its steps do nothing.
#pragma once

#include <array>
#include <cstdint>

#include "training/PauseMenu.h"

// The 17 training options, value codes of the training menus, in memory only.
struct TrainingSettingsRecord {
  uint32_t ENEMY_STATUS = 0;
  uint32_t ENEMY_ACTION = 0;
  uint32_t ENEMY_DEFENCE = 0;
  uint32_t ENEMY_DEFENCETYPE = 0;
  uint32_t LIFE = 0;
  uint32_t MAGIC_CIRCUIT = 0;
  uint32_t GUARD_GAUGE = 0;
  uint32_t GUARD_QUALITY = 0;
  uint32_t AIR_RECOVERY = 0;
  uint32_t DOWN_RECOVERY = 0;
  uint32_t COUNTER_HIT = 0;
  uint32_t THROW_RECOVERY = 0;
  uint32_t REDUCE_DAMAGE = 0;
  uint32_t CRITICAL_HIT = 1;  // code 1 is "OFF"
  uint32_t REPLAY_TIME_DISPLAY = 0;
  uint32_t REPLAY_TYPE = 0;
  uint32_t REPLAY_SLOT = 0;
};
extern TrainingSettingsRecord TrainingSettings;
// The defaults: every word 0 but CRITICAL_HIT 1.
TrainingSettingsRecord& InitTrainingSettings();
extern uint32_t ATTACK_DISPLAY;
extern uint32_t INPUT_DISPLAY;

// The training reset of the first frame of every round in training.
void ResetTraining();
// Nonzero in training while the player's switch button is held.
int IsTrainingSwitchHeld();
void CloseTrainingMenus();
// The training round's restart after a knockout.
void RestartTrainingRound();
// The training set-up of the dummy (recovery modes, its CPU script).
void ApplyTrainingDummySettings();
// The training hit log and the combo notice of a damage dealt directly by a frame effect.
struct BattleObject;
void LogTrainingActionHit(BattleObject* object, int32_t amount1, int32_t amount2);
// The training hit log of a received hit.
struct VdxAttack;
void LogTrainingHit(const VdxAttack* attack, BattleObject* attacker);
void AddDamageToComboEntry(int32_t team, int32_t damage);

// The training steps of every paused or running training battle frame. 1 when the training
// control pauses the battle this frame.
int32_t TrainingFrameBegin();
void UpdateTrainingMenu();
void HandleTrainingKeys();
void DrawTrainingHud();
// A dummy recording being played back: its next run when the last one has finished.
void StepDummyPlayback();

template <class V>
void VisitFields(V& v, TrainingSettingsRecord& r) {
  v("ENEMY_STATUS", r.ENEMY_STATUS);
  v("ENEMY_ACTION", r.ENEMY_ACTION);
  v("ENEMY_DEFENCE", r.ENEMY_DEFENCE);
  v("ENEMY_DEFENCETYPE", r.ENEMY_DEFENCETYPE);
  v("LIFE", r.LIFE);
  v("MAGIC_CIRCUIT", r.MAGIC_CIRCUIT);
  v("GUARD_GAUGE", r.GUARD_GAUGE);
  v("GUARD_QUALITY", r.GUARD_QUALITY);
  v("AIR_RECOVERY", r.AIR_RECOVERY);
  v("DOWN_RECOVERY", r.DOWN_RECOVERY);
  v("COUNTER_HIT", r.COUNTER_HIT);
  v("THROW_RECOVERY", r.THROW_RECOVERY);
  v("REDUCE_DAMAGE", r.REDUCE_DAMAGE);
  v("CRITICAL_HIT", r.CRITICAL_HIT);
  v("REPLAY_TIME_DISPLAY", r.REPLAY_TIME_DISPLAY);
  v("REPLAY_TYPE", r.REPLAY_TYPE);
  v("REPLAY_SLOT", r.REPLAY_SLOT);
}
