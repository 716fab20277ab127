// Pack archives written by our writer: lookup, reads in pieces and after seeks, scrambling,
// registration order, and headers that must be refused.
#include <gtest/gtest.h>

#include <cstring>

#include "FilePacFunc/DataFileReader.h"
#include "FilePacFunc/FilePac.h"
#include "PackTestUtil.h"

using tvos_fixtures::PackFile;
using tvos_fixtures::PackOptions;
using tvos_test::MakePack;
using tvos_test::Pattern;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

namespace {

// Passing 0 as the count asks ReadFilePacEntry for the whole entry, so the buffer must already
// hold files[current].size bytes; current is only meaningful between open and close. A failed open
// gives "<missing>", which keeps an absent entry apart from an empty one, whose result is "".
std::string ReadEntryWhole(CFilePac_File* pack, const char* path) {
  if (!OpenFilePacEntry(pack, path)) return "<missing>";
  uint32_t size = pack->files[pack->current].size;
  std::string out(size, '\0');
  uint32_t got = ReadFilePacEntry(pack, out.data(), 0);
  // Cutting to the returned count makes a short read show as a wrong length instead of as trailing
  // zeros.
  out.resize(got);
  CloseFilePacEntry(pack);
  return out;
}

// Reads until a call delivers no bytes. That last call must still return true, because reaching
// the end is not an error. With piece 4096 an entry of 10000 bytes arrives as 4096, 4096, 1808 and
// then 0.
std::string ReadInPieces(DataFileReader* r, uint32_t piece) {
  std::string out;
  std::vector<char> buf(piece);
  for (;;) {
    EXPECT_TRUE(FileReaderRead(r, buf.data(), piece, piece));
    uint32_t got = r->bytes_read.load();
    if (got == 0) break;
    out.append(buf.data(), got);
  }
  return out;
}

// The sizes sit on the edges of the format: empty, one byte either side of the 4096-byte scrambled
// prefix, and multiples of 256 (256, 512, 4096), whose low size byte is zero and so takes the
// fallback key step.
const uint32_t kSizes[] = {0, 1, 7, 255, 256, 512, 4095, 4096, 4097, 10000};

// Each sized file gets its own salt through n, so the bytes of a neighbouring entry cannot pass
// for the right ones. The last three entries vary the folder part: the top folder, no folder at
// all, and a nested one.
std::vector<PackFile> SizedFiles() {
  std::vector<PackFile> files;
  uint32_t n = 0;
  for (uint32_t size : kSizes) {
    files.push_back({".\\data\\f" + std::to_string(size) + ".bin", Pattern(size, n++)});
  }
  files.push_back({".\\top.txt", "top level"});
  files.push_back({"bare.txt", "no folder at all"});
  files.push_back({".\\data\\deep\\x.txt", "deeper"});
  return files;
}

// The parameter chooses between a plain pack (false) and one with scrambled names and content
// (true); the expectations are the same for both.
class PackRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(PackRoundTrip, ReadsBackWholeInPiecesAndAfterSeeks) {
  ScopedTempDir dir;
  auto files = SizedFiles();
  PackOptions options = GetParam() ? tvos_test::Scrambled() : PackOptions{};
  WriteFile("test.p", MakePack(files, options));
  // FileReaderOpen takes no list and looks in GameFilePacs, so the pack has to be registered
  // there. Declared after dir, packs is destroyed first and closes the pack before the folder's
  // own cleanup runs.
  tvos_test::GamePacks packs;
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./test.p"));
  CFilePac_File* pack = GameFilePacs.items[0].pack;

  for (const PackFile& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(ReadEntryWhole(pack, f.path.c_str()), f.data);

    // Through a reader, in pieces, the same bytes.
    for (uint32_t piece : {1u, 7u, 4096u}) {
      DataFileReader r;
      ASSERT_TRUE(FileReaderOpen(&r, f.path.c_str()));
      ASSERT_EQ(r.kind, kDataFilePack);
      EXPECT_EQ(ReadInPieces(&r, piece), f.data) << "piece " << piece;
      FileReaderClose(&r);
      EXPECT_EQ(pack->current, -1);  // closing the reader closes the pack's entry
    }

    // Seeks with each origin, then a read of the rest.
    uint32_t size = static_cast<uint32_t>(f.data.size());
    // from is an absolute position set first; offset and origin are the seek under test, and
    // expect is the position it must leave.
    struct Seek {
      uint32_t from;
      int32_t offset, origin;
      uint32_t expect;
    };
    // Origin 0 counts from the start, 1 from the current position, 2 from the end. For size 10000
    // the four cases land on 3333, 3333 + 2000 = 5333, 10000 - 5000 = 5000, and 10010. The last
    // one shows that a position past the end is accepted and kept, not clamped.
    const Seek seeks[] = {{size, int32_t(size / 3), 0, size / 3},
                          {size / 3, int32_t(size / 5), 1, size / 3 + size / 5},
                          {0, -int32_t(size / 2), 2, size - size / 2},
                          {0, 10, 2, size + 10}};
    ASSERT_TRUE(OpenFilePacEntry(pack, f.path.c_str()));
    for (const Seek& s : seeks) {
      // Setting a known position first gives the relative seek a fixed base and drops whatever
      // position the previous case's read left behind.
      ASSERT_TRUE(SeekFilePacEntry(pack, int32_t(s.from), 0));
      ASSERT_TRUE(SeekFilePacEntry(pack, s.offset, s.origin));
      ASSERT_EQ(pack->position, s.expect);
      // Asking for 16 bytes more than the entry holds proves that the read stops at the entry's
      // end and does not run on into the next entry's data.
      std::string rest(size + 16, '\0');
      uint32_t got = ReadFilePacEntry(pack, rest.data(), size + 16);
      rest.resize(got);
      // The size check is needed because substr throws for a start beyond the string, as with size
      // + 10; there the read must deliver nothing.
      EXPECT_EQ(rest, s.expect < size ? f.data.substr(s.expect) : std::string())
          << "seek " << s.offset << "/" << s.origin;
    }
    CloseFilePacEntry(pack);
  }
}

INSTANTIATE_TEST_SUITE_P(PackArchive, PackRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scrambled" : "Plain"; });

TEST(PackArchive, NamesDifferingOnlyInCaseFindTheSameEntry) {
  ScopedTempDir dir;
  WriteFile("a.p", MakePack({{".\\Data\\MixedCase.TXT", "x"}}, tvos_test::Scrambled()));
  FilePacList list;
  ASSERT_TRUE(AddFilePac(&list, "./a.p"));
  CFilePac_File* pack = list.items[0].pack;
  for (const char* p : {".\\data\\mixedcase.txt", ".\\DATA\\MIXEDCASE.TXT", ".\\dAtA\\MiXeDcAsE.tXt"})
    EXPECT_NE(FindFilePacEntry(pack, p), nullptr) << p;
  // Only A-Z fold; the separators and the dot are compared as they stand.
  EXPECT_EQ(FindFilePacEntry(pack, "./data/mixedcase.txt"), nullptr);
  // An underscore in place of the dot must miss, so the dot is an ordinary character and not a
  // wildcard or a skipped separator.
  EXPECT_EQ(FindFilePacEntry(pack, ".\\data\\mixedcase_txt"), nullptr);
}

TEST(PackArchive, ShiftJisNamesFoldTrailBytesAndKeepTrailBackslash) {
  ScopedTempDir dir;
  // "表" is 95 5C: its trail byte is no separator. "ア" is 83 41: its trail byte is "A".
  WriteFile("j.p", MakePack({{".\\表\\ア.txt", "sjis"}}, tvos_test::Scrambled()));
  FilePacList list;
  ASSERT_TRUE(AddFilePac(&list, "./j.p"));
  CFilePac_File* pack = list.items[0].pack;
  EXPECT_EQ(ReadEntryWhole(pack, ".\\表\\ア.txt"), "sjis");
  // Folding works on bytes and not on characters: the trail byte 41 of the stored name folds to
  // 61, so the bytes 83 61 find the entry even though they encode a different character.
  EXPECT_EQ(ReadEntryWhole(pack, ".\\表\\\x83\x61.txt"), "sjis");
  // The stored folder name ends in byte 5C, which belongs to the character. Trimming a trailing
  // backslash without regard to lead bytes would cut the character in half.
  EXPECT_EQ(pack->folders[0].name, ".\\表");
}

TEST(PackArchive, SameHashInAnotherFolderIsFoundOnlyInItsOwnFolder) {
  // The first character does not count in the hash: "a.txt", "b.txt" and "c.txt" share one.
  ASSERT_EQ(HashFilePacName("a.txt"), HashFilePacName("b.txt"));
  ScopedTempDir dir;
  // Two entries of folder one share a hash, and folder two holds a third with the same hash. A
  // hash match is therefore only a candidate: name and folder must both be compared before an
  // entry is accepted, and the search must go on after a mismatch.
  WriteFile("h.p", MakePack({{".\\one\\a.txt", "one-a"},
                             {".\\one\\c.txt", "one-c"},
                             {".\\two\\b.txt", "two-b"}},
                            tvos_test::Scrambled()));
  FilePacList list;
  ASSERT_TRUE(AddFilePac(&list, "./h.p"));
  CFilePac_File* pack = list.items[0].pack;
  EXPECT_EQ(ReadEntryWhole(pack, ".\\one\\a.txt"), "one-a");
  EXPECT_EQ(ReadEntryWhole(pack, ".\\one\\c.txt"), "one-c");
  EXPECT_EQ(ReadEntryWhole(pack, ".\\two\\b.txt"), "two-b");
  // The hash of b.txt does occur in folder one, but under other names, so a lookup that trusted
  // the hash or ignored the folder would wrongly succeed here.
  EXPECT_EQ(FindFilePacEntry(pack, ".\\one\\b.txt"), nullptr);
  EXPECT_EQ(FindFilePacEntry(pack, ".\\two\\a.txt"), nullptr);
  EXPECT_EQ(FindFilePacEntry(pack, ".\\three\\a.txt"), nullptr);
  // The folder cache answers a repeated folder; a different folder still scans.
  EXPECT_EQ(ReadEntryWhole(pack, ".\\two\\b.txt"), "two-b");
  EXPECT_EQ(ReadEntryWhole(pack, ".\\one\\a.txt"), "one-a");
}

TEST(PackArchive, FirstRegisteredPackWins) {
  ScopedTempDir dir;
  WriteFile("0003.p", MakePack({{".\\data\\x.txt", "from 3"}}));
  WriteFile("0005.p", MakePack({{".\\data\\x.txt", "from 5"}, {".\\data\\y.txt", "only 5"}},
                               tvos_test::Scrambled()));
  FilePacList list;
  EXPECT_TRUE(AddFilePac(&list, "./0003.p"));
  // The failed registration must leave no empty slot, which is why 0005.p ends up at index 1
  // below.
  EXPECT_FALSE(AddFilePac(&list, "./0009.p"));  // missing: not registered
  EXPECT_TRUE(AddFilePac(&list, "./0005.p"));
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].path, "./0005.p");
  // Both packs hold x.txt and the search takes the list in order of registration, so 0003.p
  // answers. y.txt is missing from the first pack, so the search moves on to the second.
  CFilePac_File* p3 = FindFileInPacks(&list, ".\\data\\x.txt");
  ASSERT_EQ(p3, list.items[0].pack);
  EXPECT_EQ(ReadEntryWhole(p3, ".\\data\\x.txt"), "from 3");
  CFilePac_File* p5 = FindFileInPacks(&list, ".\\data\\y.txt");
  ASSERT_EQ(p5, list.items[1].pack);
  EXPECT_EQ(ReadEntryWhole(p5, ".\\data\\y.txt"), "only 5");
  EXPECT_TRUE(FilePacExists(&list, ".\\DATA\\Y.TXT"));
  EXPECT_FALSE(FilePacExists(&list, ".\\data\\z.txt"));
  CloseAllFilePacs(&list);
  EXPECT_TRUE(list.items.empty());
}

TEST(PackArchive, SeedZeroStoresNamesPlainlyButStillScramblesContent) {
  ScopedTempDir dir;
  PackOptions o;
  o.seed = 0;
  o.scramble_content = true;
  // With 5000 bytes the content reaches past the 4096-byte prefix, leaving the last 904 bytes
  // stored as they are. That allows both the scrambled and the plain part to be checked in one
  // entry.
  std::string data = Pattern(5000, 9);
  std::string bytes = MakePack({{".\\s\\plain.bin", data}}, o);
  // The name is readable in the file; the data is not stored as it is.
  EXPECT_NE(bytes.find("plain.bin"), std::string::npos);
  EXPECT_EQ(bytes.find(data.substr(0, 64)), std::string::npos);
  EXPECT_NE(bytes.find(data.substr(4096, 64)), std::string::npos);  // past the prefix
  WriteFile("z.p", bytes);
  FilePacList list;
  ASSERT_TRUE(AddFilePac(&list, "./z.p"));
  EXPECT_EQ(ReadEntryWhole(list.items[0].pack, ".\\s\\plain.bin"), data);
}

TEST(PackArchive, SizeMultipleOf256TakesItsNameWithTheFallbackStep) {
  // Worked by hand: seed bytes 10 20 30 40, step 0 -> 0x6B; the fifth byte of the field
  // uses key byte 0 after one step: 0x10 + 0x6B.
  ScopedTempDir dir;
  PackOptions o;
  o.seed = 0x40302010;
  // A size of 512 is 0x200, so its low byte is 0 and the step falls back to 0x6B. A step of 0
  // would leave the key unchanged from round to round.
  std::string bytes = MakePack({{".\\d\\abcdefgh.txt", std::string(512, 'q')}}, o);
  // The name field of the first file record: a 52-byte header, one folder record of 268 bytes,
  // then 12 bytes into the file record, which gives 332.
  size_t field = 52 + 268 + 12;
  EXPECT_EQ(uint8_t(bytes[field + 0]), uint8_t('a' ^ 0x10));
  // The key has four bytes, so name bytes 0, 4 and 8 all use key byte 0, which grows by the step
  // after each round: 0x10, 0x7B, 0xE6. Here 'e' (0x65) is stored as 0x65 ^ 0x7B = 0x1E.
  EXPECT_EQ(uint8_t(bytes[field + 4]), uint8_t('e' ^ (0x10 + 0x6B)));
  EXPECT_EQ(uint8_t(bytes[field + 8]), uint8_t('.' ^ (0x10 + 2 * 0x6B)));
  WriteFile("f.p", bytes);
  FilePacList list;
  ASSERT_TRUE(AddFilePac(&list, "./f.p"));
  EXPECT_EQ(ReadEntryWhole(list.items[0].pack, ".\\d\\abcdefgh.txt"), std::string(512, 'q'));
}

// Jumping the key forward must leave the same state as scrambling that many bytes one by one, or
// data read after a jump would be unscrambled with the wrong key. The skips cover zero, partial
// and full rounds of the four key bytes, and distances below, at and beyond the limits.
TEST(PackArchive, KeyAdvanceMatchesBytewiseScrambling) {
  for (uint32_t limit : {0u, 5u, 4096u}) {
    for (uint32_t skip : {0u, 1u, 3u, 4u, 5u, 1000u, 4095u, 4096u, 100000u}) {
      FilePacKey a, b;
      InitFilePacKey(&a, 0xDEADBEEF, 0x3C, limit);
      InitFilePacKey(&b, 0xDEADBEEF, 0x3C, limit);
      std::vector<uint8_t> waste(skip);
      ScrambleFilePacBytes(&a, waste.data(), waste.size());
      AdvanceFilePacKey(&b, skip);
      EXPECT_EQ(a.position, b.position);
      EXPECT_EQ(a.index, b.index);
      EXPECT_EQ(0, std::memcmp(a.key, b.key, 4)) << limit << " " << skip;
    }
  }
}

// One way to break a good pack. A plain function pointer is enough because the lambdas below
// capture nothing.
struct HostileCase {
  const char* name;
  void (*mutate)(std::string* pack);
};

// Writes v in the little-endian order of the pack's fields, so 0xFFFFFFF0 becomes F0 FF FF FF. The
// caller must make sure that at + 4 lies within the string, since the index is not checked.
void PutU32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// The pack below: 2 folders (".\a", ".\b"), 3 files, plain names.
constexpr size_t kFolder0 = 52, kFile0 = 52 + 2 * 268;

// Only these faults refuse the whole pack: a file without a full 52-byte header, or a data start
// that would lie inside that header. Damage further on is handled entry by entry, as the test of
// damaged directories shows.
const HostileCase kHostile[] = {
    {"Empty", [](std::string* s) { s->clear(); }},
    {"ShorterThanHeader", [](std::string* s) { s->resize(51); }},
    {"DataStartBelowHeader", [](std::string* s) { PutU32(s, 24, 51); }},
};

class PackHostileHeader : public ::testing::TestWithParam<HostileCase> {};

// Each text has ten bytes, so the contents total 30. A size of 21 for the second file is below
// that total and overruns the pack only once its offset is added, which tests the sum and not just
// the size.
std::string ThreeFilePack() {
  return MakePack({{".\\a\\1.txt", "0123456789"}, {".\\a\\2.txt", "abcdefghij"}, {".\\b\\3.txt", "ABCDEFGHIJ"}});
}

TEST_P(PackHostileHeader, IsNotRegistered) {
  ScopedTempDir dir;
  std::string bytes = ThreeFilePack();
  {
    WriteFile("ok.p", bytes);
    FilePacList list;
    // Registering the untouched bytes first ties the refusal below to the mutation and not to a
    // badly built pack.
    ASSERT_TRUE(AddFilePac(&list, "./ok.p"));  // the unmutated pack is fine
  }
  GetParam().mutate(&bytes);
  WriteFile("bad.p", bytes);
  FilePacList list;
  EXPECT_FALSE(AddFilePac(&list, "./bad.p"));
  EXPECT_TRUE(list.items.empty());
}

INSTANTIATE_TEST_SUITE_P(PackArchive, PackHostileHeader, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged directory costs the entries it damages: the pack stays registered, the other
// entries read as before, and nothing is read past the pack's end.
TEST(PackArchive, DamagedDirectoryLosesOnlyTheDamagedEntries) {
  // Header fields used here are the data start at 24, the folder count at 32 and the file count at
  // 36. A folder record has its first file index at 4 and a 256-byte name at 12; a 44-byte file
  // record has its offset at 0, size at 8 and a 32-byte name at 12. The file table follows the
  // folders, so a folder count of 3 moves its start from 588 to 856 and every file is lost, while
  // one file too many costs nothing.
  struct Case {
    const char* name;
    void (*mutate)(std::string* pack);
    bool found[3];  // .\a\1.txt, .\a\2.txt, .\b\3.txt
  } cases[] = {
      {"FileCountBeyondDirectory", [](std::string* s) { PutU32(s, 36, 4); }, {true, true, true}},
      {"FolderCountBeyondDirectory", [](std::string* s) { PutU32(s, 32, 3); }, {false, false, false}},
      {"HugeCounts", [](std::string* s) { PutU32(s, 32, 0xFFFFFFFF); PutU32(s, 36, 0xFFFFFFFF); }, {false, false, false}},
      {"DataStartPastEnd", [](std::string* s) { PutU32(s, 24, uint32_t(s->size() + 1)); }, {false, false, false}},
      {"DirectoryCutInFirstFileRecord", [](std::string* s) { s->resize(kFile0 + 10); }, {false, false, false}},
      {"FirstFilePastTable", [](std::string* s) { PutU32(s, kFolder0 + 4, 4); }, {false, false, true}},
      {"FileOffsetPastEnd", [](std::string* s) { PutU32(s, kFile0, 0xFFFFFFF0); }, {false, true, true}},
      {"FileSizePastEnd", [](std::string* s) { PutU32(s, kFile0 + 8, 100000); }, {false, true, true}},
      {"OffsetPlusSizePastEnd", [](std::string* s) { PutU32(s, kFile0 + 44 + 8, 21); }, {true, false, true}},
      {"FolderNameWithoutZero", [](std::string* s) { std::memset(s->data() + kFolder0 + 12, 'x', 256); }, {false, false, true}},
      {"FileNameWithoutZero", [](std::string* s) { std::memset(s->data() + kFile0 + 12, 'x', 32); }, {false, true, true}},
  };
  const char* paths[3] = {".\\a\\1.txt", ".\\a\\2.txt", ".\\b\\3.txt"};
  const char* contents[3] = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    std::string bytes = ThreeFilePack();
    c.mutate(&bytes);
    WriteFile("bad.p", bytes);
    FilePacList list;
    // Registration must succeed even where no entry survives, unlike the header faults above.
    ASSERT_TRUE(AddFilePac(&list, "./bad.p")) << c.name;
    CFilePac_File* pack = list.items[0].pack;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(FilePacExists(&list, paths[i]), c.found[i]) << c.name << " " << paths[i];
      // The existence check and the actual open must agree; an entry reported as present but
      // unreadable would fail here.
      EXPECT_EQ(ReadEntryWhole(pack, paths[i]), c.found[i] ? contents[i] : "<missing>") << c.name << " " << paths[i];
    }
    // This name was never written, so a record invented from bytes beyond the table must not turn
    // up as a file.
    EXPECT_FALSE(FilePacExists(&list, ".\\a\\4.txt")) << c.name;
  }
}

TEST(PackArchive, AcceptsAnyMagicAndVersion) {
  ScopedTempDir dir;
  std::string bytes = MakePack({{".\\a\\1.txt", "x"}});
  // The literal spells out three zeros to fill the 16-byte magic field, and the version at offset
  // 16 is changed next. Neither takes part in deciding whether a pack is registered.
  std::memcpy(bytes.data(), "SomethingElse\0\0\0", 16);
  PutU32(&bytes, 16, 77);
  WriteFile("m.p", bytes);
  FilePacList list;
  EXPECT_TRUE(AddFilePac(&list, "./m.p"));
}

// A default-constructed pack has no file behind it and no current entry, so each call must fail
// quietly. The header defaults are checked too; magic has to be zero-terminated for the string
// comparison to work.
TEST(PackArchive, ReadingOrSeekingWithoutAnEntryDoesNothing) {
  CFilePac_File pack;
  char buf[4];
  EXPECT_EQ(ReadFilePacEntry(&pack, buf, 4), 0u);
  EXPECT_FALSE(SeekFilePacEntry(&pack, 0, 0));
  EXPECT_FALSE(OpenFilePacEntry(&pack, ".\\a\\1.txt"));
  EXPECT_EQ(std::string(pack.header.magic), "FilePacHeaderA");
  EXPECT_EQ(pack.header.version, 1u);
  EXPECT_EQ(pack.header.prefix_length, 4096u);
  EXPECT_EQ(pack.header.content_scrambled, 1u);
}

// Both slashes separate, and the separator itself belongs to neither part: ".\file.txt" gives "."
// and "file.txt". A path ending in a separator has an empty name, and one without any has an empty
// folder. The 5C inside a double-byte character does not split.
TEST(PackArchive, PathSplitFollowsTheSystemRules) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {".\\data\\_Type.txt", ".\\data", "_Type.txt"},
      {"./System/x.ini", "./System", "x.ini"},
      {"file.txt", "", "file.txt"},
      {".\\file.txt", ".", "file.txt"},
      {".\\表\\a", ".\\表", "a"},
      {".\\dir\\", ".\\dir", ""},
  };
  for (const Case& c : cases) {
    std::string_view p(c.path);
    EXPECT_EQ(RemoveFileSpec(p), c.folder) << c.path;
    EXPECT_EQ(p.substr(FindFileNamePart(p)), c.name) << c.path;
  }
}

}  // namespace
