// The prioritised 2D draw queue: command records in buckets, the selectors every command
// copies when it is queued, the queueing operations, the execution of a list with vertex
// batching, screenshots, debug glyph text and the timed on-screen messages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Quillkit/AppUtil.h"
#include "Quillkit/D3D_Tools.h"
#include "platform/sys/Sync.h"

using GrpVertex = gpu::Vertex;  // x, y, z, rhw, diffuse, specular, u, v (format 0x1C4)

// Every node of a draw list starts like this; heads are kind 0.
struct GrpDrawNode {
  GrpDrawNode* next = nullptr;
  uint8_t kind = 0;
};

struct GrpDrawHead : GrpDrawNode {
  uint32_t executed = 0;      // head 0 only: raised when the list is executed or freed
  uint32_t bucket_count = 0;  // head 0 only
};

// One record size for every kind: kind 1 quad (top-left, top-right, bottom-left,
// bottom-right), kind 5 triangle (three vertices), kind 8 line (two). The selectors sit in the
// node's padding after the kind, so a record is 152 bytes.
struct GrpDrawCommand : GrpDrawNode {
  uint8_t blend = 0;
  uint8_t filter = 0;
  uint16_t effect = 0;
  uint16_t spare = 0;
  GrpVertex v[4] = {};
  gpu::Texture* texture = nullptr;  // one reference held while queued (kinds 1 to 7)
};

constexpr uint8_t kGrpKindQuad = 1;
constexpr uint8_t kGrpKindTriangle = 5;
constexpr uint8_t kGrpKindLine = 8;

// A queue's command records come in blocks, each allocated the first time the queue needs
// it and kept: every frame hands them out again from the first record of the first block, so
// one frame's records lie one after another in memory, and a frame allocates nothing once the
// queue has held as many commands as it holds now.
struct GrpCommandBlock {
  std::unique_ptr<GrpDrawCommand[]> records;
  uint32_t size = 0;
};

struct GrpDrawQueue {
  GrpDrawHead* heads = nullptr;
  uint32_t bucket_count = 0;
  std::vector<GrpCommandBlock> blocks;
  uint32_t capacity = 0;  // the records of all blocks
  uint32_t cursor = 0;    // records handed out since the queue was last reset
  uint32_t block = 0;     // the block and the record in it that are handed out next
  uint32_t in_block = 0;
};

constexpr uint32_t kMainQueueBuckets = 1600;
constexpr uint32_t kMainQueueCommands = 8000;
constexpr uint32_t kDebugTextBucket = 0;
constexpr uint32_t kTriangleBucket = 396;

extern GrpDrawQueue g_GrpQueue;
// One lock for every queue, taken inside the device lock.
extern plat::CriticalSection* g_GrpQueueLock;

// Current selectors, copied into every command at queue time.
extern uint8_t BlendMode;   // 1 alpha, 2 add, 3 subtract, 4 invert, 5 opaque, 6 dest-alpha mask, 7 zero
extern uint8_t FilterMode;  // 1 point, 2 linear, 3..5 better filters, 15 keep the current
extern uint16_t CurrentEffectIndex;
extern uint16_t SpareValue;

struct GrpPoint {
  float x = 0, y = 0, z = 0;
};

struct GrpQuadDesc {
  TextureHandle texture = nullptr;
  GrpPoint p[4];
  int32_t u = 0, v = 0, tw = 0, th = 0;
  uint32_t colour[4] = {};
  uint32_t additive = 0;
  uint32_t bucket = 0;
};

void InitGrpManager();
void ShutdownGrpManager();
void GrpCreateQueue(GrpDrawQueue* queue, uint32_t buckets, uint32_t commands);
void GrpResetCommandPool(GrpDrawQueue* queue);
void GrpReserveCommands(uint32_t n, GrpDrawQueue* queue);
void GrpFreeQueue(GrpDrawQueue* queue);
void GrpResetQueue(GrpDrawQueue* queue);
void GrpClearBuckets(GrpDrawHead* heads, uint32_t count);
int GrpExecuteQueue(GrpDrawQueue* queue);
int AddDrawNode(uint32_t bucket, GrpDrawHead* heads, GrpDrawCommand* command);
GrpDrawCommand* GrpAllocQuad(GrpDrawQueue* queue);
GrpDrawCommand* GrpAllocTriangle(GrpDrawQueue* queue);
GrpDrawCommand* GrpAllocLine(GrpDrawQueue* queue);

int GrpDrawColorRect(GrpDrawQueue* q, int x, int y, int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br,
                     uint32_t bucket);
int GrpDrawTexQuad(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th,
                   uint32_t colour, uint32_t additive, uint32_t bucket);
int GrpDrawTexQuadGradient(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th,
                           uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t bucket);
int GrpDrawTextureStretched(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, uint32_t colour,
                            uint32_t bucket);
int GrpDrawTextureAt(TextureHandle t, int x, int y, uint32_t colour, uint32_t bucket);
int GrpDrawRotSprite(GrpDrawQueue* q, TextureHandle t, float x, float y, float depth, float w, float h, float px,
                     float py, int u, int v, int tw, int th, float rot_x, float rot_y, float rot_z, uint32_t colour,
                     uint32_t additive, uint32_t bucket);
int GrpDrawMatrixSprite(GrpDrawQueue* q, TextureHandle t, const Matrix4* m, float w, float h, float px, float py,
                        int u, int v, int tw, int th, uint32_t colour, uint32_t bucket);
int GrpDrawQuadVerts(GrpDrawQueue* q, const GrpDrawCommand* quad, uint32_t bucket);
int GrpQueueQuadDesc(GrpDrawQueue* q, const GrpQuadDesc* desc);
int GrpDrawLine(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, uint32_t ignored, uint32_t bucket);
int GrpDrawTriangle(const GrpDrawCommand* triangle);

void InitDrawNodeState(GrpDrawCommand* c);
void GrpSetQuadUV(GrpDrawCommand* c, TextureHandle t, int u, int v, int tw, int th);
void GrpSetQuadPositions(GrpDrawCommand* c, const GrpPoint p[4]);
// A point's screen position and rhw from its homogeneous one; a w of 0 counts as 1.
void GrpProjectVertex(const Vec4& p, GrpVertex* v);
void GrpProjectVertices(const Vec4 p[4], GrpDrawCommand* c);
void GrpProjectTriangleVertices(const Vec4 p[3], GrpDrawCommand* c);

// ---- execution ----
struct BatchState {
  uint32_t primitive_type = 0x7FFFFFFF;
  uint32_t vertex_format = 0;
  uint32_t stride = 0;
  gpu::Texture* texture = nullptr;
  uint8_t blend = 0xFF;
  uint8_t filter = 0xFF;
  uint16_t effect = 0;
  uint16_t spare = 0;
};

constexpr uint32_t kBatchVertexBytes = 352000;
constexpr uint32_t kBatchIndices = 16383;

struct VertexAccumulator {
  uint32_t vertex_count = 0;
  uint8_t* vertices = nullptr;  // kBatchVertexBytes
  uint32_t index_count = 0;
  uint32_t* indices = nullptr;  // kBatchIndices
  uint32_t stride = 0;
};

struct DrawBatch {
  VertexAccumulator acc[2];
  VertexAccumulator* current = nullptr;
  BatchState state;    // being gathered
  BatchState applied;  // what the device was last set to
  BatchState candidate;
};

extern DrawBatch* g_DrawBatch;

int ExecuteDrawList(GrpDrawHead* heads);
int FreeDrawList(GrpDrawHead* heads);
void DrawListNodes(GrpDrawHead* heads);
DrawBatch* CreateDrawBatch();
void DestroyDrawBatch();
void BeginDrawBatch(DrawBatch* b);
void FlushDrawBatch(DrawBatch* b);
void SwapBatchBuffers(DrawBatch* b);
int BatchStateDiffers(DrawBatch* b, const GrpDrawCommand* c);
void AppendCommandVertices(VertexAccumulator* a, const GrpDrawCommand* c);
void SetBlendMode(D3DDeviceObject* d, uint8_t mode);
void SetFilterMode(D3DDeviceObject* d, uint8_t mode);
void SetDefaultBlendStates();
void SetDefaultFilterStates();

// ---- screenshots, debug text, timed messages ----
void SetScreenShotFormat(const char* name);
const char* ScreenShotExtension();
// Saves the back buffer (null) or a texture as the next free ".\ScreenShot\%08d" file and
// shows what happened: the file's number, or that the save failed.
int SaveScreenShot(TextureHandle texture);
int CreateScreenShotFolder();
void GrpDrawDebugText(GrpDrawQueue* q, int x, int y, const char* text);
void AddScreenMessage(const char* text);
void DrawScreenMessages(GrpDrawQueue* q);
void ClearScreenMessages();
void FreeScreenMessages();
uint32_t ScreenMessageCount();
// The text of message i (null when there is none), for the overlay's tests.
const char* ScreenMessageText(uint32_t i);
