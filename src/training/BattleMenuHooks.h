// What the battle and the pause code call of training: the pause words (training/PauseMenu.h),
// the training settings and control, the training displays and the hit log.
#pragma once

#include <cstdint>

#include "training/DummyRecorder.h"
#include "training/PauseMenu.h"
#include "training/TrainingControl.h"
#include "training/TrainingHitLog.h"
#include "training/TrainingHud.h"
#include "training/TrainingSettings.h"
