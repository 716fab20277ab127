// The sample battle of the determinism suite and the scene tests.
#include "battle/SampleMatch.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "Quillkit/D3D_Tools.h"
#include "battle/BattleEnd.h"
#include "battle/BattleFixture.h"
#include "battle/SceneBattle.h"
#include "fixtures/SampleBattleSession.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace match {

namespace {

// Plays the loaded sample battle over and over and records it frame by frame, so that runs can be
// compared. OpenSession fills this pointer once for a suite, Run rewinds the same session through
// BeginBattle before each battle, and TearDownTestSuite drops it. Run yields a trace of hashes;
// when two traces part, CompareRuns finds the frame and plays both again up to it to name the
// field.
std::unique_ptr<fixture::SampleBattleSession> Session;

}  // namespace

namespace {

// Runs `take` with the local side, its play-time counter and, when asked, the main stream's
// counter and last value set aside as zero, and puts them back.
template <class Take>
auto WithPeerWordsAside(bool counter_aside, Take take) {
  // The words are put back before the result is returned, so the simulation carries on as if
  // nothing had been touched. `take` has to return its result by value, and it runs while the
  // words still read zero.
  const uint8_t side = LocalPlayerSide;
  const uint32_t draw_count = g_RandomStreams.draw_count;
  const int32_t last_value = g_RandomStreams.last_value;
  if (counter_aside) g_RandomStreams.draw_count = 0, g_RandomStreams.last_value = 0;
  // The array starts as zeros, so this swap both saves the counters and clears them, and the same
  // swap after `take` undoes it. The counters of all sides are set aside, not just the local one.
  std::array<int32_t, kSideCount> play_time{};
  for (size_t s = 0; s < play_time.size(); ++s) std::swap(play_time[s], SideProgress[s].progress[kProgressPlayTime]);
  LocalPlayerSide = 0;
  auto taken = take();
  LocalPlayerSide = side;
  for (size_t s = 0; s < play_time.size(); ++s) std::swap(play_time[s], SideProgress[s].progress[kProgressPlayTime]);
  g_RandomStreams.draw_count = draw_count;
  g_RandomStreams.last_value = last_value;
  return taken;
}

}  // namespace

void SampleMatchButtonsAboveStart::SetUp() {
  SampleMatch::SetUp();
  constexpr int kBattleButtons = 5;
  for (int p = 0; p < kPadCount; ++p) {
    // Button 0 gets 0x100 and button 4 gets 0x1000; the entries above them get 0, so no raw bit
    // reaches those buttons.
    for (int i = 0; i < kPadButtons; ++i) AppJoystick->map_a[p][i] = i < kBattleButtons ? 1u << (i + pad::kBattleBitBase) : 0;
  }
}

void SampleMatchButtonsAboveStart::TearDown() {
  // The joystick outlives the test, so without this the remapped buttons would carry over into the
  // next one.
  AppJoystick->UpdateKeyMaps();
  SampleMatch::TearDown();
}

uint64_t SharedStateHash(bool counter_aside) { return WithPeerWordsAside(counter_aside, HashBattleState); }

// The words set aside are zero in the snapshot itself, so comparing two of them cannot name those
// words.
BattleSnapshot SharedSnapshot(bool counter_aside) { return WithPeerWordsAside(counter_aside, [] { return SaveBattleState(); }); }

int FirstDifferentFrame(const MatchTrace& a, const MatchTrace& b) {
  // Run pushes one hash and one draw count per frame, so the length of `hashes` bounds both
  // vectors.
  const size_t n = std::min(a.hashes.size(), b.hashes.size());
  for (size_t f = 0; f < n; ++f) {
    if (a.hashes[f] != b.hashes[f] || a.draw_counts[f] != b.draw_counts[f]) return static_cast<int>(f);
  }
  // Traces of 300 and 280 frames that agree throughout the shorter one differ at 280, the first
  // frame only the longer one has.
  return a.hashes.size() == b.hashes.size() ? -1 : static_cast<int>(n);
}

std::vector<uint32_t> FoldedHashes(const MatchTrace& trace) {
  std::vector<uint32_t> folded;
  folded.reserve(trace.hashes.size());
  // The upper half is XORed into the lower, so both count: 0x0000000100000003 folds to 2.
  for (const uint64_t h : trace.hashes) folded.push_back(static_cast<uint32_t>(h ^ (h >> 32)));
  return folded;
}

std::string GoldenText(const std::vector<uint32_t>& folded) {
  std::string out;
  char line[16];
  for (const uint32_t h : folded) {
    // Zero padding keeps each line at the eight digits ParseGoldenText insists on.
    std::snprintf(line, sizeof line, "%08" PRIx32 "\n", h);
    out += line;
  }
  return out;
}

bool ParseGoldenText(const std::string& text, std::vector<uint32_t>* folded) {
  std::istringstream in(text);
  std::string line;
  folded->clear();
  while (std::getline(in, line)) {
    uint32_t h = 0;
    // The length test also turns away blank lines and lines that end in a carriage return. After a
    // failure `folded` keeps the lines read so far.
    if (line.size() != 8 || std::sscanf(line.c_str(), "%" SCNx32, &h) != 1) return false;
    folded->push_back(h);
  }
  return true;
}

int FirstDifferentFrame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t f = 0; f < n; ++f) {
    if (a[f] != b[f]) return static_cast<int>(f);
  }
  return a.size() == b.size() ? -1 : static_cast<int>(n);
}

void SampleMatch::OpenSession(const fixture::SessionSetup& setup) {
  // Whatever earlier tests left in the battle state would become part of the loaded state.
  fixture::ResetBattleStateToStart();
  Session = std::make_unique<fixture::SampleBattleSession>(setup);
  // A session that fails to open is dropped, and the null pointer then makes SetUp fail before the
  // test body runs.
  if (!Session->Open()) {
    Session->Close();
    Session.reset();
  }
}

void SampleMatch::TearDownTestSuite() { Session.reset(); }

void SampleMatch::SetUp() { ASSERT_TRUE(Session) << "the sample battle did not load"; }

void SampleMatch::TearDown() {
  // Both the end transport and the pads outlive a test; a replaced transport or a held button
  // would otherwise reach the next one.
  BattleEndTransport = ProgramNetEndTransport();
  Pads() = {};
}

std::array<RawPadState, 2>& SampleMatch::Pads() { return Session->Pads(); }

std::vector<uint32_t> SampleMatch::FramePixels() {
  std::vector<uint32_t> pixels(640 * 480);
  gpu::Surface* target = g_pD3DDevice->GetRenderTarget(0);
  for (int y = 0; y < 480; ++y) {
    // Copied row by row, so the surface's rows need not lie next to each other in memory.
    const uint32_t* row = target->Row32(y);
    std::copy(row, row + 640, pixels.begin() + static_cast<ptrdiff_t>(y) * 640);
  }
  // Gives back the reference that GetRenderTarget handed out.
  target->Release();
  return pixels;
}

MatchTrace SampleMatch::Run(const MatchOptions& options) {
  Session->BeginBattle(options.seed, options.stage_animation, !options.from_last_battle);
  MatchTrace trace;
  for (int frame = 0; frame < options.frames; ++frame) {
    if (options.before_frame) options.before_frame(frame);
    RunScenes();
    if (options.with_queue) options.with_queue(frame);
    if (options.render) {
      SetFrameRenderTargets(false);
      ExecuteMainQueue();
    }
    // Needed after a rendered frame too, so that the next frame starts with an empty queue.
    EmptyMainQueue();
    // Taken before after_frame, so a change made there first shows in the hash of the following
    // frame.
    trace.hashes.push_back(SharedStateHash(options.counter_aside));
    trace.draw_counts.push_back(options.counter_aside ? 0 : g_RandomStreams.draw_count);
    if (options.after_frame) options.after_frame(frame);
    // Tested after recording, so the frame that leaves the battle is the last one in the trace.
    if (SceneId != kSceneBattle) break;
  }
  // The dispatcher's clean-up of the next frame would release the loaded characters that the
  // next run starts from; the runs stop before it.
  trace.end_scene = SceneId;
  return trace;
}

std::string SampleMatch::FieldDifferingAt(const MatchOptions& a, const MatchOptions& b, int frame) {
  auto state_at = [&](const MatchOptions& options) {
    MatchOptions o = options;
    // Frames count from 0, so reaching frame 0 takes a run of one frame.
    o.frames = frame + 1;
    Run(o);
    return SharedSnapshot();
  };
  const BattleSnapshot sa = state_at(a);
  const BattleSnapshot sb = state_at(b);
  const std::string field = FirstStateDifference(sa, sb);
  return field.empty() ? "draw counter" : field;
}

std::string SampleMatch::CompareRuns(const MatchOptions& a, const MatchOptions& b) {
  const MatchTrace ta = Run(a);
  const MatchTrace tb = Run(b);
  const int frame = FirstDifferentFrame(ta, tb);
  if (frame < 0) return "";
  return "frame " + std::to_string(frame) + ", field " + FieldDifferingAt(a, b, frame);
}

}  // namespace match
