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

// Lock order: g_names_mutex is never held while a semaphore's own mutex is.
std::mutex g_names_mutex;
std::map<std::string, std::weak_ptr<NamedSemaphore>> g_names;

}  // namespace

std::shared_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int initial,
                                                     int maximum) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  auto it = g_names.find(name);
  if (it != g_names.end()) {
    if (auto existing = it->second.lock()) return existing;
  }
  // The deleter forgets the name, unless a newer semaphore has taken it meanwhile.
  auto* raw = new NamedSemaphore(name, initial, maximum);
  std::shared_ptr<NamedSemaphore> sem(raw, [](NamedSemaphore* s) {
    {
      std::lock_guard<std::mutex> l(g_names_mutex);
      auto i = g_names.find(s->name_);
      if (i != g_names.end() && i->second.expired()) g_names.erase(i);
    }
    delete s;
  });
  g_names[name] = sem;
  return sem;
}

size_t NamedSemaphore::OpenNames() {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  size_t n = 0;
  for (auto& [name, weak] : g_names) n += weak.expired() ? 0 : 1;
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
