// The VS demo's pictures, clocks and drawing.
#include "scenes/VSDemo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillkit/Dshowtool.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "media/EffectPrim.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/ScreenPictures.h"

std::array<VSDemoEntryRecord, 4> VSDemoEntry;
VSDemoGraphics VSDemoPictures;
VSDemoState VSDemo;
uint32_t VSDemoFinished = 0;

namespace {

constexpr char kFolder[] = ".\\grp\\vsdemo_KV\\";
constexpr char kMovie[] = ".\\dat\\dat_m_vs.d";
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kLayerDelay = 4.0f;
constexpr int kPanelW = 256, kPanelH = 512;
constexpr uint32_t kPanelBuckets = 10, kPanelCommands = 64;
constexpr int kEaseOut = 1, kEaseInOut = 3;
constexpr uint8_t kBlendAlpha = 1, kBlendMask = 6;

constexpr VSDemoWindow kFlash{0.5f, 0.8f};
constexpr VSDemoWindow kPortrait{0.7f, 3.5f};
constexpr VSDemoWindow kInfo{0.0f, 4.5f};
constexpr VSDemoWindow kFirstStreak{0.0f, 1.0f};
constexpr VSDemoWindow kCutIn{0.4f, 4.0f};
constexpr VSDemoWindow kSecondStreak{4.1f, 1.0f};
constexpr float kStreakAngle = 3.40339f;  // 195 degrees

VSDemoGraphics& G() { return VSDemoPictures; }

TextureHandle LoadFormatted(const char* folder, const char* format, int number) {
  char name[260];
  std::snprintf(name, sizeof name, format, folder, number);
  return LoadTexture(name);
}

TextureHandle LoadFormatted2(const char* folder, const char* format, int a, int b) {
  char name[260];
  std::snprintf(name, sizeof name, format, folder, a, b);
  return LoadTexture(name);
}

int PictureNumber(const VSDemoEntryRecord& e) {
  return e.hidden ? kHiddenPictureNumber : static_cast<int>(e.character);
}

uint32_t SilhouetteOr(const VSDemoEntryRecord& e, int alpha) { return AlphaByteColour(alpha, e.hidden ? 0 : 0xFFFFFF); }

void Quad(GrpDrawQueue* q, TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour,
          uint32_t bucket) {
  GrpDrawTexQuad(q, t, x, y, w, h, u, v, tw, th, colour, 0, bucket);
}

void QueueStreak(GrpDrawQueue* q, int panel, float seconds) {
  const float d = 2200.0f * seconds;
  const float dx = std::sin(kStreakAngle) * d;
  const float dy = -std::cos(kStreakAngle) * d;
  const float x = panel == 0 ? 128.0f + dx : 128.0f - dx;
  const float y = panel == 0 ? dy : 480.0f - dy;
  const float rot = panel == 0 ? 285.0f : 105.0f;
  GrpDrawRotSprite(q, G().streak, static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y)), 0.0f,
                   1024.0f, 256.0f, 0.0f, 128.0f, 0, 0, 512, 256, 0.0f, 0.0f, rot, 0xFFFFFFFF, 0, 8);
}

}  // namespace

void SetVSDemoPlayers(int32_t hidden_side) {
  int32_t table[4];
  GetSideSlotTable(table);
  for (int p = 0; p < kVSDemoPositions; ++p) {
    int32_t record = table[p];
    if (record < 0 || record >= kBattleSlotCount) record = 0;
    const PlayerSetupRecord& r = g_PlayerSetup[static_cast<size_t>(record)];
    VSDemoEntryRecord& e = VSDemoEntry[static_cast<size_t>(p)];
    e.character = g_PlayerSetup[static_cast<size_t>(p)].data_mode == 1 ? 1u : static_cast<uint32_t>(r.character);
    e.hidden = p == hidden_side ? 1u : 0u;
    e.palette = r.palette;
    e.style = r.style;
  }
}

void StartVSDemo() {
  VSDemoFinished = 0;
  StopBgm();
  VSDemoGraphics& g = G();
  // Cut-ins: the panels render into their own targets so that their mask shapes only them.
  for (int p = 0; p < kVSDemoPositions; ++p) {
    VSDemoPanel& panel = g.panels[static_cast<size_t>(p)];
    const VSDemoEntryRecord& e = VSDemoEntry[static_cast<size_t>(p)];
    {
      D3DLock device;
      if (!panel.queue.heads) GrpCreateQueue(&panel.queue, kPanelBuckets, kPanelCommands);
      if (g_pD3DDevice && !panel.target) panel.target = CreateRenderTargetTexture(kPanelW, kPanelH, kFmtA8R8G8B8);
    }
    panel.cut_in = LoadFormatted(".\\grp\\vsdemo_KV\\vs_cut\\", "%svs_cut%02d", static_cast<int>(e.character));
    panel.mask = LoadFormatted(kFolder, "%svs_mask%02d", p);
  }
  g.streak = LoadFormatted(kFolder, "%svs_black%02d", 0);
  g.panel_bg = LoadFormatted(kFolder, "%svs_cutbg%02d", 0);
  for (int p = 0; p < kVSDemoPositions; ++p) {
    const auto i = static_cast<size_t>(p);
    const VSDemoEntryRecord& e = VSDemoEntry[i];
    g.portrait[i] = LoadFormatted(".\\grp\\c_sel_KV\\Chara\\", "%scsel_c%02d", static_cast<int>(e.character));
    g.flash[i] = LoadFormatted(".\\grp\\vsdemo_KV\\vs_flash\\", "%svs_fl%02d", static_cast<int>(e.character));
    g.banner[i] = LoadFormatted(".\\grp\\vsdemo_KV\\vs_name00\\", "%svs_name00_%02d", PictureNumber(e));
  }
  g.bar = LoadFormatted(kFolder, "%svs_ber%02d", 0);
  g.style_sheet = LoadFormatted(kFolder, "%svs_style%02d", 0);
  g.colour_sheet = LoadFormatted(kFolder, "%svs_color%02d", 0);
  for (int p = 0; p < kVSDemoPositions; ++p) {
    const auto i = static_cast<size_t>(p);
    const VSDemoEntryRecord& e = VSDemoEntry[i];
    g.name_strip[i] = LoadFormatted(".\\grp\\vsdemo_KV\\vs_name01\\", "%svs_name01_%02d", PictureNumber(e));
    g.colour_bars[i] = LoadFormatted(".\\grp\\vsdemo_KV\\vs_color\\", "%svs_chcolor%02d", static_cast<int>(e.character));
    const int set = e.hidden ? 0 : static_cast<int>(kVSCommandSetOfStyle[std::min<uint32_t>(e.style, 9)]);
    g.commands[i] = LoadFormatted2(".\\grp\\vsdemo_KV\\vs_command\\", "%svs_com%02d_%01d", PictureNumber(e), set);
  }
  VSDemo = VSDemoState{};
  if (OpenMovie(kMovie, 0) == 1) CreateMovieTextures(&g.movie);
}

void QueueVSDemoCutIns(float t) {
  VSDemoGraphics& g = G();
  for (VSDemoPanel& panel : g.panels) {
    if (!panel.queue.heads) continue;
    GrpResetQueue(&panel.queue);
    BlendMode = kBlendMask;
    GrpDrawColorRect(&panel.queue, 0, 0, kPanelW, kPanelH, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0);
    Quad(&panel.queue, panel.mask, 0, 0, kPanelW, kPanelH, 0, 0, kPanelW, kPanelH, 0xFF000000, 9);
    BlendMode = kBlendAlpha;
  }
  const float c = t - kLayerDelay;
  if (c < 0.0f) return;
  for (int p = 0; p < kVSDemoPositions; ++p) {
    VSDemoPanel& panel = g.panels[static_cast<size_t>(p)];
    if (!panel.queue.heads) continue;
    for (const VSDemoWindow* streak : {&kFirstStreak, &kSecondStreak}) {
      if (streak->Holds(c)) QueueStreak(&panel.queue, p, c - streak->start);
    }
    if (!kCutIn.Holds(c)) continue;
    const float f = (c - kCutIn.start) / kCutIn.length;
    Quad(&panel.queue, g.panel_bg, 0, 0, kPanelW, kPanelH, 0, 0, kPanelW, kPanelH, 0xFFFFFFFF, 1);
    const uint32_t colour = VSDemoEntry[static_cast<size_t>(p)].hidden ? 0xFF000000 : 0xFFFFFFFF;
    if (p == 0) {
      Quad(&panel.queue, panel.cut_in, 0, static_cast<int>(-32.0f * f), kPanelW, kPanelH, 0, 0, kPanelW, kPanelH,
           colour, 2);
    } else {
      Quad(&panel.queue, panel.cut_in, 0, static_cast<int>(32.0f * f - 32.0f), kPanelW, kPanelH, kPanelW, 0, -kPanelW,
           kPanelH, colour, 2);
    }
  }
}

void UpdateVSDemo() {
  VSDemoState& s = VSDemo;
  QueueVSDemoCutIns(s.t);
  s.portrait_clock = s.t;
  s.info_clock = s.t - kLayerDelay;
  s.cut_in_clock = s.t - kLayerDelay;
  const MovieTexturePair& movie = G().movie;
  if (movie.target && IsMoviePlaying()) {
    const float position = static_cast<float>(GetMoviePosition());
    s.t = position >= 0.0f ? position : s.t + kFrame;
  } else if (movie.target) {
    s.t = kVSDemoEnd;
  } else {
    s.t = s.t + kFrame;
  }
  if (s.t >= kVSDemoEnd) VSDemoFinished = 1;
}

void RenderVSDemoPanels() {
  VSDemoGraphics& g = G();
  if (g_pD3DDevice) {
    D3DLock device;
    gpu::Surface* saved[3];
    SaveRenderTargets(saved);
    for (VSDemoPanel& panel : g.panels) {
      if (!panel.queue.heads) continue;
      SetRenderTargetD3D(panel.target);
      g_pD3DDevice->SetRenderTarget(1, nullptr);
      g_pD3DDevice->SetRenderTarget(2, nullptr);
      GrpExecuteQueue(&panel.queue);  // takes the queue lock inside the device lock
    }
    RestoreRenderTargets(saved);
    ReleaseSavedRenderTargets(saved);
  }
  for (VSDemoPanel& panel : g.panels) {
    if (panel.queue.heads) GrpResetQueue(&panel.queue);
  }
  Quad(nullptr, g.panels[0].target, 0, 0, kPanelW, kPanelH, 0, 0, kPanelW, kPanelH, 0xFFFFFFFF, kVSPanelBucket);
  Quad(nullptr, g.panels[1].target, 384, 0, kPanelW, kPanelH, 0, 0, kPanelW, kPanelH, 0xFFFFFFFF, kVSPanelBucket);
}

void DrawVSDemoPortraits() {
  const VSDemoGraphics& g = G();
  const float clock = VSDemo.portrait_clock;
  if (clock < 0.0f) return;
  for (int p = 0; p < kVSDemoPositions; ++p) {
    const auto i = static_cast<size_t>(p);
    const VSDemoEntryRecord& e = VSDemoEntry[i];
    if (kFlash.Holds(clock)) {
      const float f = (clock - kFlash.start) / kFlash.length;
      const int shift = static_cast<int>(96.0f * f);
      const int alpha = f < 0.1f ? static_cast<int>(255.0f * f / 0.1f)
                                 : static_cast<int>(255.0f * (1.0f - (f - 0.1f) / 0.9f));
      if (p == 0) {
        Quad(nullptr, g.flash[i], -shift, 0, 512, 512, 0, 0, 512, 512, SilhouetteOr(e, alpha), 50);
      } else {
        Quad(nullptr, g.flash[i], 128 + shift, 0, 512, 512, 512, 0, -512, 512, SilhouetteOr(e, alpha), 50);
      }
    }
    if (!kPortrait.Holds(clock)) continue;
    const float f = (clock - kPortrait.start) / kPortrait.length;
    {
      const int drift = static_cast<int>(32.0f * f);
      int slide = 172, alpha = 255;
      if (f < 0.1f) {
        const float ease = EaseCurve(kEaseInOut, f / 0.1f);
        slide = static_cast<int>(std::min(172.0f * ease, 172.0f));
        alpha = static_cast<int>(255.0f * ease);
      }
      if (f >= 0.9f) alpha = static_cast<int>(255.0f * (1.0f - (f - 0.9f) / 0.1f));
      if (p == 0) {
        Quad(nullptr, g.portrait[i], 128 - slide - drift, 0, 512, 512, 0, 0, 512, 512, SilhouetteOr(e, alpha), 51);
      } else {
        Quad(nullptr, g.portrait[i], slide + drift, 0, 512, 512, 512, 0, -512, 512, SilhouetteOr(e, alpha), 51);
      }
    }
    {
      const int drift = static_cast<int>(64.0f * f);
      int slide = 32, alpha = 255;
      if (f < 0.2f) {
        const float ease = EaseCurve(kEaseInOut, f / 0.2f);
        slide = static_cast<int>(std::min(32.0f * ease, 32.0f));
        alpha = static_cast<int>(255.0f * ease);
      }
      if (f >= 0.8f) alpha = static_cast<int>(255.0f * (1.0f - (f - 0.8f) / 0.2f));
      const int x = p == 0 ? slide + drift : 128 - slide - drift;
      Quad(nullptr, g.banner[i], x, p == 0 ? 16 : 416, 512, 48, 0, 0, 512, 48, AlphaByteColour(alpha), 52);
    }
  }
}

VSDemoSlide GetVSDemoSlideOffset(int k, float p, int position) {
  const float D = position == 0 ? -360.0f : 360.0f;
  const float u = p - 0.01f * static_cast<float>(k);
  if (u < 0.0f) return {static_cast<int32_t>(D), 0};
  if (u < 0.1f) return {static_cast<int32_t>((1.0f - EaseCurve(kEaseInOut, u / 0.1f)) * D), 255};
  if (u < 0.9f) return {0, 255};
  const float w = std::clamp((u - 0.9f) / 0.05f, 0.0f, 1.0f);
  const float e = EaseCurve(kEaseOut, w);
  return {static_cast<int32_t>(-e * D), std::clamp(255 - static_cast<int32_t>(255.0f * e), 0, 255)};
}

void DrawVSDemoInfo() {
  const VSDemoGraphics& g = G();
  const float clock = VSDemo.info_clock;
  if (!kInfo.Holds(clock)) return;
  const float progress = clock / kInfo.length;
  for (int p = 0; p < kVSDemoPositions; ++p) {
    const auto i = static_cast<size_t>(p);
    const VSDemoEntryRecord& e = VSDemoEntry[i];
    const int B = p == 0 ? -128 : 256, Y = p == 0 ? 324 : 32, A = p == 0 ? 120 : 40;
    const int S = p == 0 ? 0 : -128, C = p == 0 ? 160 : 80;
    const VSDemoSlide o0 = GetVSDemoSlideOffset(0, progress, p);
    const uint32_t c0 = AlphaByteColour(o0.alpha);
    Quad(nullptr, g.name_strip[i], o0.offset + A + B, Y, 256, 32, 0, 0, 256, 32, c0, 51);
    Quad(nullptr, g.colour_sheet, o0.offset + A + 256 + B, Y + 10, 64, 16, 0, 0, 64, 16, c0, 51);
    const int shown = static_cast<int>(e.palette) + 1;
    const int digits[2] = {shown / 10, shown % 10};
    for (int d = 0; d < 2; ++d) {
      const int n = digits[d];
      Quad(nullptr, g.colour_sheet, o0.offset + A + (d == 0 ? 300 : 314) + B, Y + 10, 16, 16, (n % 4) * 16,
           (n / 4 + 1) * 16, 16, 16, c0, 51);
    }
    const int pal = static_cast<int>(e.palette);
    Quad(nullptr, g.colour_bars[i], o0.offset + A + 226 + B, Y + 20, 128, 8, (pal / 32) * 128, (pal % 32) * 8, 128, 8,
         c0, 50);
    const VSDemoSlide o1 = GetVSDemoSlideOffset(1, progress, p);
    const uint32_t c1 = AlphaByteColour(o1.alpha);
    const int s = static_cast<int>(kVSStyleLabelOfStyle[std::min<uint32_t>(e.style, 9)]);
    Quad(nullptr, g.style_sheet, o1.offset + S + 240 + B, Y + 24, 160, 24, 0, s * 24, 160, 24, c1, 51);
    Quad(nullptr, g.style_sheet, o1.offset + S + 280 + B, Y - 26, 80, 80, (s % 3) * 80, (s / 3) * 80 + 96, 80, 80, c1,
         51);
    const VSDemoSlide o2 = GetVSDemoSlideOffset(2, progress, p);
    Quad(nullptr, g.bar, o2.offset + B, Y + 44, 512, 8, 0, 0, 512, 8, AlphaByteColour(o2.alpha), 50);
    for (int j = 0; j < 4; ++j) {
      const VSDemoSlide o = GetVSDemoSlideOffset(3 + j, progress, p);
      Quad(nullptr, g.commands[i], o.offset + C - 5 * j + B, Y + 52 + 20 * j, 512, 20, 0, 20 * j, 512, 20,
           AlphaByteColour(o.alpha), 51);
    }
  }
}

void ReleaseVSDemoCutIns() {
  VSDemoGraphics& g = G();
  for (VSDemoPanel& panel : g.panels) {
    if (panel.queue.heads) GrpFreeQueue(&panel.queue);
    panel.queue = GrpDrawQueue{};
    ReleasePicture(&panel.target);
    ReleasePicture(&panel.cut_in);
    ReleasePicture(&panel.mask);
  }
  ReleasePicture(&g.streak);
  ReleasePicture(&g.panel_bg);
}

void ReleaseVSDemoPortraits() {
  VSDemoGraphics& g = G();
  ReleasePictures(g.portrait.data(), kVSDemoPositions);
  ReleasePictures(g.flash.data(), kVSDemoPositions);
  ReleasePictures(g.banner.data(), kVSDemoPositions);
}

void StepVSDemoFrame() {
  UpdateVSDemo();
  if (VSDemoPictures.movie.target) UpdateMovieTexture(&VSDemoPictures.movie, 0);
  RenderVSDemoPanels();
  DrawVSDemoPortraits();
  DrawVSDemoInfo();
}

void ReleaseVSDemo() {
  ReleaseVSDemoCutIns();
  ReleaseVSDemoPortraits();
  ReleaseVSDemoInfoGraphics();
  ReleaseMovieTexture(&VSDemoPictures.movie);
}

void ReleaseVSDemoInfoGraphics() {
  VSDemoGraphics& g = G();
  ReleasePicture(&g.bar);
  ReleasePicture(&g.style_sheet);
  ReleasePicture(&g.colour_sheet);
  ReleasePictures(g.name_strip.data(), kVSDemoPositions);
  ReleasePictures(g.colour_bars.data(), kVSDemoPositions);
  ReleasePictures(g.commands.data(), kVSDemoPositions);
}
