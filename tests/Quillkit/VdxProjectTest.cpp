// Character project files: the lists they name, the order their data files load in, and the
// folder their names are relative to.
#include "Quillkit/VdxProject.h"

#include <gtest/gtest.h>

#include <string>

#include "Quillkit/IniFile.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"
#include "support/TempDir.h"

using fixture::ProjectSpec;
using fixture::VdxBuilder;
using tvos_test::WriteFile;

namespace {

// The project tests write small files into a temporary folder, load a project from them and check
// the parts that LoadProjectParts hands out. This struct owns those parts, so they are released
// even when an ASSERT leaves a test early. The pointers start null and stay null for a part that
// was not loaded, so the release functions are also called with null. The project is not owned
// here: a test releases it by itself, in some cases before it reads the parts.
struct Loaded {
  CVdxData* data = nullptr;
  CBmpParData* sprites = nullptr;
  CMoskData* mosk = nullptr;
  ~Loaded() {
    ReleaseVdxData(data);
    ReleaseBmpParData(sprites);
    ReleaseMoskData(mosk);
  }
};

std::string SpriteFile() {
  fixture::BmpParSpec s;
  fixture::BmpParImageSpec img;
  img.bits = 0;
  fixture::BmpParChipSpec c;
  img.chips = {c};
  s.images = {img};
  return fixture::WriteBmpParFile(s);
}

std::string MoskFile() {
  fixture::MoskSpec s;
  s.patterns.push_back({1, "m", {}});
  return fixture::WriteMoskFile(s);
}

// The bytes are returned and not written to disk, which lets a test cut them short before it makes
// the file.
std::string DataFile(std::initializer_list<std::pair<int, const char*>> patterns) {
  VdxBuilder b;
  for (auto [n, name] : patterns) b.Pattern(n, name).Frame(1);
  return b.Bytes();
}

// A missing pattern gives an empty string, so a failed lookup shows up as a text mismatch and not
// as a read through null. Tests that need to prove absence call GetVdxPattern themselves.
const char* NameOf(const CVdxData* set, uint32_t n) {
  VdxPattern* p = GetVdxPattern(set, n);
  return p ? p->name : "";
}

}  // namespace

TEST(VdxProject, LaterDataFileWinsAndAllPartsLoad) {
  tvos_test::ScopedTempDir dir;
  ProjectSpec spec;
  spec.name = "kyo";
  spec.data_files = {"a.vdx", "b.vdx"};
  spec.bmppar_files = {"kyo.bmp", "missing1", "missing2"};  // only the first is loaded
  spec.mosk_files = {"kyo.mosk"};
  WriteFile(dir.path() / "data" / "kyo" / "kyo.txt", fixture::WriteProjectFile(spec));
  // Pattern 10 is only in a.vdx and pattern 11 is in both files. This tells merging from
  // replacing: 10 must survive as a10 while 11 becomes b11.
  WriteFile(dir.path() / "data" / "kyo" / "a.vdx", DataFile({{10, "a10"}, {11, "a11"}}));
  WriteFile(dir.path() / "data" / "kyo" / "b.vdx", DataFile({{11, "b11"}}));
  WriteFile(dir.path() / "data" / "kyo" / "kyo.bmp", SpriteFile());
  WriteFile(dir.path() / "data" / "kyo" / "kyo.mosk", MoskFile());

  VdxProject* project = LoadProjectFile(".\\data\\kyo\\kyo.txt");
  ASSERT_TRUE(project);
  EXPECT_STREQ(project->name, "kyo");
  EXPECT_STREQ(project->path, ".\\data\\kyo\\kyo.txt");
  EXPECT_EQ(project->data_files.count, 2u);
  EXPECT_EQ(project->bmppar_files.count, 3u);
  Loaded out;
  EXPECT_EQ(LoadProjectParts(project, &out.data, &out.sprites, &out.mosk), 1);
  // The project goes before the parts are read, so the parts must not point into its lists or its
  // path.
  ReleaseProjectFile(project);
  ASSERT_TRUE(out.data && out.sprites && out.mosk);
  EXPECT_STREQ(NameOf(out.data, 10), "a10");
  EXPECT_STREQ(NameOf(out.data, 11), "b11");
  EXPECT_EQ(out.sprites->image_count, 1u);
  EXPECT_NE(out.sprites->pixel_store, nullptr);  // pixels kept while CharaPixelsInFiles is 1
  EXPECT_TRUE(GetMoskPattern(out.mosk, 1));
}

TEST(VdxProject, SingleFileKeyAndProjectNameFallback) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "one.vdx", DataFile({{3, "three"}}));
  WriteFile(dir.path() / "two.vdx", DataFile({{4, "four"}}));
  // There is no ProjectName under [System], so the name comes from File under [Project], without
  // the tab and the note after it. FileNum is 0, which selects the single File key: pattern 3 of
  // one.vdx is loaded, and File00 with pattern 4 is ignored.
  WriteFile(dir.path() / "p.txt",
            "[Project]\r\nFile = fallback\t// the name\r\n[DataFile]\r\nFileNum=0\r\n"
            "File=one.vdx\r\nFile00=two.vdx\r\n");
  VdxProject* project = LoadProjectFile("p.txt");
  ASSERT_TRUE(project);
  EXPECT_STREQ(project->name, "fallback");
  Loaded out;
  // A path without a folder names files in the current folder.
  EXPECT_EQ(LoadProjectParts(project, &out.data, &out.sprites, &out.mosk), 1);
  ReleaseProjectFile(project);
  ASSERT_TRUE(out.data);
  EXPECT_STREQ(NameOf(out.data, 3), "three");
  EXPECT_EQ(GetVdxPattern(out.data, 4), nullptr);
  // Lists without names are no failure: the call returned 1 and these two pointers kept their
  // null.
  EXPECT_EQ(out.sprites, nullptr);
  EXPECT_EQ(out.mosk, nullptr);
}

TEST(VdxProject, NoDataFilesLeavesTheFirstPointer) {
  tvos_test::ScopedTempDir dir;
  ProjectSpec spec;
  spec.bmppar_files = {"s.bmp"};
  WriteFile(dir.path() / "p.txt", fixture::WriteProjectFile(spec));
  WriteFile(dir.path() / "s.bmp", SpriteFile());
  VdxProject* project = LoadProjectFile("p.txt");
  ASSERT_TRUE(project);
  Loaded out;
  // This address is only compared, never read through. A null start could not tell an untouched
  // pointer from one set to null. It is kept out of out.data because the destructor would try to
  // release it.
  CVdxData* marker = reinterpret_cast<CVdxData*>(&out);
  CVdxData* data = marker;
  EXPECT_EQ(LoadProjectParts(project, &data, &out.sprites, &out.mosk), 1);
  EXPECT_EQ(data, marker);
  EXPECT_TRUE(out.sprites);
  ReleaseProjectFile(project);
}

TEST(VdxProject, FailuresAndMissingNames) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "noname.txt", "[DataFile]\r\nFile=a.vdx\r\n");
  // Both name keys are present but empty, which counts the same as having no name.
  WriteFile(dir.path() / "emptyname.txt", "[System]\r\nProjectName=\r\n[Project]\r\nFile=\r\n");
  // The name is valid here, so the count of 101 is the only reason to refuse the file.
  WriteFile(dir.path() / "toomany.txt", "[System]\r\nProjectName=x\r\n[DataFile]\r\nFileNum=101\r\n");
  EXPECT_EQ(LoadProjectFile("noname.txt"), nullptr);
  EXPECT_EQ(LoadProjectFile("emptyname.txt"), nullptr);
  EXPECT_EQ(LoadProjectFile("toomany.txt"), nullptr);
  EXPECT_EQ(LoadProjectFile("missing.txt"), nullptr);
  EXPECT_EQ(LoadProjectFile(std::string(256, 'a').c_str()), nullptr);
  EXPECT_EQ(LoadProjectParts(nullptr, nullptr, nullptr, nullptr), 0);

  // A data file that does not load is passed over; a sprite-cut file that does not load
  // fails the call after the data set has been handed out.
  ProjectSpec spec;
  // The empty name and the broken file come before the good one, so loading has to carry on past
  // both. All three names still count in the list.
  spec.data_files = {"", "broken.vdx", "good.vdx"};
  spec.bmppar_files = {"missing.bmp"};
  WriteFile(dir.path() / "p.txt", fixture::WriteProjectFile(spec));
  WriteFile(dir.path() / "broken.vdx", DataFile({{1, "x"}}).substr(0, 60));
  WriteFile(dir.path() / "good.vdx", DataFile({{2, "good"}}));
  VdxProject* project = LoadProjectFile("p.txt");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->data_files.count, 3u);
  Loaded out;
  // A result of 0 does not mean that nothing was handed out: the data set is already in out.data
  // and the caller has to release it.
  EXPECT_EQ(LoadProjectParts(project, &out.data, &out.sprites, &out.mosk), 0);
  ReleaseProjectFile(project);
  ASSERT_TRUE(out.data);
  EXPECT_STREQ(NameOf(out.data, 2), "good");
  EXPECT_EQ(GetVdxPattern(out.data, 1), nullptr);
  EXPECT_EQ(out.sprites, nullptr);
}

TEST(VdxProject, LongNamesAreCutToTheirField) {
  tvos_test::ScopedTempDir dir;
  std::string long_name(80, 'n');
  WriteFile(dir.path() / "p.txt", "[System]\r\nProjectName=" + long_name +
                                      "\r\n[DataFile]\r\nFileNum=1\r\nFile00=" + long_name + "\r\n");
  VdxProject* project = LoadProjectFile("p.txt");
  ASSERT_TRUE(project);
  // 63 letters and the terminating zero take 64 bytes; the other 17 of the 80 letters are dropped
  // without failing the load.
  EXPECT_EQ(std::string(project->name), std::string(63, 'n'));
  EXPECT_EQ(std::string(ArrayAt<VdxProjectName>(project->data_files, 0)->text), std::string(63, 'n'));
  ReleaseProjectFile(project);
}

TEST(VdxProject, FolderOfTheProjectPath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {".\\data\\kyo\\kyo.txt", ".\\data\\kyo\\"},
      {"kyo.txt", ""},
      {"./data/x.txt", "./data/"},
      // The second byte of a two-byte character may be 0x5C; it is no separator.
      {"\x95\x5C\\a.txt", "\x95\x5C\\"},
      {"\x95\x5C.txt", ""},
  };
  for (const Case& c : cases) {
    char folder[256];
    // The folder keeps its last separator, so a file name can be appended directly, and a path
    // without a separator gives an empty string.
    GetProjectFolder(c.path, folder, sizeof(folder));
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
}

TEST(IniFile2, ValuesSectionsAndComments) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "a.ini",
            "// head\r\n[A]\r\nkey=v1\r\nkey=v2\r\nsp = \t spaced  // note\r\n[A]\r\nother=x\r\n"
            "[B]\r\n\tkey\t= b\r\nnodelim\r\n[ ]\r\nk=blank\r\n");
  CIniFile2 reader;
  CIniFile2* ini = &reader;
  ASSERT_TRUE(ini->Open("a.ini"));
  char buf[65];
  EXPECT_EQ(ini->GetValueString("A", "key", buf, 64), 2u);
  EXPECT_STREQ(buf, "v1");
  // The blanks and the tab before the value, and the blanks and note after it, are all removed,
  // leaving the six letters of "spaced".
  EXPECT_EQ(ini->GetValueString("A", "sp", buf, 64), 6u);
  EXPECT_STREQ(buf, "spaced");
  EXPECT_EQ(ini->GetValueString("A", "other", buf, 64), 0u);  // the second [A] is not read
  EXPECT_EQ(ini->GetValueString("B", "key", buf, 64), 1u);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(ini->GetValueString("B", "nodelim", buf, 64), 0u);
  // A section named by a single blank is a real section, and the blank is not trimmed away from
  // its name.
  EXPECT_EQ(ini->GetValueString(" ", "k", buf, 64), 5u);
  // The size includes the terminating zero: with 2, only one letter of "v1" fits, and the result
  // counts the letters copied.
  EXPECT_EQ(ini->GetValueString("A", "key", buf, 2), 1u);
  EXPECT_STREQ(buf, "v");
  EXPECT_EQ(ini->GetValueString("C", "key", buf, 64), 0u);
  ini->Delete();
  // Delete drops the contents, so a key that was found before now gives 0. A reader whose Open
  // failed answers the same way.
  EXPECT_EQ(ini->GetValueString("A", "key", buf, 64), 0u);
  CIniFile2 none;
  EXPECT_FALSE(none.Open("missing.ini"));
  EXPECT_EQ(none.GetValueString("A", "key", buf, 64), 0u);
}
