// The two side progress records and the player side.
#include "scenes/SideProgress.h"

constinit std::array<SideProgressRecord, kSideCount> SideProgress;
uint8_t PlayerSide = 0;
