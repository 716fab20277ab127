// Screenshots into ".\ScreenShot", the 5x7 debug glyph text queued through the draw
// queue, and the timed on-screen messages (added from the loader thread too).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/GrpManager.h"
#include "lib/Stopwatch.h"
#include "platform/image/Image.h"
#include "platform/sys/File.h"

namespace {

// Saves pictures and puts short texts on the screen. SaveScreenShot copies pixels under the device
// lock, writes the file and reports the result through AddScreenMessage. DrawScreenMessages,
// called once per frame, queues each message through GrpDrawDebugText and removes those whose time
// is up. MessagesLock guards the message list and is not recursive, so a function holding it must
// not call another one that takes it.
struct ShotFormat {
  const char* name;
  plat::image::FileFormat format;
  const char* ext;
};
const ShotFormat kShotFormats[] = {
    {"BMP", plat::image::FileFormat::kBmp, ".bmp"}, {"JPG", plat::image::FileFormat::kJpg, ".jpg"},
    {"TGA", plat::image::FileFormat::kTga, ".tga"}, {"PNG", plat::image::FileFormat::kPng, ".png"},
    {"DDS", plat::image::FileFormat::kDds, ".dds"}, {"PPS", plat::image::FileFormat::kPpm, ".ppm"},
    {"DIB", plat::image::FileFormat::kDib, ".dib"}, {"HDR", plat::image::FileFormat::kHdr, ".hdr"},
    {"PFM", plat::image::FileFormat::kPfm, ".pfm"},
};
// Never null, so its extension and format can be read without a check.
const ShotFormat* CurrentShot = &kShotFormats[0];

constexpr const char* kShotFolder = ".\\ScreenShot";
constexpr int kMaxShotNumber = 99999999;

// The text is a malloc copy owned by the message, and the message itself comes from new;
// FreeMessage pairs each with its own release.
struct ScreenMessage {
  char* text;
  float duration;
  Stopwatch sw;
};
AppArray Messages = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};  // ScreenMessage*
std::mutex MessagesLock;

void FreeMessage(ScreenMessage* m) {
  std::free(m->text);
  delete m;
}

// The pixels of a surface, read as ARGB under the device lock.
bool ReadPixels(gpu::Surface* s, int w, int h, std::vector<uint32_t>* out) {
  // Sizes larger than the surface are refused rather than clipped. On success the rows are packed
  // without gaps, w pixels each.
  if (!s || w <= 0 || h <= 0 || w > s->width() || h > s->height()) return false;
  out->resize(static_cast<size_t>(w) * h);
  s->ReadArgb(gpu::Rect{0, 0, w, h}, out->data(), w);
  return true;
}

}  // namespace

void InitTimedMessages() {
  std::lock_guard<std::mutex> g(MessagesLock);
  Messages = AppArray{kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
}

void SetScreenShotFormat(const char* name) {
  // Starting from BMP means that a null or unknown name selects BMP. Names are compared with case,
  // so "png" is unknown.
  CurrentShot = &kShotFormats[0];
  if (!name) return;
  for (const ShotFormat& f : kShotFormats)
    if (std::strcmp(f.name, name) == 0) CurrentShot = &f;
}

const char* ScreenShotExtension() { return CurrentShot->ext; }

int CreateScreenShotFolder() {
  plat::CreateDirectory(".");
  plat::CreateDirectory(kShotFolder);
  return 1;
}

// Returns 1 even when saving fails; the on-screen message is the only report.
int SaveScreenShot(TextureHandle texture) {
  if (!plat::IsDirectory(kShotFolder)) CreateScreenShotFolder();
  int n = 0;
  char name[64];
  for (;; ++n) {
    std::snprintf(name, sizeof name, "%s\\%08d%s", kShotFolder, n, CurrentShot->ext);
    // Takes the first free number: with 00000000 and 00000001 present it picks 00000002. The
    // extension is part of the name, so each format counts on its own. The upper limit keeps the
    // number at eight digits.
    if (!FileExists(name) || n >= kMaxShotNumber) break;
  }
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  bool alpha = false, have = false;
  {
    // The frame driver gives the device lock up while the file is written; the pixels
    // are taken under it so that no loader thread changes them half-way.
    D3DLock lock;
    if (!texture) {
      if (g_pD3DDevice) {
        gpu::Surface* back = g_pD3DDevice->back_buffer();
        w = back->width(), h = back->height();
        have = ReadPixels(back, w, h, &px);
      }
    } else if (*texture && (*texture)->surface) {
      TextureObject* o = *texture;
      if (o->desc.pool == kPoolDefault) {
        w = o->width, h = o->height;
      } else {
        w = static_cast<int>(o->desc.width), h = static_cast<int>(o->desc.height);
      }
      // Alpha is written only for texture formats that have it; a back buffer is saved without it.
      alpha = o->desc.format == kFmtA8R8G8B8 || o->desc.format == kFmtA1R5G5B5 ||
              o->desc.format == kFmtA4R4G4B4 || o->desc.format == kFmtA8;
      have = ReadPixels(o->surface, w, h, &px);
    }
  }
  // Works on the copied pixels, so the device lock is no longer needed. If nothing was read, no
  // file is written and the message reports the failure.
  const bool saved = have && plat::image::SaveImageFile(name, CurrentShot->format, px.data(), w, h, w, alpha);
  char message[96];
  std::snprintf(message, sizeof message, saved ? "save screenshot %08d%s" : "screenshot %08d%s could not be saved", n,
                CurrentShot->ext);
  AddScreenMessage(message);
  return 1;
}

void GrpDrawDebugText(GrpDrawQueue* q, int x, int y, const char* text) {
  if (!text) return;
  const int len = static_cast<int>(std::strlen(text));
  if (DebugGlyphTexture) {
    for (int i = 0; i < len; ++i) {
      // The cast keeps characters above 127 from turning negative. Glyph 0 is the space.
      const int g = static_cast<unsigned char>(text[i]) - 0x20;
      if (g < 0 || g >= 102) continue;  // no glyph: an empty cell
      // Glyph cells are 8 by 10, 32 to a row of 256 texels. For 'A', g is 33 and 8 * 33 = 264,
      // giving u 8 and v 10. The screen step is 6, so neighbouring quads overlap by 2 pixels.
      GrpDrawTexQuad(q, DebugGlyphTexture, x + 1 + 6 * i, y + 1, 8, 10, (8 * g) % 256, (8 * g / 256) * 10, 8, 10,
                     0xFFFFFFFFu, 0, kDebugTextBucket);
    }
  }
  // Queued last, so drawn first: behind the glyphs.
  GrpDrawColorRect(q, x, y, 6 * len + 2, 9, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, kDebugTextBucket);
}

// The text is copied, so the caller's buffer may be temporary, as it is in SaveScreenShot.
void AddScreenMessage(const char* text) {
  if (!text) return;
  const size_t n = std::strlen(text);
  auto* m = new ScreenMessage();
  m->text = static_cast<char*>(std::malloc(n + 1));
  if (!m->text) {
    delete m;
    return;
  }
  std::memcpy(m->text, text, n + 1);
  std::lock_guard<std::mutex> g(MessagesLock);
  // Each message already waiting adds 0.05 seconds: with 10 in the list a new one lasts 2.5. The
  // count is read under the lock.
  m->duration = 2.0f + 0.05f * static_cast<float>(Messages.count);
  FrameTimerStart(&m->sw);
  if (ArrayAppend(&Messages, m) != S_OK) FreeMessage(m);
}

void DrawScreenMessages(GrpDrawQueue* q) {
  std::lock_guard<std::mutex> g(MessagesLock);
  int y = 128;
  // The y position advances for an expired message too, so those below it hold their place this
  // frame and move up in the next.
  for (uint32_t i = 0; i < Messages.count; y += 10) {
    ScreenMessage* m = ArrayPtrAt<ScreenMessage>(Messages, i);
    GrpDrawDebugText(q, 0, y, m->text);
    StopFrameTimer(&m->sw);
    if (m->sw.elapsed >= m->duration) {
      FreeMessage(m);
      auto** slots = static_cast<void**>(Messages.data);
      // Closes the gap and keeps the order; with 4 messages and i at 1, two pointers move down.
      // The index stays, since the next message now sits in this slot.
      std::memmove(slots + i, slots + i + 1, (Messages.count - i - 1) * sizeof(void*));
      --Messages.count;
    } else {
      ++i;
    }
  }
}

void ClearScreenMessages() {
  std::lock_guard<std::mutex> g(MessagesLock);
  for (uint32_t i = 0; i < Messages.count; ++i) FreeMessage(ArrayPtrAt<ScreenMessage>(Messages, i));
  // The array's storage is kept for later messages; FreeScreenMessages gives it back.
  Messages.count = 0;
}

void FreeScreenMessages() {
  // Must finish before the lock is taken here, because it takes the same lock.
  ClearScreenMessages();
  std::lock_guard<std::mutex> g(MessagesLock);
  FreeBuffer(Messages.data);
  Messages = AppArray{kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
}

uint32_t ScreenMessageCount() {
  std::lock_guard<std::mutex> g(MessagesLock);
  return Messages.count;
}

// The text still belongs to the message, so the pointer is valid only until that message expires
// or is cleared.
const char* ScreenMessageText(uint32_t i) {
  std::lock_guard<std::mutex> g(MessagesLock);
  return i < Messages.count ? ArrayPtrAt<ScreenMessage>(Messages, i)->text : nullptr;
}
