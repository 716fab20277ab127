// A whole battle of the sample set, headless: the sample fighter as characters 0 and 11 on
// stage 1, loaded once by the real loader thread, then run frame by frame through the
// battle scene with the draw queue either executed on the software device or emptied
// unexecuted. A run records the hash of the shared simulation state after every frame, so
// that two runs can be compared and the first frame and field in which they part named.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/BattleState.h"
#include "fixtures/SampleBattleSession.h"
#include "shell/InputManager.h"

namespace match {

struct MatchOptions {
  int32_t seed = 20261219;
  // Frames to run; the run also ends when the battle scene is left (and at kFrameLimit).
  int frames = kFrameLimit;
  bool render = true;  // false: the queue is emptied without being executed
  bool stage_animation = true;
  // The main stream's counter and last value set aside: a recording counts the eleven seed
  // draws of every round start, its playback seeds without drawing, and nothing in the
  // battle reads either word.
  bool counter_aside = false;
  // The run begins over whatever the last run left instead of the state right after loading.
  bool from_last_battle = false;
  // Called before every frame with the frame number; sets the pads, for example.
  std::function<void(int frame)> before_frame;
  // Called after every frame's hash was taken; may change the state (and says so).
  std::function<void(int frame)> after_frame;
  // Called after every frame's scenes ran, with what the frame queued still in the queue.
  std::function<void(int frame)> with_queue;
  static constexpr int kFrameLimit = 20000;
};

// Sanitizer builds run many times slower; their long runs stop early (the intro, the round
// call and a good part of the fight still run) so that each test stays within its time.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif
// The length of a run that would be `frames` long in a normal build.
constexpr int ShortenedInSlowBuild(int frames) { return kSlowBuild ? std::min(frames, 1500) : frames; }

struct MatchTrace {
  std::vector<uint64_t> hashes;       // the shared state after each frame
  std::vector<uint32_t> draw_counts;  // the main stream's counter after each frame
  uint32_t end_scene = 0;             // the scene the battle left for; 1 while still in it
};

// The state that both network peers and a replay share: the whole battle state but the
// local player's side and that side's play-time counter, which differ between peers.
uint64_t SharedStateHash(bool counter_aside = false);
// The same state whole, to name the first field in which two runs part.
BattleSnapshot SharedSnapshot(bool counter_aside = false);

// The first frame at which the traces differ (hash or counter, or one being shorter); -1
// when they agree.
int FirstDifferentFrame(const MatchTrace& a, const MatchTrace& b);

// The golden form of a trace: per frame one line, the hash folded to 32 bits in hex (the
// counter is part of the hashed state).
std::vector<uint32_t> FoldedHashes(const MatchTrace& trace);
std::string GoldenText(const std::vector<uint32_t>& folded);
bool ParseGoldenText(const std::string& text, std::vector<uint32_t>* folded);
int FirstDifferentFrame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// The sample battle loaded once for the whole test suite.
class SampleMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::SessionSetup()); }
  static void TearDownTestSuite();
  // Loads the sample battle played as `setup` says, for the suite.
  static void OpenSession(const fixture::SessionSetup& setup);
  void SetUp() override;
  void TearDown() override;

  // One battle from the loaded state.
  MatchTrace Run(const MatchOptions& options);
  // Runs both to `frame` (included) and names the first field of the state in which they
  // differ there.
  std::string FieldDifferingAt(const MatchOptions& a, const MatchOptions& b, int frame);
  // "frame N, field F" of the first difference of two runs, or empty when they agree.
  std::string CompareRuns(const MatchOptions& a, const MatchOptions& b);

  // The raw pad state the pads give in the coming frames (pads 0 and 1).
  static std::array<RawPadState, 2>& Pads();
  // The last frame rendered on the device, 640x480 ARGB.
  static std::vector<uint32_t> FramePixels();
};

// The sample battle with side 0 played from pad 0 against the CPU: what a player meets.
class HumanMatch : public SampleMatch {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::HumanVersusCpu()); }
};

// Numpad digits and buttons of a pad, for scripting it frame by frame.
namespace pad {
constexpr uint32_t kBack = 4, kForward = 6, kDown = 2, kUp = 8, kDownBack = 1, kNeutral = 0;
constexpr uint32_t kA = 1u << 0, kB = 1u << 1, kC = 1u << 2;
// With the session's own key map raw bit 2 is both C and the start button, so a scripted C
// would pause the battle; a test that presses C maps the battle buttons to the raw bits from
// here up instead (SampleMatchButtonsAboveStart).
constexpr int kBattleBitBase = 8;
}  // namespace pad

// The sample battle with every pad's battle button i on raw bit pad::kBattleBitBase + i, the
// session's key map put back after each test.
class SampleMatchButtonsAboveStart : public SampleMatch {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace match
