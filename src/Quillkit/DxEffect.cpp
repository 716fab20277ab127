// Effect instances: none exist before the technique registry is built.
#include "Quillkit/DxEffect.h"

void InitEffectRegistry() {}
void ReleaseAllEffects() {}
void ClearEffectInstances() {}
CDxEffTag* ApplyEffectInstance(uint32_t) { return nullptr; }
