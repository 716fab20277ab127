// What the credit and overlay-screen tests share: a silent sound front with an option record,
// the music list entries 81 to 83 and one sound-effect slot, and the glyphs of system font 1
// read back from queued quads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../MenuWindow/MenuTestSupport.h"
#include "Sound/soundproc.h"
#include "fixtures/SoundFixtures.h"
#include "media/SysFont.h"
#include "platform/audio/Audio.h"
#include "shell/SaveData.h"
#include "support/TempDir.h"

namespace tvos_test {

// In the current folder: the option record in use, the null audio device, music 81 to 83
// and a sound in `se_slot`.
class ScopedSoundFront {
 public:
  explicit ScopedSoundFront(int se_slot) {
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ResetGameData(&record_);
    record_.BgmVolume = 0;
    record_.SeVolume = 6;
    record_.AttractSound = 0;
    saved_ = g_GameData;
    g_GameData = &record_;
    AttractMode = 0;
    BgmNumber = -1;
    std::string list;
    for (int n = 81; n <= 83; ++n) list += "[BGM_0" + std::to_string(n) + "]\r\nFile=m" + std::to_string(n) + "\r\n";
    WriteFile("bgm/bgm.txt", list);
    const std::vector<uint8_t> ogg = fixtures::MakeOgg(fixtures::SineS16(22050, 2, 440, 0.2), 2, 22050);
    for (int n = 81; n <= 83; ++n) fixtures::WriteFile("bgm/m" + std::to_string(n) + ".ogg", ogg);
    ok_ = InitSound() == 1;
    const std::vector<uint8_t> wav = fixtures::MakeWav(
        fixtures::Pcm(2, 44100, 16, fixtures::S16Bytes(std::vector<int16_t>(2000 * 2, 1000))));
    wav_ = wav;
    SoundSlot[static_cast<size_t>(se_slot)] =
        CreateSoundBufferFromWav(SoundDataBlock{wav_.data(), 0, static_cast<uint32_t>(wav_.size()), nullptr});
    SeRequests.fill(0);
  }
  ~ScopedSoundFront() {
    EndBgmFade();
    ShutdownSound();
    SeRequests.fill(0);
    g_GameData = saved_;
    AttractMode = 0;
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
  }
  bool ok() const { return ok_; }
  GameDataRecord& record() { return record_; }

 private:
  GameDataRecord record_{};
  GameDataRecord* saved_ = nullptr;
  std::vector<uint8_t> wav_;
  bool ok_ = false;
};

// A text line drawn with font 1, read back from the queue: its letters left to right
// (blanks draw nothing), its top and the middle of the quads' span.
struct DrawnLine {
  std::string letters;
  int y = 0;
  float middle = 0;
};
using GlyphMap = std::map<std::pair<float, float>, char>;

// Which letter each texel origin of font 1 stands for; leaves the main queue empty.
inline GlyphMap MapFontGlyphs() {
  GrpResetQueue(nullptr);
  for (char c = 0x21; c < 0x7F; ++c) {
    const char text[2] = {c, 0};
    DrawFontText(0, 14, 0, text, 255, 255, 0, &SysFonts[1], 24, 11, 1);
  }
  GlyphMap glyphs;
  char c = 0x7E;  // newest first within a bucket
  for (const QueuedCommand& q : QueuedCommands()) glyphs[{q.command->v[0].u, q.command->v[0].v}] = c--;
  GrpResetQueue(nullptr);
  return glyphs;
}

// The lines queued on `bucket`, top to bottom and left to right; letters further apart than
// a few characters belong to different lines.
inline std::vector<DrawnLine> ReadFontLines(const GlyphMap& glyphs, uint32_t bucket) {
  std::vector<const GrpDrawCommand*> quads;
  for (const QueuedCommand& q : QueuedCommands())
    if (q.bucket == bucket) quads.push_back(q.command);
  std::sort(quads.begin(), quads.end(), [](auto* a, auto* b) {
    return a->v[0].y != b->v[0].y ? a->v[0].y < b->v[0].y : a->v[0].x < b->v[0].x;
  });
  std::vector<DrawnLine> lines;
  const GrpDrawCommand* last = nullptr;
  float left = 0;
  for (const GrpDrawCommand* q : quads) {
    if (!last || q->v[0].y != last->v[0].y || q->v[0].x - last->v[0].x > 40) {
      lines.push_back({});
      lines.back().y = static_cast<int>(q->v[0].y);
      left = q->v[0].x;
    }
    auto it = glyphs.find({q->v[0].u, q->v[0].v});
    lines.back().letters += it == glyphs.end() ? '?' : it->second;
    lines.back().middle = (left + q->v[3].x) / 2;
    last = q;
  }
  return lines;
}

}  // namespace tvos_test
