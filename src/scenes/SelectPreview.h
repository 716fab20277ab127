// The two per-side previews of the select screen (portrait, name plates, colour list and
// figure) and the worker thread that loads their pictures, so a cursor move never stalls a
// frame.
//
// Handshake per side, with no lock: the thread touches a side only while its visible word is
// 0 and it has set the load status to 1; the main thread frees or changes a side's pictures
// only while visible is 1 (after it saw status 2). Both words and the run flag are atomics,
// release on every write and acquire on every read, so what one thread wrote before a word
// is seen by the other after it reads that word. Textures made on the thread go through the
// device lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Quillkit/D3D_Tools.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/CselAnimation.h"

enum : int32_t { kPreviewIdle = 0, kPreviewLoading = 1, kPreviewLoaded = 2 };

struct SelectPreview {
  int32_t side = 0;
  int32_t cell_shown = -1;
  // Read by the loader thread when it takes the side.
  std::atomic<int32_t> character_shown{-1};
  std::atomic<int32_t> visible{1};
  int32_t loaded_once = 0;
  std::atomic<int32_t> load_status{kPreviewIdle};
  int32_t load_count = 0;
  float slide_in = 0.0f;
  float second_fade = 0.0f;
  float flash = 0.0f;
  ColourListRecord colours;
  CselAnimation anim;
  TextureHandle portrait = nullptr;
  TextureHandle swatches = nullptr;
};
extern std::array<std::unique_ptr<SelectPreview>, kCselSides> SelectPreviews;

struct CselLoaderThreadRecord {
  std::atomic<int32_t> run{0};
  std::thread handle;
  std::atomic<int32_t> pass_count{0};
  // Sleeps between files and passes; tests that run passes inline set it to 0.
  uint32_t sleep_ms = 20;
};
extern CselLoaderThreadRecord CselLoaderThread;
// Off: LoadSelectPreviews starts no thread and the caller runs CselLoaderPass itself.
extern bool CselLoaderThreaded;

// The name plates of both sides.
extern std::array<std::array<TextureHandle, 2>, kCselSides> CselNamePlates;

void LoadSelectPreviews();
void UpdateSelectPreviews(int32_t grid_ready);
void DrawSelectPreviews();
void ReleaseSelectPreviews();
void FreePreviewPictures(int side, bool keep);
// One pass of the loader over both sides: what the thread runs while its run flag is 1.
void CselLoaderPass();
void StopCselLoaderThread();
