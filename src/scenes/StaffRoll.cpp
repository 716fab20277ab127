// The staff roll's layout, clock and drawing.
#include "scenes/StaffRoll.h"

#include <algorithm>
#include <cstring>

#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "media/EffectPrim.h"
#include "scenes/ScreenPictures.h"

// Scrolls a table of strips read from a layout text, waits, shows a logo and fades to white.
// UpdateStaffRoll advances the clock and takes input; DrawStaffRoll draws but also makes the moves
// from scrolling to waiting to logo, so both must run each frame. The caller sets StaffRollInput
// and StaffRollEndAllowed and watches StaffRollFinished. ResetStaffRoll clears the line table too,
// so it belongs before LoadStaffRoll, not after.
StaffRollState StaffRoll;
uint32_t StaffRollLogoShown = 0;
uint32_t StaffRollInput = 0;
uint32_t StaffRollEndAllowed = 0;
uint32_t StaffRollFinished = 0;

namespace {

constexpr char kFolder[] = ".\\grp\\ending\\";
constexpr char kLayout[] = ".\\grp\\ending\\staffroll.txt";
constexpr float kFramesPerSecond = 60.0f;
constexpr float kWaitSeconds = 8.0f;
constexpr float kFadeDelay = 6.0f;
constexpr float kOverlayStep = 0.01f;
constexpr float kGoneAbove = -128.0f;
constexpr uint32_t kLineBucket = 0x200, kDimBucket = 0x263, kLogoBucket = 0x264, kWhiteBucket = 0x265;

std::array<TextureHandle, kStaffRollPages> Pages{};
TextureHandle Logo = nullptr;

int32_t Alpha255(float a) { return static_cast<int32_t>(255.0f * a); }
void Fill(uint32_t colour, uint32_t bucket) {
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, colour, colour, colour, colour, bucket);
}

void ReadLayout(CIniFile& ini) {
  StaffRollState& s = StaffRoll;
  s.lines.fill(StaffRollLine{});
  if (!ini.IsOpen() || !ini.SelectSection("Data")) return;
  char key[64];
  if (ini.SelectSectionAt(0)) {
    while (ini.NextKey(key, sizeof key)) {
      if (std::strcmp(key, "Speed") == 0) s.speed = ini.GetFloat(1.0f);
    }
  }
  int used = 0;
  // Section 0 gave the speed; each later one gives a strip. Stopping at 199 strips leaves page -1
  // in the last slot. A section without TPage also gets page -1, and drawing ends there.
  for (uint32_t section = 1; used < kStaffRollLineSlots - 1 && ini.SelectSectionAt(section); ++section) {
    StaffRollLine line{};
    line.page = -1;
    while (ini.NextKey(key, sizeof key)) {
      if (std::strcmp(key, "TPage") == 0) line.page = ini.GetInt(-1);
      else if (std::strcmp(key, "TexV") == 0) line.texel_top = ini.GetInt(0);
      else if (std::strcmp(key, "TexH") == 0) line.height = ini.GetInt(0);
      else if (std::strcmp(key, "NextYPos") == 0) line.next = ini.GetInt(0);
      else if (std::strcmp(key, "XShift") == 0) line.x_shift = ini.GetInt(0);
    }
    s.lines[static_cast<size_t>(used++)] = line;
  }
}

// The mark taken here is the time from which both logo fades are measured.
void EnterLogo() {
  StaffRoll.state = kStaffRollLogo;
  StaffRollLogoShown = 1;
  StaffRoll.mark = StaffRoll.clock;
}

}  // namespace

void ResetStaffRoll() {
  StaffRoll = StaffRollState{};
  StaffRollLogoShown = StaffRollEndAllowed = StaffRollFinished = 0;
}

void ReadStaffRollLayout(const char* text) {
  CIniFile ini;
  ini.OpenText(text);
  ReadLayout(ini);
}

void LoadStaffRoll() {
  ReleaseStaffRoll();
  LoadNumberedPictures(Pages.data(), kStaffRollPages, kFolder, "%sed_staff%02d");
  Logo = LoadTexture(".\\grp\\ending\\ed_stafflogo");
  CIniFile ini;
  ini.Open(kLayout);
  ReadLayout(ini);
}

void ReleaseStaffRoll() {
  ReleasePictures(Pages.data(), kStaffRollPages);
  ReleasePicture(&Logo);
}

void UpdateStaffRoll() {
  StaffRollState& s = StaffRoll;
  // Fast forward counts 16 frames per call. The scroll, the wait and the fades follow this clock,
  // while the overlay below keeps its step of 0.01 per call.
  s.frame += (StaffRollInput & kStaffRollFastForward) ? 16 : 1;
  s.clock = static_cast<float>(s.frame) / 60.0f;
  if (s.overlay < s.overlay_target) s.overlay = std::min(s.overlay + kOverlayStep, s.overlay_target);
  else if (s.overlay > s.overlay_target) s.overlay = std::max(s.overlay - kOverlayStep, s.overlay_target);
  if (StaffRollInput & kStaffRollSkip) {
    // The first skip jumps to the logo. A later one sets the mark at least 6 seconds back, so the
    // white fade is due now; min keeps an older mark from moving forward.
    if (StaffRollLogoShown == 0) EnterLogo();
    else s.mark = std::min(s.mark, s.clock - kFadeDelay);
  }
  // Input lasts for one call, so the caller sets it again for each frame a key is held.
  StaffRollInput = 0;
  // Speed is in pixels per 60th of a second, the clock in seconds.
  s.offset = s.clock * kFramesPerSecond * s.speed;
}

void DrawStaffRoll() {
  StaffRollState& s = StaffRoll;
  switch (s.state) {
    case kStaffRollScrolling: {
      float y = 480.0f - s.offset;
      float lowest = -30000.0f;
      for (const StaffRollLine& line : s.lines) {
        if (line.page == -1) break;
        const int top = static_cast<int>(y);
        // A strip off the screen, or with a page outside 0 to 9, is not drawn but still moves y
        // on.
        if (line.page >= 0 && line.page < kStaffRollPages && top + line.height >= 0 && top < 480) {
          GrpDrawTexQuad(nullptr, Pages[static_cast<size_t>(line.page)], 224, top, 512, line.height, 0,
                         line.texel_top, 512, line.height, 0xFFFFFFFF, 0, kLineBucket);
        }
        y += static_cast<float>(line.next);
        lowest = std::max(lowest, y);
      }
      // An empty table counts as scrolled out. Until the caller allows the end, the state stays at
      // scrolling even with nothing left to see.
      if ((lowest <= kGoneAbove || s.lines[0].page == -1) && StaffRollEndAllowed) {
        s.state = kStaffRollWaiting;
        s.mark = s.clock;
        s.overlay_target = 0.0f;
      }
      break;
    }
    case kStaffRollWaiting:
      if (s.clock >= s.mark + kWaitSeconds) EnterLogo();
      break;
    case kStaffRollLogo: {
      const float a = GetFadeRate(s.clock, s.mark, 1.0f, 0);
      const uint32_t logo = AlphaByteColour(Alpha255(a), 0xFFFFFF);
      // Both cuts of the logo picture are centred on x 320: 184 + 272 / 2 here and 232 + 176 / 2
      // below.
      GrpDrawTexQuad(nullptr, Logo, 184, 128, 272, 80, 176, 320, 272, 80, logo, 0, kLogoBucket);
      GrpDrawTexQuad(nullptr, Logo, 232, 240, 176, 128, 0, 320, 176, 128, logo, 0, kLogoBucket);
      Fill(AlphaByteColour(static_cast<int32_t>(128.0f * a), 0), kDimBucket);
      const float b = GetFadeRate(s.clock, s.mark + kFadeDelay, 1.0f, 0);
      if (Alpha255(b) != 0) Fill(AlphaByteColour(Alpha255(b), 0xFFFFFF), kWhiteBucket);
      if (b == 1.0f) StaffRollFinished = 1;
      break;
    }
    default:
      break;
  }
  Fill(AlphaByteColour(Alpha255(s.overlay), 0), kLineBucket);
}
