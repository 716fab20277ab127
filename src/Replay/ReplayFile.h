// One recorded match in memory and its file form: the header, and per round the random
// seeds, the round-start snapshot, the run-length coded input of the four character slots
// and the main random stream's value of every recorded frame. Versus replays (".rep") and
// training recordings (".dmr", one round per dummy slot) share the format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/RandomStreams.h"

constexpr char kReplayMagic[15] = "TVOSReplayFile";  // with its NUL: bytes 0..14
constexpr uint32_t kReplayVersion = 0xC0000004u;
constexpr size_t kReplayHeaderSize = 92;
constexpr size_t kReplaySnapshotSize = 144;
constexpr size_t kReplaySeedBlockSize = 128;
constexpr size_t kReplayRunSize = 6;
// Seed block, reserved words, four empty streams, no random values and the snapshot.
constexpr size_t kReplayMinRoundSize = kReplaySeedBlockSize + 12 + 4 * 4 + 4 + kReplaySnapshotSize;
constexpr uint32_t kReplayMaxRoundCount = 0x1E00000u;  // a count this high is refused
constexpr int kReplayStreamCount = 4;                  // one per character slot
constexpr uint8_t kReplayMaxRunLength = 248;
constexpr uint8_t kReplayMaxDirection = 9;  // numpad digits
constexpr int kReplayMaxWinMarks = 10;

struct ReplayPlayerBlock {
  int32_t cpu = 0;
  int32_t character = 0;
  int32_t style = 0;
  int32_t palette = 0;
};

// The 92-byte header, fields in file order.
struct ReplayHeader {
  ReplayHeader();
  // The magic with its NUL in bytes 0..14; byte 15 is kept as a loaded file held it.
  std::array<char, 16> magic{};
  uint32_t version = kReplayVersion;
  uint32_t reserved0 = 0;
  // Year, month, day, hour, minute, second (local time when the name was made).
  std::array<uint16_t, 6> date{};
  uint32_t reserved1 = 0;
  uint32_t stage = 0;
  int32_t difficulty = 2;
  int32_t damage_level = 0;  // always filled from the battle before a save
  int32_t wins_needed = 2;
  int32_t timer_speed = 2;
  std::array<ReplayPlayerBlock, 2> players{};
};

// In memory the direction comes first; in the file the length does.
struct ReplayInputRun {
  uint8_t direction = 0;
  uint8_t length = 0;
  uint32_t word = 0;
};

// The input word keeps button-word bits 12..19 (held) in bits 0..7, bits 0..7 (pressed)
// in bits 8..15 and the released word's low byte in bits 16..23.
uint32_t PackReplayInputWord(uint32_t buttons, uint32_t released);
void UnpackReplayInputWord(uint32_t word, uint32_t* buttons, uint32_t* released);

struct ReplayInputStream {
  // Extends the current run while the input stays the same, up to 248 frames.
  void Append(const ReplayInputRun& run);
  // An all-zero run once the stream has ended.
  ReplayInputRun CurrentRun() const;
  bool HasCurrentRun() const { return run_index < runs.size(); }
  void Clear();
  uint32_t TotalFrames();
  void Rewind();
  void Step();

  std::vector<ReplayInputRun> runs;
  uint32_t counted_frames = 0;  // appended while recording, stepped while playing
  uint32_t total_frames = 0;    // cache; 0 until computed
  uint32_t run_index = 0;
  uint32_t position = 0;
};

struct RoundWinBlock {
  uint32_t size = 52;
  uint32_t count = 0;  // round wins, 0..10
  std::array<uint32_t, kReplayMaxWinMarks> marks{};
  uint32_t match_point = 0;
};

struct ReplayCharaBlock {
  uint32_t size = 8;
  int32_t magic_circuit = 0;
};

// The match state that carries from round to round, taken at each round's start. The
// block sizes are written and read but never checked.
struct ReplayRoundSnapshot {
  uint32_t size = kReplaySnapshotSize;
  uint32_t final_round = 0;  // 0 normal, 1 the next round decides, 255 this round decides
  std::array<RoundWinBlock, 2> wins{};
  std::array<ReplayCharaBlock, kReplayStreamCount> charas{};
};

struct ReplayRound {
  void Clear();
  void Rewind();
  void Step();
  bool IsFinished() const;
  uint32_t FramesCounted() const;
  uint32_t FrameLength();

  std::array<int32_t, kRandStreamCount> seeds{};  // streams 0..10 at the round's start
  std::array<uint32_t, 3> reserved{0, 255, 255};
  ReplayRoundSnapshot snapshot;
  std::array<ReplayInputStream, kReplayStreamCount> streams;
  std::vector<uint32_t> random_values;
};

class CReplayFile {
 public:
  virtual ~CReplayFile() = default;

  void EnsureRounds(size_t n);
  void ClearRound(size_t i);
  void AppendInput(int stream, const ReplayInputRun& run);
  ReplayInputRun GetInput(int stream) const;
  void RewindAll();
  void RewindCurrent();
  void StepCurrent();
  bool IsCurrentFinished() const;
  uint32_t CurrentFramesCounted() const;
  uint32_t RoundFrameLength(size_t i);
  void GetRoundSnapshot(size_t i, ReplayRoundSnapshot* destination) const;
  void SetRoundSnapshot(size_t i, const ReplayRoundSnapshot& snapshot);
  void AppendRandomValue(uint32_t v);
  // The round the current index names, or null past the last one.
  ReplayRound* CurrentRound();
  const ReplayRound* CurrentRound() const;

  // A file that fails any check is refused whole: 0, one line on stderr naming the file
  // and the first bad field, and the replay in memory left as it was.
  int Load(const char* path);
  // The whole image is built first and replaces the file atomically; 0 leaves the old file.
  int Save(const char* path) const;
  std::vector<uint8_t> ToBytes() const;

  ReplayHeader header;
  std::vector<ReplayRound> rounds;
  uint32_t current_round = 0;
};

// 1, or -1 when the file cannot be opened from disk, -2 for a bad magic, -3 for another
// version. A file too short for a field counts as that field differing.
int CheckReplayFile(const char* path);
// The header through the packs, then the disk; 0 (header untouched) when the file cannot
// be opened or is shorter than a header.
int ReadReplayHeaderFromFile(const char* path, ReplayHeader* header);
