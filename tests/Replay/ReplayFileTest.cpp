// The replay file: the run-length streams, the reader against files of our own writer,
// damaged files refused whole, the header check, and saves that never leave a broken file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "FilePacFunc/PackTestUtil.h"
#include "Replay/ReplayFile.h"
#include "Replay/ReplayRecorder.h"
#include "ReplayTestWorld.h"
#include "fixtures/ReplayWriter.h"
#include "platform/sys/File.h"
#include "support/TempDir.h"

namespace {

using fixture::ReplayRoundDesc;
using fixture::ReplayDesc;
using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// The file tests build replays from descriptions like this one, write them with the fixture, and
// check what CReplayFile loads, saves or refuses. This sample has two rounds whose seeds, random
// values, final_round and first win count differ, so swapped rounds would show. Other tests damage
// or mutate its bytes, and mutated files that still load are played through the global
// ReplayState, which has to be reset between files. The stream and round tests need no file and
// work on the objects directly.
ReplayDesc SampleDesc() {
  ReplayDesc s;
  s.magic_byte15 = 0x5A;
  s.reserved20 = 7;
  s.date = {2009, 3, 17, 21, 5, 9};
  s.reserved36 = 0xDEADBEEF;
  s.stage = 12;
  s.difficulty = 4;
  s.damage_level = 1;
  s.wins_needed = 3;
  s.timer_speed = 0;
  s.players = {{{0, 5, 1, 17}, {1, 22, 2, 35}}};
  for (int i = 0; i < 2; ++i) {
    ReplayRoundDesc r;
    for (int k = 0; k < 11; ++k) r.seeds[k] = 1000u * (i + 1) + k;
    r.reserved = {uint32_t(i), 255, 254};
    // The fixture's runs give length before direction: 248 frames of direction 6, then 3 frames of
    // direction 2.
    r.streams[0] = {{248, 6, 0x000101}, {3, 2, 0x1F0000}};
    r.streams[1] = {{1, 9, 0xFFFFFF}};
    // stream 2 fed by nothing (a CPU), stream 3 a single long run
    r.streams[3] = {{200, 5, 0}};
    r.random_values = {1, 2, 0x7FFFFFFE, uint32_t(i)};
    r.final_round = i ? 255 : 0;
    // The three marks go past the count of 0 or 1, so marks the count does not cover must also
    // survive loading.
    r.wins[0] = {uint32_t(i), {7, 8, 9}, 0};
    // Ten is the largest win count the loader is shown to accept; BadFiles raises this same field
    // to 11 and expects a refusal.
    r.wins[1] = {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1};
    // The -1 checks that the value keeps its sign through the file.
    r.circuits = {30000, -1, 0, 12345};
    s.rounds.push_back(r);
  }
  return s;
}

void ExpectMatchesDesc(const CReplayFile& f, const ReplayDesc& s) {
  const ReplayHeader& h = f.header;
  // This compares the magic only up to its terminating zero, so byte 15, which lies behind it,
  // needs its own check.
  EXPECT_EQ(std::string(h.magic.data()), s.magic);
  EXPECT_EQ(uint8_t(h.magic[15]), s.magic_byte15);
  EXPECT_EQ(h.version, s.version);
  EXPECT_EQ(h.reserved0, s.reserved20);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.date[i], s.date[i]) << i;
  EXPECT_EQ(h.reserved1, s.reserved36);
  EXPECT_EQ(h.stage, s.stage);
  EXPECT_EQ(h.difficulty, s.difficulty);
  EXPECT_EQ(h.damage_level, s.damage_level);
  EXPECT_EQ(h.wins_needed, s.wins_needed);
  EXPECT_EQ(h.timer_speed, s.timer_speed);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(h.players[p].cpu, s.players[p][0]);
    EXPECT_EQ(h.players[p].character, s.players[p][1]);
    EXPECT_EQ(h.players[p].style, s.players[p][2]);
    EXPECT_EQ(h.players[p].palette, s.players[p][3]);
  }
  // The sizes are asserted before the loops index both lists. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  ASSERT_EQ(f.rounds.size(), s.rounds.size());
  for (size_t i = 0; i < s.rounds.size(); ++i) {
    const ReplayRound& r = f.rounds[i];
    const ReplayRoundDesc& e = s.rounds[i];
    for (int k = 0; k < 11; ++k) EXPECT_EQ(uint32_t(r.seeds[k]), e.seeds[k]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.reserved[k], e.reserved[k]);
    for (int st = 0; st < 4; ++st) {
      ASSERT_EQ(r.streams[st].runs.size(), e.streams[st].size());
      for (size_t k = 0; k < e.streams[st].size(); ++k) {
        EXPECT_EQ(r.streams[st].runs[k].length, e.streams[st][k].length);
        EXPECT_EQ(r.streams[st].runs[k].direction, e.streams[st][k].direction);
        EXPECT_EQ(r.streams[st].runs[k].word, e.streams[st][k].word);
      }
    }
    EXPECT_EQ(r.random_values, e.random_values);
    EXPECT_EQ(r.snapshot.final_round, e.final_round);
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(r.snapshot.wins[side].count, e.wins[side].count);
      EXPECT_EQ(r.snapshot.wins[side].marks, e.wins[side].marks);
      EXPECT_EQ(r.snapshot.wins[side].match_point, e.wins[side].match_point);
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r.snapshot.charas[c].magic_circuit, e.circuits[c]);
  }
}

std::string ToString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(ReplayStream, LongHoldSplitsIntoRunsOf248) {
  ReplayInputStream s;
  // The length passed in is 0, since Append counts the frames itself. 600 equal inputs become 248
  // + 248 + 104.
  for (int f = 0; f < 600; ++f) s.Append({6, 0, 0x1001});
  ASSERT_EQ(s.runs.size(), 3u);
  EXPECT_EQ(s.runs[0].length, 248);
  EXPECT_EQ(s.runs[1].length, 248);
  EXPECT_EQ(s.runs[2].length, 104);
  EXPECT_EQ(s.counted_frames, 600u);
  EXPECT_EQ(s.TotalFrames(), 600u);
  // A change of direction or word starts a run; the same input again extends it.
  s.Append({4, 0, 0x1001});
  s.Append({4, 0, 0x1002});
  s.Append({4, 0, 0x1002});
  ASSERT_EQ(s.runs.size(), 5u);
  EXPECT_EQ(s.runs[4].length, 2);
  // TotalFrames was already asked at 600. One frame of word 0x1001 and two of 0x1002 make 603, so
  // an answer remembered from the first call would be wrong.
  EXPECT_EQ(s.TotalFrames(), 603u) << "the length asked before the appends is not kept";
}

TEST(ReplayStream, PlaybackWalksTheRunsThenGivesZeros) {
  ReplayInputStream s;
  // Unlike the fixture's runs, these give direction before length: direction 6 for two frames,
  // then direction 2 for one. The recorded input therefore ends after three frames.
  s.runs = {{6, 2, 0x11}, {2, 1, 0x22}};
  std::vector<uint8_t> seen;
  for (int f = 0; f < 6; ++f) {
    // CurrentRun only looks at the present frame and Step moves on, so the input has to be read
    // before the step.
    ReplayInputRun r = s.CurrentRun();
    seen.push_back(r.direction);
    if (f >= 3) {
      EXPECT_EQ(r.word, 0u);
      EXPECT_EQ(r.length, 0);
    }
    s.Step();
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{6, 6, 2, 0, 0, 0}));
  EXPECT_EQ(s.counted_frames, 6u) << "frames past the end are still counted";
}

TEST(ReplayStream, InputWordKeepsHeldAndPressedBitsOfButtonsZeroToSeven) {
  // Held buttons are bits 12 to 19 of buttons and move to bits 0 to 7 of the word. Pressed buttons
  // are bits 0 to 7 and move to bits 8 to 15, and the low byte of released fills bits 16 to 23.
  // For example, 0x20000 is bit 17, which becomes bit 5, or 0x20.
  struct Case {
    uint32_t buttons, released, word, back_buttons;
  } cases[] = {
      {0x1F01F, 0, 0x1F1F, 0x1F01F},            // A-E held and pressed
      {0x20000, 0, 0x20, 0x20000},              // the sixth held bit survives
      {0x00F00, 0, 0, 0},                       // pressed bits 8-11 are lost
      {0xFFF00000, 0, 0, 0},                    // bits 20 and above are lost
      {0x000FF0FF, 0x1FF, 0xFFFFFF, 0xFF0FF},   // released keeps its low byte
  };
  for (const Case& c : cases) {
    uint32_t word = PackReplayInputWord(c.buttons, c.released);
    EXPECT_EQ(word, c.word) << std::hex << c.buttons;
    // Both outputs start at 1 so that an unpack that failed to write a zero would show.
    uint32_t b = 1, r = 1;
    UnpackReplayInputWord(word, &b, &r);
    EXPECT_EQ(b, c.back_buttons) << std::hex << c.buttons;
    EXPECT_EQ(r, c.released & 0xFF);
  }
}

TEST(ReplayFile, WriterFileLoadsAndSavesBackByteForByte) {
  ScopedTempDir dir;
  ReplayDesc desc = SampleDesc();
  std::string bytes = fixture::WriteReplay(desc);
  WriteFile("in.rep", bytes);
  CReplayFile f;
  ASSERT_EQ(f.Load(".\\in.rep"), 1);
  ExpectMatchesDesc(f, desc);
  // To give equal bytes, the loader must also keep values such as the reserved words and byte 15
  // of the magic.
  EXPECT_EQ(ToString(f.ToBytes()), bytes);
  ASSERT_EQ(f.Save(".\\out.rep"), 1);
  EXPECT_EQ(ReadFile("out.rep"), bytes);
}

TEST(ReplayFile, EmptyReplayIs96Bytes) {
  ScopedTempDir dir;
  CReplayFile f;
  ASSERT_EQ(f.Save(".\\empty.rep"), 1);
  std::string bytes = ReadFile("empty.rep");
  // The header takes 92 bytes and the round count, which is 0 here, takes the other four.
  ASSERT_EQ(bytes.size(), 96u);
  ReplayDesc fresh;
  // A new CReplayFile saves a difficulty of 2, so the description is set to match before the bytes
  // are compared.
  fresh.difficulty = 2;
  EXPECT_EQ(bytes, fixture::WriteReplay(fresh));
  CReplayFile back;
  EXPECT_EQ(back.Load(".\\empty.rep"), 1);
  EXPECT_TRUE(back.rounds.empty());
}

struct BadFile {
  std::string what;
  std::string bytes;
};

std::vector<BadFile> BadFiles() {
  std::vector<BadFile> out;
  ReplayDesc desc = SampleDesc();
  std::vector<fixture::ReplaySection> sections;
  // The writer also reports where each section starts, so the damage below can be aimed by name
  // and not by fixed offsets.
  std::string good = fixture::WriteReplay(desc, &sections);
  // Every section cut short: inside its first field, and just before it ends.
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    // One byte past the start leaves a single byte of the section, and one byte before the next
    // start drops only its last byte. The final section serves only as the end of the one before
    // it.
    out.push_back({"cut early in " + sections[i].name, good.substr(0, sections[i].offset + 1)});
    out.push_back({"cut late in " + sections[i].name, good.substr(0, sections[i + 1].offset - 1)});
  }
  auto patched = [&](size_t at, uint32_t v) {
    std::string s = good;
    // The value is stored low byte first over four existing bytes. The file length stays the same,
    // so only the patched field is wrong.
    for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
    return s;
  };
  auto at = [&](const std::string& name) {
    for (const auto& s : sections)
      if (s.name == name) return s.offset;
    // A misspelt name has to be reported here. The returned 0 would patch the magic, and the file
    // would then be refused for the wrong reason.
    ADD_FAILURE() << name;
    return size_t(0);
  };
  // The file holds two rounds, so a count of 3 asks for one that is not there.
  out.push_back({"round count beyond the bytes", patched(at("round count"), 3)});
  out.push_back({"round count 0x1E00000", patched(at("round count"), 0x1E00000)});
  out.push_back({"round count all ones", patched(at("round count"), 0xFFFFFFFF)});
  out.push_back({"run count beyond the bytes", patched(at("round 1 stream 0"), 0x10000000)});
  out.push_back({"value count beyond the bytes", patched(at("round 1 random values"), 5)});
  // 0x40000000 values of four bytes make 2 to the power of 32 bytes, which is 0 in 32-bit
  // arithmetic. A size check that wraps would let this count through.
  out.push_back({"value count huge", patched(at("round 0 random values"), 0x40000000)});
  {
    ReplayDesc s = desc;
    s.rounds[1].wins[1].count = 11;
    out.push_back({"win count 11", fixture::WriteReplay(s)});
  }
  {
    ReplayDesc s = desc;
    s.rounds[0].streams[1][0].length = 0;
    out.push_back({"run length 0", fixture::WriteReplay(s)});
  }
  {
    ReplayDesc s = desc;
    s.rounds[1].streams[3][0].direction = 10;
    out.push_back({"direction 10", fixture::WriteReplay(s)});
  }
  // The file has to end exactly where its contents end, so even one zero byte too many is refused.
  out.push_back({"a trailing byte", good + '\0'});
  {
    ReplayDesc s = desc;
    s.magic = "TVOSReplayFilf";
    out.push_back({"bad magic", fixture::WriteReplay(s)});
  }
  {
    ReplayDesc s = desc;
    s.version = 0xC0000005;
    out.push_back({"version 0xC0000005", fixture::WriteReplay(s)});
  }
  out.push_back({"empty file", ""});
  return out;
}

TEST(ReplayFile, DamagedFilesAreRefusedWholeAndLeaveTheLoadedReplay) {
  ScopedTempDir dir;
  ReplayDesc desc = SampleDesc();
  // Stage 99 sets the loaded replay apart from the damaged copies, which have stage 12, so a
  // header taken over from a refused file would show.
  desc.stage = 99;
  WriteFile("good.rep", fixture::WriteReplay(desc));
  CReplayFile f;
  ASSERT_EQ(f.Load(".\\good.rep"), 1);
  // Round 1 is chosen because a refused load that reset the position to 0 would otherwise go
  // unnoticed.
  f.current_round = 1;
  const std::vector<uint8_t> before = f.ToBytes();
  for (const BadFile& bad : BadFiles()) {
    WriteFile("bad.rep", bad.bytes);
    EXPECT_EQ(f.Load(".\\bad.rep"), 0) << bad.what << " (" << bad.bytes.size() << " bytes)";
    EXPECT_EQ(f.ToBytes(), before) << bad.what;
    EXPECT_EQ(f.current_round, 1u) << bad.what;
  }
  EXPECT_EQ(f.Load(".\\missing.rep"), 0);
  EXPECT_EQ(f.ToBytes(), before);
}

// Plays the replay in ReplayState through the player's hooks, as the battle calls them,
// every round to its end.
void PlayToTheEnd() {
  tvos_test::ReplayTestWorld world;
  // Playback uses whatever is in ReplayState.replay, so the caller must have loaded a replay there
  // first.
  ASSERT_EQ(StartReplayPlayback(), 1);
  CReplayFile& f = ReplayState.replay;
  size_t played = 0;
  for (;;) {
    BattleClockHold = 2;
    ReplayRoundStart();
    // A win record has ten marks, so a larger count coming out of a loaded file would reach past
    // them.
    ASSERT_LE(SideWinRecords[0].rounds_won, 10);
    ASSERT_LE(SideWinRecords[1].rounds_won, 10);
    BattleClockHold = 0;
    uint32_t length = f.RoundFrameLength(f.current_round);
    for (uint32_t frame = 0; frame < length; ++frame) {
      // Every slot is asked on every frame, even when its stream is empty or has run out, and must
      // still give a direction of 0 to 9.
      for (int slot = 0; slot < kReplayStreamCount; ++slot) {
        uint8_t direction = 0;
        uint32_t buttons = 0, released = 0;
        ReplayGetInput(slot, &direction, &buttons, &released);
        ASSERT_LE(direction, 9);
      }
      // This comes once per frame, after all slots have been read. When the loop ends, these calls
      // must have brought the round to its finish.
      ReplayRecordFrame();
    }
    ASSERT_TRUE(f.IsCurrentFinished()) << "round " << f.current_round << " of length " << length;
    ++played;
    if (!AdvanceReplayRound()) break;
  }
  // A replay without rounds still goes through the loop once, hence the minimum of 1.
  EXPECT_EQ(played, std::max<size_t>(f.rounds.size(), 1));
}

TEST(ReplayFile, MutatedFilesLoadOnlyWhenTheyPlayToTheEnd) {
  ScopedTempDir dir;
  const std::string good = fixture::WriteReplay(SampleDesc());
  // The seed is fixed and the generator's sequence is set by the standard, so a failing mutation
  // comes back on the next run.
  std::mt19937 rng(20090317);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string s = good;
    switch (rng() % 3) {
      case 0:
        // The remainder is smaller than the size, so this cut removes at least one byte.
        s.resize(rng() % s.size());
        break;
      case 1:
        // The limit is drawn again before each pass, which gives one to four flipped bits.
        for (int k = 0; k < 1 + int(rng() % 4); ++k) s[rng() % s.size()] ^= char(1 << (rng() % 8));
        break;
      default: {
        // The offset is a multiple of four and at most the size minus four, so the whole word fits
        // inside the file.
        size_t at = (rng() % (s.size() / 4)) * 4;
        // Several words sit at limits: 10 wins are accepted and 11 refused, and 248 is the longest
        // run Append makes.
        const uint32_t words[] = {0, 1, 10, 11, 248, 0x1E00000, 0x7FFFFFFF, 0xFFFFFFFF};
        uint32_t v = words[rng() % 8];
        for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
        break;
      }
    }
    WriteFile("m.rep", s);
    // The whole state is replaced, not just the replay, so that nothing left from playing the
    // previous file affects this one.
    ReplayState = ReplayStateRecord{};
    if (ReplayState.replay.Load(".\\m.rep") != 1) continue;
    ++loaded;
    // Only the dropped bytes of the seed blocks may differ when it is written back.
    EXPECT_EQ(ReplayState.replay.ToBytes().size(), s.size());
    PlayToTheEnd();
    // A failed ASSERT inside PlayToTheEnd returns only from that function, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
  }
  // Without this check the test would also pass if the loader refused every file.
  EXPECT_GT(loaded, 0);
  // ReplayState is global, so the last mutated replay is cleared away before other tests run.
  ReplayState = ReplayStateRecord{};
}

TEST(ReplayFile, CheckReadsOnlyMagicAndVersionFromDisk) {
  ScopedTempDir dir;
  std::string good = fixture::WriteReplay(SampleDesc());
  std::string bad_magic = good;
  bad_magic[3] = 'x';
  std::string byte15 = good;
  byte15[15] = 'Q';
  std::string wrong_version = good;
  // The version takes bytes 16 to 19, low byte first, so this clears its top byte.
  wrong_version[19] = 0;
  // The magic is judged before the version, and a file too short for a field fails like one with a
  // wrong value there. Nineteen bytes hold the whole magic but only three version bytes, giving
  // -3, while an empty file gives -2. Only a file that is not on disk gives -1.
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"whole file", good, 1},
      {"header only", good.substr(0, 20), 1},
      {"byte 15 is not checked", byte15, 1},
      {"bad magic", bad_magic, -2},
      {"another version", wrong_version, -3},
      {"too short for the magic", good.substr(0, 14), -2},
      {"too short for the version", good.substr(0, 19), -3},
      {"empty", "", -2},
  };
  for (const Case& c : cases) {
    WriteFile("c.rep", c.bytes);
    EXPECT_EQ(CheckReplayFile(".\\c.rep"), c.result) << c.name;
  }
  EXPECT_EQ(CheckReplayFile(".\\none.rep"), -1);
}

TEST(ReplayFile, HeaderIsReadThroughThePacksFirst) {
  ScopedTempDir dir;
  tvos_test::GamePacks packs;
  ReplayDesc in_pack = SampleDesc();
  // The stage tells where a header came from: 41 is the pack's copy of a.rep and 7 is the copy on
  // disk.
  in_pack.stage = 41;
  ReplayDesc on_disk = SampleDesc();
  on_disk.stage = 7;
  WriteFile("0000.p", tvos_test::MakePack({{".\\ReplayVS\\a.rep", fixture::WriteReplay(in_pack)},
                                           {".\\ReplayVS\\short.rep", "TVOS"}}));
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0000.p"));
  WriteFile("ReplayVS/a.rep", fixture::WriteReplay(on_disk));
  // These 92 bytes are the header alone, without the round count, and that is all the header
  // reader needs.
  WriteFile("ReplayVS/disk.rep", fixture::WriteReplay(on_disk).substr(0, 92));

  ReplayHeader h;
  ASSERT_EQ(ReadReplayHeaderFromFile(".\\ReplayVS\\a.rep", &h), 1);
  EXPECT_EQ(h.stage, 41u);
  // The second player's palette lies at the end of the header, so this shows that it was read to
  // its last field.
  EXPECT_EQ(h.players[1].palette, 35);
  ASSERT_EQ(ReadReplayHeaderFromFile(".\\ReplayVS\\disk.rep", &h), 1);
  EXPECT_EQ(h.stage, 7u);
  EXPECT_EQ(ReadReplayHeaderFromFile(".\\ReplayVS\\short.rep", &h), 0);
  EXPECT_EQ(ReadReplayHeaderFromFile(".\\ReplayVS\\none.rep", &h), 0);
  EXPECT_EQ(h.stage, 7u) << "a failed read leaves the header";

  // The loader and the check read the disk only.
  CReplayFile f;
  ASSERT_EQ(f.Load(".\\ReplayVS\\a.rep"), 1);
  EXPECT_EQ(f.header.stage, 7u);
  // short.rep exists only inside the pack, so the disk check reports it as missing and not as
  // having a bad magic.
  EXPECT_EQ(CheckReplayFile(".\\ReplayVS\\short.rep"), -1);
}

TEST(ReplayFile, FailedSavesLeaveTheOldFile) {
  ScopedTempDir dir;
  std::string old_bytes = fixture::WriteReplay(SampleDesc());
  WriteFile("ReplayVS/keep.rep", old_bytes);
  CReplayFile f;
  f.header.stage = 3;
  // Ten new rounds and another stage make this replay differ from the file on disk, so a partly
  // written save could not pass for the old bytes.
  f.EnsureRounds(10);

  // The hook makes every write fail until it is cleared, so it has to be removed before the later
  // save that must succeed.
  plat::SetWriteFaultHook([](const std::string&) { return true; });
  EXPECT_EQ(f.Save(".\\ReplayVS\\keep.rep"), 0);
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(ReadFile("ReplayVS/keep.rep"), old_bytes);

  EXPECT_EQ(f.Save(".\\RepDummy\\slots.dmr"), 0) << "no folder is made";
  EXPECT_FALSE(plat::FileExists(".\\RepDummy"));

  // The same save now works and replaces the old file, which shows that the earlier failure came
  // from the hook.
  ASSERT_EQ(f.Save(".\\ReplayVS\\keep.rep"), 1);
  EXPECT_EQ(ReadFile("ReplayVS/keep.rep"), ToString(f.ToBytes()));
}

TEST(ReplayFile, RoundOperationsOnMissingRounds) {
  CReplayFile f;
  EXPECT_TRUE(f.IsCurrentFinished());
  EXPECT_EQ(f.CurrentFramesCounted(), 0u);
  EXPECT_EQ(f.RoundFrameLength(0), 0u);
  EXPECT_EQ(f.GetInput(0).word, 0u);
  ReplayRoundSnapshot snap;
  // 77 is only a mark: it has to be still there after asking for the snapshot of a round that does
  // not exist.
  snap.final_round = 77;
  f.GetRoundSnapshot(0, &snap);
  EXPECT_EQ(snap.final_round, 77u) << "no round leaves the destination";
  // A random value does not create a round, whereas the input appended below does.
  f.AppendRandomValue(5);
  EXPECT_TRUE(f.rounds.empty());

  f.AppendInput(2, {8, 0, 3});
  ASSERT_EQ(f.rounds.size(), 1u) << "input adds the current round";
  EXPECT_EQ(f.rounds[0].reserved, (std::array<uint32_t, 3>{0, 255, 255}));
  EXPECT_EQ(f.RoundFrameLength(0), 1u);
  EXPECT_EQ(f.CurrentFramesCounted(), 1u);

  snap.final_round = 1;
  // Storing at index 3 grows the list from one round to four. Rounds 1 and 2 are filled in on the
  // way and must have their defaults, which the size checks read from round 2.
  f.SetRoundSnapshot(3, snap);
  EXPECT_EQ(f.rounds.size(), 4u);
  EXPECT_EQ(f.rounds[3].snapshot.final_round, 1u);
  // Two win records of 52 bytes and four character records of 8 make 136; the size and final_round
  // fields add the other 8.
  EXPECT_EQ(f.rounds[2].snapshot.size, 144u);
  EXPECT_EQ(f.rounds[2].snapshot.wins[1].size, 52u);
  EXPECT_EQ(f.rounds[2].snapshot.charas[3].size, 8u);

  f.EnsureRounds(2);
  EXPECT_EQ(f.rounds.size(), 4u) << "never shrinks";
  // Clearing empties the round in place, so the later rounds keep their numbers.
  f.ClearRound(0);
  EXPECT_TRUE(f.rounds[0].streams[2].runs.empty());
  EXPECT_EQ(f.rounds[0].reserved[0], 0u);
  // There is no round 9, so this call has nothing to clear and must simply return.
  f.ClearRound(9);
}

}  // namespace
