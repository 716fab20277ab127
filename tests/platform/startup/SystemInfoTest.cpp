// The parsers behind the start-up report's system lines.
#include "platform/startup/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace plat {
namespace {

TEST(SystemInfo, OsReleasePrefersPrettyNameAndDropsQuotes) {
  // NAME stands first in the text, so the pretty name wins by its key and not by its place.
  EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  // Without a pretty name the plain NAME is used, and values without quotes are accepted too.
  EXPECT_EQ(ParseOsReleaseName("NAME=Alpine\nID=alpine\n"), "Alpine");
  EXPECT_EQ(ParseOsReleaseName(""), "");
}

TEST(SystemInfo, CpuModelAndCountFromCpuinfo) {
  int n = 0;
  std::string text =
      "processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: Example CPU @ 3.00GHz\n";
  EXPECT_EQ(ParseCpuModel(text, &n), "Example CPU @ 3.00GHz");
  // The count is the number of processor entries, here 0 and 1, while the model is given once.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ParseCpuModel("", &n), "");
  // The count was 2 before this call, so empty text has to set it to 0 and not leave it alone.
  EXPECT_EQ(n, 0);
}

TEST(SystemInfo, MemTotalInKiB) {
  EXPECT_EQ(ParseMemTotalKiB("MemTotal:       16318480 kB\nMemFree: 1 kB\n"), 16318480u);
  // A missing line gives 0, which callers can take as unknown.
  EXPECT_EQ(ParseMemTotalKiB("MemFree: 1 kB\n"), 0u);
}

TEST(SystemInfo, WithoutADisplayTheModesAreAFixedFewThatFitTheDesktop) {
  // The tests run headless; the stand-in must still offer the default 640 x 480.
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "a display is named";
  const VideoMode desktop = DesktopVideoMode();
  EXPECT_EQ(desktop.width, 1024);
  EXPECT_EQ(desktop.height, 768);
  EXPECT_EQ(desktop.bits_per_pixel, 32);
  const std::vector<VideoMode> modes = EnumerateVideoModes();
  // An empty list would pass the loop below without checking a single mode.
  ASSERT_FALSE(modes.empty());
  bool has_default = false;
  for (const VideoMode& m : modes) {
    EXPECT_LE(m.width, desktop.width);
    EXPECT_LE(m.height, desktop.height);
    EXPECT_EQ(m.bits_per_pixel, desktop.bits_per_pixel);
    has_default |= m.width == 640 && m.height == 480;
  }
  EXPECT_TRUE(has_default);
}


}  // namespace
}  // namespace plat
