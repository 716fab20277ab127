// The select screen's previews and their picture loader.
#include "scenes/SelectPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "media/EffectPrim.h"
#include "platform/sys/Clock.h"
#include "scenes/CharaSelectLayers.h"

// Keeps one preview per side and moves it through a cycle shared by the main thread and a loader
// thread. UpdateSelectPreviews sees a new character under the cursor, frees the old pictures and
// sets visible to 0; CselLoaderPass then loads that side and marks it loaded, and a later update
// shows it and starts its slide. DrawSelectPreviews turns the state into quads. LoadSelectPreviews
// must run first and ReleaseSelectPreviews last, because they start and join the thread around the
// life of the SelectPreview objects.
std::array<std::unique_ptr<SelectPreview>, kCselSides> SelectPreviews;
CselLoaderThreadRecord CselLoaderThread;
bool CselLoaderThreaded = true;
std::array<std::array<TextureHandle, 2>, kCselSides> CselNamePlates{};

namespace {

TextureHandle LoadCharaPicture(const char* folder, const char* format, int32_t character) {
  char name[32], path[96];
  std::snprintf(name, sizeof name, format, character);
  std::snprintf(path, sizeof path, ".\\grp\\c_sel_KV\\%s\\%s", folder, name);
  return LoadTexture(path);
}

void LoaderSleep() {
  if (CselLoaderThread.sleep_ms) plat::Sleep(CselLoaderThread.sleep_ms);
}

// The sleep after each load spreads the work: at sleep_ms 20, a side with both animation slots in
// use sleeps 4 x 20 = 80 ms in here.
void LoadPreviewSide(SelectPreview* p, int32_t character) {
  p->load_status.store(kPreviewLoading, std::memory_order_release);
  p->anim.ready.store(0, std::memory_order_release);
  if (p->loaded_once == 0) {
    p->portrait = LoadCharaPicture("Chara", "csel_c%02d", character);
    LoaderSleep();
    p->swatches = LoadCharaPicture("Palette", "color_c%02d", character);
    LoaderSleep();
  }
  for (int k = 0; k < 2; ++k) {
    CselDataSlot* slot = &p->anim.slots[static_cast<size_t>(k)];
    if (CselDataName(character, k)) {
      LoadCselScript(slot, k, character);
      LoadCselPalette(slot, k, character);
      LoaderSleep();
    }
  }
  // The loaded status goes out last, because its release store is what lets the main thread use
  // the handles and slots written above.
  FinishCselLoad(&p->anim);
  p->load_status.store(kPreviewLoaded, std::memory_order_release);
}

void LoaderBody() {
  while (CselLoaderThread.run.load(std::memory_order_acquire) == 1) CselLoaderPass();
}

}  // namespace

void CselLoaderPass() {
  for (auto& p : SelectPreviews) {
    if (!p) continue;
    // Visible 0 is not enough: a loaded side stays at 0 until the next update shows it, and the
    // idle test keeps it from being loaded again meanwhile.
    if (p->visible.load(std::memory_order_acquire) == 0 &&
        p->load_status.load(std::memory_order_acquire) == kPreviewIdle) {
      const int32_t character = p->character_shown.load(std::memory_order_acquire);
      if (character >= 0) LoadPreviewSide(p.get(), character);
    }
  }
  LoaderSleep();
  CselLoaderThread.pass_count.fetch_add(1, std::memory_order_release);
}

// The run flag is read between passes, so the join can last a whole pass with its loads and
// sleeps. With no thread to join, the call just clears the flag.
void StopCselLoaderThread() {
  CselLoaderThread.run.store(0, std::memory_order_release);
  if (CselLoaderThread.handle.joinable()) CselLoaderThread.handle.join();
}

void LoadSelectPreviews() {
  for (int side = 0; side < kCselSides; ++side) {
    for (int k = 0; k < 2; ++k) {
      char path[64];
      std::snprintf(path, sizeof path, ".\\grp\\c_sel_KV\\csel_name%02d_%01d", k, side);
      CselFreeTexture(&CselNamePlates[static_cast<size_t>(side)][static_cast<size_t>(k)]);
      CselNamePlates[static_cast<size_t>(side)][static_cast<size_t>(k)] = LoadTexture(path);
    }
  }
  // The old thread must be gone before the loop below replaces the objects it reads, and before a
  // new thread is assigned: assigning over a joinable std::thread ends the program.
  StopCselLoaderThread();
  for (int side = 0; side < kCselSides; ++side) {
    auto p = std::make_unique<SelectPreview>();
    p->side = side;
    p->character_shown.store(0, std::memory_order_release);
    LayoutColourList(&p->colours, 0);
    p->colours.previous_slot = p->colours.slot;
    ResetCselSlots(&p->anim, side);
    SelectPreviews[static_cast<size_t>(side)] = std::move(p);
  }
  CselLoaderThread.pass_count.store(0, std::memory_order_release);
  // Set before the thread starts, or LoaderBody could read 0 and return at once.
  CselLoaderThread.run.store(1, std::memory_order_release);
  if (CselLoaderThreaded) CselLoaderThread.handle = std::thread(LoaderBody);
}

void FreePreviewPictures(int side, bool keep) {
  SelectPreview* p = SelectPreviews[static_cast<size_t>(side)].get();
  if (!p) return;
  ResetCselSlots(&p->anim, side);
  if (!keep) {
    CselFreeTexture(&p->portrait);
    CselFreeTexture(&p->swatches);
  }
}

void ReleaseSelectPreviews() {
  // The thread finishes the load in flight before anything it uses is freed.
  StopCselLoaderThread();
  for (int side = 0; side < kCselSides; ++side) {
    if (SelectPreviews[static_cast<size_t>(side)]) {
      FreePreviewPictures(side, false);
      for (CselDataSlot& s : SelectPreviews[static_cast<size_t>(side)]->anim.slots) FreeCselAnimation(&s);
    }
    SelectPreviews[static_cast<size_t>(side)].reset();
    for (TextureHandle& t : CselNamePlates[static_cast<size_t>(side)]) CselFreeTexture(&t);
  }
  ClearSpriteTextureCache();
}

void UpdateSelectPreviews(int32_t grid_ready) {
  if (!grid_ready) return;
  for (int side = 0; side < kCselSides; ++side) {
    SelectPreview* p = SelectPreviews[static_cast<size_t>(side)].get();
    if (!p) continue;
    CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(side)];
    p->flash = std::max(0.0f, p->flash - 1.0f / 30.0f);
    const int32_t status = p->load_status.load(std::memory_order_acquire);
    // A side without a pad shows nobody, but a load in progress finishes before its character
    // number is changed.
    if (r.pad < 0 && status != kPreviewLoading) {
      p->character_shown.store(-1, std::memory_order_release);
      continue;
    }
    if (p->visible.load(std::memory_order_acquire) == 0) {
      if (status == kPreviewLoaded) {
        ++p->load_count;
        p->loaded_once = 1;
        p->visible.store(1, std::memory_order_release);
      }
      continue;
    }
    // Back to idle while visible is still 1; otherwise the loader would pass the side over when
    // visible drops to 0 below.
    p->load_status.store(kPreviewIdle, std::memory_order_release);
    p->slide_in = std::min(1.0f, p->slide_in + 1.0f / 16.0f);
    // The slide takes 16 updates and this fade 8, beginning in the update that completes the
    // slide, so both are done after 23. The steps are exact binary fractions, and min clamps them,
    // so the equality test holds.
    if (p->slide_in == 1.0f) p->second_fade = std::min(1.0f, p->second_fade + 1.0f / 8.0f);
    StepCselAnimation(&p->anim);
    // While the random colour entry is selected the figure is the silhouette.
    const int32_t colour = p->colours.random_selected ? -1 : r.colour;
    const int32_t before = p->character_shown.load(std::memory_order_acquire);
    const int32_t flags = SetCselCharacter(&p->anim, r.character, colour);
    if (!flags) continue;
    p->cell_shown = r.cell;
    p->character_shown.store(r.character, std::memory_order_release);
    if (flags & kCselCharaChanged) {
      // A move from one character to another drops the old colour and style, while the first
      // character keeps what the cursor holds. The automatic pick comes before the layout, which
      // takes r.colour.
      if (before >= 0 && !(flags & kCselFirstChara)) {
        r.colour = 0;
        r.style = 0;
      }
      AutoPickColourAndStyle(side);
      LayoutColourList(&p->colours, r.colour);
      p->slide_in = 0.0f;
      p->second_fade = 0.0f;
      FreePreviewPictures(side, false);
      p->flash = 0.0f;
      p->loaded_once = 0;
      // Last step of the change: once the loader sees 0 it may read character_shown and
      // loaded_once and write the handles, so all of them must be settled by now.
      p->visible.store(0, std::memory_order_release);
    } else if (flags & kCselColourChanged) {
      FinishCselLoad(&p->anim);
    }
  }
}

void DrawSelectPreviews() {
  for (int side = 0; side < kCselSides; ++side) {
    const SelectPreview* p = SelectPreviews[static_cast<size_t>(side)].get();
    const int32_t character = p ? p->character_shown.load(std::memory_order_acquire) : -1;
    if (character < 0) continue;
    const bool s1 = side != 0;
    const float e = EaseInOut(p->slide_in);
    // For e from 0 to 1 the left portrait moves from x -208 to -128 and the right one from 336 to
    // 256, mirror images on the 640 wide screen.
    const int x = s1 ? static_cast<int>(336.0f - 80.0f * e) : static_cast<int>(-208.0f + 80.0f * e);
    const bool shown = p->visible.load(std::memory_order_acquire) == 1;
    if (shown && p->portrait) {
      FilterMode = 2;
      CselDrawQuad(p->portrait, x, -16, 512, 512, 0, 0, 512, 512, CselWhite(255.0f * p->slide_in),
                   CselGrey((1.0f - p->slide_in) * 255.0f), 306, s1);
      if (p->flash > 0.0f) {
        const int grow = static_cast<int>(96.0f * (1.0f - p->flash));
        CselDrawQuad(p->portrait, x - grow / 2, -16 - grow / 2, 512 + grow, 512 + grow, 0, 0, 512, 512,
                     CselWhite(255.0f * p->flash), 0xFFFFFF, 307, s1);
      }
      if (p->second_fade > 0.0f) {
        const int d = static_cast<int>(32.0f * p->second_fade);
        CselDrawQuad(p->portrait, x + (s1 ? -d : d), -16, 512, 512, 0, 0, 512, 512, 0x80000000, 0, 306, s1);
      }
      FilterMode = 1;
    }
    const int32_t index = CselNameIndexOfCharacter(character);
    if (index >= 0) {
      // At slide 0 the plates sit just off the screen, at -168 or 640, so none shows during a
      // load; at 1 they rest 20 pixels from the edge.
      const int nx = s1 ? 640 - static_cast<int>(188.0f * p->slide_in) : static_cast<int>(188.0f * p->slide_in) - 168;
      const auto& plates = CselNamePlates[static_cast<size_t>(side)];
      // This sheet holds 16 names to a column and the next one 21: index 18 reads (168, 64) here,
      // and index 23 reads (168, 48) there.
      CselDrawQuad(plates[0], nx, 400, 168, 32, 168 * (index / 16), 32 * (index % 16), 168, 32, 0xFFFFFFFF, 0, 456);
      CselDrawQuad(plates[1], nx, 428, 168, 24, 168 * (index / 21), 24 * (index % 21), 168, 24, 0xFFFFFFFF, 0, 456);
    }
    // While the side is hidden the loader may be writing these slots, so the figure waits for
    // visible.
    if (shown) DrawCselAnimation(&p->anim, s1 ? 576 : 64, 448, s1, 190);
  }
}
