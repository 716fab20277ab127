// Corrupted variants of every text format fed to its readers: nothing may read or write
// outside its buffers (run under the sanitizers) and every reader must come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Quillkit/IniFile.h"
#include "lib/TextScan.h"
#include "lib/TextUtil.h"
#include "shell/TextInfoIndex.h"
#include "support/TempDir.h"

namespace {

constexpr int kVariants = 3000;

// Bytes that matter to the formats, so mutations hit the interesting cases often.
const uint8_t kSpecial[] = {0x00, 0x1A, '\r', '\n', '\t', ' ', '"', '\\', '/', '*', '[', ']', '=',
                            0x81, 0x40, 0x5C, 0x5D, 0x83, 0x9F, 0xE0, 0xFC, 0xFD, 0x80, 0xA0, '0',
                            'x', 'b', '_', '-', ':'};

// Applies one to eight random edits. The generators start from fixed seeds, so a failing variant
// comes up again on the next run.
std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string s = seed;
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    uint32_t kind = rng() % 5;
    // The position may equal the size, one past the last byte. Inserting and cutting allow that;
    // overwriting and erasing do not, hence their own checks.
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    // Half of the bytes come from the special list, the rest from the full byte range.
    uint8_t byte = rng() % 2 ? kSpecial[rng() % sizeof kSpecial] : static_cast<uint8_t>(rng());
    switch (kind) {
      case 0:
        if (at < s.size()) s[at] = static_cast<char>(byte);
        break;
      case 1:
        s.insert(at, 1, static_cast<char>(byte));
        break;
      case 2:
        if (at < s.size()) s.erase(at, 1 + rng() % 4);
        break;
      case 3:
        s.resize(at);  // cut short
        break;
      case 4:
        // Repeats a piece of 1 to 16 bytes from the text itself. The check for empty text also
        // guards the remainder by its size.
        if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16));
        break;
    }
  }
  return s;
}

// An exact-size copy without a terminator, so a read past the length is caught.
std::vector<char> Exact(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Holds double-byte characters whose second byte is a backslash or a closing bracket, and a very
// long section name and key, so that the readers' name limits and character steps are exercised
// before any edit.
const std::string kIniSeed =
    "// settings\r\n[System]\r\nWindowed= 1\r\nScreenW = 640 // w\r\n\tName=\x95\x5C\x83\x5C\r\n"
    "[\x81\x5D]\r\nKey\t=\t2.5\r\n[" + std::string(40, 'L') + "]\r\n" + std::string(70, 'k') + "=3\r\n";

TEST(TextMutation, IniReaders) {
  std::mt19937 rng(1234);
  const char* sections[] = {"System", "\x81\x5D", "L", "", "Missing"};
  const char* keys[] = {"Windowed", "ScreenW", "Name", "Key", ""};
  for (int v = 0; v < kVariants; ++v) {
    std::string text = Mutate(kIniSeed, rng);
    std::vector<char> buf(text.begin(), text.end());
    // OpenText receives no length, so the text needs this zero. A vector of exactly this size lets
    // the sanitizer catch a read beyond it.
    buf.push_back(0);
    CIniFile ini;
    ini.OpenText(buf.data());
    CIniFile2 two;
    two.OpenText(buf.data());
    // Kept small, so that longer values have to be cut to the buffer.
    char out[8];
    for (const char* s : sections) {
      for (const char* k : keys) {
        ini.GetValueString(s, k, out, sizeof out);
        two.GetValueString(s, k, out, sizeof out);
      }
    }
    for (uint32_t i = 0; i < ini.SectionCount(); ++i) {
      ini.SelectSectionAt(i);
      char key[6];
      // A corrupted text must not make NextKey go round for ever; reaching the limit fails the
      // test where it would otherwise hang.
      int guard = 0;
      while (ini.NextKey(key, sizeof key) && ++guard < 10000) {
        // These take no key name: they read the value of the key that NextKey has just stopped at.
        ini.GetInt(0);
        ini.GetFloat(0.0f);
        ini.GetString(out, sizeof out);
      }
      ASSERT_LT(guard, 10000);
    }
  }
}

TEST(TextMutation, IniWriter) {
  tvos_test::ScopedTempDir dir;
  std::mt19937 rng(99);
  for (int v = 0; v < kVariants / 3; ++v) {
    std::string text = Mutate(kIniSeed, rng);
    tvos_test::WriteFile(dir.path() / "m.ini", text);
    CIniFile w;
    ASSERT_TRUE(w.OpenForWrite("m.ini"));
    // The writer may refuse a corrupted file, and such variants are skipped. Only a write reported
    // as done has to be readable.
    if (!w.WriteInt("System", "ScreenW", v)) continue;
    // What was written is what is read back.
    CIniFile r;
    // Opened while the writer still exists, so the new value must already be in the file when
    // WriteInt returns.
    ASSERT_TRUE(r.Open("m.ini"));
    char out[16];
    r.GetValueString("System", "ScreenW", out, sizeof out);
    EXPECT_EQ(std::string(out), std::to_string(v)) << text;
  }
}

const std::string kScanSeed =
    "  // c\r\n/* b */ \"q\\\\uo\x83\x5C\" tok\x95\x5C 0x1F_0 0b101\r\n\x81\x40\"\"\r\n"
    "HTTP/1.0 200\r\nREMOTE_ADDR:\t10.0.0.1\r\n12.34.56.78\x1A tail";

TEST(TextMutation, Scanner) {
  std::mt19937 rng(777);
  for (int v = 0; v < kVariants; ++v) {
    // An edit can cut the text down to nothing. The data pointer may then be null with length 0,
    // and the scanners have to cope with that.
    std::vector<char> t = Exact(Mutate(kScanSeed, rng));
    const char* p = t.data();
    int32_t len = static_cast<int32_t>(t.size());
    char out[16];
    // Tokens until the scan stops moving.
    for (int32_t pos = 0, guard = 0; pos < len && guard < 10000; ++guard) {
      int32_t next = lib::ScanToken(p, len, pos, out, sizeof out);
      // ScanToken does not move on at the end of the text or at a 0x1A byte, so a position that
      // stays the same ends the walk.
      if (next <= pos) break;
      pos = next;
    }
    // Quoted strings from every start.
    for (int32_t pos = 0; pos < len; ++pos) {
      lib::ScanQuotedString(p, len, pos, out, sizeof out, pos % 2);
      // The scanners move the position they are given, so they work on a copy and the loop still
      // tries every start.
      int32_t q = pos;
      lib::ScanSkipBlanks(p, len, q, static_cast<uint32_t>(pos % 4));
      q = pos;
      lib::ScanSkipToNextLine(p, len, q);
      lib::ScanReadValue(out, sizeof out, p + pos, len - pos);
    }
    lib::ScanFindRemoteAddr(p, len, out, sizeof out);
    lib::CStringGetUtility c;
    c.SetBuffer(p, len, 0);
    char ip[16];
    for (int i = 0; i < len && c.position() < len; ++i) {
      // A failed read may leave the cursor where it was, so it is pushed on by one byte to make
      // sure the next turn sees other text.
      if (!lib::ReadPaddedIpText(c, ip, sizeof ip)) c.set_position(c.position() + 1);
      uint32_t h;
      c.GetHex(&h);
      char d[4];
      c.GetDigits(d, sizeof d, 3);
    }
    // ParseInt and the token skippers take zero-terminated text, unlike the scanners above, so
    // they get a string with its terminator.
    std::string z(t.begin(), t.end());
    int32_t n;
    lib::ParseInt(z.c_str(), &n);
    for (const char* q = z.c_str(); *q;) {
      const char* next = SkipToNextToken(q);
      // SkipToNextToken can stop at a line end, which SkipLineEnd then passes. If neither moves,
      // the walk ends.
      if (next == q) next = SkipLineEnd(q);
      if (next == q) break;
      q = next;
    }
  }
}

// Supplies only the path; the loading and the index under test are those of the base class.
class FileWords : public CTextInfoIndex {
 public:
  void GetPath(char* buffer, size_t size) override { std::snprintf(buffer, size, "words.ini"); }
};

TEST(TextMutation, TextInfoIndex) {
  tvos_test::ScopedTempDir dir;
  const std::string seed =
      "// w\r\n\"one\" /* c */ \"two \\\\ \x95\x5C\"\r\n\"\"\r\n\"three\r\nlines\"\r\n\"\\\\\\\\END\\\\\\\\\"";
  std::mt19937 rng(4242);
  for (int v = 0; v < kVariants; ++v) {
    tvos_test::WriteFile(dir.path() / "words.ini", Mutate(seed, rng));
    FileWords w;
    if (!w.LoadTextInfoIndex()) {
      // A refused file must leave no entries behind from the part already read.
      EXPECT_EQ(w.EntryCount(), 0u);
      continue;
    }
    char out[kTextInfoEntrySize];
    // The bound is inclusive on purpose, so the last call asks for one entry past the end.
    for (uint32_t n = 0; n <= w.EntryCount(); ++n) w.GetTextInfo(n, out, sizeof out);
  }
}

}  // namespace
