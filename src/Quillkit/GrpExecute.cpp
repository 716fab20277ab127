// Execution of a queued draw list: one walk in bucket order, consecutive commands of equal
// state gathered into one indexed draw from system memory, every texture reference
// released once afterwards.
#include <cstdlib>
#include <cstring>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"

// Turns a chained draw list into as few device draws as its order allows. ExecuteDrawList checks
// the device, sets default states and opens a scene; DrawListNodes then walks the chain, and each
// command is compared with the batch being gathered in g_DrawBatch. A change of state or a full
// buffer sends the batch out through FlushDrawBatch, and one last flush sends the remainder.
// CreateDrawBatch has to come first: without a batch the list's textures are released and nothing
// is drawn. A nonzero executed in head 0 marks a list as spent until its buckets are cleared.
DrawBatch* g_DrawBatch = nullptr;

namespace {

// One row per command kind. Kind 1 reads as four 32-byte vertices in a triangle list (primitive
// 4), kind 8 as two such vertices in a line list (primitive 2).
struct KindFormat {
  uint32_t fvf, primitive, stride, vertices;
};
// Kinds 12 and above use the last row.
constexpr KindFormat kKindFormats[13] = {
    {0, 1, 0, 0},      {0x1C4, 4, 32, 4}, {0x1C2, 4, 28, 4}, {0x112, 4, 32, 4}, {0x8C4, 4, 88, 4},
    {0x1C4, 4, 32, 3}, {0x1C2, 4, 28, 3}, {0x112, 4, 32, 3}, {0x1C4, 2, 32, 2}, {0x1C2, 2, 28, 2},
    {0, 1, 32, 0},     {0, 0, 1, 0},      {0, 1, 32, 0},
};
const KindFormat& FormatOfKind(uint8_t kind) { return kKindFormats[kind < 12 ? kind : 12]; }

// Stride is left out because it follows from the kind's row. Kinds 1 and 5 share format, primitive
// and stride, so quads and triangles can gather in one batch.
bool SameState(const BatchState& a, const BatchState& b) {
  return a.texture == b.texture && a.blend == b.blend && a.filter == b.filter && a.effect == b.effect &&
         a.spare == b.spare && a.vertex_format == b.vertex_format && a.primitive_type == b.primitive_type;
}

gpu::BlendState BlendOfMode(uint8_t mode) {
  using F = gpu::BlendFactor;
  using O = gpu::BlendOp;
  struct Row {
    O op;
    F src, dst, src_alpha, dst_alpha;
  };
  static const Row kRows[7] = {
      {O::kAdd, F::kSrcAlpha, F::kInvSrcAlpha, F::kSrcAlpha, F::kOne},
      {O::kAdd, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne},
      {O::kRevSubtract, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne},
      {O::kAdd, F::kInvDestColor, F::kZero, F::kSrcAlpha, F::kOne},
      {O::kAdd, F::kOne, F::kZero, F::kOne, F::kZero},
      {O::kAdd, F::kZero, F::kOne, F::kZero, F::kInvSrcAlpha},
      {O::kAdd, F::kZero, F::kZero, F::kZero, F::kZero},
  };
  const Row& r = kRows[mode - 1];
  gpu::BlendState b;
  b.enable = true;
  b.op = r.op;
  b.src = r.src;
  b.dst = r.dst;
  b.separate_alpha = true;
  b.alpha_op = O::kAdd;  // the alpha operation is never changed from add
  b.src_alpha = r.src_alpha;
  b.dst_alpha = r.dst_alpha;
  return b;
}

// Sends the device only what differs from the last applied state. This relies on applied matching
// the device, which is why BeginDrawBatch unbinds the texture when it resets applied to null.
void ApplyState(DrawBatch* b) {
  gpu::GpuDevice* dev = g_pD3DDevice;
  const BatchState& c = b->state;
  BatchState& a = b->applied;
  if (c.vertex_format != a.vertex_format) dev->SetVertexFormat(c.vertex_format);
  if (c.blend != a.blend) SetBlendMode(g_D3DObject, c.blend);
  if (c.filter != a.filter) SetFilterMode(g_D3DObject, c.filter);
  if (c.texture != a.texture) dev->SetTexture(0, c.texture);
}

}  // namespace

void SetBlendMode(D3DDeviceObject* d, uint8_t mode) {
  // Modes outside 1 to 7, including the 0xFF of a fresh BatchState, leave the device's blending as
  // it was.
  if (!d || !d->device || mode == 0 || mode > 7) return;
  d->device->SetBlend(BlendOfMode(mode));
}

void SetFilterMode(D3DDeviceObject* d, uint8_t mode) {
  // Mode 15 keeps the current filter, so a list that starts with it draws with the linear default
  // set by ExecuteDrawList.
  if (!d || !d->device || mode == 15) return;
  // The software sampler has point and bilinear; the better filters of a hardware device
  // come out as bilinear.
  gpu::Filter f = (mode >= 2 && mode <= 5) ? gpu::Filter::kLinear : gpu::Filter::kPoint;
  d->device->SetFilter(f, f);
}

void SetDefaultBlendStates() { SetBlendMode(g_D3DObject, 1); }
void SetDefaultFilterStates() {
  if (g_pD3DDevice) g_pD3DDevice->SetFilter(gpu::Filter::kLinear, gpu::Filter::kLinear);
}

DrawBatch* CreateDrawBatch() {
  // A repeated call returns the existing batch, so the buffers are allocated once.
  if (g_DrawBatch) return g_DrawBatch;
  auto* b = new DrawBatch();
  for (auto& a : b->acc) {
    a.vertices = static_cast<uint8_t*>(std::malloc(kBatchVertexBytes));
    a.indices = static_cast<uint32_t*>(std::malloc(kBatchIndices * sizeof(uint32_t)));
  }
  b->current = &b->acc[0];
  g_DrawBatch = b;
  return b;
}

void DestroyDrawBatch() {
  if (!g_DrawBatch) return;
  for (auto& a : g_DrawBatch->acc) {
    std::free(a.vertices);
    std::free(a.indices);
  }
  delete g_DrawBatch;
  g_DrawBatch = nullptr;
}

// The default state has a primitive type that no kind uses, so the first drawable command always
// differs. The flush this causes draws nothing and only adopts that command's state.
void BeginDrawBatch(DrawBatch* b) {
  b->current = &b->acc[0];
  b->current->vertex_count = 0;
  b->current->index_count = 0;
  b->state = BatchState{};
  b->applied = b->state;
  b->candidate = b->state;
  if (g_pD3DDevice) g_pD3DDevice->SetTexture(0, nullptr);
}

// Leaves the command's state in b->candidate as a side effect; FlushDrawBatch takes the next
// batch's state from there, so this must run before a flush.
int BatchStateDiffers(DrawBatch* b, const GrpDrawCommand* c) {
  const KindFormat& k = FormatOfKind(c->kind);
  BatchState& s = b->candidate;
  s.vertex_format = k.fvf;
  s.primitive_type = k.primitive;
  s.stride = k.stride;
  s.texture = c->texture;
  s.blend = c->blend;
  s.filter = c->filter;
  s.effect = c->effect;
  s.spare = c->spare;
  return SameState(s, b->state) ? 0 : 1;
}

void SwapBatchBuffers(DrawBatch* b) {
  b->current = b->current == &b->acc[0] ? &b->acc[1] : &b->acc[0];
  b->current->vertex_count = 0;
  b->current->index_count = 0;
}

void FlushDrawBatch(DrawBatch* b) {
  gpu::GpuDevice* dev = g_pD3DDevice;
  if (!dev) return;
  ApplyState(b);
  VertexAccumulator* a = b->current;
  // Two indices make a line and three a triangle. Any other type gives 0, which skips the draw but
  // still lets the batch move on to the candidate state.
  const uint32_t prims = b->state.primitive_type == 2 ? a->index_count / 2
                         : b->state.primitive_type == 4 ? a->index_count / 3
                                                         : 0;
  // The caller's scene is closed, the batch gets a scene of its own, and another is opened at the
  // end, so the caller still finds a scene open.
  dev->EndScene();
  if (dev->BeginScene()) {
    const auto type = static_cast<gpu::PrimitiveType>(b->state.primitive_type);
    CDxEffTag* effect = ApplyEffectInstance(b->state.effect);
    if (effect && prims) {
      effect->DrawBatch(dev, type, a->vertex_count, prims, a->indices, a->vertices, b->state.stride);
    } else if (prims) {
      dev->DrawIndexedUP(type, a->vertex_count, prims, a->indices, a->vertices, b->state.stride);
    }
    dev->EndScene();
  }
  b->applied = b->state;
  SwapBatchBuffers(b);
  // Only now may the candidate replace the state, because the draw above needed the old one. After
  // a flush for lack of room both are equal and the same state carries on.
  b->state = b->candidate;
  b->current->stride = b->candidate.stride;
  dev->BeginScene();
}

// Copies the vertices and rebases the index pattern on those already gathered. A quad added after
// 8 vertices gets 8, 9, 10 and 11, 10, 9: two triangles sharing the diagonal from top-right to
// bottom-left. It checks no limits, so WouldOverrun must be asked first.
void AppendCommandVertices(VertexAccumulator* a, const GrpDrawCommand* c) {
  uint32_t n = 0;
  static const uint32_t kQuad[6] = {0, 1, 2, 3, 2, 1}, kTri[3] = {0, 1, 2}, kLine[2] = {0, 1};
  const uint32_t* pattern = nullptr;
  uint32_t count = 0;
  // Only the pre-transformed 32-byte kinds are ever made (quads, triangles, lines).
  switch (c->kind) {
    case 1: n = 4, pattern = kQuad, count = 6; break;
    case 5: n = 3, pattern = kTri, count = 3; break;
    case 8: n = 2, pattern = kLine, count = 2; break;
    default: return;
  }
  const uint32_t first = a->vertex_count;
  std::memcpy(a->vertices + static_cast<size_t>(first) * 32, c->v, static_cast<size_t>(n) * 32);
  for (uint32_t i = 0; i < count; ++i) a->indices[a->index_count + i] = first + pattern[i];
  a->vertex_count += n;
  a->index_count += count;
}

namespace {
// A quad needs 6 indices for its 4 vertices; the other drawn kinds need one per vertex. The buffer
// holds 352000 / 32 = 11000 vertices, yet quads run out of indices first: 2730 use 16380 of 16383.
// Triangles run out of vertices first, after 3666.
bool WouldOverrun(const VertexAccumulator* a, const GrpDrawCommand* c) {
  const KindFormat& k = FormatOfKind(c->kind);
  const uint32_t indices = c->kind == 1 ? 6 : k.vertices;
  return (static_cast<size_t>(a->vertex_count) + k.vertices) * 32 > kBatchVertexBytes ||
         a->index_count + indices > kBatchIndices;
}
}  // namespace

// Gives back the references AddDrawNode took, for the same kinds 1 to 7, and clears each pointer
// so that none is released twice. It leaves executed alone; ExecuteDrawList raises it.
int FreeDrawList(GrpDrawHead* heads) {
  if (!heads || heads[0].executed != 0) return 1;
  for (GrpDrawNode* n = heads; n; n = n->next) {
    if (n->kind >= 1 && n->kind <= 7) {
      auto* c = static_cast<GrpDrawCommand*>(n);
      if (c->texture) c->texture->Release();
      c->texture = nullptr;
    }
  }
  return 1;
}

void DrawListNodes(GrpDrawHead* heads) {
  if (heads[0].executed != 0) return;
  if (!g_DrawBatch) {
    FreeDrawList(heads);
    return;
  }
  DrawBatch* b = g_DrawBatch;
  BeginDrawBatch(b);
  for (GrpDrawNode* n = heads; n; n = n->next) {
    // Quads, lines and (our choice) the triangles of the polygon fans are drawn; heads
    // and the kinds that nothing makes are passed over.
    if (n->kind != 1 && n->kind != 5 && n->kind != 8) continue;
    auto* c = static_cast<GrpDrawCommand*>(n);
    if (BatchStateDiffers(b, c)) FlushDrawBatch(b);
    if (WouldOverrun(b->current, c)) FlushDrawBatch(b);
    AppendCommandVertices(b->current, c);
  }
  // The walk flushes only on a change or a full buffer, so the last batch is still waiting here.
  FlushDrawBatch(b);
  // The device lets go of the last texture too, so that a texture released during the
  // frame goes now.
  if (g_pD3DDevice) g_pD3DDevice->SetTexture(0, nullptr);
  // The references must last until the final flush, because the batch holds plain texture
  // pointers.
  FreeDrawList(heads);
}

// Returns 1 only if the scene was drawn and ended successfully. The failing paths after the null
// check also release the textures and raise executed, so the list is spent either way.
int ExecuteDrawList(GrpDrawHead* heads) {
  if (!heads) return 0;
  gpu::GpuDevice* dev = g_pD3DDevice;
  if (!dev || dev->TestCooperativeLevel() == gpu::DeviceState::kNeedsReset) {
    FreeDrawList(heads);
    ++heads[0].executed;
    return 0;
  }
  SetDefaultBlendStates();
  SetDefaultFilterStates();
  if (!dev->BeginScene()) {
    FreeDrawList(heads);
    ++heads[0].executed;
    return 0;
  }
  DrawListNodes(heads);
  ++heads[0].executed;
  if (EndSceneD3D()) return 1;
  return 0;
}
