// What the battle and the pause code call of training: the pause words (training/PauseMenu.h),
// the training settings and control, the training displays, and the hit log and combo notice
// of training, which do nothing until they land.
#pragma once

#include <cstdint>

#include "training/DummyRecorder.h"
#include "training/PauseMenu.h"
#include "training/TrainingControl.h"
#include "training/TrainingHud.h"
#include "training/TrainingSettings.h"

// The training hit log and the combo notice of a damage dealt directly by a frame effect.
struct BattleObject;
void LogTrainingActionHit(BattleObject* object, int32_t amount1, int32_t amount2);
// The training hit log of a received hit.
struct VdxAttack;
void LogTrainingHit(const VdxAttack* attack, BattleObject* attacker);
void AddDamageToComboEntry(int32_t team, int32_t damage);
