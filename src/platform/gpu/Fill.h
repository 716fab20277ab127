// Filling runs of 32-bit pixels, shared by the device's clears and the rasterizer's fills.
#pragma once

#include <cstdint>

namespace plat::gpu {

// Sets n pixels to v with the widest stores the machine has.
void FillPixels(uint32_t* dst, int n, uint32_t v);

}  // namespace plat::gpu
