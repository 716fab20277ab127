// Whole installs with the scripted windows into a temporary home: the files, the keys and
// the entries they leave, and what each failure or cancel shows.
#include "installer/InstallFlow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "installer/CopyEngine.h"
#include "platform/desktop/Folders.h"
#include "platform/desktop/KeyStore.h"
#include "platform/setupui/ScriptedSetupUi.h"
#include "platform/sys/Charset.h"
#include "platform/sys/File.h"
#include "platform/window/SingleInstance.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Maker and title as SetupDat() gives them by default. A test with another title has to spell out
// its own keys, since the title is a level of both.
const char kAppKey[] = "SOFTWARE\\TVOS Maker\\TVOS Game";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TVOS Game";

// Value() passes what the key store returns through this, so that stored Shift-JIS texts can be
// compared with UTF-8 paths on the disk.
std::string Utf8(const std::string& cp932) { return plat::Cp932ToUtf8(cp932); }
// Literals here are Shift-JIS; what the windows show and the disk holds is UTF-8.
std::string U(const std::string& cp932) { return plat::Cp932ToUtf8(cp932); }

// A field ends at its "@", and the line break behind it is skipped by the reader. Only maker,
// title and main program are given here. Passing NULL_DATA for one of the first two makes that
// field empty.
std::string SetupDat(const std::string& maker = "TVOS Maker", const std::string& title = "TVOS Game") {
  std::string t = "// sample setup data\n" + maker + "@\n" + title + "@\nTVOS@";
  // Fields 4 to 28 are NULL, which keeps the built-in value of each. Leaving them out instead
  // would make them read as empty, and the captions the tests compare with would be gone.
  for (int i = 4; i <= 28; ++i) t += "NULL@\n";
  return t;
}

// Runs the real installer against a home of its own for each test. The tests write the setup data
// and the Data folder, call Run() with a scripted window, and then read the result from the shown
// windows, the key store and the disk.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    home_ = root_ / "home";
    // Must be set before Run(): the menu entries, the default program folder and the desktop
    // folder are all looked for below these places, and without them a test would write into the
    // real home.
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    WriteFile("setup.dat", SetupDat());
    // Fields 8 and 9 are the two halves of the web address; the reader puts the "//" between them.
    // The joined address is what the HP entry must show.
    WriteFile("setup_sc.dat", "TVOS@NULL@NULL@NULL@NULL@NULL@NULL@https:@www.example.org/@NULL@NULL@NULL@NULL");
    folder_ = home_ / "share" / "TVOS Maker" / "TVOS Game";
  }
  // The write hook, the buffer limit and the free-space figure are global to the process, so one
  // left behind would change the tests that follow. One hook also refers to a counter local to its
  // test, which is gone by now. HOME stays set, as the next SetUp() replaces it.
  void TearDown() override {
    plat::SetWriteFaultHook(nullptr);
    CopyBufferLimit = SIZE_MAX;
    plat::SetFreeDiskBytesForTests(-1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Five regular files and one link, each a different case for the copy: a plain file, an empty
  // one in a subfolder, a larger binary, a program with run bits and a name outside ASCII. Tests
  // that count files rely on the five.
  void WriteSampleTree() {
    WriteFile("Data/readme.txt", "hello");
    WriteFile("Data/System/empty.dat", "");
    std::string big(300000, '\0');
    // The bytes run 7, 138, 13 and so on, and repeat only after 256, as 131 is odd. Blocks left
    // zero or shifted by less than 256 bytes therefore fail the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
    WriteFile("Data/bgm/big.bin", big);
    WriteFile("Data/TVOS", "#!/bin/sh\nexit 0\n");
    // Mode 0750 is not what a newly created file normally gets, so equal permissions after the
    // install show that the mode was carried over.
    fs::permissions("Data/TVOS", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    WriteFile(U("Data/データ.txt"), "sjis name");
    // The target is relative, so the installed link must hold the same text and then points at the
    // installed readme.txt, not at the one in Data.
    fs::create_symlink("readme.txt", "Data/link.txt");
  }

  // The two programs the uninstall record and the uninstall entry name by default.
  void WriteUninstallers() {
    WriteFile("Data/uninst.exe", "#!/bin/sh\n");
    WriteFile("Data/uninst/UnInst.exe", "#!/bin/sh\n");
  }

  // Equal sizes give each file the same share of the total: with 100 files, every file is exactly
  // one percent. Numbering from 1000 keeps the names equally long.
  void WriteManyFiles(int n, size_t size) {
    for (int i = 0; i < n; ++i) WriteFile("Data/f" + std::to_string(1000 + i), std::string(size, 'a' + i % 26));
  }

  // The tests expect 0 even after a failure or a cancel, so the outcome has to be read from the
  // boxes, keys and files. The process id in the instance name keeps test processes running side
  // by side from taking each other for a second installer.
  int Run(plat::ScriptedSetupUi& ui) {
    InstallerOptions o;
    o.instanceName = "m_installer-test-" + std::to_string(getpid());
    return InstallerMain(ui, o);
  }

  std::string Value(const char* key, const char* name) {
    std::string v;
    return plat::KeyStore().GetString(key, name, v) ? Utf8(v) : "<none>";
  }

  // Captions of the message boxes alone, in the order shown. The settings dialog and the progress
  // window are left out, so the last entry tells how the install ended.
  static std::vector<std::string> Boxes(const plat::ScriptedSetupUi& ui) {
    std::vector<std::string> out;
    for (const auto& s : ui.shown())
      if (s.what == "box") out.push_back(s.caption);
    return out;
  }

  // is_regular_file() follows links, so a link to a file would be counted without the second test.
  // A folder that was never made counts as 0, where the iterator would throw.
  static int CountFiles(const fs::path& p) {
    int n = 0;
    if (!fs::exists(p)) return 0;
    for (auto& e : fs::recursive_directory_iterator(p)) n += e.is_regular_file() && !e.is_symlink();
    return n;
  }

  ScopedTempDir dir_;
  fs::path root_, home_, folder_;
};

// Passes when the validator is not installed, so the suite does not depend on it. The path is
// quoted for the shell because the maker and title folders contain blanks.
bool Validates(const fs::path& entry) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) return true;
  std::string cmd = "desktop-file-validate '" + entry.string() + "' >&2";
  return std::system(cmd.c_str()) == 0;
}

TEST_F(Install, WholeInstallLeavesEveryFileKeyAndEntry) {
  WriteSampleTree();
  WriteUninstallers();
  // An empty script leaves each window to its default answer, which takes an install with nothing
  // in its way through to the finish box.
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(ui.title(), U(" TVOS Game インストーラー"));
  EXPECT_FALSE(ui.main_window_open());

  // Files, byte for byte, with their run bits; the link stays a link.
  for (const std::string& f : std::vector<std::string>{"readme.txt", "System/empty.dat", "bgm/big.bin", "TVOS", U("データ.txt")}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(fs::is_regular_file(folder_ / f));
    EXPECT_EQ(ReadFile(folder_ / f), ReadFile(fs::path("Data") / f));
    EXPECT_EQ(fs::status(folder_ / f).permissions(), fs::status(fs::path("Data") / f).permissions());
  }
  // The five files of the sample tree and the two uninstallers; link.txt is not counted and is
  // checked by itself below.
  EXPECT_EQ(CountFiles(folder_), 7);
  ASSERT_TRUE(fs::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(fs::read_symlink(folder_ / "link.txt"), "readme.txt");

  // Keys.
  const std::string d = folder_.string();
  EXPECT_EQ(Value(kAppKey, "Path"), d);
  EXPECT_EQ(Value(kAppKey, "ShortcutName"), "TVOS Game");
  EXPECT_EQ(Value(kUninstallKey, "DisplayName"), U("TVOS Game アンインストール"));
  // The icon is the main program, the third field of setup.dat, inside the install folder.
  EXPECT_EQ(Value(kUninstallKey, "DisplayIcon"), d + "/TVOS");
  EXPECT_EQ(Value(kUninstallKey, "UnInstallString"), d + "/uninst.exe -f\"" + d + "/uninst.dat\"");

  // Entries.
  fs::path menu = home_ / "share" / "applications" / "TVOS Maker" / "TVOS Game";
  fs::path desktop = home_ / "Desktop" / "TVOS Game.desktop";
  EXPECT_EQ(ReadFile(menu / "TVOS Game.desktop"),
            "[Desktop Entry]\nType=Application\nName=TVOS Game\nExec=\"" + d + "/TVOS\"\nPath=" + d +
                "\nTerminal=false\n");
  // The desktop gets the same text as the menu entry, so checking one in full covers both.
  EXPECT_EQ(ReadFile(desktop), ReadFile(menu / "TVOS Game.desktop"));
  EXPECT_EQ(ReadFile(menu / U("アンインストール.desktop")),
            U("[Desktop Entry]\nType=Application\nName=アンインストール\nExec=\"") + d +
                "/uninst/UnInst.exe\" \"-s\"\nPath=" + d + "/uninst\nTerminal=false\n");
  EXPECT_EQ(ReadFile(menu / "HP.desktop"), "[Desktop Entry]\nType=Link\nName=HP\nURL=https://www.example.org/\n");
  std::string manual = ReadFile(menu / U("マニュアル.desktop"));
  EXPECT_NE(manual.find("Type=Link\n"), std::string::npos);
  // A link entry holds an address, not a path, so it is percent-encoded UTF-8: the blank in the
  // title becomes %20, and each of the five kana of the file name becomes three escapes.
  EXPECT_NE(manual.find("/TVOS%20Game/manual/%E3%83%9E%E3%83%8B%E3%83%A5%E3%82%A2%E3%83%AB.htm\n"), std::string::npos);
  int entries = 0;
  for (auto& e : fs::recursive_directory_iterator(home_)) {
    if (e.path().extension() != ".desktop") continue;
    ++entries;
    EXPECT_TRUE(Validates(e.path())) << e.path();
  }
  // Four in the menu folder (program, uninstaller, HP, manual) and one on the desktop. Counting
  // over the whole home also catches an entry put in a wrong place.
  EXPECT_EQ(entries, 5);

  // The flow: the settings dialog, the progress window, the finish box.
  auto shown = ui.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, U("インストール設定"));
  EXPECT_EQ(shown[1].caption, U("インストール中"));
  EXPECT_EQ(shown[2].caption, U("インストールの終了"));
  EXPECT_EQ(shown[2].text, U("\n　インストールは正常に終了しました。　"));
  // Control 1003 of the progress window is the percent text, which must have reached its end and
  // not stopped at the last step before it.
  EXPECT_EQ(ui.control_text(101, 1003), U("100％"));
}

// The record in the key store depends on uninst.exe and the menu entry on uninst/UnInst.exe, each
// without regard to the other. The last case writes a file x below UnInst.exe, which makes that
// name a folder, and a folder must not count as the program.
TEST_F(Install, NoUninstallEntryOrRecordWithoutTheUninstaller) {
  WriteSampleTree();
  struct Case {
    const char* name;
    std::vector<std::string> files;  // under Data
    bool record, entry;
  } cases[] = {
      {"neither", {}, false, false},
      {"only the recorded one", {"uninst.exe"}, true, false},
      {"only the linked one", {"uninst/UnInst.exe"}, false, true},
      {"a folder of the name is no program", {"uninst/UnInst.exe/x"}, false, false},
  };
  const fs::path menu = home_ / "share" / "applications" / "TVOS Maker" / "TVOS Game";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts without an earlier install: old entries in the home would satisfy the
    // checks, and old uninstallers in Data would be copied again.
    fs::remove_all(home_);
    fs::remove_all("Data/uninst");
    fs::remove("Data/uninst.exe");
    for (const std::string& f : c.files) WriteFile(fs::path("Data") / f, "#!/bin/sh\n");
    plat::ScriptedSetupUi ui("");
    ASSERT_EQ(Run(ui), 0);
    EXPECT_EQ(Boxes(ui).back(), U("インストールの終了"));
    EXPECT_EQ(Value(kAppKey, "Path"), folder_.string());
    // The key itself must be absent too, not just its value, or an uninstall record without
    // content would be left behind.
    EXPECT_EQ(plat::KeyStore().KeyExists(kUninstallKey), c.record);
    EXPECT_EQ(Value(kUninstallKey, "UnInstallString") != "<none>", c.record);
    EXPECT_EQ(fs::exists(menu / U("アンインストール.desktop")), c.entry);
    // The other entries are made all the same.
    EXPECT_TRUE(fs::exists(menu / "TVOS Game.desktop"));
    EXPECT_TRUE(fs::exists(menu / "HP.desktop"));
    EXPECT_TRUE(fs::exists(menu / U("マニュアル.desktop")));
  }
}

// Three runs on one home: the first installs into a browsed folder, the second is cancelled at the
// question, the third goes on and copies over the first.
TEST_F(Install, OverAnExistingInstallAsksAndKeepsItsFolder) {
  WriteSampleTree();
  fs::path chosen = root_ / "games";
  fs::create_directories(chosen);
  {
    // In the settings dialog, 1001 opens the folder browser, which the browse line answers, and 1
    // starts the install. The title is added to the chosen folder, so "games" becomes "games/TVOS
    // Game".
    plat::ScriptedSetupUi ui("dialog 105 click 1001 click 1\nbrowse " + chosen.string() + "\n");
    ASSERT_EQ(Run(ui), 0);
  }
  fs::path installed = chosen / "TVOS Game";
  ASSERT_EQ(Value(kAppKey, "Path"), installed.string());
  // A changed file tells the next two runs apart: the cancelled one must leave it alone, the
  // completed one must put "hello" back.
  WriteFile(installed / "readme.txt", "changed");

  {
    plat::ScriptedSetupUi ui("box cancel\n");
    ASSERT_EQ(Run(ui), 0);
    // The question comes before anything is copied, and cancelling it leads straight to the
    // interruption box.
    EXPECT_EQ(Boxes(ui), (std::vector<std::string>{U("インストールインフォメーション"), U("インストールの中断")}));
    EXPECT_EQ(ReadFile(installed / "readme.txt"), "changed");
  }
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  auto shown = ui.shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "\n\" " + installed.string() +
                               U(" \"に　　\n\n　　既にインストールされているデータを確認しました。作業をこのまま続行しますか？　"));
  // The dialog starts with the recorded folder and not the default one, so going on without
  // browsing updates the install where it is.
  EXPECT_EQ(ui.control_text(105, 1010), installed.string());
  EXPECT_EQ(Boxes(ui).back(), U("インストールの終了"));
  EXPECT_EQ(ReadFile(installed / "readme.txt"), "hello");
  EXPECT_EQ(Value(kAppKey, "Path"), installed.string());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(Install, FailedWriteDuringTheCopyShowsTheErrorBox) {
  WriteSampleTree();
  // The hook is asked with the path of a write and makes it fail by returning true; here that hits
  // a single file of the tree.
  plat::SetWriteFaultHook([](const std::string& p) { return p.find("big.bin") != std::string::npos; });
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  auto shown = ui.shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().caption, U("インストールのエラー"));
  // One box in all: the finish box must not follow the error, nor may a second error box.
  EXPECT_EQ(Boxes(ui).size(), 1u);
  // The walk went on past the failed file, and nothing was recorded or linked.
  EXPECT_EQ(ReadFile(folder_ / "readme.txt"), "hello");
  EXPECT_EQ(Value(kAppKey, "Path"), "<none>");
  EXPECT_FALSE(fs::exists(home_ / "share" / "applications"));
}

TEST_F(Install, KeyStoreThatCannotBeWrittenInterruptsOrFailsTheInstall) {
  WriteSampleTree();
  // Makes every write to the key store fail while ordinary files can still be written.
  plat::SetWriteFaultHook([](const std::string& p) { return p.find("keystore") != std::string::npos; });
  {
    plat::ScriptedSetupUi ui("");
    ASSERT_EQ(Run(ui), 0);
    // The keys cannot even be created at the start: the install is interrupted.
    EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールの中断")});
    EXPECT_FALSE(fs::exists(folder_));
  }
  // The keys made at the start, the values at the end cannot be written.
  int writes = 0;
  // Writes 1 and 2 go through, which lets the keys be created at the start, and the third fails,
  // when the values are due. A change in how often the store is written at the start has to be
  // matched here.
  plat::SetWriteFaultHook([&writes](const std::string& p) {
    return p.find("keystore") != std::string::npos && ++writes > 2;
  });
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールのエラー")});
  // The copy had already been done when the values failed, and its files stay on the disk.
  EXPECT_EQ(ReadFile(folder_ / "readme.txt"), "hello");
  EXPECT_EQ(Value(kAppKey, "Path"), "<none>");
}

// With 100 equal files the bar position is also the number of files copied, so the script can
// cancel at a known file.
TEST_F(Install, CancelInTheMiddleStopsTheCopyAndRecordsNothing) {
  WriteManyFiles(100, 20000);
  plat::ScriptedSetupUi ui("progress 30 click 1001\n");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールの中断")});
  // The 30th file moved the bar to 30: the copy stops before the next entry.
  EXPECT_EQ(CountFiles(folder_), 30);
  // A cancelled copy keeps the files it made, but nothing points to them: no recorded folder and
  // no desktop entry.
  EXPECT_EQ(Value(kAppKey, "Path"), "<none>");
  EXPECT_FALSE(fs::exists(home_ / "Desktop"));
  EXPECT_LE(ui.bar_positions().back(), 31);
}

// Closing the main window counts as a cancel and shows the same interruption box. The exact count
// of 50 shows that the copy made no further file after the close.
TEST_F(Install, ClosingTheMainWindowDuringTheCopyStopsTheWorkerFirst) {
  WriteManyFiles(100, 20000);
  plat::ScriptedSetupUi ui("progress 50 close\n");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールの中断")});
  EXPECT_EQ(CountFiles(folder_), 50);
  EXPECT_FALSE(ui.main_window_open());
  EXPECT_EQ(Value(kAppKey, "Path"), "<none>");
}

// Unlike the cancel button or closing the main window, escape ends the install without an
// interruption box. The 50 files already copied stay.
TEST_F(Install, EscapeDuringTheCopyEndsAtOnce) {
  WriteManyFiles(100, 20000);
  plat::ScriptedSetupUi ui("progress 50 escape\n");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_TRUE(Boxes(ui).empty());
  EXPECT_EQ(CountFiles(folder_), 50);
}

TEST_F(Install, EqualFilesMoveTheBarOnePercentAtATime) {
  WriteManyFiles(100, 4096);
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  // The bar is set to 0 first and then once per file, 101 positions in all. A skipped or repeated
  // percent makes the lists differ.
  std::vector<int> want{0};
  for (int i = 1; i <= 100; ++i) want.push_back(i);
  EXPECT_EQ(ui.bar_positions(), want);
}

TEST_F(Install, CopyBufferHalvesUntilItCanBeHad) {
  WriteFile("Data/a.bin", std::string(100000, 'x'));
  CopyBufferLimit = size_t{40} << 20;
  {
    plat::ScriptedSetupUi ui("");
    ASSERT_EQ(Run(ui), 0);
    // Under a limit of 40 MiB the halving settles at 32 MiB, although the file has just 100000
    // bytes: the buffer does not follow the size of the file.
    EXPECT_EQ(LastCopyBufferSize.load(), size_t{32} << 20);
    EXPECT_EQ(Boxes(ui).back(), U("インストールの終了"));
  }
  // Below 512 KiB no buffer is had: the file is not copied and the install failed.
  fs::remove_all(home_);
  CopyBufferLimit = size_t{256} << 10;
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui).back(), U("インストールのエラー"));
}

TEST_F(Install, FolderTextOf197BytesIsRefusedAnd196Accepted) {
  WriteFile("Data/a.txt", "a");
  auto browse_for = [&](size_t total) {
    // The folder text is the browsed folder, "/" and the title (9 bytes).
    std::string base = root_.string() + "/";
    // Ten bytes go to "/" and "TVOS Game". For a total of 197 the browsed folder is filled up with
    // x to 187 bytes, for 196 to 186. The temporary root has to be short enough to leave room for
    // the filling.
    fs::path p = base + std::string(total - 10 - base.size(), 'x');
    fs::create_directories(p);
    return p.string();
  };
  {
    std::string p = browse_for(197);
    plat::ScriptedSetupUi ui("dialog 105 click 1001 click 1\nbrowse " + p + "\n");
    ASSERT_EQ(Run(ui), 0);
    // Depth box after browsing (only with a nonzero size) and after the start button;
    // the dialog stayed open and was closed.
    EXPECT_EQ(Boxes(ui), (std::vector<std::string>{U("インストールインフォメーション"), U("インストールの中断")}));
    EXPECT_FALSE(fs::exists(p + "/TVOS Game/a.txt"));
  }
  // One byte less passes both depth checks, so the same clicks now run the install to its end.
  std::string p = browse_for(196);
  plat::ScriptedSetupUi ui("dialog 105 click 1001 click 1\nbrowse " + p + "\n");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui).back(), U("インストールの終了"));
  EXPECT_EQ(ReadFile(p + "/TVOS Game/a.txt"), "a");
}

TEST_F(Install, TooLittleFreeSpaceKeepsTheDialogOpen) {
  WriteFile("Data/a.bin", std::string(size_t{3} << 20, 'x'));  // 3 MiB
  plat::SetFreeDiskBytesForTests(int64_t{2} << 20);
  {
    plat::ScriptedSetupUi ui("");
    // The start button is refused with a box and the dialog stays; the empty script then has it
    // closed, which gives the interruption box.
    ASSERT_EQ(Run(ui), 0);
    EXPECT_EQ(ui.control_text(105, 1008), U("必要HD容量　：　3　Mbyte"));
    EXPECT_EQ(ui.control_text(105, 1009), U("空きHD容量　：　2　Mbyte"));
    EXPECT_EQ(Boxes(ui), (std::vector<std::string>{U("インストールインフォメーション"), U("インストールの中断")}));
    EXPECT_FALSE(fs::exists(folder_ / "a.bin"));
  }
  // Exactly as much space as needed, 3 MiB for 3 MiB, is enough.
  plat::SetFreeDiskBytesForTests(int64_t{3} << 20);
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(Boxes(ui).back(), U("インストールの終了"));
}

TEST_F(Install, BrowsingToTheProgramsFolderAddsTheMaker) {
  WriteFile("Data/a.txt", "a");
  // "share" is the folder the default path begins with. Browsing to it adds maker and title, which
  // gives the default folder again, whereas another folder gets the title alone.
  plat::ScriptedSetupUi ui("dialog 105 click 1001 click 1\nbrowse " + (home_ / "share").string() + "\n");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(ui.control_text(105, 1010), folder_.string());
  EXPECT_EQ(ReadFile(folder_ / "a.txt"), "a");
}

TEST_F(Install, UncheckedDesktopBoxMakesNoDesktopEntry) {
  WriteFile("Data/a.txt", "a");
  plat::ScriptedSetupUi ui("dialog 105 check 1007 0 click 1\n");
  ASSERT_EQ(Run(ui), 0);
  // The word NULL records that no desktop entry was made. It differs from an empty value, which an
  // install without a title stores although it does make the entry.
  EXPECT_EQ(Value(kAppKey, "ShortcutName"), "NULL");
  EXPECT_FALSE(fs::exists(home_ / "Desktop" / "TVOS Game.desktop"));
  EXPECT_TRUE(fs::exists(home_ / "share" / "applications" / "TVOS Maker" / "TVOS Game" / "TVOS Game.desktop"));
}

TEST_F(Install, ShortcutFailureWritesNoKeysAndShowsTheErrorBox) {
  WriteFile("Data/a.txt", "a");
  struct Case {
    const char* name;
    std::string sc;
  } cases[] = {
      {"link path over 259 bytes", "TVOS@" + std::string(250, 'n') + "@"},
      {"shortcut name with a separator", "TVOS@../../escape@"},
      {"manual folder climbing out", "TVOS@NULL@NULL@NULL@NULL@NULL@NULL@NULL@NULL@NULL@..\\..@NULL@NULL"},
  };
  // The names fail when the entries are made, after the files are copied. The recorded folder must
  // still be missing then, as the values come last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    WriteFile("setup_sc.dat", c.sc);
    plat::ScriptedSetupUi ui("");
    ASSERT_EQ(Run(ui), 0);
    EXPECT_EQ(Boxes(ui).back(), U("インストールのエラー"));
    EXPECT_EQ(Value(kAppKey, "Path"), "<none>");
    EXPECT_FALSE(fs::exists(home_ / "share" / "escape.desktop"));
  }
}

TEST_F(Install, MakerThatIsNoSingleNameIsRefused) {
  WriteFile("Data/a.txt", "a");
  // NULL_DATA clears the field and so stands for an empty maker; the other two would climb out of
  // the program folder or add a level to it.
  for (const char* maker : {"..", "a/b", "NULL_DATA"}) {
    SCOPED_TRACE(maker);
    WriteFile("setup.dat", SetupDat(maker));
    plat::ScriptedSetupUi ui("");
    ASSERT_EQ(Run(ui), 0);
    ASSERT_FALSE(Boxes(ui).empty());
    // Which box ends the run is left open. What matters is that it does not report success and
    // that no file lies below the program folder.
    EXPECT_NE(Boxes(ui).back(), U("インストールの終了"));
    EXPECT_EQ(CountFiles(home_ / "share"), 0);
  }
}

TEST_F(Install, EmptyTitleInstallsIntoTheMakersFolder) {
  // No title: every level that it would name is left out, as the paths are built.
  WriteSampleTree();
  WriteUninstallers();
  WriteFile("setup.dat", SetupDat("TVOS Maker", "NULL_DATA"));
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  EXPECT_EQ(ui.title(), U("  インストーラー"));
  EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールの終了")});
  const fs::path maker = home_ / "share" / "TVOS Maker";
  // Joining the maker's folder with an empty title leaves the separator at the end, and the
  // recorded Path keeps it as well.
  EXPECT_EQ(ui.control_text(105, 1010), maker.string() + "/");
  EXPECT_EQ(ReadFile(maker / "readme.txt"), "hello");
  EXPECT_EQ(Value("SOFTWARE\\TVOS Maker", "Path"), maker.string() + "/");
  // Without a title level the values go into the Uninstall key itself, and the name begins with
  // the blank that otherwise follows the title.
  EXPECT_EQ(Value("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "DisplayName"), U(" アンインストール"));
  // The menu folder is the maker's; the main entry, named by the title, is the bare
  // entry file there and on the desktop.
  const fs::path menu = home_ / "share" / "applications" / "TVOS Maker";
  EXPECT_NE(ReadFile(menu / ".desktop").find("Name=\nExec=\"" + maker.string() + "/TVOS\""), std::string::npos);
  EXPECT_TRUE(fs::exists(menu / U("アンインストール.desktop")));
  EXPECT_TRUE(fs::exists(home_ / "Desktop" / ".desktop"));
  EXPECT_EQ(Value("SOFTWARE\\TVOS Maker", "ShortcutName"), "");
}

TEST_F(Install, SecondInstanceOrNoSetupDataEndsWithoutAWindow) {
  WriteFile("Data/a.txt", "a");
  {
    plat::SingleInstanceGuard first;
    // Holds the same name that Run() uses, so the installer finds it taken. The guard lives in
    // this block only and is released before the next run, which must fail for want of setup.dat
    // alone.
    ASSERT_TRUE(first.Acquire("m_installer-test-" + std::to_string(getpid())));
    plat::ScriptedSetupUi ui("");
    EXPECT_EQ(Run(ui), 0);
    // The title stays empty because the installer ends before it sets up its main window.
    EXPECT_EQ(ui.title(), "");
    EXPECT_TRUE(ui.shown().empty());
  }
  fs::remove("setup.dat");
  plat::ScriptedSetupUi ui("");
  EXPECT_EQ(Run(ui), 0);
  EXPECT_EQ(ui.title(), "");
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(Install, MissingSourceFolderShowsTheErrorBox) {
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  // No Data folder was written, so the default source is missing. The dialog is passed as usual
  // and the copy reports the failure.
  EXPECT_EQ(Boxes(ui), std::vector<std::string>{U("インストールのエラー")});
}

TEST_F(Install, SetupPictureIsShown) {
  WriteFile("Data/a.txt", "a");
  // A bitmap of 1 x 2 pixels with 24 bits: 54 bytes of headers and two rows, each of 3 bytes
  // padded to 4, so 62 bytes, as the header says.
  std::string bmp(54 + 4 * 2, '\0');
  const unsigned char head[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                1,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0};
  std::copy(std::begin(head), std::end(head), bmp.begin());
  bmp[54] = 3, bmp[55] = 2, bmp[56] = 1;  // bottom row
  WriteFile("setup.bmp", bmp);
  plat::ScriptedSetupUi ui("");
  ASSERT_EQ(Run(ui), 0);
  ASSERT_EQ(ui.picture_width(), 1);
  ASSERT_EQ(ui.picture_height(), 2);
  // The row stored first is the bottom one, so it must arrive as the second row of the picture.
  // Its bytes 3, 2, 1 are blue, green, red and read as 0x010203.
  EXPECT_EQ(ui.picture()[1], 0x010203u);
}

}  // namespace
