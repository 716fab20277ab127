// The game mode word that the main menu and the other mode launchers set: 1 versus,
// 0x10 arcade, 0x11 player against CPU, 0x12 CPU against CPU, 0x30 and 0x101 further
// title-list modes, 0x1010 training; bit 0x100 partner mode, bit 0x200 tag mode.
#pragma once

#include <cstdint>

extern uint32_t GameMode;

// The pads that drive the item-list menus (bit n = player n), written when a mode is chosen.
extern uint32_t MenuPlayerMask;

// The automatic CPU-against-CPU cycle, which alternates a match and the replay of that
// match: 0 off, 1 the next result menu saves the replay and goes to the replay list, 100
// the next result menu goes to character select.
constexpr uint32_t kCpuVsCpuAutoMatch = 1;
constexpr uint32_t kCpuVsCpuAutoReplay = 100;
extern uint32_t CpuVsCpuAutoFlag;

constexpr uint32_t kGameModeVersus = 1;
constexpr uint32_t kGameModeArcade = 0x10;
constexpr uint32_t kGameModeVersusCpu = 0x11;
constexpr uint32_t kGameModeCpuVersusCpu = 0x12;
constexpr uint32_t kGameModeRoute2 = 0x30;
constexpr uint32_t kGameModeTitleListExtra = 0x101;
constexpr uint32_t kGameModeTraining = 0x1010;
constexpr uint32_t kGameModePartnerBit = 0x100;
constexpr uint32_t kGameModeTagBit = 0x200;
