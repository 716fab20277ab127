// The parsers behind the start-up report's system lines.
#include "platform/startup/SystemInfo.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(SystemInfo, OsReleasePrefersPrettyNameAndDropsQuotes) {
  EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ParseOsReleaseName("NAME=Alpine\nID=alpine\n"), "Alpine");
  EXPECT_EQ(ParseOsReleaseName(""), "");
}

TEST(SystemInfo, CpuModelAndCountFromCpuinfo) {
  int n = 0;
  std::string text =
      "processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: Example CPU @ 3.00GHz\n";
  EXPECT_EQ(ParseCpuModel(text, &n), "Example CPU @ 3.00GHz");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ParseCpuModel("", &n), "");
  EXPECT_EQ(n, 0);
}

TEST(SystemInfo, MemTotalInKiB) {
  EXPECT_EQ(ParseMemTotalKiB("MemTotal:       16318480 kB\nMemFree: 1 kB\n"), 16318480u);
  EXPECT_EQ(ParseMemTotalKiB("MemFree: 1 kB\n"), 0u);
}

}  // namespace
}  // namespace plat
