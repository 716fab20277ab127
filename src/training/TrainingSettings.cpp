/*
 * Defines the training option globals and puts the option record to its defaults while the
 * program's globals are constructed.
 */
#include "training/TrainingSettings.h"

TrainingSettingsRecord TrainingSettings;
uint32_t ATTACK_DISPLAY = 0;
uint32_t INPUT_DISPLAY = 0;
TrainingControlRecord TrainingControl;

TrainingSettingsRecord& InitTrainingSettings() {
  TrainingSettings = TrainingSettingsRecord{};
  return TrainingSettings;
}

namespace {
[[maybe_unused]] const bool kSettingsReady = (InitTrainingSettings(), true);
}  // namespace
