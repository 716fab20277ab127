// Desktop entries: quoting of Exec and escaping of values, and the validator's verdict.
#include "platform/desktop/DesktopEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

namespace {

// Compares the text of application and link entries character by character, then writes real
// entries to a temporary folder and lets desktop-file-validate judge them. The second test is
// skipped where that tool is not installed.
TEST(DesktopEntry, ExecArgumentsAreQuotedAndValuesEscaped) {
  // Exec passes through two layers: quoting puts a backslash before a quote, dollar, backtick or
  // backslash, then value escaping doubles every backslash. A quote thus ends up behind two
  // backslashes, and one backslash becomes four. A percent sign is doubled.
  EXPECT_EQ(plat::ApplicationEntryText("A\\B", "/opt/my \"game\"/$run`x`\\%", {"-s"}, "/opt/my dir"),
            "[Desktop Entry]\nType=Application\nName=A\\\\B\n"
            "Exec=\"/opt/my \\\\\"game\\\\\"/\\\\$run\\\\`x\\\\`\\\\\\\\%%\" \"-s\"\n"
            "Path=/opt/my dir\nTerminal=false\n");
  EXPECT_EQ(plat::LinkEntryText(" HP\nx", "https://a/b"), "[Desktop Entry]\nType=Link\nName=\\sHP\\nx\nURL=https://a/b\n");
  EXPECT_EQ(plat::FileUrl("/opt/a b/%.htm"), "file:///opt/a%20b/%25.htm");
}

TEST(DesktopEntry, WrittenEntriesPassTheValidator) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) GTEST_SKIP();
  tvos_test::ScopedTempDir dir;
  std::string d = dir.path().string();
  ASSERT_TRUE(plat::WriteApplicationEntry(d + "/game.desktop", "My \"Game\" 100%", d + "/we$ird `dir`/TVOS",
                                          {"-s", "a b"}, d + "/we$ird `dir`"));
  ASSERT_TRUE(plat::WriteLinkEntry(d + "/web.desktop", "HP", "https://www.example.org/"));
  EXPECT_EQ(std::filesystem::status(d + "/game.desktop").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  for (const char* f : {"/game.desktop", "/web.desktop"}) {
    std::string cmd = "desktop-file-validate '" + d + f + "' >&2";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
  }
}

}  // namespace
