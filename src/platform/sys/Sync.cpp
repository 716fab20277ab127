// Events, the named-semaphore registry and waitable threads on the standard library.
#include "platform/sys/Sync.h"

#include <chrono>
#include <map>

namespace plat {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_);
    set_ = true;
  }
  if (manual_) cv_.notify_all(); else cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(m_);
  return set_;
}

bool Event::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_);
  auto ready = [this] { return set_; };
  if (timeout_ms == kInfinite) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return false;
  }
  if (!manual_) set_ = false;
  return true;
}

namespace {

// Lock order: the names' mutex is never held while a semaphore's own mutex is. Both outlive
// every static object: a global that holds a semaphore lets it go from its destructor at
// exit, after this file's own statics would have been destroyed.
std::mutex& NamesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<std::string, std::weak_ptr<NamedSemaphore>>& Names() {
  static auto* names = new std::map<std::string, std::weak_ptr<NamedSemaphore>>;
  return *names;
}

}  // namespace

std::shared_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int initial,
                                                     int maximum) {
  std::lock_guard<std::mutex> lock(NamesMutex());
  auto& names = Names();
  auto it = names.find(name);
  if (it != names.end()) {
    if (auto existing = it->second.lock()) return existing;
  }
  // The deleter forgets the name, unless a newer semaphore has taken it meanwhile.
  auto* raw = new NamedSemaphore(name, initial, maximum);
  std::shared_ptr<NamedSemaphore> sem(raw, [](NamedSemaphore* s) {
    {
      std::lock_guard<std::mutex> l(NamesMutex());
      auto& table = Names();
      auto i = table.find(s->name_);
      if (i != table.end() && i->second.expired()) table.erase(i);
    }
    delete s;
  });
  names[name] = sem;
  return sem;
}

size_t NamedSemaphore::OpenNames() {
  std::lock_guard<std::mutex> lock(NamesMutex());
  size_t n = 0;
  for (auto& [name, weak] : Names()) n += weak.expired() ? 0 : 1;
  return n;
}

bool NamedSemaphore::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_);
  auto ready = [this] { return count_ > 0; };
  if (timeout_ms == kInfinite) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return false;
  }
  --count_;
  return true;
}

bool NamedSemaphore::Release() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (count_ >= max_) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body) {
  if (thread_.joinable()) return false;
  done_->Reset();
  auto done = done_;
  thread_ = std::thread([body = std::move(body), done] {
    body();
    done->Set();
  });
  return true;
}

bool Thread::Wait(uint32_t timeout_ms) {
  if (!thread_.joinable()) return true;
  if (!done_->Wait(timeout_ms)) return false;
  thread_.join();
  return true;
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace plat
