// The overlays' shared drawing helpers: sheets, private queues and their render targets.
#include "battle/OverlayDraw.h"

#include <algorithm>

#include "battle/BattleSound.h"

namespace overlay {

namespace {
PrivateQueueObserver QueueObserver = nullptr;
}  // namespace

void SetPrivateQueueObserver(PrivateQueueObserver observer) { QueueObserver = observer; }

uint32_t AlphaOf(float v) {
  const int32_t a = Trunc(255.0f * v);
  return static_cast<uint32_t>(std::clamp(a, 0, 255));
}

void SetModes(uint8_t blend, uint8_t filter) {
  BlendMode = blend;
  FilterMode = filter;
}

TextureHandle LoadSheet(const char* folder, const std::string& name) {
  return LoadTexture((std::string(folder) + name).c_str());
}

void ReleaseSheet(TextureHandle& handle) {
  if (handle) ReleaseTextureObject(handle);
  handle = nullptr;
}

void CreatePrivateQueue(GrpDrawQueue& queue) {
  if (!queue.heads) GrpCreateQueue(&queue, kPrivateBuckets, kPrivateCommands);
}

void FreePrivateQueue(GrpDrawQueue& queue) { GrpFreeQueue(&queue); }

void CreateTarget(TextureHandle& target, int width, int height) {
  if (!target) target = CreateRenderTargetTexture(width, height, kFmtA8R8G8B8);
}

void EmptyQueue(GrpDrawQueue& queue) {
  if (queue.heads) GrpResetQueue(&queue);
}

bool HasTarget(TextureHandle target) { return target && *target && (*target)->surface; }

void RenderIntoTargets(GrpDrawQueue* const* queues, const TextureHandle* targets, int count) {
  if (QueueObserver) {
    for (int i = 0; i < count; ++i) {
      if (queues[i]->heads) QueueObserver(*queues[i]);
    }
  }
  if (g_pD3DDevice) {
    gpu::Surface* saved[3];
    SaveRenderTargets(saved);
    for (int i = 0; i < count; ++i) {
      if (!queues[i]->heads || !HasTarget(targets[i])) continue;
      g_pD3DDevice->SetRenderTarget(0, (*targets[i])->surface);
      g_pD3DDevice->SetRenderTarget(1, nullptr);
      g_pD3DDevice->SetRenderTarget(2, nullptr);
      GrpExecuteQueue(queues[i]);
    }
    RestoreRenderTargets(saved);
    ReleaseSavedRenderTargets(saved);
  }
  for (int i = 0; i < count; ++i) EmptyQueue(*queues[i]);
}

void RequestSound(int32_t slot) {
  if (slot >= 0 && slot < kSeRequestCount) RequestBattleSe(slot);
}

}  // namespace overlay
