// The select screen's animation and grid pick, answering as an empty select screen does.
#include "scenes/CselAnimation.h"

int LoadCselScript(CselAnimation*, int32_t, int32_t) { return 0; }
int LoadCselPalette(CselAnimation*, int32_t, int32_t) { return 0; }
void FinishCselLoad(CselAnimation* object) {
  if (object) object->ready = kCselReady;
}
int StepCselAnimation(CselAnimation*) { return 0; }
int DrawCselAnimation(CselAnimation*, int32_t, int32_t, int32_t, int32_t) { return 0; }
void FreeCselAnimation(CselAnimation*, int32_t) {}
int32_t PickRandomSelectEntry() { return 0; }
