// The training options that the training menus edit and the battle reads, the two display
// switches, and the training words that steer the dummy. All live in memory only: every start
// of the program begins with the defaults, and they last until the program ends.
#pragma once

#include <cstdint>

// The 17 training options, value codes of the training menus.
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
// The defaults: every word 0 but CRITICAL_HIT 1. Runs with the construction of the globals.
TrainingSettingsRecord& InitTrainingSettings();
extern uint32_t ATTACK_DISPLAY;
extern uint32_t INPUT_DISPLAY;

// ENEMY_STATUS codes.
enum : uint32_t {
  kEnemyStand = 0,
  kEnemyJump = 1,
  kEnemyCrouch = 2,
  kEnemyCpu = 3,
  kEnemyManual = 4,
  kEnemyDummy = 5,
};
// REPLAY_TYPE and REPLAY_SLOT codes.
enum : uint32_t { kReplayTypeNormal = 0, kReplayTypeRecover = 1, kReplayTypeWait = 2 };
enum : uint32_t { kReplaySlotSelect = 0, kReplaySlotRandom = 1 };

// The training words that steer the simulation, so the battle state walk sees them.
struct TrainingControlRecord {
  int32_t last_enemy_status = -1;    // the ENEMY_STATUS code last applied, -1 none
  int32_t dummy_recovery_wait = 0;   // the RECOVER playback's state: 0, 100, 255, 1000
  int32_t dummy_selected_slot = 0;   // recordings go here; "SELECT SLOT" plays it
  int32_t dummy_playback_slot = 0;   // the slot being played back
};
extern TrainingControlRecord TrainingControl;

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

template <class V>
void VisitFields(V& v, TrainingControlRecord& r) {
  v("last_enemy_status", r.last_enemy_status);
  v("dummy_recovery_wait", r.dummy_recovery_wait);
  v("dummy_selected_slot", r.dummy_selected_slot);
  v("dummy_playback_slot", r.dummy_playback_slot);
}
