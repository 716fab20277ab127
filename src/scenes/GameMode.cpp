// The game mode word.
#include "scenes/GameMode.h"

uint32_t GameMode = 0;
uint32_t MenuPlayerMask = 0;
uint32_t CpuVsCpuAutoFlag = 0;
