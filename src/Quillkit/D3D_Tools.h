// The in-house Direct3D layer: the single device object with its lock, the adapter record,
// textures behind handles, render targets, and the render maths. It stands on the
// software device of platform/gpu.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Quillkit/AppUtil.h"
#include "lib/Stopwatch.h"
#include "platform/gpu/Device.h"
#include "platform/startup/SystemInfo.h"
#include "platform/sys/Sync.h"

namespace plat {
class Window;
}

namespace gpu = plat::gpu;

// ---- formats (the Direct3D numbers the game's code and data use) ----
constexpr uint32_t kFmtUnknown = 0;
constexpr uint32_t kFmtR8G8B8 = 20;
constexpr uint32_t kFmtA8R8G8B8 = 21;
constexpr uint32_t kFmtX8R8G8B8 = 22;
constexpr uint32_t kFmtR5G6B5 = 23;
constexpr uint32_t kFmtX1R5G5B5 = 24;
constexpr uint32_t kFmtA1R5G5B5 = 25;
constexpr uint32_t kFmtA4R4G4B4 = 26;
constexpr uint32_t kFmtA8 = 28;
constexpr uint32_t kFmtD32 = 71;
constexpr uint32_t kFmtD16 = 80;
constexpr uint32_t kFmtP8 = 41;

constexpr uint32_t kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2;
constexpr uint32_t kUsageRenderTarget = 1;
// The one failure of texture creation that is worth retrying.
constexpr int32_t kErrNotAvailable = static_cast<int32_t>(0x8876086A);
constexpr int32_t kErrDeviceNotReset = static_cast<int32_t>(0x88760869);
constexpr int32_t kErrDeviceLost = static_cast<int32_t>(0x88760868);

// ---- the adapter record ----
struct DisplayMode {
  uint32_t width = 0, height = 0, refresh_rate = 0, format = 0;
};
struct DeviceCaps {
  uint32_t vertex_shader_version = 0;  // major << 8 | minor
  uint32_t pixel_shader_version = 0;
  uint32_t max_texture_width = 0, max_texture_height = 0;
  uint32_t max_texture_blend_stages = 0;
  float max_point_size = 0;
  uint32_t max_primitive_count = 0;
};
struct AdapterIdentifier {
  char description[512] = {};
  uint32_t vendor_id = 0, device_id = 0;
};

struct AdapterInfo {
  DisplayMode desktop_mode;
  AppArray display_modes;  // pointer mode: DisplayMode*
  DeviceCaps caps;
  AdapterIdentifier identifier;
  uint32_t windowed_format = 0;
  uint32_t format16 = 0;  // 16-bit full-screen back-buffer format
  uint32_t format32 = 0;
  uint32_t texture_format = 0;
};

// The present parameters the device was made with (the fields this system sets).
struct PresentParameters {
  uint32_t back_buffer_width = 0, back_buffer_height = 0, back_buffer_format = 0, back_buffer_count = 0;
  uint32_t swap_effect = 0;  // 1 discard, 3 copy
  plat::Window* device_window = nullptr;
  uint32_t windowed = 0;
  uint32_t enable_auto_depth_stencil = 0, auto_depth_stencil_format = 0;
  uint32_t flags = 0;
  uint32_t refresh_rate = 0;
  uint32_t presentation_interval = 0;  // 1 one, 0x80000000 immediate
};

struct DeviceRequest {
  plat::Window* window = nullptr;
  uint32_t windowed = 1;
  uint32_t width = 640, height = 480;
  uint32_t bpp = 32;
  uint32_t depth_buffer = 1;
  uint32_t vsync = 0;
};

struct D3DDeviceObject {
  bool direct3d = false;  // the device factory is up
  std::unique_ptr<gpu::GpuDevice> device;
  gpu::Surface* back_buffer = nullptr;
  plat::Window* window = nullptr;
  uint32_t adapter = 0;
  AdapterInfo* adapter_info = nullptr;
  PresentParameters present;
  plat::CriticalSection lock;  // the device lock; the draw-queue lock is taken inside it
  Stopwatch pacing;
  Stopwatch elapsed;
  uint32_t presentation_interval_flag = 0;
};

// Published while the device system exists (null otherwise).
extern D3DDeviceObject* g_D3DObject;
extern gpu::GpuDevice* g_pD3DDevice;
extern plat::Window* g_hDeviceWindow;
extern gpu::Surface* g_pBackBuffer;
extern AdapterInfo* g_pAdapterInfo;

// Start u, start v, end u, end v offsets added to texture coordinates by sprite code.
extern float TexCoordNudge[4];

// The device lock as a scoped guard; a no-op before the device system exists.
class D3DLock {
 public:
  D3DLock();
  ~D3DLock();
  D3DLock(const D3DLock&) = delete;
  D3DLock& operator=(const D3DLock&) = delete;

 private:
  bool held_;
};
void LockD3DDevice();
void UnlockD3DDevice();

// ---- device system ----
int InitD3DSystem();
void ShutdownD3DSystem();
int CreateDirect3D();
int QueryAdapterInfo(AdapterInfo* info);
// The Direct3D format of a display depth in bits: 24 and 32 are X8R8G8B8, 16 R5G6B5, 15
// X1R5G5B5, anything else unknown.
uint32_t DisplayFormatOfDepth(int bits_per_pixel);
// The desktop mode and the display's modes of the desktop's format, in the display's order.
void SetAdapterDisplayModes(AdapterInfo* info, const plat::VideoMode& desktop,
                            const std::vector<plat::VideoMode>& modes);
PresentParameters BuildPresentParameters(const DeviceRequest& request);
// What the device accepts a format for (the start-up dialog's format table).
constexpr uint32_t kFormatFullScreen = 1, kFormatTexture = 2, kFormatDepth = 4, kFormatRenderTarget = 8;
uint32_t QueryFormatSupport(uint32_t format);
int CreateD3DDevice(const DeviceRequest& request);
PresentParameters GetPresentParameters();
// Replaces the stored present parameters (the shell does before a reset).
void SetPresentParameters(const PresentParameters& p);
int ResetD3DDevice();
int PresentFrame(float interval_seconds);
float GetFrameElapsed();
int EndSceneD3D();
int ClearRenderTarget(uint32_t flags, uint32_t colour);
struct TextureObject;
using TextureHandle = TextureObject**;  // a heap cell holding the object pointer
int SetRenderTargetD3D(TextureHandle handle);
void SaveRenderTargets(gpu::Surface* slots[3]);
void RestoreRenderTargets(gpu::Surface* slots[3]);
void ReleaseSavedRenderTargets(gpu::Surface* slots[3]);
void EnsureDepthBuffer(int width, int height);
void SetDefaultRenderStates(gpu::GpuDevice* device);

struct WindowSwapChain {
  plat::Window* window = nullptr;
  gpu::GpuDevice* device = nullptr;
  std::unique_ptr<gpu::SwapChain> swap_chain;
  gpu::Surface* back_buffer = nullptr;
};
WindowSwapChain* CreateWindowSwapChain(const DeviceRequest& request);
void ReleaseWindowSwapChain(WindowSwapChain* chain);

// Debug text lines, each in its own colour, drawn in the system's 12-pixel gothic face.
int CreateDebugFont();
void AddDebugText(int x, int y, const char* text, uint32_t colour);
void DrawDebugText();
void ClearDebugText();
void ReleaseDebugText();
uint32_t DebugTextLineCount();

// ---- textures ----
struct SurfaceDesc {
  uint32_t format = 0, type = 0, usage = 0, pool = 0, multisample = 0, multisample_quality = 0;
  uint32_t width = 0, height = 0;
};

struct TextureObject {
  int32_t width = 0, height = 0;  // logical size
  gpu::Texture* texture = nullptr;
  gpu::Surface* surface = nullptr;
  SurfaceDesc desc;
  int32_t lock_pitch = 0;
  void* lock_bits = nullptr;
  float inv_width = 0, inv_height = 0;
  uint32_t locked = 0;
};

struct TextureRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Default-pool textures, rebuilt after a device reset.
extern AppArray RenderTargetRegistry;
// Texture objects alive: each one made counts until DeleteTextureObject.
extern std::atomic<uint32_t> LiveTextureCount;

uint32_t GetFormatBitCount(uint32_t format);
uint32_t RoundTextureSize(uint32_t n);
gpu::Texture* CreateD3DTexture(int width, int height, uint32_t usage, uint32_t format, uint32_t pool);
TextureHandle CreateTextureHandle(gpu::Texture* texture, int width, int height);
TextureHandle CreateManagedTexture(int width, int height, uint32_t format);
TextureHandle CreateRenderTargetTexture(int width, int height, uint32_t format);
TextureHandle CreateSystemMemTexture(int width, int height, uint32_t format);
// A colour image, an alpha image merged into its alpha channel, or both. A size of 0 takes
// a BMP file's size from its header; `colour_held` and `alpha_held` are the bytes the two
// buffers hold, beyond which nothing is read whatever a size says (0: the size given).
TextureHandle CreateTextureFromImage(const uint8_t* colour, uint32_t colour_size, const uint8_t* alpha,
                                     uint32_t alpha_size, uint32_t format, uint32_t colour_held,
                                     uint32_t alpha_held);
// Looks for base + ".dds", ".png", ".bmp" (packs first, then disk) and reads the first one
// whole into *data (malloc'd, freed by the caller with FreeBuffer). The chunk size and the
// pause between chunks are accepted for the reader of the packs.
int OpenImageFile(const char* base_name, uint8_t** data, uint32_t* size, uint32_t chunk_size, uint32_t pause);
TextureHandle LoadTexture(const char* base_name, uint32_t chunk_size = 0, uint32_t pause = 0);
TextureHandle LoadColorAlphaTexture(const char* colour_name, const char* alpha_name);
// An alpha-only texture (A8) from a whole image file in memory: alpha = the blue channel.
TextureHandle LoadTextureFromFile(const uint8_t* data, uint32_t size);
// The release of a handle: UnregisterTexture, DeleteTextureObject, FreeTextureHandle.
// Code that drops a handle step by step uses the same three calls in that order.
void ReleaseTextureObject(TextureHandle handle);
void UnregisterTexture(AppArray* registry, TextureHandle handle);
// Deletes the object and its texture and lowers LiveTextureCount.
void DeleteTextureObject(TextureObject* object);
// Frees the handle cell itself (after its object was deleted).
void FreeTextureHandle(TextureHandle handle);
int AttachTexture(TextureObject* object, gpu::Texture* texture, int width, int height);
void* LockTexture(TextureObject* object, const TextureRect* rect);
void UnlockTexture(TextureObject* object);
int32_t GetTextureLockPitch(TextureHandle handle);
void ClearTexture(TextureObject* object);
int CopyToArgbSystemTexture(TextureObject* object, TextureObject** out);
int MergeAlphaFromTexture(TextureObject* target, TextureObject* source);
int MergeAlphaImage(TextureObject* target, const uint8_t* data, uint32_t size);
void ReleaseAllRenderTargets(AppArray* registry);
void RecreateAllRenderTargets(AppArray* registry);
// The Direct3D texture behind a handle, or null.
inline gpu::Texture* HandleTexture(TextureHandle h) { return h && *h ? (*h)->texture : nullptr; }

// ---- render maths ----
struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};
// Row-vector 4x4 matrix: a point is multiplied from the left.
struct Matrix4 {
  float m[4][4] = {};
};

uint32_t ModulateColor(uint32_t a, uint32_t b);
uint32_t ScaleColor(uint32_t colour, float factor);
uint32_t LerpColor(uint32_t start, uint32_t end, float t);
uint32_t LerpColorARGB(uint32_t end, uint32_t start, float t);

Matrix4* MatrixIdentity(Matrix4* out);
Matrix4* MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
Matrix4* MatrixRotationX(Matrix4* out, float radians);
Matrix4* MatrixRotationY(Matrix4* out, float radians);
Matrix4* MatrixRotationZ(Matrix4* out, float radians);
Matrix4* MatrixTranslation(Matrix4* out, float x, float y, float z);
Matrix4* MatrixScaling(Matrix4* out, float x, float y, float z);
Matrix4* MatrixLookAt(Matrix4* out, const Vec3* eye, const Vec3* target, const Vec3* up);
Matrix4* MatrixPerspectiveFov(Matrix4* out, float fov, float x_factor, float zn, float zf);
Matrix4* MatrixYawPitchRoll(Matrix4* out, float about_x, float about_y, float about_z);
// m = m x (scaling, translation, identity, turn): the full product's bits, in fewer steps.
void MatrixMultiplyScaling(Matrix4* m, float sx, float sy, float sz);
void MatrixMultiplyTranslation(Matrix4* m, float x, float y, float z);
void MatrixMultiplyIdentity(Matrix4* m);
void MatrixMultiplyRotationX(Matrix4* m, float radians);
void MatrixMultiplyRotationY(Matrix4* m, float radians);
void MatrixMultiplyRotationZ(Matrix4* m, float radians);
void TransformCoord(Vec3* out, const Vec3* p, const Matrix4* m);
void TransformQuadPoints(Vec4 out[4], const Vec3 in[4], const Matrix4* m);
extern Matrix4 TransformMatrix0;  // view
extern Matrix4 TransformMatrix1;  // projection
void ResetTransformMatrix0();
void ResetTransformMatrix1();
struct GrpDrawCommand;
void ProjectQuadVertices(GrpDrawCommand* quad);
const char* GetD3DFormatName(uint32_t format);

// ---- the debug glyph texture ----
extern TextureHandle DebugGlyphTexture;
void CreateDebugGlyphTexture();
void DrawDebugGlyph(int glyph, int32_t pitch, uint8_t* destination);
