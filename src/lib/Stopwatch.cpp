// Timers on the layer's clock (the performance counter and timeGetTime).
#include "lib/Stopwatch.h"

#include <cstdlib>

#include "platform/sys/Clock.h"

// Measures elapsed time in three forms: Stopwatch yields seconds as a float, TickTimer yields
// milliseconds, and CWaitPerformanceCounter tells when a period has run out. The last two share
// g_Qpc, which InitQpcTicksPerMs fills once; a TickTimer started before that uses the millisecond
// timer if it is marked as raised, or else does not run. Stopwatch keeps its own frequency and
// chooses its clock in StopwatchInit, so that call must precede the others on it.
QpcState g_Qpc;

namespace {

double MsTimerSeconds() { return static_cast<double>(plat::TimeGetTime()) * 0.001; }

constexpr int64_t kTopBit = INT64_MIN;  // 2^63 as an unsigned step

// Unsigned arithmetic avoids signed overflow. With b = 2^63 - 10 and a = 5 the result is 15: ten
// ticks up to the wrap and five after it.
int64_t Wrap63(int64_t a, int64_t b) {
  // a - b + 2^63 in two's complement, as the counter's wrap is treated.
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b) +
                              static_cast<uint64_t>(kTopBit));
}

}  // namespace

void StopwatchInit(Stopwatch* sw) {
  *sw = Stopwatch{};
  int64_t f = plat::QueryPerformanceFrequency();
  sw->has_perf_counter = f > 0 ? 1 : 0;
  sw->frequency = f;
  if (sw->has_perf_counter) {
    sw->lap_start = sw->measure_start = plat::QueryPerformanceCounter();
  } else {
    sw->lap_start_sec = sw->measure_start_sec = MsTimerSeconds();
  }
}

void FrameTimerStart(Stopwatch* sw) {
  StopwatchInit(sw);
  sw->elapsed = 0.0f;
  StartFrameTimer(sw);
}

void StartFrameTimer(Stopwatch* sw) {
  if (sw->has_perf_counter) {
    sw->lap_start = sw->measure_start = plat::QueryPerformanceCounter();
  } else {
    sw->lap_start_sec = sw->measure_start_sec = MsTimerSeconds();
  }
}

// The start is left alone, so a second call measures from the same start again. 5,000,000 ticks at
// 10,000,000 per second give 0.5.
void StopFrameTimer(Stopwatch* sw) {
  if (sw->has_perf_counter && sw->frequency > 0) {
    sw->elapsed = static_cast<float>(static_cast<double>(plat::QueryPerformanceCounter() - sw->measure_start) /
                                     static_cast<double>(sw->frequency));
  } else {
    sw->elapsed = static_cast<float>(MsTimerSeconds() - sw->measure_start_sec);
  }
}

bool InitQpcTicksPerMs() {
  if (!g_Qpc.initialised) {
    int64_t f = plat::QueryPerformanceFrequency();
    g_Qpc.qpf_result = f > 0;
    g_Qpc.frequency = f;
    // Rounded down, 3,579,545 ticks per second become 3579; the floor of 1 keeps later divisions
    // from dividing by zero.
    g_Qpc.ticks_per_ms = f / 1000 > 0 ? f / 1000 : 1;
    g_Qpc.initialised = true;
  }
  return g_Qpc.qpf_result;
}

int64_t QueryQpc() { return plat::QueryPerformanceCounter(); }

int64_t GetQpcTicksSince(int64_t start) {
  int64_t now = QueryQpc();
  if (now > start) return now - start;
  if (now == start) return 0;
  return Wrap63(now, start);
}

int64_t GetQpcHundredthMsSince(int64_t start) {
  // Multiplying before dividing keeps the hundredths: 12,345 ticks at 10,000 per ms give 123,
  // which is 1.23 ms.
  return GetQpcTicksSince(start) * 100 / g_Qpc.ticks_per_ms;
}

void RaiseMsTimerResolution() { g_Qpc.ms_timer_raised = true; }

bool StartStopwatch(TickTimer* t) {
  if (g_Qpc.initialised && g_Qpc.qpf_result) {
    t->kind = 0;
    t->start = QueryQpc();
    return true;
  }
  if (g_Qpc.ms_timer_raised) {
    t->kind = 1;
    t->start = plat::TimeGetTime();
    return true;
  }
  // GetElapsedMs answers 0 for this kind, however long the caller waits.
  t->kind = 2;
  return false;
}

bool StartStopwatchBackdated(TickTimer* t) {
  bool ok = StartStopwatch(t);
  if (t->kind == 0) t->start -= 33 * g_Qpc.ticks_per_ms;
  // Subtracted in 32 bits so it wraps as the timer does: a start of 10 becomes 4294967273, and
  // GetElapsedMs still finds 33.
  if (t->kind == 1) t->start = static_cast<uint32_t>(t->start) - 33u;
  return ok;
}

uint32_t GetElapsedMs(const TickTimer* t) {
  switch (t->kind) {
    case 0:
      return static_cast<uint32_t>(GetQpcTicksSince(t->start) / g_Qpc.ticks_per_ms);
    case 1: {
      // The unsigned difference survives a wrap of the timer; read as signed, a difference of 2^31
      // ms or more counts as 0.
      int32_t d = static_cast<int32_t>(plat::TimeGetTime() - static_cast<uint32_t>(t->start));
      return d > 0 ? static_cast<uint32_t>(d) : 0;
    }
    default:
      return 0;
  }
}

bool CWaitPerformanceCounter::Init(int n, int unit, int start_now) {
  if (n < 1 || unit < 1 || !InitQpcTicksPerMs()) return false;
  // At 10,000,000 ticks per second with unit 60 and n 1, a period is 166,666 ticks; 40 ticks per
  // second are lost, or about 0.667 per period.
  ticks_per_unit_ = g_Qpc.frequency / unit;
  period_ = ticks_per_unit_ * n;
  // For other values the old base time stays, zero in a new object, until Restart or Expire sets
  // it.
  if (start_now == 1) base_time_ = QueryQpc();
  // Whole ticks per unit drop the remainder of frequency / unit; ElapsedAtMark adds that
  // remainder back, a fraction of a tick per period, so long runs keep their true length.
  int64_t lost_per_second = g_Qpc.frequency - ticks_per_unit_ * unit;
  fraction_per_period_ = static_cast<float>(static_cast<double>(lost_per_second) * n / unit);
  accumulated_fraction_ = 0.0f;
  return true;
}

void CWaitPerformanceCounter::Restart() { base_time_ = QueryQpc(); }

int CWaitPerformanceCounter::CompareWaitTimes(int64_t period, int64_t time) const {
  if (period == 0) return 1;
  if (base_time_ > INT64_MAX - period) {
    return Wrap63(time, base_time_) >= period ? 3 : 0;
  }
  if (time < base_time_) return 3;
  return time >= base_time_ + period ? 4 : 0;
}

bool CWaitPerformanceCounter::Elapsed() {
  int64_t now = QueryQpc();
  int r = CompareWaitTimes(period_, now);
  if (r == 1) return true;
  if (r != 4) return false;
  // Advancing by a period, not to now, keeps the rhythm. With base 0 and period 100, now = 130
  // moves the base to 100; at now = 250 a full period is still owed, so the base jumps to 250.
  base_time_ += period_;
  if (now >= base_time_ + period_) base_time_ = now;
  return true;
}

bool CWaitPerformanceCounter::ElapsedAtMark() {
  // Only whole ticks lengthen the period. At 0.667 per period the sum is 0, 0.667, then 1.333, so
  // the third period is one tick longer and about 0.333 carries over.
  int64_t whole = static_cast<int64_t>(accumulated_fraction_);
  int64_t period = period_ + whole;
  // Judged at the time Mark stored, not at the current time, and overdue periods are not dropped:
  // repeated calls on one mark return true until the base catches up.
  int r = CompareWaitTimes(period, mark_time_);
  if (r == 1) return true;
  if (r != 4) return false;
  base_time_ += period;
  accumulated_fraction_ = (accumulated_fraction_ - static_cast<float>(whole)) + fraction_per_period_;
  return true;
}

void CWaitPerformanceCounter::Mark() { mark_time_ = QueryQpc(); }

// Puts the base one period back, so the next Elapsed is true at once.
void CWaitPerformanceCounter::Expire() { base_time_ = QueryQpc() - period_; }

void FramesToTime(uint32_t frames, int* minutes, int* seconds, int* hundredths) {
  // At 60 frames per second, 3725 frames are 1 minute, 2 seconds and 5 frames, shown as 8
  // hundredths.
  int m = static_cast<int>(frames / 3600);
  int s = static_cast<int>((frames % 3600) / 60);
  // The product is taken in double: in float, 3 x 1.6666666 would round up to 5.
  int h = static_cast<int>(static_cast<double>(frames % 60) * static_cast<double>(1.6666666269302368f));
  if (m > 99) {
    m = 99;
    s = 59;
    h = 99;
  }
  if (minutes) {
    *minutes = m;
    *seconds = s;
  } else {
    *seconds = m * 60 + s;
  }
  *hundredths = h;
}
