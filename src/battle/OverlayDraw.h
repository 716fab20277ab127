// What the round-call, KO and winner overlays share: their buckets, colours with an alpha
// from 0..1, the one-frame clock step, loading a sheet of their folders, private draw queues
// rendered into their own targets, and the sound requests they make.
#pragma once

#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

namespace overlay {

constexpr uint32_t kBucket = 756;  // battle layer 500
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint8_t kBlendAlpha = 1;
constexpr uint8_t kBlendAdd = 2;
constexpr uint8_t kBlendDestAlphaMask = 6;
constexpr uint8_t kFilterPoint = 1;
constexpr uint8_t kFilterLinear = 2;
constexpr uint32_t kPrivateBuckets = 10;
constexpr uint32_t kPrivateCommands = 100;

// 255 x v truncated, held to 0..255.
uint32_t AlphaOf(float v);
inline uint32_t White(uint32_t alpha) { return alpha << 24 | 0xFFFFFFu; }
inline uint32_t Black(uint32_t alpha) { return alpha << 24; }
inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }

void SetModes(uint8_t blend, uint8_t filter);

// `folder` + `name`, tried as .dds, .png and .bmp; null when none loads.
TextureHandle LoadSheet(const char* folder, const std::string& name);
void ReleaseSheet(TextureHandle& handle);

// A private queue of 10 buckets and 100 reserved commands, and an A8R8G8B8 target; each left
// as it is when it exists already.
void CreatePrivateQueue(GrpDrawQueue& queue);
void FreePrivateQueue(GrpDrawQueue& queue);
void CreateTarget(TextureHandle& target, int width, int height);
void EmptyQueue(GrpDrawQueue& queue);

// The clear a private target starts its frame with, and what the target holds: a clear
// is left out when the target holds that clear and nothing was drawn into it since.
struct TargetClear {
  bool pending = false;  // the next render starts with a clear to `colour`
  uint32_t colour = 0;
  // The surface (at its pixels' version) that holds nothing but a clear to held_colour.
  const gpu::Surface* held_surface = nullptr;
  uint64_t held_version = 0;
  uint32_t held_colour = 0;
};
// The next render into the target clears it to argb first.
void ClearBeforeDrawing(TargetClear& clear, uint32_t argb);

// Renders each queue into its target (target 0, targets 1 and 2 unset), the device's targets
// saved and put back around them, each list executed under the draw-queue lock; then the
// queues are emptied. A queue whose target could not be made is emptied unrendered, and so
// is a queue whose every command leaves the target as it is. clears (null, or one entry per
// queue, each possibly null) gives the clears the targets start with.
void RenderIntoTargets(GrpDrawQueue* const* queues, const TextureHandle* targets, TargetClear* const* clears,
                       int count);
// Tests watch the private queues just before they are rendered (null: off).
using PrivateQueueObserver = void (*)(const GrpDrawQueue& queue);
void SetPrivateQueueObserver(PrivateQueueObserver observer);
// True when the target exists and can be drawn with.
bool HasTarget(TextureHandle target);

// A deferred system sound request; slots of 1500 and above are not requested.
void RequestSound(int32_t slot);

}  // namespace overlay
