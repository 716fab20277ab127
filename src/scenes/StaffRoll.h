// The staff roll of an ending: the credits scroll up, a logo fades in, a white fade closes
// the roll. The story interpreter starts, steps and releases it.
#pragma once

#include <cstdint>

// Bit 0: skip to the logo; bit 31: fast forward. Cleared by every update.
extern uint32_t StaffRollInput;
extern uint32_t StaffRollLogoShown;
extern uint32_t StaffRollEndAllowed;
extern uint32_t StaffRollFinished;
extern float StaffRollSpeed;

void ResetStaffRoll();
void LoadStaffRoll();
void UpdateStaffRoll();
void DrawStaffRoll();
void ReleaseStaffRoll();
