// Local time and file times of the utility library's system services.
#include "platform/libsys/LibSys.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

TEST(LibSys, LocalNowIsADate) {
  // All fields come from one call, and the bounds are only loose: a day of the week up to 6 and
  // milliseconds below 1000.
  plat::DateTime d = plat::LocalNow();
  EXPECT_GE(d.year, 2020);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_GE(d.day, 1);
  EXPECT_LE(d.day, 31);
  EXPECT_LE(d.day_of_week, 6);
  EXPECT_LT(d.milliseconds, 1000);
}

TEST(LibSys, FileTimesOfMissingFileFail) {
  tvos_test::ScopedTempDir dir;
  plat::DateTime c;
  EXPECT_FALSE(plat::GetFileDateTimes("none.txt", &c, nullptr, nullptr));
  tvos_test::WriteFile(dir.path() / "Here.txt", "x");
  // The file was written as Here.txt, so the lookup has to accept a backslash and the wrong case.
  // The null pointers are for times the caller does not want.
  EXPECT_TRUE(plat::GetFileDateTimes(".\\here.txt", &c, nullptr, nullptr));
  EXPECT_GE(c.year, 2020);
}

TEST(LibSys, NoOpenerWithoutDisplay) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    tvos_test::ScopedTempDir dir;
    tvos_test::WriteFile(dir.path() / "a.txt", "x");
    EXPECT_FALSE(plat::OpenWithDefaultApp("a.txt"));
  }
}

}  // namespace
