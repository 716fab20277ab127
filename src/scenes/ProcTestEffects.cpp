// The effect tests of the process-test scene. Each loads at most two pictures and uses the
// shared particle list; one release serves them all.
#include "scenes/ProcTestEffects.h"

#include <algorithm>
#include <array>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "media/EffectPrim.h"
#include "media/Particle.h"
#include "media/SysFont.h"
#include "scenes/ScreenPictures.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"

NormalAngleTestState NormalAngleTest;

namespace {

constexpr char kPictureA[] = ".\\grp\\ending\\ed_bg\\ed_chaBG03_00";
constexpr char kPictureB[] = ".\\grp\\ending\\ed_bg\\ed_chaBG20c_00";
constexpr char kWaterDrop[] = ".\\grp\\_NewFx\\WaterDrop00";
constexpr char kExFade[] = ".\\grp\\EXFADE08";
constexpr char kStoryWindow[] = ".\\story\\window\\st_win00";
constexpr char kSmoke[] = ".\\grp\\_test\\sm_04";
constexpr char kSpark[] = ".\\grp\\system\\eff00";

constexpr int32_t kScreenW = 640, kScreenH = 480;
constexpr uint32_t kPictureBucket = 1;
constexpr uint32_t kOverlayBucket = 2;
constexpr uint32_t kEffectBucket = 3;
constexpr int32_t kFadeLayer = 100;
constexpr int16_t kTextBucket = 900;
constexpr int32_t kPointerSpeed = 4;
constexpr float kDropPower = 24.0f;  // the deflection at the rim, in pixels
constexpr uint32_t kWhite = 0xFFFFFFFF;

std::array<TextureHandle, 2> Pictures{};
uint32_t Frame = 0;
CScreenFadeDrraw Fade;
int32_t FadeRound = 0;
int32_t CentreX = 0, CentreY = 0;  // the blur centre, the smoke emitter

uint32_t Draw(uint32_t n) { return static_cast<uint32_t>(RandNext()) % n; }
int32_t DrawCoordinate(int32_t n) { return static_cast<int32_t>(Draw(static_cast<uint32_t>(n))); }

// 0 up to 1 and back down over `period` frames.
float Wave(uint32_t frame, uint32_t period) {
  const uint32_t half = period / 2, f = frame % period;
  return static_cast<float>(f < half ? f : period - f) / static_cast<float>(half);
}

void LoadPictures(const char* first, const char* second) {
  Pictures = {LoadTexture(first), second ? LoadTexture(second) : nullptr};
  Frame = 0;
}

void DrawPicture(TextureHandle picture, int y, int h, uint32_t bucket) {
  if (!picture || !*picture) return;
  DrawScreenPicture(nullptr, picture, 0, y, kScreenW, h, 0, 0, (*picture)->width, (*picture)->height, kWhite, bucket);
}
void DrawBackdrop() { DrawPicture(Pictures[0], 0, kScreenH, kPictureBucket); }

void EndEffectTest() {
  ClearParticles(&ParticleList);
  ReleasePictures(Pictures.data(), static_cast<int>(Pictures.size()));
  Fade = CScreenFadeDrraw{};
}

// ---- screen fades: out and in, to black and then to white, each of a random length ----
void StartFade() {
  const bool out = FadeRound % 2 == 0;
  const int32_t level = (FadeRound / 2) % 2 ? 255 : 0;
  Fade.active = 1;
  Fade.red = Fade.green = Fade.blue = level;
  Fade.start_alpha = out ? 0 : 255;
  Fade.alpha_change = out ? 255 : -255;
  Fade.duration = 30 + DrawCoordinate(61);
  Fade.elapsed = 0;
}
void SetUpFade() {
  LoadPictures(kPictureA, nullptr);
  FadeRound = 0;
  StartFade();
}
bool StepFade(const ProcTestInput&) {
  CounterStep(&Fade);
  if (CounterIsDone(Fade)) {
    ++FadeRound;
    StartFade();
  }
  DrawBackdrop();
  DrawScreenFade(&Fade, kFadeLayer);
  return true;
}

// ---- the normal-angle effect: a water drop under the pointer, or drops as particles ----
constexpr std::array<const char*, kNormalAngleModes> kModeLabels = {
    "1)MOUSEPOINT", "2)MOUSEPOINT Particle", "3)Random Particle10", "4)Random Particle100", "5)Random Particle256"};
constexpr std::array<uint32_t, kNormalAngleModes> kRandomDrops = {0, 0, 10, 100, 256};

// A drop at (x, y) `t` of the way through its life: it widens, turns and fades.
void DrawDrop(int32_t x, int32_t y, float t) {
  NormalAngleParams p;
  p.centre_x = x;
  p.centre_y = y;
  p.w = p.h = static_cast<int32_t>(64.0f + 96.0f * t);
  p.power = kDropPower * (1.0f - t);
  p.angle = t;
  p.normal_map = Pictures[1];
  p.colour = AlphaColour(1.0f - t);
  p.bucket = kEffectBucket;
  DrawNormalAngleEffect(&p);
}

class CWaterDropParticle final : public CParticlePrim {
 public:
  void Draw() override {
    DrawDrop(static_cast<int32_t>(origin_x + offset_x), static_cast<int32_t>(origin_y + offset_y),
             lifetime != 0 ? age / lifetime : 1.0f);
  }
};

void AddDrop(int32_t x, int32_t y) {
  auto* drop = new CWaterDropParticle;
  drop->origin_x = static_cast<float>(x);
  drop->origin_y = static_cast<float>(y);
  drop->lifetime = static_cast<float>(30 + Draw(31));
  SetParticleDirection(drop, static_cast<float>(Draw(360)), 0.5f);
  AddParticle(drop);
}

// Numpad digits: 4 and 6 move across, 8 and 2 up and down, the corners both ways.
void MovePointer(uint8_t digit) {
  if (digit < 1 || digit > 9) return;
  NormalAngleTestState& s = NormalAngleTest;
  const int32_t dx = (digit - 1) % 3 - 1, dy = digit <= 3 ? 1 : (digit >= 7 ? -1 : 0);
  s.x = std::clamp(s.x + dx * kPointerSpeed, 0, kScreenW);
  s.y = std::clamp(s.y + dy * kPointerSpeed, 0, kScreenH);
}

void SetUpNormalAngle() {
  LoadPictures(kPictureB, kWaterDrop);
  NormalAngleTest = NormalAngleTestState{};
  NormalAngleTest.x = DrawCoordinate(kScreenW);
  NormalAngleTest.y = DrawCoordinate(kScreenH);
}
bool StepNormalAngle(const ProcTestInput& input) {
  NormalAngleTestState& s = NormalAngleTest;
  if (input.pressed & (1u << kButtonDecide)) {
    s.mode = (s.mode + 1) % kNormalAngleModes;
    ClearParticles(&ParticleList);
  }
  MovePointer(input.direction & 0x0F);
  ++s.frame;
  // The list moves before new drops join it, so that a kept number stays whole.
  UpdateParticles(1.0f);
  DrawBackdrop();
  if (s.mode == 0) {
    DrawDrop(s.x, s.y, Wave(s.frame, 120) * 0.5f);
  } else if (s.mode == 1) {
    if (s.frame % 4 == 0) AddDrop(s.x, s.y);
  } else {
    while (ParticleList.count < kRandomDrops[static_cast<size_t>(s.mode)]) {
      AddDrop(DrawCoordinate(kScreenW), DrawCoordinate(kScreenH));
    }
  }
  DrawParticles();
  DrawFontText(16, 12, 16, kModeLabels[static_cast<size_t>(s.mode)], 255, 255, kTextBucket, &SysFonts[0], 16, 12, 0);
  DrawFontText(16, 12, 448, "A:ModeChange B:Exit", 255, 255, kTextBucket, &SysFonts[0], 16, 12, 0);
  return true;
}

// ---- the point blur about a random centre over a picture and a fade texture ----
void SetUpPointBlur() {
  LoadPictures(kPictureA, kExFade);
  CentreX = DrawCoordinate(kScreenW);
  CentreY = DrawCoordinate(kScreenH);
}
bool StepPointBlur(const ProcTestInput&) {
  const float w = Wave(++Frame, 240);
  DrawBackdrop();
  // The fade pass draws its texture whole; without the texture it would be a white sheet.
  if (Pictures[1]) DrawFadeEffect(Pictures[1], w, kOverlayBucket);
  PointBlurParams p;
  p.w = kScreenW;
  p.h = kScreenH;
  p.centre_x = static_cast<float>(CentreX);
  p.centre_y = static_cast<float>(CentreY);
  p.power = w;
  p.value = w;
  p.colour_correction = 1.0f;
  p.bucket = kEffectBucket;
  DrawPointBlurEffect(&p);
  return true;
}

// ---- bloom over a picture and the story window band ----
constexpr int32_t kBandY = 324, kBandH = 144;
void SetUpBloom() {
  LoadPictures(kPictureB, kStoryWindow);
  Frame = Draw(180);
}
bool StepBloom(const ProcTestInput&) {
  const float w = Wave(++Frame, 180);
  DrawBackdrop();
  DrawPicture(Pictures[1], kBandY, kBandH, kOverlayBucket);
  BloomEffectParams b;
  b.y = kBandY;
  b.w = kScreenW;
  b.h = kBandH;
  b.shift = 1.0f;
  b.value = w;
  b.colour = 0xFF808080;
  b.bucket = kEffectBucket;
  for (int32_t mode : {3, 1}) {
    b.mode = mode;
    DrawBloomEffect(&b);
  }
  return true;
}

// ---- noise over a picture ----
void SetUpNoise() { LoadPictures(kPictureA, nullptr); }
bool StepNoise(const ProcTestInput&) {
  ++Frame;
  DrawBackdrop();
  NoiseEffectParams n;
  n.w = kScreenW;
  n.h = kScreenH;
  n.power = Wave(Frame, 120);
  n.value = static_cast<float>(Frame % 60) / 60.0f;
  n.bucket = kOverlayBucket;
  DrawNoiseEffect(&n);
  return true;
}

// ---- smoke: a puff every frame and a spark every eighth from one emitter ----
void AddSheetParticle(TextureHandle sheet, float degrees, float speed, float lifetime) {
  auto* p = new CParticle_Normal;
  if (sheet) ArrayAppend(&p->textures, sheet);
  p->origin_x = static_cast<float>(CentreX);
  p->origin_y = static_cast<float>(CentreY);
  p->lifetime = lifetime;
  SetParticleDirection(p, degrees, speed);
  p->accel_y = -0.01f;
  AddParticle(p);
}
void SetUpSmoke() {
  LoadPictures(kSmoke, kSpark);
  CentreX = 160 + DrawCoordinate(320);
  CentreY = 400;
}
bool StepSmoke(const ProcTestInput&) {
  ++Frame;
  UpdateParticles(1.0f);
  AddSheetParticle(Pictures[0], static_cast<float>(340 + Draw(41)), 1.0f + static_cast<float>(Draw(100)) / 100.0f, 90.0f);
  if (Frame % 8 == 0) AddSheetParticle(Pictures[1], static_cast<float>(Draw(360)), 3.0f, 30.0f);
  DrawParticles();
  return true;
}

// ---- rings: a spinning, widening ring at a random place three times a second ----
void SetUpRings() { LoadPictures(kSpark, nullptr); }
bool StepRings(const ProcTestInput&) {
  UpdateParticles(1.0f);
  if (Frame++ % 20 == 0) {
    RingParticleParams r;
    r.x = 64 + DrawCoordinate(512);
    r.y = 64 + DrawCoordinate(352);
    r.half_width = 0.05f;
    r.radius = 0.1f;
    r.texture = Pictures[0];
    r.du = r.dv = 64;
    auto* ring = new CParticle_RingTex(r);
    ring->lifetime = 60;
    ring->spin_speed = static_cast<float>(2 + Draw(6));
    ring->tilt_x = static_cast<float>(Draw(60));
    ring->growth = 0.01f;
    AddParticle(ring);
  }
  DrawParticles();
  return true;
}

}  // namespace

const ProcTestSubject kFadeTest{SetUpFade, StepFade, EndEffectTest};
const ProcTestSubject kNormalAngleTest{SetUpNormalAngle, StepNormalAngle, EndEffectTest};
const ProcTestSubject kPointBlurTest{SetUpPointBlur, StepPointBlur, EndEffectTest};
const ProcTestSubject kBloomTest{SetUpBloom, StepBloom, EndEffectTest};
const ProcTestSubject kNoiseTest{SetUpNoise, StepNoise, EndEffectTest};
const ProcTestSubject kSmokeTest{SetUpSmoke, StepSmoke, EndEffectTest};
const ProcTestSubject kParticleTest{SetUpRings, StepRings, EndEffectTest};
