// The draw queues: bucket heads chained into one list, pooled command records, and the
// queueing operations that fill quads, lines and triangles.
#include "Quillkit/GrpManager.h"
#include "Quillkit/MatrixRows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

// Builds the draw lists that ExecuteDrawList walks. A drawing call takes a record from the queue's
// pool, which stamps it with the current blend, filter, effect and spare selectors, then fills in
// vertices and texture and links it behind the head of its bucket. Lower buckets come first in the
// chain, and within a bucket the command queued last comes first. Execution leaves the list linked
// but spent; GrpResetQueue must follow before the queue can be filled and drawn again. In the
// drawing calls a null queue means g_GrpQueue.
GrpDrawQueue g_GrpQueue;
plat::CriticalSection* g_GrpQueueLock = nullptr;

uint8_t BlendMode = 1;
uint8_t FilterMode = 1;
uint16_t CurrentEffectIndex = 0;
uint16_t SpareValue = 0;

void InitTimedMessages();

namespace {

GrpDrawQueue* Q(GrpDrawQueue* q) { return q ? q : &g_GrpQueue; }

// Holds the queue lock for a scope. It does nothing while no lock exists, and it keeps the pointer
// so that it leaves the same lock it entered.
class QueueLock {
 public:
  QueueLock() : lock_(g_GrpQueueLock) {
    if (lock_) lock_->Enter();
  }
  ~QueueLock() {
    if (lock_) lock_->Leave();
  }

 private:
  plat::CriticalSection* lock_;
};

// A block as large as the whole pool before it (the first one at least this large): a queue
// that outgrows its pool doubles it, so few frames ever allocate.
constexpr uint32_t kMinCommandBlock = 64;

// On failure the queue is unchanged. Growing the vector moves only the owning pointers, so records
// already linked into the chain keep their addresses.
bool AddCommandBlock(GrpDrawQueue* q, uint32_t records) {
  GrpCommandBlock b;
  b.records.reset(new (std::nothrow) GrpDrawCommand[records]);
  if (!b.records) return false;
  b.size = records;
  q->blocks.push_back(std::move(b));
  q->capacity += records;
  return true;
}

// Steps past full blocks and adds a new one when none is left. With one full block of 8000, the
// next request adds another 8000, and after a reset both are reused. When memory runs out it
// returns null and the position stays valid for a later try.
GrpDrawCommand* NextRecord(GrpDrawQueue* q) {
  while (q->block < q->blocks.size() && q->in_block == q->blocks[q->block].size) {
    ++q->block;
    q->in_block = 0;
  }
  if (q->block == q->blocks.size() && !AddCommandBlock(q, std::max(q->capacity, kMinCommandBlock))) return nullptr;
  ++q->cursor;
  return &q->blocks[q->block].records[q->in_block++];
}

// Returns null if the queue has no heads or no record can be had. A recycled record keeps its old
// vertices, so the caller must write every vertex field its kind uses. A record that is never
// linked stays used up until the next reset.
GrpDrawCommand* Alloc(GrpDrawQueue* q, uint8_t kind) {
  q = Q(q);
  if (!q->heads) return nullptr;
  GrpDrawCommand* c = NextRecord(q);
  if (!c) return nullptr;
  InitDrawNodeState(c);
  c->kind = kind;
  return c;
}

// Corners go top-left, top-right, bottom-left, bottom-right, the order the quad's index pattern
// expects. For x 10, y 20, w 30, h 40 they are (10,20), (40,20), (10,60), (40,60).
void SetRectPositions(GrpDrawCommand* c, float x, float y, float w, float h) {
  const float xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
  for (int i = 0; i < 4; ++i) {
    c->v[i].x = xs[i];
    c->v[i].y = ys[i];
    c->v[i].z = 0;
    c->v[i].rhw = 1;
  }
}

// The additive colour travels in the specular field and is the same at all four corners.
void SetColours(GrpDrawCommand* c, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t additive) {
  const uint32_t cs[4] = {tl, tr, bl, br};
  for (int i = 0; i < 4; ++i) {
    c->v[i].diffuse = cs[i];
    c->v[i].specular = additive;
  }
}

void SetUnitUV(GrpDrawCommand* c) {
  const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    c->v[i].u = us[i];
    c->v[i].v = vs[i];
  }
}

int Queue(GrpDrawQueue* q, GrpDrawCommand* c, uint32_t bucket) { return AddDrawNode(bucket, Q(q)->heads, c); }

}  // namespace

void InitGrpManager() {
  // The lock comes first because GrpCreateQueue ends in a reset that takes it.
  if (!g_GrpQueueLock) g_GrpQueueLock = new plat::CriticalSection();
  GrpCreateQueue(&g_GrpQueue, kMainQueueBuckets, kMainQueueCommands);
  InitTimedMessages();
}

void ShutdownGrpManager() {
  GrpFreeQueue(&g_GrpQueue);
  FreeScreenMessages();
  // The lock goes last, since freeing the queue still resets it under the lock.
  delete g_GrpQueueLock;
  g_GrpQueueLock = nullptr;
}

// Does nothing for a queue that already has heads, so a second call keeps the first sizes.
void GrpCreateQueue(GrpDrawQueue* q, uint32_t buckets, uint32_t commands) {
  if (!q || q->heads || buckets == 0) return;
  // One head more than there are buckets: the end sentinel, so that every linked command
  // has a successor and a linked command can always be told from a free one.
  q->heads = new GrpDrawHead[buckets + 1]();
  q->bucket_count = buckets;
  q->heads[0].bucket_count = buckets;
  GrpResetCommandPool(q);
  GrpReserveCommands(commands, q);
  // This links the heads into a chain; until then they are separate and the list would end at head
  // 0.
  GrpResetQueue(q);
}

// Destroys every record, so no chain may still lead to one. Callers either have an empty queue or
// have deleted its heads.
void GrpResetCommandPool(GrpDrawQueue* q) {
  q->blocks.clear();
  q->blocks.shrink_to_fit();
  q->capacity = q->cursor = q->block = q->in_block = 0;
}

// Here n is the total wanted, not an addition: with a capacity of 64, asking for 8000 adds a block
// of 7936. A failed allocation is tolerated because NextRecord grows the pool on demand.
void GrpReserveCommands(uint32_t n, GrpDrawQueue* q) {
  q = Q(q);
  if (q->capacity < n) AddCommandBlock(q, n - q->capacity);
}

void GrpFreeQueue(GrpDrawQueue* q) {
  if (!q || !q->heads) return;
  // The reset releases the textures of queued commands, which it finds by walking the records, so
  // it must come before the heads and the pool go.
  GrpResetQueue(q);
  delete[] q->heads;
  q->heads = nullptr;
  q->bucket_count = 0;
  GrpResetCommandPool(q);
}

// Empties the chain and rewinds the pool without freeing blocks. Command pointers obtained earlier
// must not be used afterwards, because the same records are handed out again.
void GrpResetQueue(GrpDrawQueue* q) {
  q = Q(q);
  if (!q->heads) return;
  QueueLock lock;
  GrpClearBuckets(q->heads, q->bucket_count);
  q->cursor = q->block = q->in_block = 0;
}

// Needs count + 1 heads, the last being the sentinel. With a count of 3 the chain becomes 0, 1, 2,
// 3, null.
void GrpClearBuckets(GrpDrawHead* heads, uint32_t count) {
  if (!heads) return;
  // Must run before the relinking, which drops the commands from the chain, and before executed is
  // cleared, since a nonzero value tells it that the references are already gone.
  FreeDrawList(heads);
  heads[0].executed = 0;
  heads[0].bucket_count = count;
  for (uint32_t i = 0; i <= count; ++i) {
    heads[i].kind = 0;
    heads[i].next = i < count ? &heads[i + 1] : nullptr;
  }
}

// Does not reset the queue, so a second call before GrpResetQueue draws nothing.
int GrpExecuteQueue(GrpDrawQueue* q) {
  q = Q(q);
  QueueLock lock;
  return ExecuteDrawList(q->heads);
}

// Returns 1 only if the command was linked. A non-null next means it already is, and linking it
// again would corrupt the chain.
int AddDrawNode(uint32_t bucket, GrpDrawHead* heads, GrpDrawCommand* c) {
  if (!heads || !c || c->next) return 0;
  // A bucket beyond the queue's range is refused: queueing it elsewhere would draw it in
  // a wrong order.
  if (bucket >= heads[0].bucket_count) return 0;
  // Inserting right behind the head reverses the order within a bucket: queue A, then B, and the
  // chain reads head, B, A, next head. A is therefore drawn over B.
  c->next = heads[bucket].next;
  heads[bucket].next = c;
  // The kind range has to match the one in FreeDrawList, or references would leak or be released
  // too often. The texture must be set before linking and left alone while the command is queued.
  if (c->kind >= 1 && c->kind <= 7 && c->texture) c->texture->AddRef();
  return 1;
}

GrpDrawCommand* GrpAllocQuad(GrpDrawQueue* q) { return Alloc(q, kGrpKindQuad); }
GrpDrawCommand* GrpAllocTriangle(GrpDrawQueue* q) { return Alloc(q, kGrpKindTriangle); }
GrpDrawCommand* GrpAllocLine(GrpDrawQueue* q) { return Alloc(q, kGrpKindLine); }

// Selectors are copied when the record is taken, so changing BlendMode later affects only later
// commands. Clearing next marks a recycled record as unlinked, which AddDrawNode demands.
void InitDrawNodeState(GrpDrawCommand* c) {
  c->next = nullptr;
  c->blend = BlendMode;
  c->filter = FilterMode;
  c->effect = CurrentEffectIndex;
  c->spare = SpareValue;
  c->texture = nullptr;
}

// Stores the texture without taking a reference; AddDrawNode does that. Without a texture the quad
// gets the full 0 to 1 range.
void GrpSetQuadUV(GrpDrawCommand* c, TextureHandle t, int u, int v, int tw, int th) {
  gpu::Texture* tex = HandleTexture(t);
  if (!tex) {
    c->texture = nullptr;
    SetUnitUV(c);
    return;
  }
  const float W = static_cast<float>((*t)->desc.width), H = static_cast<float>((*t)->desc.height);
  // The left and top edges move in by half a texel while right and bottom stay on the texel
  // border. With u 16, tw 32 and a width of 256, left is 16.5 / 256 and right is 48 / 256.
  const float left = (static_cast<float>(u) + 0.5f) / W, top = (static_cast<float>(v) + 0.5f) / H;
  const float right = static_cast<float>(u + tw) / W, bottom = static_cast<float>(v + th) / H;
  const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    c->v[i].u = us[i];
    c->v[i].v = vs[i];
  }
  c->texture = tex;
}

void GrpSetQuadPositions(GrpDrawCommand* c, const GrpPoint p[4]) {
  for (int i = 0; i < 4; ++i) {
    c->v[i].x = p[i].x;
    c->v[i].y = p[i].y;
    c->v[i].z = p[i].z;
    c->v[i].rhw = 1;
  }
}

static_assert(offsetof(GrpVertex, rhw) == 3 * sizeof(float), "x, y, z and rhw are stored as one row of four lanes");

namespace {
// (x, y, z, 1) / w in four lanes from the point (x, y, z, w) in four: each lane the one
// division it would be alone; a w of +0 or -0 counts as 1.
void ProjectPoint(__m128 p, GrpVertex* v) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 w = _mm_shuffle_ps(p, p, 0xFF);
  const __m128 w_is_zero = _mm_cmpeq_ps(w, _mm_setzero_ps());
  // Picks 1 in the lanes where w is zero and w elsewhere, without a branch. The comparison also
  // treats -0 as zero.
  const __m128 divisor = _mm_or_ps(_mm_andnot_ps(w_is_zero, w), _mm_and_ps(w_is_zero, one));
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // The fourth lane becomes 1 so that the division yields rhw as 1 / w: (200, 100, 50, 2) becomes
  // (100, 50, 25, 0.5).
  const __m128 point = _mm_or_ps(_mm_and_ps(xyz, p), _mm_andnot_ps(xyz, one));
  _mm_storeu_ps(&v->x, _mm_div_ps(point, divisor));
}

// The quad of corners p through m, projected into c's vertices.
void ProjectQuad(const Vec3 p[4], const MatrixRows& m, GrpDrawCommand* c) {
  for (int i = 0; i < 4; ++i) ProjectPoint(TransformPointRows(p[i], m), &c->v[i]);
}
}  // namespace

void GrpProjectVertex(const Vec4& p, GrpVertex* v) { ProjectPoint(_mm_loadu_ps(&p.x), v); }

void GrpProjectVertices(const Vec4 p[4], GrpDrawCommand* c) {
  for (int i = 0; i < 4; ++i) GrpProjectVertex(p[i], &c->v[i]);
}
void GrpProjectTriangleVertices(const Vec4 p[3], GrpDrawCommand* c) {
  for (int i = 0; i < 3; ++i) GrpProjectVertex(p[i], &c->v[i]);
}

int GrpDrawColorRect(GrpDrawQueue* q, int x, int y, int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br,
                     uint32_t bucket) {
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  SetRectPositions(c, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  // Needed even without a texture, because a recycled record still holds the coordinates of its
  // last use.
  for (auto& v : c->v) v.u = v.v = 0;
  SetColours(c, tl, tr, bl, br, 0);
  return Queue(q, c, bucket);
}

// Colours follow the corner order. Returns 0 when no record is available or the bucket is out of
// range.
int GrpQueueQuadDesc(GrpDrawQueue* q, const GrpQuadDesc* d) {
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  GrpSetQuadPositions(c, d->p);
  GrpSetQuadUV(c, d->texture, d->u, d->v, d->tw, d->th);
  SetColours(c, d->colour[0], d->colour[1], d->colour[2], d->colour[3], d->additive);
  return Queue(q, c, d->bucket);
}

namespace {
// Leaves the colours and the additive value at 0, so the caller must set the colours.
GrpQuadDesc RectDesc(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t bucket) {
  GrpQuadDesc d;
  d.texture = t;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(w),
              fh = static_cast<float>(h);
  d.p[0] = {fx, fy, 0};
  d.p[1] = {fx + fw, fy, 0};
  d.p[2] = {fx, fy + fh, 0};
  d.p[3] = {fx + fw, fy + fh, 0};
  d.u = u, d.v = v, d.tw = tw, d.th = th;
  d.bucket = bucket;
  return d;
}
}  // namespace

int GrpDrawTexQuad(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th,
                   uint32_t colour, uint32_t additive, uint32_t bucket) {
  GrpQuadDesc d = RectDesc(t, x, y, w, h, u, v, tw, th, bucket);
  for (auto& c : d.colour) c = colour;
  d.additive = additive;
  return GrpQueueQuadDesc(q, &d);
}

int GrpDrawTexQuadGradient(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th,
                           uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t bucket) {
  GrpQuadDesc d = RectDesc(t, x, y, w, h, u, v, tw, th, bucket);
  d.colour[0] = tl, d.colour[1] = tr, d.colour[2] = bl, d.colour[3] = br;
  return GrpQueueQuadDesc(q, &d);
}

// Maps the whole texture onto the rectangle, without the half-texel shift of GrpSetQuadUV.
int GrpDrawTextureStretched(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, uint32_t colour,
                            uint32_t bucket) {
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  SetRectPositions(c, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  SetUnitUV(c);
  SetColours(c, colour, colour, colour, colour, 0);
  c->texture = HandleTexture(t);
  return Queue(q, c, bucket);
}

// Draws on the main queue at the texture's own size. Without a texture, width and height are 0 and
// the quad collapses to a point, but it is still queued.
int GrpDrawTextureAt(TextureHandle t, int x, int y, uint32_t colour, uint32_t bucket) {
  GrpDrawCommand* c = GrpAllocQuad(nullptr);
  if (!c) return 0;
  gpu::Texture* tex = HandleTexture(t);
  const float w = tex ? static_cast<float>((*t)->desc.width) : 0.0f, h = tex ? static_cast<float>((*t)->desc.height) : 0.0f;
  SetRectPositions(c, static_cast<float>(x), static_cast<float>(y), w, h);
  SetUnitUV(c);
  SetColours(c, colour, colour, colour, colour, 0);
  c->texture = tex;
  return Queue(nullptr, c, bucket);
}

namespace {
// Places the corners so that the pivot (px, py) lies at the origin, where rotations turn about it.
// A 64 by 32 sprite with pivot (32, 16) spans -32 to 32 and -16 to 16.
void CornerPoints(Vec3 p[4], float w, float h, float px, float py) {
  p[0] = {-px, -py, 0};
  p[1] = {w - px, -py, 0};
  p[2] = {-px, h - py, 0};
  p[3] = {w - px, h - py, 0};
}
}  // namespace

int GrpDrawRotSprite(GrpDrawQueue* q, TextureHandle t, float x, float y, float depth, float w, float h, float px,
                     float py, int u, int v, int tw, int th, float rot_x, float rot_y, float rot_z, uint32_t colour,
                     uint32_t additive, uint32_t bucket) {
  // Refused before a record is taken, so a sprite too deep costs nothing from the pool.
  if (depth > 500.0f) return 0;
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  Vec3 pts[4];
  CornerPoints(pts, w, h, px, py);
  // Angles arrive in degrees. The turns go about z, then x, then y, and the translation comes
  // last; moving it earlier would swing the sprite around the screen origin instead of its pivot.
  MatrixRows m = RowsTimesRotationZ(IdentityRows(), rot_z * 0.0174533f);
  m = RowsTimesRotationX(m, rot_x * 0.0174533f);
  m = RowsTimesRotationY(m, rot_y * 0.0174533f);
  m = RowsTimesTranslation(m, x, y, depth);
  // The two shared matrices, reset here, multiply in as the identity.
  ResetTransformMatrix0();
  ResetTransformMatrix1();
  m = RowsTimesIdentity(RowsTimesIdentity(m));
  // The final scaling by 0 flattens z, so depth matters only for the limit of 500 above.
  ProjectQuad(pts, RowsTimesScaling(m, 1, 1, 0), c);
  GrpSetQuadUV(c, t, u, v, tw, th);
  SetColours(c, colour, colour, colour, colour, additive);
  return Queue(q, c, bucket);
}

// The caller's matrix is used as it is, and ProjectPoint divides by the resulting w, so it may
// contain a perspective projection.
int GrpDrawMatrixSprite(GrpDrawQueue* q, TextureHandle t, const Matrix4* m, float w, float h, float px, float py,
                        int u, int v, int tw, int th, uint32_t colour, uint32_t bucket) {
  if (!m) return 0;
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  Vec3 pts[4];
  CornerPoints(pts, w, h, px, py);
  ProjectQuad(pts, RowsOf(*m), c);
  GrpSetQuadUV(c, t, u, v, tw, th);
  SetColours(c, colour, colour, colour, colour, 0);
  return Queue(q, c, bucket);
}

// Copies only the vertices and the texture. Blend, filter and effect come from the current
// selectors, not from the given quad.
int GrpDrawQuadVerts(GrpDrawQueue* q, const GrpDrawCommand* quad, uint32_t bucket) {
  if (!quad) return 0;
  GrpDrawCommand* c = GrpAllocQuad(q);
  if (!c) return 0;
  std::memcpy(c->v, quad->v, sizeof c->v);
  c->texture = quad->texture;
  return Queue(q, c, bucket);
}

// Draws on the main queue. The unnamed parameter has no effect, and the texture stays null, as
// lines take no texture reference.
int GrpDrawLine(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, uint32_t, uint32_t bucket) {
  GrpDrawCommand* c = GrpAllocLine(nullptr);
  if (!c) return 0;
  c->v[0] = GrpVertex{x0, y0, 0, 1, c0, 0, 0, 0};
  c->v[1] = GrpVertex{x1, y1, 0, 1, c1, 0, 0, 0};
  return Queue(nullptr, c, bucket);
}

int GrpDrawTriangle(const GrpDrawCommand* tri) {
  if (!tri) return 0;
  GrpDrawCommand* c = GrpAllocTriangle(nullptr);
  if (!c) return 0;
  // Only three vertices are copied; the fourth may hold old data, which kind 5 never reads.
  std::memcpy(c->v, tri->v, 3 * sizeof(GrpVertex));
  c->texture = tri->texture;
  return Queue(nullptr, c, kTriangleBucket);
}
