// The two players' join and credit rules that the title, the opening and the battle ask.
// (The records themselves, their per-frame update and the prompts: scenes/SceneEntries.h.)
#pragma once

#include <cstdint>

// Whether the player may join now.
int CanPlayerJoin(int32_t player);
void SetPlayerCreditState(int32_t player, int32_t after_game, int32_t continue_active);
// A coin or a start counted this frame for either player, or a button newly pressed on pad
// 0 or 1.
bool IsAnyCreditInput();
// The title's blinking "PRESS 1P or 2P ANY BUTTON" line.
void DrawTitlePressPrompt();
