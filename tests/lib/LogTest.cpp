// The log writers: entry lines, stamps, raw appends, a missing log folder, and the locked
// log under many threads.
#include "lib/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lib/CFile.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;

// Collects what is written through it.
class MemoryAccess : public lib::CAccess {
 public:
  int32_t Read(void*, uint32_t) override { return 0; }
  // Reports the full count each time, so the writers under test never meet a short or failed write
  // here.
  int32_t Write(const void* b, uint32_t n) override {
    bytes.append(static_cast<const char*>(b), n);
    return static_cast<int32_t>(n);
  }
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes.size()); }
  int32_t Seek(int32_t, int32_t) override { return 0; }
  void Close() override {}
  int32_t Tell() override { return 0; }
  std::string bytes;
};

TEST(LibLog, EntryLineEnds) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Each line feed gains a carriage return, and a line end is added only when the text does not
  // already end in a line feed. An existing CR is kept, so "x\r\n" becomes "x\r\r\n". In the last
  // case 0x5C is the second byte of a character and passes unchanged.
  const Case cases[] = {
      {"ab", "ab\r\n"},       {"a\nb", "a\r\nb\r\n"}, {"a\n", "a\r\n"},
      {"", "\r\n"},           {"\n\n", "\r\n\r\n"},   {"x\r\n", "x\r\r\n"},
      {"\x83\x5C\n", "\x83\x5C\r\n"},
  };
  for (const Case& c : cases) {
    // Print appends, so each case needs a folder of its own or it would read the earlier entries
    // too.
    tvos_test::ScopedTempDir dir;
    lib::CLog log;
    log.SetPath("l.log", false);
    log.Print("%s", c.text);
    EXPECT_EQ(ReadFile(dir.path() / "l.log"), c.written) << c.text;
  }
}

TEST(LibLog, EntriesAppendWithStamp) {
  tvos_test::ScopedTempDir dir;
  lib::CLog log;
  log.SetPath(".\\a.log", false);
  log.PrintStamped("value %d", 42);
  log.Print("plain");
  log.PrintStampedInfo("info");
  std::string s = ReadFile(dir.path() / "a.log");
  // The whole file must match, which fixes the order of the entries and shows that Print adds no
  // stamp while the other two put date and time before the text.
  std::regex line(
      "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d\\.\\d\\d value 42\r\nplain\r\n"
      "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d\\.\\d\\d info\r\n");
  EXPECT_TRUE(std::regex_match(s, line)) << s;
}

TEST(LibLog, EmptyPathDoesNothing) {
  tvos_test::ScopedTempDir dir;
  lib::CLog log;
  // No SetPath has been called yet, so every call up to OpenInShell runs with an empty path and
  // must leave the folder untouched.
  log.Print("x");
  log.PrintStamped("x");
  log.WriteRaw("x");
  log.PrintRaw("%d", 1);
  log.Clear();
  log.RemoveFile(true);
  EXPECT_FALSE(log.OpenInShell());
  // A path too long for the field is not cut to another file's name.
  log.SetPath((std::string(300, 'p') + ".log").c_str(), false);
  EXPECT_STREQ(log.GetPath(), "");
  log.Print("x");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LibLog, MissingLogFolderIsCreated) {
  tvos_test::ScopedTempDir dir;
  lib::CLog log;
  // The temporary folder starts out empty, so the "log" folder can only come from the log class.
  log.SetPath(".\\log\\MatchingClient.log", false);
  log.Print("first");
  EXPECT_EQ(ReadFile(dir.path() / "log" / "MatchingClient.log"), "first\r\n");
}

TEST(LibLog, RawWritesRemoveAndClear) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "r.log", "old");
  lib::CLog log;
  log.SetPath("r.log", false);
  // The raw calls append the bytes as they are: the lone line feed stays, and no line end follows
  // either text.
  log.WriteRaw("a\nb");
  log.PrintRaw("<%s>", "c");
  EXPECT_EQ(ReadFile(dir.path() / "r.log"), "olda\nb<c>");
  // Clear empties the file but keeps it, while SetPath with true as its second argument deletes
  // it.
  log.Clear();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "r.log"));
  EXPECT_EQ(ReadFile(dir.path() / "r.log"), "");
  log.WriteRaw("z");
  log.SetPath("r.log", true);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "r.log"));
}

TEST(LibLog, LongTextsAreCutWholeCharacters) {
  tvos_test::ScopedTempDir dir;
  lib::CLog log;
  log.SetPath("long.log", false);
  // 1022 ASCII bytes and then a double-byte character that would straddle the cut.
  std::string text(1022, 'a');
  text += "\x83\x5C";
  text += "tail";
  // The lead byte would be the 1023rd byte and its second byte the 1024th. Keeping only the lead
  // would leave half a character, so both go, along with the tail. The line end is added after the
  // cut and is not lost with it.
  log.Print("%s", text.c_str());
  std::string s = ReadFile(dir.path() / "long.log");
  EXPECT_EQ(s, std::string(1022, 'a') + "\r\n");

  MemoryAccess m;
  std::string big(5000, 'b');
  // The text is cut to 4095 bytes before it is written. The line feed stood at the end of 5000
  // letters, so it is cut off as well and no line end appears.
  lib::PrintfToAccess(&m, "%s\n", big.c_str());
  EXPECT_EQ(m.bytes, std::string(4095, 'b'));
}

TEST(LibLog, WriteTextToAccessConvertsLineFeeds) {
  MemoryAccess m;
  // Only the line feeds in the text are converted; unlike CLog::Print, nothing is added after the
  // final "c".
  lib::WriteTextToAccess(&m, "a\nb\n\nc");
  EXPECT_EQ(m.bytes, "a\r\nb\r\n\r\nc");
  m.bytes.clear();
  lib::PrintfToAccess(&m, "Port=%d\n", 46318);
  EXPECT_EQ(m.bytes, "Port=46318\r\n");
}

TEST(LibLog, LockedLogKeepsEachWriteWhole) {
  tvos_test::ScopedTempDir dir;
  constexpr int kThreads = 8, kLines = 200;
  // Each thread gets its own CLockLog on the same file, so a lock held inside one object would not
  // be enough: the objects have to exclude each other.
  std::vector<std::unique_ptr<lib::CLockLog>> logs;
  for (int t = 0; t < kThreads; ++t) {
    logs.push_back(std::make_unique<lib::CLockLog>());
    logs.back()->Open(".\\log\\lock.log", false);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        logs[t]->Printf("thread %d line %03d %s\r\n", t, i, std::string(200, static_cast<char>('a' + t)).c_str());
      }
    });
  }
  // The threads use the logs through references, so they must all be joined before the logs are
  // destroyed.
  for (auto& th : threads) th.join();
  // Destroying the logs before the checks lets go of the file and of the named semaphores, whose
  // count must be back to 0 at the end.
  logs.clear();
  std::string s = ReadFile(dir.path() / "log" / "lock.log");
  // The letter is captured once and must repeat 199 times, 200 in all, so a line with another
  // thread's bytes mixed in does not match.
  std::regex line("thread (\\d) line (\\d{3}) ([a-h])\\3{199}\r\n");
  int count = 0;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    // If the last line has no line feed, the rest of the text is taken. It then fails the match,
    // and the loop still ends.
    std::string one = s.substr(at, nl == std::string::npos ? std::string::npos : nl + 1 - at);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    ++count;
    at = nl == std::string::npos ? s.size() : nl + 1;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(plat::NamedSemaphore::OpenNames(), 0u);
}

TEST(LibLog, LoggingSettings) {
  lib::CLogging l;
  EXPECT_STREQ(l.GetCategory(), "qz_lib");
  EXPECT_EQ(l.GetLevel(), 0);
  EXPECT_STREQ(l.GetLevelName(0), "debug");
  EXPECT_STREQ(l.GetLevelName(4), "critical");
  // A level without a name gives null, not an empty string, until SetLevelName supplies one.
  EXPECT_EQ(l.GetLevelName(5), nullptr);
  l.SetLevelName(5, "trace");
  EXPECT_STREQ(l.GetLevelName(5), "trace");
  EXPECT_STREQ(l.GetTimeFormat(), "%y/%m/%d %H:%M.%S");
  l.SetLevel(3);
  EXPECT_EQ(l.GetLevel(), 3);
}

}  // namespace
