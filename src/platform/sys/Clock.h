// Time for the whole program: a performance counter, a millisecond timer and Sleep, behind
// one replaceable clock so that frame pacing and timers are tested on virtual time.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks of the performance counter and their number per second.
  virtual int64_t PerfCounter() = 0;
  virtual int64_t PerfFrequency() = 0;
  // Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
  virtual uint32_t Milliseconds() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The monotonic system clock (CLOCK_MONOTONIC, nanosecond ticks).
Clock& SystemClock();

// The clock every caller below uses; tests install a VirtualClock and restore with nullptr.
Clock& CurrentClock();
void SetClock(Clock* clock);

// Real milliseconds since this process was created (its start as the system records it,
// to the kernel's tick), whatever clock is installed: for start-up timing lines.
double MillisecondsSinceProcessStart();

inline int64_t QueryPerformanceCounter() { return CurrentClock().PerfCounter(); }
inline int64_t QueryPerformanceFrequency() { return CurrentClock().PerfFrequency(); }
inline uint32_t TimeGetTime() { return CurrentClock().Milliseconds(); }
inline void Sleep(uint32_t ms) { CurrentClock().Sleep(ms); }

// A clock that only moves when told to. Sleep advances it, so a paced loop runs at full
// speed while still seeing exactly the waits it asked for.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t frequency = 1'000'000'000) : frequency_(frequency) {}
  int64_t PerfCounter() override {
    int64_t t = ticks_.load();
    if (auto_step_ != 0) ticks_ += auto_step_;
    return t;
  }
  int64_t PerfFrequency() override { return frequency_; }
  uint32_t Milliseconds() override {
    return static_cast<uint32_t>(ticks_.load() * 1000 / frequency_);
  }
  void Sleep(uint32_t ms) override {
    ++sleeps_;
    slept_ms_ += ms;
    AdvanceMs(ms);
  }

  void Advance(int64_t ticks) { ticks_ += ticks; }
  void AdvanceMs(int64_t ms) { ticks_ += ms * frequency_ / 1000; }
  void Set(int64_t ticks) { ticks_ = ticks; }
  // Every read of the counter moves time on by this much, so a busy wait terminates.
  void SetAutoStep(int64_t ticks) { auto_step_ = ticks; }
  int64_t sleeps() const { return sleeps_; }
  int64_t slept_ms() const { return slept_ms_; }

 private:
  int64_t frequency_;
  std::atomic<int64_t> ticks_{0};
  int64_t auto_step_ = 0;
  int64_t sleeps_ = 0;
  int64_t slept_ms_ = 0;
};

}  // namespace plat
