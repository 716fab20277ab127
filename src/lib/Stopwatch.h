// The timers of the whole program: the stopwatch with its millisecond fallback, the
// performance-counter helpers with the small millisecond stopwatch, the periodic wait
// counter, and frame counts shown as minutes, seconds and hundredths.
#pragma once

#include <cstdint>

struct Stopwatch {
  uint32_t has_perf_counter = 0;
  int64_t frequency = 0;
  int64_t lap_start = 0;
  int64_t measure_start = 0;
  double lap_start_sec = 0.0;
  double measure_start_sec = 0.0;
  float elapsed = 0.0f;
};

void StopwatchInit(Stopwatch* sw);
void FrameTimerStart(Stopwatch* sw);
void StartFrameTimer(Stopwatch* sw);
void StopFrameTimer(Stopwatch* sw);

// Performance-counter state shared by the whole program (written once, then read).
struct QpcState {
  bool initialised = false;
  bool qpf_result = false;
  int64_t frequency = 0;
  int64_t ticks_per_ms = 1;
  bool ms_timer_raised = false;  // set once the network code raised the timer resolution
};
extern QpcState g_Qpc;

bool InitQpcTicksPerMs();
int64_t QueryQpc();
int64_t GetQpcTicksSince(int64_t start);
int64_t GetQpcHundredthMsSince(int64_t start);
// Marks the millisecond timer as raised to 1 ms (timeBeginPeriod(1)).
void RaiseMsTimerResolution();

struct TickTimer {
  uint32_t kind = 2;  // 0 performance counter, 1 millisecond timer, 2 none
  int64_t start = 0;
};

bool StartStopwatch(TickTimer* t);
bool StartStopwatchBackdated(TickTimer* t);
uint32_t GetElapsedMs(const TickTimer* t);

class CWaitCounterBase {
 public:
  virtual ~CWaitCounterBase() = default;
};

// A periodic timer: Elapsed() is true once per period, without catching up lost periods.
class CWaitPerformanceCounter : public CWaitCounterBase {
 public:
  ~CWaitPerformanceCounter() override = default;
  virtual bool Init(int n, int unit, int start_now);
  virtual void Restart();
  virtual bool Elapsed();
  virtual bool ElapsedAtMark();
  virtual void Mark();
  virtual void Expire();

  int64_t period() const { return period_; }
  int64_t base_time() const { return base_time_; }

 private:
  // 0 not yet, 1 zero period, 3 time before the base time, 4 period run out.
  int CompareWaitTimes(int64_t period, int64_t time) const;

  int64_t mark_time_ = 0;
  int64_t period_ = 0;
  int64_t base_time_ = 0;
  int64_t ticks_per_unit_ = 0;
  float fraction_per_period_ = 0.0f;
  float accumulated_fraction_ = 0.0f;
};

// minutes may be null: seconds then receives minutes * 60 + seconds.
void FramesToTime(uint32_t frames, int* minutes, int* seconds, int* hundredths);
