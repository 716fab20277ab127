// Path texts of the installer and the checks on names from the setup data.
#include "installer/InstallPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallPaths, JoinAndChecks) {
  EXPECT_EQ(JoinInstallPath("/opt/a", "\\uninst"), "/opt/a/uninst");
  EXPECT_EQ(JoinInstallPath("/opt/a/", "b"), "/opt/a/b");
  // "表" is 95 5C: its trail byte is no separator.
  EXPECT_FALSE(EndsWithSeparator("/opt/\x95\x5C"));
  EXPECT_EQ(JoinInstallPath("/opt/\x95\x5C", "b"), "/opt/\x95\x5C/b");

  struct Case {
    std::string name;
    bool single, below;
  } cases[] = {
      {"maker", true, true},       {"", false, true},          {".", false, true},
      {"..", false, false},        {"a/b", false, true},       {"a\\b", false, true},
      {"\x95\x5C", true, true},    {"\\uninst", false, true},  {"..\\up", false, false},
      {"a/../b", false, false},    {"app title", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSinglePathComponent(c.name), c.single) << c.name;
    EXPECT_EQ(IsRelativeBelow(c.name), c.below) << c.name;
  }
}

}  // namespace
