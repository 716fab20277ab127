// The game mode word that the main menu and the other mode launchers set: 1 versus,
// 0x10 arcade, 0x11 player against CPU, 0x12 CPU against CPU, 0x1010 training; bit 0x100
// partner mode, bit 0x200 tag mode.
#pragma once

#include <cstdint>

extern uint32_t GameMode;

// The pads that drive the item-list menus (bit n = player n), written when a mode is chosen.
extern uint32_t MenuPlayerMask;
