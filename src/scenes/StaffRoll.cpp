// The staff roll waits for its own pictures and scrolling; until then a roll never
// finishes, so an ending that starts one stays in its story scene.
#include "scenes/StaffRoll.h"

uint32_t StaffRollInput = 0;
uint32_t StaffRollLogoShown = 0;
uint32_t StaffRollEndAllowed = 0;
uint32_t StaffRollFinished = 0;
float StaffRollSpeed = 1.0f;

void ResetStaffRoll() {
  StaffRollInput = 0;
  StaffRollLogoShown = 0;
  StaffRollEndAllowed = 0;
  StaffRollFinished = 0;
  StaffRollSpeed = 1.0f;
}
void LoadStaffRoll() {}
void UpdateStaffRoll() { StaffRollInput = 0; }
void DrawStaffRoll() {}
void ReleaseStaffRoll() {}
