// Local time from the C library, file times from statx, the opener through xdg-open.
#include "platform/libsys/LibSys.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/sys/Path.h"
#include "platform/window/Window.h"

// Turns system clock and file times into local calendar fields, and starts the desktop opener as a
// child process. Both time functions go through one conversion, so they share its time zone and
// rounding rules. The two functions that take a path resolve it to a disk path first and return
// false if that fails. This variable hands the current environment to the child.
extern char** environ;

namespace plat {
namespace {

DateTime FromTimespec(const timespec& ts) {
  time_t t = ts.tv_sec;
  tm local{};
  localtime_r(&t, &local);
  DateTime d;
  // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  d.year = static_cast<uint16_t>(local.tm_year + 1900);
  d.month = static_cast<uint16_t>(local.tm_mon + 1);
  d.day_of_week = static_cast<uint16_t>(local.tm_wday);
  d.day = static_cast<uint16_t>(local.tm_mday);
  d.hour = static_cast<uint16_t>(local.tm_hour);
  d.minute = static_cast<uint16_t>(local.tm_min);
  // A leap second can be reported as 60; it is held at 59.
  d.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  d.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return d;
}

}  // namespace

DateTime LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromTimespec(ts);
}

bool GetFileDateTimes(std::string_view cp932_path, DateTime* creation, DateTime* last_access,
                      DateTime* last_write) {
  auto disk = ResolvePath(cp932_path);
  if (!disk) return false;
  struct statx sx {};
  // Nothing is written to the outputs unless this succeeds; a null output is skipped.
  if (statx(AT_FDCWD, disk->c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ts = [](const statx_timestamp& t) {
    timespec r{};
    r.tv_sec = t.tv_sec;
    r.tv_nsec = t.tv_nsec;
    return r;
  };
  // The mask tells whether the file system really supplied a birth time.
  if (creation) *creation = FromTimespec(ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime));
  if (last_access) *last_access = FromTimespec(ts(sx.stx_atime));
  if (last_write) *last_write = FromTimespec(ts(sx.stx_mtime));
  return true;
}

bool OpenWithDefaultApp(std::string_view cp932_path) {
  if (IsHeadless()) return false;
  auto disk = ResolvePath(cp932_path);
  if (!disk) return false;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), disk->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the file to the opener and ends soon; reap it so no zombie stays.
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal or with a nonzero code counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plat
