// Storage of the battle effect texture table; the battle's resource loader fills it.
#include "battle/EffectTextures.h"

TextureHandle BattleEffectTextures[kBattleEffectTextureCount] = {};
