// The game mode word and its companions, and the launchers that put the whole game into a
// mode. A launcher never changes the scene: its caller does, right after it.
#pragma once

#include <cstdint>

// 1 versus, 0x10 arcade, 0x11 player against CPU, 0x12 CPU against CPU, 0x1010 training,
// 0xFFFFFFFF the entry into network versus; 0x30 and 0x101 are tested by some screens and
// set by nothing. Bit 0x100 partner mode, bit 0x200 tag mode.
extern uint32_t GameMode;

// The pads that drive the item-list menus (bit n = pad n), written when a mode is chosen.
extern uint32_t MenuPlayerMask;

// How an arcade game was interrupted: 0 not, 1 the challenger screen runs, 2 a challenger
// match, 255 a two-player versus set up before the battle.
extern uint8_t ChallengerState;
constexpr uint8_t kChallengerNone = 0;
constexpr uint8_t kChallengerScreen = 1;
constexpr uint8_t kChallengerMatch = 2;
constexpr uint8_t kChallengerVersusFromStart = 255;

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
constexpr uint32_t kGameModeNetworkTest = 0xFFFFFFFFu;
constexpr uint32_t kGameModePartnerBit = 0x100;
constexpr uint32_t kGameModeTagBit = 0x200;

// The common reset under every launcher: the battle state, the local side, the challenger
// state, the network flags and the CPU recovery levels; arcade mode.
void ResetGameSettings();

// The main menu's launchers, each for the side that decided.
void StartArcadeMode(uint8_t side);
void StartTrainingMode(uint8_t side);
void StartVersusPlayerMode(uint8_t side);
void StartVersusCpuMode(uint8_t side);
void StartCpuVsCpuMode(uint8_t side, uint32_t automatic);
void StartReplayPlaybackMode(uint8_t side);
void StartNetworkTestMode(uint8_t side);

// The title's start for the pad that pressed.
void StartArcadeFromTitle(uint8_t pad);
// The re-launches of the versus result menu.
void RestartVersusMode(uint8_t side);
void RestartCpuVsCpuMode(uint8_t side, uint32_t automatic);
// ResetGameSettings with the local side and the menu's player mask kept across it.
void ResetGameSettingsKeepingPlayer();
// The matching flows of network versus: the local side and the pad mask survive the reset.
void ResetGameSettingsForNetVersus();
// The idle title's demo battle between two CPU players.
void StartAttractDemoMode();
