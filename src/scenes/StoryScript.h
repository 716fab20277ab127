// The story script interpreter: a plain-text script of two-letter commands, each message
// command followed by one page of text, run a little every frame by the story scene and by
// the battle during scripted rounds. Every call ends by stepping and queueing the story
// screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the scene hands the interpreter each frame.
struct StoryInput {
  uint32_t no_skip = 0;  // the ending cannot be skipped with start
  uint32_t active = 0;
  uint32_t advance = 0;
  uint32_t hurry = 0;
  uint32_t skip = 0;
};

enum : uint32_t {
  kStoryRunning = 1,
  kStoryLeave = 254,    // BT, BC, or the staff roll finished
  kStoryEnded = 255,    // ED with no staff roll
  kStorySkipped = 256,  // the skip fade has completed
};

enum : int32_t { kSkipNone = 0, kSkipRequested = 1, kSkipFading = 10 };
constexpr int kStoryArgMax = 256;  // bytes of a "%s" argument, the zero included
constexpr int32_t kPageEndFrames = 120;
constexpr char kStoryVoiceFolder[] = ".\\se\\story_se\\";

struct StoryScriptState {
  std::vector<char> text;  // zero-ended; empty when no script is loaded
  size_t cursor = 0;       // offset of the next line
  uint32_t line_counter = 0;
  uint32_t frame_counter = 0;
  int32_t skip_state = kSkipNone;
  float skip_fade = 0;
  uint32_t hurry = 0;
  int32_t frame_wait = 0;
  int32_t current_slot = -1;  // slot + 100 for a page hurry cannot complete
  uint32_t skip_mode = 0;     // start pressed during the staff roll: no story voices
  int32_t end_state = 0;
  uint32_t staff_roll_running = 0;
  // Frames since the story voice started: a story inside a battle decides "still playing"
  // from the voice's length in frames, so a scripted round runs alike every time.
  uint32_t voice_frames = 0;
  uint32_t voice_started = 0;
};
extern StoryScriptState StoryScript;

// The interpreter's place and counters, for the battle state walk. The text itself is loaded
// before the battle and never changes in it, so only the offset into it is state.
template <class V>
void VisitFields(V& v, StoryScriptState& s) {
  v("cursor", s.cursor);
  v("line_counter", s.line_counter);
  v("frame_counter", s.frame_counter);
  v("skip_state", s.skip_state);
  v("skip_fade", s.skip_fade);
  v("hurry", s.hurry);
  v("frame_wait", s.frame_wait);
  v("current_slot", s.current_slot);
  v("skip_mode", s.skip_mode);
  v("end_state", s.end_state);
  v("staff_roll_running", s.staff_roll_running);
  v("voice_frames", s.voice_frames);
  v("voice_started", s.voice_started);
}

uint32_t RunStoryScript(const StoryInput& input);
// Carries out the background and ending-picture lines up to the next GB or ED, so the
// picture the script would have shown next is current; 0 when no script is loaded.
uint32_t SkipStoryScript();
void EndStory();
void FreeStoryVoice();
// Loads a script without changing the scene; 1 when loaded.
int StartStoryScript(const char* path);
// A script from memory (tests and the loaders): `size` bytes, a zero is added.
void SetStoryScriptText(const char* text, size_t size);
bool IsStoryScriptLoaded();
// BP's music: the number, or for a number followed by a letter 100 + 10 × its last digit +
// the letter's place.
int32_t StoryMusicNumber(const char* word);
// The slot a mirrored command addresses when the local side is 1.
int32_t MirrorStorySlot(int32_t slot);
