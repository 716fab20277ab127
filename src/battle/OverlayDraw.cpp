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

void ClearBeforeDrawing(TargetClear& clear, uint32_t argb) {
  clear.pending = true;
  clear.colour = argb;
}

namespace {

// Blend modes under which a source of alpha 0 leaves the target as it is: alpha, add,
// subtract and the destination-alpha mask (the invert mode changes the colour still).
bool KeepsTargetAtAlphaZero(uint8_t blend) { return blend == 1 || blend == 2 || blend == 3 || blend == 6; }

// Whether a command changes a pixel: a quad, triangle or line whose vertices all have alpha 0,
// without an effect pass, shades a source of alpha 0 (texel alpha x 0, plus a specular that
// leaves alpha alone) throughout.
bool ChangesTarget(const GrpDrawCommand& c) {
  const int vertices = c.kind == kGrpKindQuad ? 4 : c.kind == kGrpKindTriangle ? 3 : c.kind == kGrpKindLine ? 2 : 0;
  if (vertices == 0) return false;  // heads and kinds that are not drawn
  if (c.effect != 0 || !KeepsTargetAtAlphaZero(c.blend)) return true;
  for (int k = 0; k < vertices; ++k) {
    if (c.v[k].diffuse >> 24 != 0) return true;
  }
  return false;
}

bool DrawsAnything(const GrpDrawQueue& queue) {
  for (const GrpDrawNode* n = queue.heads; n; n = n->next) {
    if (n->kind != 0 && ChangesTarget(*static_cast<const GrpDrawCommand*>(n))) return true;
  }
  return false;
}

// Takes out of the queue the commands that change no pixel, so that the rasteriser does not
// blend them pixel by pixel: a faded-out disk still covers the whole 640x480 target. What the
// target holds afterwards is the same, for each command blends on its own pixels alone.
void DropCommandsThatChangeNothing(GrpDrawQueue& queue) {
  GrpDrawNode* prev = queue.heads;
  for (GrpDrawNode* n = prev->next; n; n = prev->next) {
    auto* c = static_cast<GrpDrawCommand*>(n);
    if (n->kind == 0 || ChangesTarget(*c)) {
      prev = n;
      continue;
    }
    prev->next = n->next;
    n->next = nullptr;
    // The reference the queue took when the command was linked.
    if (n->kind >= 1 && n->kind <= 7 && c->texture) c->texture->Release();
    c->texture = nullptr;
  }
}

void BindTarget(gpu::Surface* surface) {
  g_pD3DDevice->SetRenderTarget(0, surface);
  g_pD3DDevice->SetRenderTarget(1, nullptr);
  g_pD3DDevice->SetRenderTarget(2, nullptr);
}

// The pending clear, unless the target holds it already; then what the target holds.
void ApplyClear(TargetClear* clear, gpu::Surface* surface, bool draws) {
  if (!clear) return;
  if (clear->pending) {
    const bool holds = clear->held_surface == surface && clear->held_version == surface->version() &&
                       clear->held_colour == clear->colour;
    if (!holds) {
      BindTarget(surface);
      g_pD3DDevice->Clear(gpu::kClearTarget, clear->colour, 1.0f, 0);
    }
    clear->pending = false;
    clear->held_surface = surface;
    clear->held_version = surface->version();
    clear->held_colour = clear->colour;
  }
  if (draws) clear->held_surface = nullptr;
}

}  // namespace

void RenderIntoTargets(GrpDrawQueue* const* queues, const TextureHandle* targets, TargetClear* const* clears,
                       int count) {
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
      gpu::Surface* surface = (*targets[i])->surface;
      const bool draws = DrawsAnything(*queues[i]);
      ApplyClear(clears ? clears[i] : nullptr, surface, draws);
      if (!draws) continue;
      DropCommandsThatChangeNothing(*queues[i]);
      BindTarget(surface);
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
