// The effect tests of the process-test scene: small set-ups that exercise the screen fades,
// the effect passes and the particle list over test pictures.
#pragma once

#include "scenes/SceneProcTest.h"

extern const ProcTestSubject kFadeTest;
extern const ProcTestSubject kNormalAngleTest;
extern const ProcTestSubject kPointBlurTest;
extern const ProcTestSubject kBloomTest;
extern const ProcTestSubject kNoiseTest;
extern const ProcTestSubject kSmokeTest;
extern const ProcTestSubject kParticleTest;

// The modes of the normal-angle test, changed by the decide button.
constexpr int kNormalAngleModes = 5;
struct NormalAngleTestState {
  int32_t mode = 0;
  int32_t x = 320, y = 240;  // the pointer, moved by the direction keys
  uint32_t frame = 0;
};
extern NormalAngleTestState NormalAngleTest;
