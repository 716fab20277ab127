// The table of battle effect textures (EFF00, EFF01, EF21, win_mark00, RingEff,
// WaterDrop00, WaterDrop01), loaded with the common battle resources; an empty handle
// where a file is missing.
#pragma once

#include "Quillkit/D3D_Tools.h"

constexpr int kBattleEffectTextureCount = 7;
constexpr int kBattleTexEff00 = 0;
extern TextureHandle BattleEffectTextures[kBattleEffectTextureCount];
