// Threads and the waitable things the game's threads share: critical sections, events,
// named semaphores of count 1, and a thread whose end can be waited for with a time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Recursive, as the system's code re-enters its own locks (the device lock around
// texture creation that itself takes the device lock).
class CriticalSection {
 public:
  void Enter() { m_.lock(); }
  bool TryEnter() { return m_.try_lock(); }
  void Leave() { m_.unlock(); }
  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex m_;
};

class Event {
 public:
  explicit Event(bool manual_reset = false, bool initially_set = false)
      : manual_(manual_reset), set_(initially_set) {}
  void Set();
  void Reset();
  // True when the event was set within the time-out; an auto-reset event is reset by
  // the wait that takes it.
  bool Wait(uint32_t timeout_ms = kInfinite);
  bool IsSet() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  const bool manual_;
  bool set_;
};

// A counting semaphore known by name inside this process. The names guard in-process
// resources only, so nothing outlives the process and a crash leaves no name behind.
class NamedSemaphore {
 public:
  // Opens the semaphore of that name, creating it with the given count when it is new;
  // every handle to one name shares one count. The name is forgotten when its last
  // handle goes.
  static std::shared_ptr<NamedSemaphore> Open(const std::string& name, int initial = 1,
                                              int maximum = 1);
  bool Wait(uint32_t timeout_ms = kInfinite);
  // False when the count is already at its maximum.
  bool Release();
  const std::string& name() const { return name_; }
  // Number of names currently open (for tests of the registry).
  static size_t OpenNames();

  NamedSemaphore(std::string name, int initial, int maximum)
      : name_(std::move(name)), count_(initial), max_(maximum) {}

 private:
  std::string name_;
  std::mutex m_;
  std::condition_variable cv_;
  int count_;
  int max_;
};

// A thread that can be waited for with a time-out (the system joins its workers in
// short waits while it keeps signalling them to stop).
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(std::function<void()> body);
  // True once the thread has ended (or was never started).
  bool Wait(uint32_t timeout_ms);
  void Join();
  bool Running() const { return thread_.joinable() && !done_->IsSet(); }

 private:
  std::thread thread_;
  std::shared_ptr<Event> done_ = std::make_shared<Event>(true, false);
};

}  // namespace plat
