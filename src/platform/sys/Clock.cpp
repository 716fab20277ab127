// The system clock on CLOCK_MONOTONIC and the switch that tests use to replace it.
#include "platform/sys/Clock.h"

#include <time.h>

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

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace plat
