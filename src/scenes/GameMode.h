// The game mode word that the main menu and the other mode launchers set: 1 versus,
// 0x10 arcade, 0x11 player against CPU, 0x12 CPU against CPU, 0x30 and 0x101 further
// title-list modes, 0x1010 training; bit 0x100 partner mode, bit 0x200 tag mode.
#pragma once

#include <cstdint>

extern uint32_t GameMode;

constexpr uint32_t kGameModeVersus = 1;
constexpr uint32_t kGameModeArcade = 0x10;
constexpr uint32_t kGameModeVersusCpu = 0x11;
constexpr uint32_t kGameModeCpuVersusCpu = 0x12;
constexpr uint32_t kGameModeRoute2 = 0x30;
constexpr uint32_t kGameModeTraining = 0x1010;
constexpr uint32_t kGameModePartnerBit = 0x100;
constexpr uint32_t kGameModeTagBit = 0x200;
