// The effect instances that draw commands refer to by index. The registry of techniques
// and their native passes are built separately; until then no instance exists and every
// batch draws with the fixed pipeline.
#pragma once

#include <cstdint>

#include "platform/gpu/Device.h"

class CDxEffTag {
 public:
  virtual ~CDxEffTag() = default;
  // Runs the technique's passes over one batch; the number of passes drawn.
  virtual int DrawBatch(plat::gpu::GpuDevice* device, plat::gpu::PrimitiveType type, uint32_t vertex_count,
                        uint32_t primitive_count, const uint32_t* indices, const void* vertices, uint32_t stride) = 0;
};

void InitEffectRegistry();
void ReleaseAllEffects();
void ClearEffectInstances();
// The instance with that index after its parameters were applied, or null (0, or out of
// range).
CDxEffTag* ApplyEffectInstance(uint32_t index);
