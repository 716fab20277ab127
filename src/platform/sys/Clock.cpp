// The system clock on CLOCK_MONOTONIC and the switch that tests use to replace it.
#include "platform/sys/Clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

class MonotonicClock final : public Clock {
 public:
  int64_t PerfCounter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  int64_t PerfFrequency() override { return 1'000'000'000; }
  uint32_t Milliseconds() override {
    return static_cast<uint32_t>(PerfCounter() / 1'000'000);
  }
  void Sleep(uint32_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

std::atomic<Clock*> g_clock{nullptr};

double BootMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// When the program was loaded: the fallback where the process record cannot be read.
const double g_loaded_at = BootMilliseconds();

// Field 22 of /proc/self/stat, the start in clock ticks after boot; the fields are counted
// after the last ')', since the command name in parentheses may hold blanks.
bool ProcessStartMilliseconds(double* ms) {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return false;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p) return false;
  ++p;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (!*p) return false;
    if (field == 22) {
      char* end = nullptr;
      const unsigned long long ticks = std::strtoull(p, &end, 10);
      const long hz = sysconf(_SC_CLK_TCK);
      if (end == p || hz <= 0) return false;
      *ms = static_cast<double>(ticks) * 1e3 / static_cast<double>(hz);
      return true;
    }
    while (*p && *p != ' ') ++p;
  }
  return false;
}

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

double MillisecondsSinceProcessStart() {
  double start = 0;
  if (!ProcessStartMilliseconds(&start) || start > g_loaded_at) start = g_loaded_at;
  return BootMilliseconds() - start;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace plat
