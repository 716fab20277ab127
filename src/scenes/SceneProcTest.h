// Scene 50, the developer's test harness: a plain list of named tests on a teal ground.
// The chosen test runs every frame, its screen or effect set up with random data, until
// cancel brings the list back; start sets it up again. No menu leads here.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kProcTestExitId = 0xF0000000u;
constexpr int kProcTestEntries = 12;
constexpr uint32_t kProcTestGround = 0xFF008080;
constexpr int32_t kProcTestListX = 64;
constexpr int32_t kProcTestListY = 100;
constexpr int32_t kProcTestCursorShift = 24;

// The merged menu input of the four pads as a test reads it.
struct ProcTestInput {
  uint8_t direction = 0;  // held
  uint32_t pressed = 0;
};

// What a test runs. The set-up draws its random choices from the main stream; a step that
// finds its subject ended answers false before it queues anything, so that the release
// that follows never frees a texture a queued command still points at.
struct ProcTestSubject {
  void (*set_up)();
  bool (*step)(const ProcTestInput& input);
  void (*release)();
};

struct ProcTestEntry {
  uint32_t id;
  const char* label;
  const ProcTestSubject* subject;  // null for "Exit"
  int32_t x_step;
  int32_t y_step;
};
extern const std::array<ProcTestEntry, kProcTestEntries> ProcTestTable;

struct ProcTestState {
  uint32_t running = 0;  // the running test's id; 0 the list
  uint32_t first_frame = 1;
  int32_t cursor = 0;
};
extern ProcTestState ProcTest;

// -1 once "Exit" was chosen; the dispatcher then goes to the title.
int SceneProcTestProc();

// The entry with that id, or null.
const ProcTestEntry* FindProcTest(uint32_t id);
