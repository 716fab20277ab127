// The data file reader over disk, memory and pack entries, the whole-file operations and
// the ".EX3"-first lookup order of texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "FilePacFunc/DataAccess.h"
#include "FilePacFunc/FilePacFunc.h"
#include "PackTestUtil.h"
#include "fixtures/Ex3Writer.h"

using tvos_fixtures::PackFile;
using tvos_test::GamePacks;
using tvos_test::MakePack;
using tvos_test::Pattern;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

namespace {

// Owns one malloc'd block and frees it at the end of the scope, also when a failed ASSERT leaves
// the test early. A null pointer is fine for free.
struct Freed {
  void* p;
  ~Freed() { std::free(p); }
};

// With no buffer given the reader uses its own; size 0 asks for all that is left. A failed read
// returns "<failed>", so it can be told from a successful read of nothing, which returns "".
std::string Read(DataFileReader* r, uint32_t size, void* buf = nullptr, uint32_t cap = 0) {
  if (!FileReaderRead(r, buf, cap, size)) return "<failed>";
  return std::string(reinterpret_cast<char*>(r->buffer), r->bytes_read.load());
}

TEST(DataFileReader, DiskFileReadsWholeInChunksAndPieces) {
  ScopedTempDir dir;
  std::string data = Pattern(100000, 1);
  WriteFile("Data/Big.bin", data);
  DataFileReader r;
  ASSERT_TRUE(FileReaderOpen(&r, ".\\data\\big.bin"));  // disk names fold case
  EXPECT_EQ(r.kind, kDataFileDisk);
  EXPECT_EQ(FileReaderGetSize(&r), 100000u);
  // 100000 bytes in chunks of 777 make 129 chunks, the last one a short one.
  r.chunk_size = 777;  // many chunks for one read
  r.chunk_pause_ms = 0;
  EXPECT_EQ(Read(&r, 0), data);
  EXPECT_FALSE(r.worker_started);  // a read that is waited for runs its chunks on this thread
  // Origin 0 counts from the start of the file, so the second pass reads the same bytes again.
  FileReaderSeek(&r, 0, 0);
  std::string pieces;
  char buf[4096];
  for (;;) {
    // Size 0 is now bounded by the caller's buffer: 24 reads of 4096 bytes, one of 1696, and then
    // a successful read of 0 bytes that ends the loop.
    ASSERT_TRUE(FileReaderRead(&r, buf, sizeof buf, 0));
    if (r.bytes_read == 0) break;
    pieces.append(buf, r.bytes_read);
  }
  EXPECT_EQ(pieces, data);
}

TEST(DataFileReader, ClosingStopsAWorkerThatIsStillReadingAndTheReaderIsReusable) {
  ScopedTempDir dir;
  std::string data = Pattern(1 << 20, 5);
  WriteFile("slow.bin", data);
  DataFileReader r;
  ASSERT_TRUE(FileReaderOpen(&r, "slow.bin"));
  // One MiB in chunks of 4096 is 256 chunks, and with a pause of 1 ms for each the read is still
  // under way when the close comes.
  r.chunk_size = 4096;
  r.chunk_pause_ms = 1;
  ASSERT_TRUE(FileReaderStartRead(&r, 0, nullptr, 0));
  FileReaderClose(&r);  // waits for the worker, which ends after its current chunk
  EXPECT_EQ(r.kind, kDataFileNone);
  EXPECT_EQ(r.buffer, nullptr);
  // The same reader object is opened again on purpose: no state of the stopped read may spoil the
  // full read that follows.
  ASSERT_TRUE(FileReaderOpen(&r, "slow.bin"));
  r.chunk_pause_ms = 0;
  EXPECT_EQ(Read(&r, 0), data);
}

TEST(DataFileReader, RequestsAreBoundedByTheRestAndTheCallerBuffer) {
  ScopedTempDir dir;
  std::string data = Pattern(1000, 2);
  WriteFile("f.bin", data);
  // Memory and disk sources must follow the same rules, so both go through the same steps.
  for (bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory" : "disk");
    DataFileReader r;
    if (memory) {
      ASSERT_TRUE(FileReaderOpenMemory(&r, data.data(), 1000));
    } else {
      ASSERT_TRUE(FileReaderOpen(&r, "f.bin"));
    }
    EXPECT_EQ(FileReaderSeek(&r, 900, 0), 900u);
    EXPECT_EQ(Read(&r, 500), data.substr(900));  // more than the rest: the rest
    EXPECT_EQ(Read(&r, 10), "");                 // at the end: nothing
    // Origin 2 counts from the end: 1000 + 50 = 1050. A position behind the end is allowed and
    // kept.
    EXPECT_EQ(FileReaderSeek(&r, 50, 2), 1050u);
    EXPECT_EQ(Read(&r, 10), "");  // past the end: nothing
    // Origin 1 counts from the current position; 1050 - 2000 would be negative and is held at 0.
    EXPECT_EQ(FileReaderSeek(&r, -2000, 1), 0u);
    char small[16];
    // Three limits meet here: 100 bytes asked for, 1000 left, room for 16. The smallest wins, and
    // the position moves by the 16 bytes really read.
    EXPECT_EQ(Read(&r, 100, small, sizeof small), data.substr(0, 16));
    EXPECT_EQ(r.position, 16u);
    EXPECT_FALSE(FileReaderRead(&r, small, 0, 10));  // a caller buffer without room
    EXPECT_EQ(FileReaderSeek(&r, -10, 2), 990u);
    // From 990 only the last 10 bytes are left.
    EXPECT_EQ(Read(&r, 0), data.substr(990));
  }
}

TEST(DataFileReader, OwnBufferIsWholePagesWithZerosBehindTheData) {
  ScopedTempDir dir;
  // The sizes lie on and beside the page border, where a rounding error would show.
  for (uint32_t size : {0u, 1u, 4095u, 4096u, 4097u}) {
    // Filled with 0xFF, so a zero found behind the data cannot be a byte of the file.
    WriteFile("p.bin", std::string(size, '\xFF'));
    DataFileReader r;
    ASSERT_TRUE(FileReaderOpen(&r, "p.bin"));
    ASSERT_TRUE(FileReaderRead(&r, nullptr, 0, 0));
    // Rounded up to whole pages plus 8 bytes: size 0 gives 8, sizes 1 to 4096 give 4104, and 4097
    // gives 8200.
    EXPECT_EQ(r.buffer_size, (size + 4095) / 4096 * 4096 + 8) << size;
    // For size 4096 these two zeros lie in the 8 extra bytes, since the data fills its page
    // completely.
    EXPECT_EQ(r.buffer[size], 0);
    EXPECT_EQ(r.buffer[size + 1], 0);
  }
  WriteFile("q.bin", std::string(4096, 'a'));
  DataFileReader r;
  ASSERT_TRUE(FileReaderOpen(&r, "q.bin"));
  ASSERT_TRUE(FileReaderRead(&r, nullptr, 0, 0));
  EXPECT_EQ(r.buffer_size, 4104u);
  // Taking the buffer passes ownership to the caller, who must release it with free.
  uint8_t* taken = FileReaderTakeBuffer(&r);
  FileReaderClose(&r);  // a taken buffer is not freed by the reader
  EXPECT_EQ(taken[4095], 'a');
  std::free(taken);
}

TEST(DataFileReader, NothingOpenFailsQuietly) {
  DataFileReader r;
  DataFileReaderInit(&r);
  EXPECT_FALSE(FileReaderRead(&r, nullptr, 0, 0));
  EXPECT_EQ(FileReaderGetSize(&r), 0u);
  // With nothing open the seek reports 0 and not the 5 asked for.
  EXPECT_EQ(FileReaderSeek(&r, 5, 0), 0u);
  ScopedTempDir dir;
  EXPECT_FALSE(FileReaderOpen(&r, "missing.bin"));
  // A folder exists under its name but must not open as a file.
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(FileReaderOpen(&r, "folder"));
  DataFileReaderDestroy(&r);
}

TEST(DataFileReader, TwoReadersOfOnePackDoNotMoveEachOther) {
  ScopedTempDir dir;
  GamePacks packs;
  std::string a = Pattern(6000, 3), b = Pattern(6000, 4);
  WriteFile("0.p", MakePack({{".\\d\\a", a}, {".\\d\\b", b}}, tvos_test::Scrambled()));
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  DataFileReader ra, rb;
  ASSERT_TRUE(FileReaderOpen(&ra, ".\\d\\a"));
  ASSERT_TRUE(FileReaderOpen(&rb, ".\\d\\b"));
  // The reads alternate between two entries of one pack file. If the readers shared a file
  // position, the next read of one would go on where the other had stopped.
  EXPECT_EQ(Read(&ra, 100), a.substr(0, 100));
  EXPECT_EQ(Read(&rb, 100), b.substr(0, 100));
  EXPECT_EQ(Read(&ra, 0), a.substr(100));
  // Closing one reader must leave the pack usable for the other, which still has 5900 bytes to
  // read.
  FileReaderClose(&ra);
  EXPECT_EQ(Read(&rb, 0), b.substr(100));
  // Disk only skips the pack.
  EXPECT_FALSE(FileReaderOpen(&ra, ".\\d\\a", true));
}

TEST(DataAccess, ReadsThroughPacksAndRefusesWrites) {
  ScopedTempDir dir;
  GamePacks packs;
  WriteFile("0.p", MakePack({{".\\d\\a.txt", "packed text"}}, tvos_test::Scrambled()));
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  WriteFile("d/b.txt", "loose text");
  EXPECT_EQ(CreateDataAccess(".\\d\\none.txt"), nullptr);
  // The same steps run on a packed and a loose file, so the access object must behave alike for
  // both.
  for (const char* path : {".\\d\\a.txt", ".\\d\\b.txt"}) {
    CDataAccess* access = CreateDataAccess(path);
    ASSERT_NE(access, nullptr) << path;
    uint32_t size = access->GetSize();
    std::string buf(size, '\0');
    EXPECT_EQ(access->Seek(2, 0), 2);
    EXPECT_EQ(access->Tell(), 2);
    // Read returns 1 for success, not a byte count; the count comes from LastReadCount.
    EXPECT_EQ(access->Read(buf.data(), 4), 1);
    EXPECT_EQ(access->LastReadCount(), 4u);
    // Character 4 of the path is the file's letter, a or b. Four bytes from offset 2 are "cked" in
    // "packed text" and "ose " in "loose text".
    EXPECT_EQ(buf.substr(0, 4), std::string(path[4] == 'a' ? "cked" : "ose "));
    EXPECT_EQ(access->Tell(), 6);
    EXPECT_EQ(access->Write("x", 1), 0);
    access->Close();
    EXPECT_EQ(access->GetSize(), 0u);
    // The delete goes through the base type, which is only valid with a virtual destructor there.
    lib::CAccess* base = access;
    delete base;
  }
}

TEST(WholeFile, ExistsSizeAndLoadLookInPacksFirst) {
  ScopedTempDir dir;
  GamePacks packs;
  WriteFile("0.p", MakePack({{".\\d\\both.txt", "packed"}, {".\\d\\pack.txt", "only packed"}},
                            tvos_test::Scrambled()));
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  // Its 15 bytes differ from the 6 of the packed copy, so the size alone shows which copy was
  // found.
  WriteFile("d/both.txt", "on disk, longer");
  WriteFile("d/disk.txt", "disk");
  std::filesystem::create_directory("d/folder");

  EXPECT_TRUE(FileExists(".\\d\\pack.txt"));  // not on disk at all
  EXPECT_TRUE(FileExists(".\\d\\disk.txt"));
  EXPECT_FALSE(FileExists(".\\d\\folder"));
  EXPECT_FALSE(FileExists(".\\d\\none.txt"));
  EXPECT_FALSE(FileExists(nullptr));

  EXPECT_EQ(GetFileSizeByName(".\\d\\both.txt"), 6u);
  EXPECT_EQ(GetFileSizeByName(".\\d\\disk.txt"), 4u);
  EXPECT_EQ(GetFileSizeByName(".\\d\\none.txt"), 0u);

  Freed whole{LoadWholeFile(".\\d\\both.txt")};
  ASSERT_NE(whole.p, nullptr);
  // Compares 8 bytes: the 6 of the text and two zeros that the loader must put behind it.
  EXPECT_EQ(0, std::memcmp(whole.p, "packed\0\0", 8));
  Freed disk{LoadWholeFile(".\\d\\disk.txt")};
  ASSERT_NE(disk.p, nullptr);
  EXPECT_EQ(0, std::memcmp(disk.p, "disk\0\0", 6));
  EXPECT_EQ(LoadWholeFile(".\\d\\none.txt"), nullptr);
}

// Each case puts some of the four forms of ".\t\x.txt" in place; the first in the order
// ".EX3" in the packs, ".EX3" on disk, plain in the packs, plain on disk wins.
struct OrderCase {
  const char* name;
  bool ex3_pack, ex3_disk, plain_pack, plain_disk;
  const char* expect;  // null: no text
};

// Each text names the place it was put in, so a failing case shows which form was loaded instead.
// The last row has no form at all and expects null.
const OrderCase kOrder[] = {
    {"All", true, true, true, true, "ex3 pack"},
    {"Ex3DiskBeatsPlainPack", false, true, true, true, "ex3 disk"},
    {"Ex3PackBeatsEx3Disk", true, true, false, false, "ex3 pack"},
    {"PlainPackBeatsPlainDisk", false, false, true, true, "plain pack"},
    {"PlainDiskLast", false, false, false, true, "plain disk"},
    {"None", false, false, false, false, nullptr},
};

class LoadFileOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LoadFileOrder, FirstFormInTheOrderWins) {
  const OrderCase& c = GetParam();
  ScopedTempDir dir;
  GamePacks packs;
  std::vector<PackFile> packed;
  if (c.ex3_pack) packed.push_back({".\\t\\x.EX3", tvos_fixtures::EncodeEx3("ex3 pack")});
  if (c.plain_pack) packed.push_back({".\\t\\x.txt", "plain pack"});
  // A pack is made and registered only when the case has something to put in it; the disk-only
  // cases run with no pack.
  if (!packed.empty()) {
    WriteFile("0.p", MakePack(packed, tvos_test::Scrambled()));
    ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  }
  // Written with a small extension although the pack entry uses ".EX3"; the disk lookup has to
  // find it regardless of case.
  if (c.ex3_disk) WriteFile("t/x.ex3", tvos_fixtures::EncodeEx3("ex3 disk"));
  if (c.plain_disk) WriteFile("t/x.txt", "plain disk");
  // The request names the plain ".txt" file in every case; turning it into the ".EX3" form is the
  // loader's work.
  Freed text{LoadFileToMemory(".\\t\\x.txt")};
  if (!c.expect) {
    EXPECT_EQ(text.p, nullptr);
  } else {
    ASSERT_NE(text.p, nullptr);
    EXPECT_STREQ(static_cast<char*>(text.p), c.expect);
  }
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(WholeFile, LoadFileOrder, ::testing::ValuesIn(kOrder),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFile, EmptyOrBrokenEx3GivesNoTextAndDoesNotFallBack) {
  ScopedTempDir dir;
  GamePacks packs;
  // Each of the three names has a good plain copy, x and y in the pack and z on disk, so a null
  // result proves that a bad ".EX3" form ends the search.
  WriteFile("0.p", MakePack({{".\\t\\x.txt", "plain pack"}, {".\\t\\y.txt", "plain pack"}}));
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  WriteFile("t/z.txt", "plain disk");
  WriteFile("t/x.EX3", "");                            // a file of size 0
  WriteFile("t/y.EX3", tvos_fixtures::EncodeEx3(""));  // a header saying 0 bytes
  WriteFile("t/z.EX3", std::string(40, 'x'));          // shorter than its header
  for (const char* p : {".\\t\\x.txt", ".\\t\\y.txt", ".\\t\\z.txt"})
    EXPECT_EQ(LoadFileToMemory(p), nullptr) << p;
  EXPECT_EQ(LoadFileToMemory(nullptr), nullptr);
}

// With no extension to replace, ".EX3" is added at the end of the name.
TEST(WholeFile, PathWithoutExtensionGetsEx3Appended) {
  ScopedTempDir dir;
  WriteFile("story/noext.EX3", tvos_fixtures::EncodeEx3("appended"));
  Freed text{LoadFileToMemory(".\\story\\noext")};
  ASSERT_NE(text.p, nullptr);
  EXPECT_STREQ(static_cast<char*>(text.p), "appended");
}

TEST(WholeFile, Ex3ExtensionAndFileNamePart) {
  struct Case {
    const char* in;
    const char* ex3;
    const char* name;
  } cases[] = {
      {".\\data\\_Type.txt", ".\\data\\_Type.EX3", "_Type.txt"},
      {"noext", "noext.EX3", "noext"},
      {".\\story\\noext", ".\\story\\noext.EX3", "noext"},
      {"a.b.c", "a.b.EX3", "a.b.c"},
      {".\\v1.2\\file", ".\\v1.2\\file.EX3", "file"},
      {".\\表\\x.txt", ".\\表\\x.EX3", "x.txt"},
  };
  // Only a dot in the last path part counts: "a.b.c" becomes "a.b.EX3", while the dot in the
  // folder "v1.2" is left alone. In Shift-JIS the second byte of 表 is 0x5C, the code of the
  // backslash, which makes that row a test of path splitting.
  for (const Case& c : cases) {
    std::string p = c.in;
    SetEx3Extension(&p);
    EXPECT_EQ(p, c.ex3);
    char name[64];
    EXPECT_TRUE(GetFileNamePart(name, sizeof name, c.in));
    EXPECT_STREQ(name, c.name);
  }
  // Room for 4 bytes holds three characters and the terminator, so "abcdef" is cut to "abc" and
  // still ends properly.
  char tiny[4];
  GetFileNamePart(tiny, sizeof tiny, ".\\abcdef");
  EXPECT_STREQ(tiny, "abc");
}

}  // namespace
