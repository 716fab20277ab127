#include "scenes/WinScreen.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "Quillkit/DxEffect.h"
#include "Sound/soundproc.h"
#include "media/EffectPrim.h"
#include "media/FontFile.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageRuntime.h"
#include "battle/RoundFlow.h"
#include "scenes/GameMode.h"
#include "scenes/ScreenPictures.h"
#include "scenes/SideProgress.h"
#include "scenes/StoryTable.h"
#include "scenes/WinQuote.h"
#include "shell/AppJoystick.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"

WinScreenGraphics WinPictures;
WinScreenState WinScreen;

namespace {

constexpr std::array<float, 5> kNormalStarts{0.0f, 0.4f, 1.2f, 1.6f, 1.7f};
constexpr float kFinishedSeconds = 2.5f;
constexpr uint32_t kWinBucket = 572;
constexpr uint32_t kWinPictureBucket = 569;
constexpr uint32_t kWinFlashBucket = 567;
constexpr uint32_t kWinTargetBucket = 562;
constexpr uint32_t kQuoteBucket = 777;
constexpr uint32_t kQuoteShadowBucket = 776;
constexpr int kQuoteTextureWidth = 1024;
constexpr int kQuoteReadingRow = 256;  // where the texture holds the readings of its first line
constexpr uint32_t kIconLayerBucket = 521 + 256;
constexpr uint32_t kLastFrameBucket = 210;

struct QuoteText {
  std::unique_ptr<char[]> text;
  TextureHandle texture = nullptr;
  TextureHandle icons = nullptr;
};
QuoteText Quote;

WinScreenGraphics& G() { return WinPictures; }
WinScreenState& S() { return WinScreen; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float EaseIn(float t) { return EaseCurve(2, t); }
float EaseOut(float t) { return EaseCurve(1, t); }
uint32_t White(int32_t alpha) { return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFF; }
int Width(TextureHandle t) { return t && *t ? (*t)->width : 0; }
int Height(TextureHandle t) { return t && *t ? (*t)->height : 0; }

TextureHandle Load(const char* name) {
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s", kWinGraphicsFolder, name);
  return LoadTexture(path);
}

void Quad(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour,
          uint32_t bucket) {
  GrpDrawTexQuad(q, t, x, y, w, h, u, v, tw, th, colour, 0, bucket);
}
void Rect(GrpDrawQueue* q, int x, int y, int w, int h, uint32_t colour, uint32_t bucket) {
  GrpDrawColorRect(q, x, y, w, h, colour, colour, colour, colour, bucket);
}

uint32_t NextRandom() { return static_cast<uint32_t>(RandNextStream(1)); }

void SeedParticle(WinParticle& p, uint32_t (*draw)()) {
  p.y = static_cast<float>(draw() % 460 + 10);
  p.kind = static_cast<float>(draw() % 4);
  p.speed = static_cast<float>(draw()) / 2147483648.0f + 0.2f;
}

void Release(TextureHandle* t) {
  if (*t) ReleaseTextureObject(*t);
  *t = nullptr;
}

void DrawTitleRow(TextureHandle font, const int* cells, int count, int cell_w, int cell_h, int columns, int x0,
                  int pitch, bool down, int slide, int glow_cell_offset, int32_t glow_alpha, float g) {
  const float t0 = S().clock[kWinClockTitle];
  for (int i = 0; i < count; ++i) {
    const int c = cells[i];
    const float t = std::min((t0 - 0.05f * static_cast<float>(i)) / 0.1f, 1.0f);
    if (t <= 0) continue;
    const float e = EaseIn(t);
    const int x = x0 + (down ? -slide : slide) + pitch * i;
    const int y = down ? static_cast<int>(160.0f - 32.0f * (1.0f - e)) : static_cast<int>(208.0f + 32.0f * (1.0f - e));
    const int u = (c % columns) * cell_w, v = (c / columns) * cell_h;
    Quad(nullptr, font, x, y, cell_w, cell_h, u, v, cell_w, cell_h, White(static_cast<int32_t>(255.0f * t)), kWinBucket);
    if (g > 0) {
      const int gc = c + glow_cell_offset;
      Quad(nullptr, font, x, y, cell_w, cell_h, (gc % columns) * cell_w, (gc / columns) * cell_h, cell_w, cell_h,
           White(glow_alpha), kWinBucket);
    }
  }
}

void DrawTitle() {
  const float t0 = S().clock[kWinClockTitle];
  if (t0 <= 0) return;
  const int slide = static_cast<int>(512.0f * EaseIn(Clamp01(2.0f * (t0 - 0.8f))));
  const float g = std::clamp((t0 - 0.4f) / 0.3f, 0.0f, 2.0f);
  const int32_t glow = g < 1 ? static_cast<int32_t>(255.0f * g) : static_cast<int32_t>(255.0f * (2.0f - g));
  static constexpr int kRow1[] = {0, 1, 2, 2, 3, 4};
  DrawTitleRow(G().font0, kRow1, 6, 72, 48, 3, 48, 46, true, slide, 6, glow, g);
  static constexpr int kRow2[3][7] = {{0, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, {99, 99, 99, 16, 17, 18, 0}};
  const int kind = std::clamp(S().winner_kind, 0, 2);
  DrawTitleRow(G().font1, kRow2[kind], kind == 2 ? 6 : 7, 64, 80, 8, 208, 56, false, slide, 8, glow, g);
}

void DrawFlashColumn(GrpDrawQueue* q, int x, int w, uint32_t rgb, int32_t alpha, uint32_t bucket) {
  const uint32_t edge = rgb & 0xFFFFFF, full = (static_cast<uint32_t>(alpha) << 24) | (rgb & 0xFFFFFF);
  GrpDrawTexQuadGradient(q, nullptr, x - w / 4, 0, w / 4, 480, 0, 0, 0, 0, edge, full, edge, full, bucket);
  Rect(q, x, 0, w, 480, full, bucket);
  GrpDrawTexQuadGradient(q, nullptr, x + w, 0, w / 4, 480, 0, 0, 0, 0, full, edge, full, edge, bucket);
}

}  // namespace

void LoadWinGraphics(int32_t form) {
  WinScreenGraphics& g = G();
  WinScreenState& s = S();
  ReleaseWinGraphics();
  g.font0 = Load("win_font00");
  g.font1 = Load("win_font01");
  g.light = Load("win_light00");
  g.line = Load("win_line00");
  g.player = Load("win_player00");
  g.spell = Load("win_spell00");
  g.waves[0] = Load("win_wave00");
  g.waves[1] = Load("win_wave00");
  g.white = Load("win_white00");
  g.band = Load("win_win01");
  g.band_lines = Load("win_win02");
  if (!g.queue.heads) GrpCreateQueue(&g.queue, 10, 100);
  if (!g.target) g.target = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
  s.form = form;
  s.frames = 0;
  s.seconds = 0;
  s.finished = 0;
  s.clock = {};
  if (form == 0) {
    char name[96];
    std::snprintf(name, sizeof name, "%s\\win_chara\\win_chara_%02d%02d", kWinGraphicsFolder, s.winner_chara, s.pose);
    g.chara = LoadTexture(name);
    std::snprintf(name, sizeof name, "%s\\win_chara_red\\win_charaR_%02d%02d", kWinGraphicsFolder, s.winner_chara, s.pose);
    g.chara_red = LoadTexture(name);
    std::snprintf(name, sizeof name, "%s\\win_name\\win_name%02d", kWinGraphicsFolder, s.winner_chara);
    g.name = LoadTexture(name);
    s.start = kNormalStarts;
  } else {
    s.start = {};
  }
  for (WinParticle& p : s.particles) {
    p.x = static_cast<float>(NextRandom() % 640) - 128.0f;
    p.y = static_cast<float>(NextRandom() % 460 + 10);
    p.speed = static_cast<float>(NextRandom()) / 2147483648.0f + 0.2f;
    p.kind = static_cast<float>(NextRandom() % 4);
  }
  StopBgm();
  if (OpenBgmStream(kWinMusic)) PlayBgm();
}

void ReleaseWinGraphics() {
  WinScreenGraphics& g = G();
  for (TextureHandle* t : {&g.font0, &g.font1, &g.light, &g.line, &g.player, &g.spell, &g.white, &g.band, &g.band_lines,
                           &g.waves[0], &g.waves[1], &g.chara, &g.chara_red, &g.name}) {
    Release(t);
  }
}

void ReleaseWinTarget() {
  if (G().queue.heads) GrpFreeQueue(&G().queue);
  G().queue = GrpDrawQueue{};
  Release(&G().target);
}

void StepWinScreen() {
  WinScreenState& s = S();
  for (int i = 0; i < 5; ++i) {
    const bool computed = s.form == 0 || i == kWinClockFlash;
    s.clock[static_cast<size_t>(i)] =
        computed && s.seconds >= s.start[static_cast<size_t>(i)] ? s.seconds - s.start[static_cast<size_t>(i)] : 0.0f;
  }
  if (G().queue.heads) GrpResetQueue(&G().queue);
  for (WinParticle& p : s.particles) {
    p.x -= p.speed;
    if (p.x < -512.0f) {
      p.x = 640.0f;
      // Counted draws of the main stream: both machines of a network game move alike.
      SeedParticle(p, [] { return static_cast<uint32_t>(RandNext()); });
    }
  }
  if (s.seconds > kFinishedSeconds) s.finished = 1;
  ++s.frames;
  s.seconds = static_cast<float>(s.frames) / 60.0f;
}

void DrawWinScreen() {
  WinScreenGraphics& g = G();
  const WinScreenState& s = S();
  const float t1 = s.clock[kWinClockLight], t2 = s.clock[kWinClockBand], t3 = s.clock[kWinClockFlash],
              t4 = s.clock[kWinClockPicture];
  DrawTitle();
  if (t1 > 0) {
    const float q = Clamp01(t1 / 0.6f);
    const int w = static_cast<int>(320.0f * EaseIn(1.0f - q));
    const int h = static_cast<int>(320.0f * (1.0f + 5.0f * EaseOut(q)));
    Quad(nullptr, g.light, 384 + (192 - w) / 2, 240 - h / 2, w, h, 0, 0, 256, 256, 0xFFFFFFFF, kWinBucket);
  }
  const float q1 = Clamp01(t4 / 0.6f), q2 = Clamp01(t4 / 3.5f);
  if (t4 > 0) {
    const int w = Width(g.chara), h = Height(g.chara);
    const int x = static_cast<int>(static_cast<float>(640 - w) / 2.0f - 72.0f - 512.0f * EaseIn(1.0f - q1) + 72.0f * EaseOut(q2));
    Quad(nullptr, g.chara, x, 0, w, h, 0, 0, w, h, 0xFFFFFFFF, kWinPictureBucket);
  }
  FilterMode = 2;
  if (t4 > 0) {
    const float e = EaseIn(1.0f - Clamp01(t4 / 0.4f));
    const int x = static_cast<int>(16.0f - 256.0f * e);
    Quad(nullptr, g.player, x, 28, 128, 32, 0, 0, 128, 32, 0xFFFFFFFF, kWinBucket);
    Quad(nullptr, g.player, x + 80, 28, 128, 32, 0, 32 * (s.winner_kind + 1), 128, 32, 0xFFFFFFFF, kWinBucket);
    Quad(nullptr, g.name, static_cast<int>(368.0f + 256.0f * e), 298, 256, 32, 0, 0, 256, 32, 0xFFFFFFFF, kWinBucket);
  }
  if (t2 > 0) {
    const float a = Clamp01(2.0f * t2), b = Clamp01(2.0f * (t2 - 0.48f));
    if (a > 0 && a < 1) {
      const int x = static_cast<int>(640.0f - 1152.0f * a);
      Quad(nullptr, g.band, x, 324, 512, 144, 0, 0, 512, 128, 0xFFFFFFFF, kWinBucket);
      Rect(nullptr, x + 512, 324, 640, 144, 0xFF000000, kWinBucket);
    }
    if (b > 0) {
      const int x = static_cast<int>(-1152.0f * b);
      Rect(nullptr, x, 324, 640, 144, 0xFF000000, kWinBucket);
      Quad(nullptr, g.band, x + 640, 324, 512, 144, 512, 0, -512, 128, 0xFFFFFFFF, kWinBucket);
      Quad(nullptr, g.band_lines, 0, 328, 640, 8, 0, 0, 512, 8, 0xFFFFFFFF, kWinBucket);
      Quad(nullptr, g.band_lines, 0, 456, 640, 8, 512, 0, -512, 8, 0xFFFFFFFF, kWinBucket);
      for (int32_t mode : {3, 1}) {
        BloomEffectParams p;
        p.mode = mode;
        p.y = 324;
        p.w = 640;
        p.h = 144;
        p.shift = 1.0f;
        p.value = b;
        p.colour = 0xFF808080;
        p.bucket = kWinBucket;
        DrawBloomEffect(&p);
      }
    }
    if (t2 > 1) Rect(nullptr, 0, 28, 640, 2, White(static_cast<int32_t>(255.0f * std::min(t2 - 1.0f, 1.0f))), kWinBucket);
  }
  if (t3 > 0) {
    const int w = static_cast<int>(192.0f * EaseOut(Clamp01(t3 / 0.3f)));
    const int32_t alpha = static_cast<int32_t>(255.0f * (1.0f - Clamp01(t3 / 0.6f)));
    const int x = 384 + (192 - w) / 2;
    DrawFlashColumn(nullptr, x, w, 0xFFFFFF, alpha, kWinFlashBucket);
    if (g.queue.heads) {
      BlendMode = 6;
      DrawFlashColumn(&g.queue, x, w, 0x000000, 255, 9);
      BlendMode = 1;
      const uint32_t f = s.frames;
      for (int slot : {1, 0}) {
        const bool big = slot == 1;
        int x0 = static_cast<int>(big ? -static_cast<float>(f) : -0.5f * static_cast<float>(f));
        while (x0 + 800 < 0) x0 += 800;
        for (int tx = x0; tx < 640; tx += 800) {
          Quad(&g.queue, g.waves[static_cast<size_t>(slot)], tx, big ? 64 : 160, 800, big ? 320 : 160, 0, 0, 512,
               big ? 256 : 128, 0x80FFFFFF, 5);
        }
      }
      for (const WinParticle& p : s.particles) {
        Quad(&g.queue, g.spell, static_cast<int>(p.x), static_cast<int>(p.y), 512, 32, 0, 32 * static_cast<int>(p.kind),
             512, 32, 0x80FFFFFF, 5);
      }
      if (t4 > 0) {
        const int w = Width(g.chara_red), h = Height(g.chara_red);
        const int x2 =
            static_cast<int>(static_cast<float>(640 - w) / 2.0f - 96.0f - 480.0f * EaseIn(1.0f - q1) + 32.0f * EaseOut(q2));
        BlendMode = 2;
        Quad(&g.queue, g.chara_red, x2, 0, w, h, 0, 0, w, h, 0xFFFFFFFF, 7);
        BlendMode = 1;
      }
      BlendMode = 6;
      Rect(&g.queue, 0, 0, 640, 480, 0, 0);
      BlendMode = 1;
      Rect(&g.queue, 0, 0, 640, 480, 0xFF000000, 0);
    }
  }
  if (g.queue.heads && g_pD3DDevice) {
    D3DLock device;
    gpu::Surface* saved[3];
    SaveRenderTargets(saved);
    if (g.target) SetRenderTargetD3D(g.target);
    g_pD3DDevice->SetRenderTarget(1, nullptr);
    g_pD3DDevice->SetRenderTarget(2, nullptr);
    GrpExecuteQueue(&g.queue);
    RestoreRenderTargets(saved);
    ReleaseSavedRenderTargets(saved);
  }
  if (g.queue.heads) GrpResetQueue(&g.queue);
  if (t3 > 0 && g.target) {
    Quad(nullptr, g.target, 0, 0, 640, 480, 0, 0, 640, 480, White(static_cast<int32_t>(255.0f * Clamp01(t3 / 0.7f))),
         kWinTargetBucket);
  }
  FilterMode = 1;
}

void MakeWinQuoteTextures(const WinQuoteRecord& record) {
  ReleaseWinQuoteTextures();
  Quote.text = ExtractTextLine(record.text, 1);
  // The texture is made from the quote as written: its readings go into the lower half,
  // which the reading strips draw from.
  Quote.texture = MakeTextTexture(&FontImageSmall, record.text, kQuoteTextureWidth, 32, 512, &FontImageSmall);
  Quote.icons = LoadTexture(".\\grp\\FontEx00");
}

void ReleaseWinQuoteTextures() {
  Quote.text.reset();
  Release(&Quote.texture);
  Release(&Quote.icons);
}

void PlayWinVoice(const WinQuoteRecord& record) {
  if (S().voice_started) return;
  SetBgmVolumeTemp(CurrentBgmVolume - static_cast<int32_t>(static_cast<float>(CurrentBgmVolume) * -0.5f));
  const std::string path = std::string(kWinVoiceFolder) + record.voice;
  PlayVoiceFile(path.c_str());
  S().voice_started = 1;
}

int DrawWinQuoteText(const WinQuoteRecord& record) {
  (void)record;
  const int32_t r = S().reveal;
  if (r == 0 || !Quote.text) return 0;
  FontHeader large;
  const int p = ReadFontHeader(&FontImageLarge, &large) ? large.width * 85 / 100 : 20;
  const std::string text = Quote.text.get();
  int x = 80, y = 338, line = 0, column = 0, drawn = 0, total = 0;
  for (size_t i = 0; i + 1 < text.size() + 1; i += 2, ++total) {
    if (i >= text.size()) break;
    const uint8_t a = static_cast<uint8_t>(text[i]), b = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    const int index = static_cast<int>(i / 2);
    if (r / 2 < index) continue;
    ++drawn;
    const uint32_t colour = White(std::min((r - 2 * index) * 8, 255));
    const uint32_t shadow = colour & 0xFF000000;
    if (a == 0x81 && b == 0xA1) {
      y += 30;
      ++line;
      x = 80;
      column = 0;
      continue;
    }
    if (a == 0x87 && b >= 0x40 && b <= 0x44) {
      static constexpr int kIcon[5][2] = {{0, 0}, {0, 32}, {64, 0}, {64, 32}, {64, 64}};
      const int n = b - 0x40;
      Quad(nullptr, Quote.icons, x - 64 + p, y, 64, 32, kIcon[n][0], kIcon[n][1], 64, 32, colour,
           n == 0 ? kQuoteBucket : kIconLayerBucket);
    } else if (a == 0x81 && b == 0xDD) {
      Quad(nullptr, Quote.icons, x, y + 4, 22, 22, 0, 64, 32, 32, colour, kQuoteBucket);
    } else {
      Quad(nullptr, Quote.texture, x, y + 4, 22, 22, 32 + 24 * column, 24 * line, 24, 24, colour, kQuoteBucket);
      Quad(nullptr, Quote.texture, x + 1, y + 5, 22, 22, 32 + 24 * column, 24 * line, 24, 24, shadow, kQuoteShadowBucket);
    }
    x += p;
    ++column;
  }
  // The readings of each line the reveal has passed, as one strip; the line in progress
  // only as wide as its characters so far.
  for (int j = 0; j <= line; ++j) {
    const int width = j < line ? kQuoteTextureWidth : p * column;
    if (width <= 0) continue;
    Quad(nullptr, Quote.texture, 48, 335 + 30 * j, width, 22, 0, kQuoteReadingRow + 24 * j, width, 24, White(255),
         kQuoteBucket);
  }
  return drawn >= total ? 1 : 0;
}

namespace {

bool OnePlayerMode() {
  return GameMode == kGameModeArcade || GameMode == kGameModeVersusCpu || GameMode == kGameModeCpuVersusCpu;
}

}  // namespace

int32_t PrepareWinQuote() {
  const bool winner = RoundWinner != kNoRoundWinner;
  const size_t side = RoundWinner & 1u;
  LoadWinQuotes(KoCharaNo, winner && SideProgress[side].ex_flag == 1);
  WinQuoteContext context;
  context.game_mode = GameMode;
  context.defeated = WinScreenLoserCharaNo;
  context.local_won = MatchLoserFlag == 0;
  int32_t quote = 0;
  if (GameMode & (kGameModePartnerBit | kGameModeTagBit)) {
    quote = PickWinQuote(WinQuotes, context, nullptr);
  } else {
    S().winner_kind = OnePlayerMode() && RoundWinner != LocalPlayerSide ? kWinnerCpu : static_cast<int32_t>(side);
    uint8_t* counters =
        S().winner_kind == kWinnerCpu ? nullptr : SideProgress[static_cast<size_t>(S().winner_kind)].match_record.data();
    quote = PickWinQuote(WinQuotes, context, counters);
  }
  MakeWinQuoteTextures(WinQuotes.records[static_cast<size_t>(std::clamp(quote, 0, kWinQuoteMax - 1))]);
  return quote;
}

void SetWinScreenInfo(int32_t quote_index) {
  if (RoundWinner == kNoRoundWinner) return;
  WinScreenState& s = S();
  const int32_t side = RoundWinner & 1;
  if (GameMode == kGameModeVersus || GameMode == kGameModeVersusCpu || GameMode == kGameModeCpuVersusCpu) {
    s.winner_kind = side;
  } else if (GameMode == kGameModeArcade) {
    s.winner_kind = RoundWinner != LocalPlayerSide ? kWinnerCpu : side;
  } else {
    return;
  }
  s.winner_chara = KoCharaNo;
  s.pose = WinQuotes.records[static_cast<size_t>(std::clamp(quote_index, 0, kWinQuoteMax - 1))].pose;
}

int DrawWinnerDemo(int32_t kind, int32_t quote_index, bool animating) {
  if (kind == 2) return 1;
  if (animating) StepWinScreen();
  DrawWinScreen();
  int result = 1;
  if (kind == 0) {
    const WinQuoteRecord& record = WinQuotes.records[static_cast<size_t>(std::clamp(quote_index, 0, kWinQuoteMax - 1))];
    if (S().finished) {
      if (animating) ++S().reveal;
      PlayWinVoice(record);
    }
    result = DrawWinQuoteText(record);
  }
  const float blur = DrawBgPointBlur();
  DrawBg(1.0f - blur);
  const int32_t alpha = static_cast<int32_t>((1.0f - std::min(2.0f * S().seconds, 1.0f)) * 255.0f);
  if (alpha > 0 && FrameTextures[0]) {
    const TextureHandle frame = FrameTextures[0];
    Quad(nullptr, frame, 0, 0, 640, 480, 0, 0, Width(frame), Height(frame), White(alpha), kLastFrameBucket);
  }
  return result;
}
