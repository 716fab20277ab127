// The replay browser over small folders written by the replay fixture writer.
#include "Replay/ReplayFilerLayer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../Quillkit/D3DTestEnv.h"
#include "../fixtures/ReplayWriter.h"
#include "../support/TempDir.h"
#include "platform/sys/Clock.h"
#include "scenes/CharaList.h"

namespace {

using tvos_test::WriteFile;

// Returns the bytes of a replay, not a path, so one fixture can be written under many names. Side
// 0 is a human player and side 1 a CPU; the two ids end up in the header, from which the browser
// picks the pictures.
std::string ValidReplay(int32_t chara0 = 0, int32_t chara1 = 1) {
  fixture::ReplayDesc d;
  d.players[0] = {0, chara0, 0, 0};
  d.players[1] = {1, chara1, 1, 0};
  return fixture::WriteReplay(d);
}

// Differs from the default fixture in the version word alone. Such a file is still listed, with
// its own result, while a file that is no replay at all is left out.
std::string OtherVersionReplay() {
  fixture::ReplayDesc d;
  d.version = 0xC0000003u;
  return fixture::WriteReplay(d);
}

class ReplayFiler : public tvos_test::D3DTest {
 protected:
  // The member browser_ is destroyed only after TearDown has returned, so it is closed by hand
  // here, while the base fixture's environment still stands.
  void TearDown() override {
    browser_.Close();
    tvos_test::D3DTest::TearDown();
  }
  // Waits (without a time limit of its own beyond a hang guard) until the worker has
  // sorted in `n` entries and is serving.
  void WaitListed(size_t n) {
    // The hang guard is 60000 turns of at least 1 ms each, so about a minute or more. Both
    // conditions must hold in the same turn: the count alone could match while the worker is still
    // adding entries.
    for (int i = 0; i < 60000; ++i) {
      if (browser_.Job() == kFilerJobService && browser_.EntryCount() == n) {
        // One more step so that a stray extra entry would show.
        plat::SystemClock().Sleep(5);
        if (browser_.EntryCount() == n) return;
      }
      plat::SystemClock().Sleep(1);
    }
    // FAIL returns from this helper alone; the calling test goes on to its own checks.
    FAIL() << "the list never reached " << n << " entries (has " << browser_.EntryCount() << ")";
  }
  // One frame of input. Directions follow the number pad: 2 and 8 move a row, 6 and 4 a page.
  // Action 1 chooses and 2 cancels. The direction is applied before the action, so Press(2, 1)
  // chooses the row below the current one.
  void Press(uint32_t direction, uint32_t action) {
    browser_.input_direction = direction;
    browser_.input_action = action;
    browser_.Update();
  }
  // EntryAt returns false for an index past the end, which ends the loop without asking for the
  // count.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    std::string name;
    uint32_t folder = 0;
    int32_t result = 0;
    for (size_t i = 0; browser_.EntryAt(i, &name, &folder, &result); ++i) out.push_back(name);
    return out;
  }
  int32_t ResultOf(size_t i) {
    std::string name;
    uint32_t folder = 0;
    int32_t result = 0;
    EXPECT_TRUE(browser_.EntryAt(i, &name, &folder, &result));
    return result;
  }
  // Members are destroyed in reverse order, so the browser goes before the folder it reads. Keep
  // dir_ declared first.
  tvos_test::ScopedTempDir dir_;
  CReplayFilerLayer browser_;
};

TEST_F(ReplayFiler, ListsFoldersFirstThenReplaysComparingTheExtensionWithoutCase) {
  WriteFile("ReplayVS/b.Rep", ValidReplay());
  WriteFile("ReplayVS/a.rep", ValidReplay());
  WriteFile("ReplayVS/c.rep.bak", ValidReplay());
  WriteFile("ReplayVS/notes.txt", "x");
  WriteFile("ReplayVS/junk.rep", "not a replay");
  WriteFile("ReplayVS/old.rep", OtherVersionReplay());
  std::filesystem::create_directories("ReplayVS/zsub");
  browser_.Start();
  // Seven items are on disk and four are expected: the .bak and .txt files fail on their
  // extension, junk.rep on its content.
  WaitListed(4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"zsub", "a.rep", "b.Rep", "old.rep"}));
  EXPECT_EQ(ResultOf(1), kFilerEntryValid);
  EXPECT_EQ(ResultOf(3), kFilerEntryOtherVersion);
  EXPECT_EQ(browser_.ScanResult(), 1);
}

// A missing folder gives -1, and a folder that exists gives 1 even with nothing in it. Both waits
// look at the job alone, since the entry count stays 0 and says nothing about progress.
TEST_F(ReplayFiler, ScanResultsOfMissingAndEmptyFolders) {
  browser_.Start();
  for (int i = 0; i < 60000 && browser_.Job() != kFilerJobService; ++i)
    plat::SystemClock().Sleep(1);
  EXPECT_EQ(browser_.ScanResult(), -1) << "no ReplayVS folder";
  browser_.Close();

  std::filesystem::create_directories("ReplayVS");
  // A second browser, because the first has already finished its scan. TearDown closes just
  // browser_, so this one is closed at the end of the test; browser_ itself is closed twice here,
  // which Close has to bear.
  CReplayFilerLayer empty;
  empty.Start();
  for (int i = 0; i < 60000 && empty.Job() != kFilerJobService; ++i)
    plat::SystemClock().Sleep(1);
  EXPECT_EQ(empty.ScanResult(), 1) << "an empty folder is listed without a message";
  EXPECT_EQ(empty.EntryCount(), 0u);
  empty.Close();
}

TEST_F(ReplayFiler, ScrollsByRowsAndPagesKeepingTheTopRowAtMostNMinusEleven) {
  // Numbers from 100 to 129 have the same width, so the order by name is also the order by number.
  for (int i = 0; i < 30; ++i) std::filesystem::create_directories("ReplayVS/d" + std::to_string(100 + i));
  browser_.Start();
  WaitListed(30);
  struct Step {
    uint32_t direction;
    uint32_t cursor;
    int32_t top;
  };
  // Twelve rows fit, so the top row follows as cursor - 11 on the way down: cursor 12 gives top 1.
  // A page is 12 rows: 13 + 12 = 25 with top 14, then 37 is cut to the last row, 29. Going up, the
  // top moves only once the cursor passes it: 28 - 12 = 16 lies above 18, so the top becomes 16.
  // Neither end wraps.
  const Step steps[] = {
      {2, 1, 0},   {2, 2, 0},   {2, 3, 0},   {2, 4, 0},   {2, 5, 0},   {2, 6, 0},  {2, 7, 0},
      {2, 8, 0},   {2, 9, 0},   {2, 10, 0},  {2, 11, 0},  {2, 12, 1},  {2, 13, 2}, {6, 25, 14},
      {6, 29, 18}, {2, 29, 18}, {8, 28, 18}, {4, 16, 16}, {4, 4, 4},   {4, 0, 0},  {8, 0, 0},
  };
  for (const Step& s : steps) {
    Press(s.direction, 0);
    EXPECT_EQ(browser_.Cursor(), s.cursor) << "direction " << s.direction;
    EXPECT_EQ(browser_.TopRow(), s.top) << "cursor " << s.cursor;
    EXPECT_LE(browser_.TopRow(), 19);
  }
}

// The start folder and "one" both show two entries, so the names and the path, not the count, tell
// which listing is up.
TEST_F(ReplayFiler, ParentEntryOnlyBelowTheStartAndEachFolderStartsAtRowZero) {
  std::filesystem::create_directories("ReplayVS/one");
  std::filesystem::create_directories("ReplayVS/two");
  WriteFile("ReplayVS/one/x.rep", ValidReplay());
  WriteFile("ReplayVS/two/y.rep", ValidReplay());
  WriteFile("ReplayVS/two/z.rep", ValidReplay());
  browser_.Start();
  WaitListed(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  Press(0, 1);  // into "one"
  WaitListed(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "x.rep"}));
  EXPECT_EQ(browser_.folder, ".\\ReplayVS\\one");
  Press(2, 0);
  EXPECT_EQ(browser_.Cursor(), 1u);
  Press(8, 1);  // back up
  WaitListed(2);
  EXPECT_EQ(browser_.folder, ".\\ReplayVS");
  EXPECT_EQ(browser_.Cursor(), 0u);
  // The cursor is on row 1 when "two" is entered, so finding it on row 0 afterwards shows the
  // reset.
  Press(2, 1);  // into "two"
  WaitListed(3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "y.rep", "z.rep"}));
  EXPECT_EQ(browser_.Cursor(), 0u);
}

TEST_F(ReplayFiler, ChoosingOnlyWorksOnAReplayThatStillChecks) {
  WriteFile("ReplayVS/gone.rep", ValidReplay());
  WriteFile("ReplayVS/good.rep", ValidReplay());
  WriteFile("ReplayVS/old.rep", OtherVersionReplay());
  browser_.Start();
  WaitListed(3);
  // The rows are gone, good, old. Removing the file after the listing leaves its entry marked
  // valid, so the choice itself has to check the file again.
  std::filesystem::remove("ReplayVS/gone.rep");
  Press(0, 1);
  EXPECT_EQ(browser_.state, kReplayFilerListing);
  EXPECT_EQ(ResultOf(0), kFilerEntryMissing) << "a file removed after listing turns grey";
  Press(2, 0);
  Press(2, 1);
  EXPECT_EQ(browser_.state, kReplayFilerListing) << "another version cannot be chosen";
  Press(8, 1);
  EXPECT_EQ(browser_.state, kReplayFilerChosen);
  EXPECT_EQ(browser_.GetSelectedPath(), ".\\ReplayVS\\good.rep");
}

TEST_F(ReplayFiler, SelectByNameMovesOnceThenReportsItIsThere) {
  WriteFile("ReplayVS/a.rep", ValidReplay());
  WriteFile("ReplayVS/b.rep", ValidReplay());
  browser_.Start();
  WaitListed(2);
  // The results are 0 for a name not in the list, 1 when the cursor had to move and 2 when it was
  // there already. The cursor starts on row 0, so b.rep on row 1 makes the first call move.
  EXPECT_EQ(browser_.SelectByName("none.rep"), 0);
  EXPECT_EQ(browser_.SelectByName("b.rep"), 1);
  EXPECT_EQ(browser_.SelectByName("b.rep"), 2);
  EXPECT_EQ(browser_.Cursor(), 1u);
  Press(0, 2);
  EXPECT_EQ(browser_.state, kReplayFilerCancelled);
}

TEST_F(ReplayFiler, CharacterIdsOutsideThePictureSlotsDrawNoPicture) {
  WriteFile("ReplayVS/odd.rep", ValidReplay(150, -3));
  browser_.Start();
  WaitListed(1);
  // Several frames with pauses give the worker time to deal with the entry while it is being
  // drawn. The odd ids must not make the replay itself invalid.
  for (int frame = 0; frame < 20; ++frame) {
    browser_.Draw();
    GrpResetQueue(nullptr);
    plat::SystemClock().Sleep(2);
  }
  EXPECT_EQ(ResultOf(0), kFilerEntryValid);
}

// A folder change and a scroll every frame while the worker runs: no hang, leak or race
// (the sanitizer builds run it too).
TEST_F(ReplayFiler, FolderChangesAndScrollsEveryFrameWhileTheWorkerRuns) {
  std::filesystem::create_directories("ReplayVS/sub");
  for (int i = 0; i < 20; ++i) WriteFile("ReplayVS/r" + std::to_string(i) + ".rep", ValidReplay(i % 3, 2));
  for (int i = 0; i < 5; ++i) WriteFile("ReplayVS/sub/s" + std::to_string(i) + ".rep", ValidReplay());
  browser_.Start();
  int changes = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    // Row 0 is "sub" in the start folder and ".." inside it: choosing it flips the folder.
    for (int i = 0; i < 60000 && browser_.EntryCount() == 0; ++i) plat::SystemClock().Sleep(1);
    Press(frame % 2 ? 2 : 6, 0);
    browser_.Draw();
    GrpResetQueue(nullptr);
    // The press before went down a row or a page, at most to row 12, so one page up reaches row 0
    // again before the action chooses it.
    Press(4, 1);
    if (browser_.folder != (changes % 2 ? ".\\ReplayVS" : ".\\ReplayVS\\sub")) ADD_FAILURE() << "frame " << frame;
    ++changes;
    EXPECT_EQ(browser_.Cursor(), 0u);
  }
  browser_.Close();
  EXPECT_EQ(browser_.EntryCount(), 0u);
}

TEST(ReplayInfoPanel, LinesOfAValidReplay) {
  struct Case {
    int32_t cpu0, style0, cpu1, style1, wins, damage, timer;
    const char* line0_tail;
    const char* line1;
    const char* line2;
  };
  // Styles 0, 1, 2 and 9 have letters, 3 to 8 give a numbered text and anything else gives "Style
  // Error". Damage and timer levels outside 0 to 4 give N/A, and a single win drops the plural S.
  const Case cases[] = {
      {0, 0, 1, 1, 1, 0, 0, "[C] VS <CPU>[F]", "1WIN BATTLE ", "DAMAGE [LOWEST]  TIMER [INFINITY]"},
      {1, 2, 0, 9, 2, 4, 4, "[H] VS [E]", "2WINS BATTLE ", "DAMAGE [HIGHEST]  TIMER [FASTEST]"},
      {0, 3, 0, 8, 3, -1, 5, "??? Style No.3 VS ??? Style No.8", "3WINS BATTLE ", "DAMAGE [N/A]  TIMER [N/A]"},
      {0, 10, 0, -1, 2, 2, 2, "??? Style Error VS ??? Style Error", "2WINS BATTLE ", "DAMAGE [NORMAL]  TIMER [NORMAL]"},
  };
  for (const Case& c : cases) {
    ReplayHeader h;
    h.players[0] = {c.cpu0, 500, c.style0, 0};  // no roster entry: an empty name
    h.players[1] = {c.cpu1, 500, c.style1, 0};
    h.wins_needed = c.wins;
    h.damage_level = c.damage;
    h.timer_speed = c.timer;
    h.date = {2026, 3, 4, 5, 6, 7};
    const auto lines = FormatReplayInfoLines(h);
    // The tail holds what follows the first side's CPU mark. With cpu0 = 1 and style 2 the line is
    // "<CPU>[H] VS [E]", the empty name leaving nothing between mark and style.
    EXPECT_EQ(lines[0], std::string(c.cpu0 ? "<CPU>" : "") + c.line0_tail);
    EXPECT_EQ(lines[1], c.line1);
    EXPECT_EQ(lines[2], c.line2);
    EXPECT_EQ(lines[3], "2026/03/04 05:06:07");
  }
  for (int s = 3; s <= 8; ++s) EXPECT_EQ(GetStyleLabel(s), "??? Style No." + std::to_string(s));
}

}  // namespace
