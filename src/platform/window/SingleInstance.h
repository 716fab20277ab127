// One running game per user: the first start holds a name, a second start asks the first
// to come to the front and then exits.
#pragma once

#include <functional>
#include <string>

namespace plat {

class SingleInstanceGuard {
 public:
  SingleInstanceGuard() = default;
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this is the first instance under that name. Otherwise the running
  // instance has been asked to come to the front.
  bool Acquire(const std::string& name);
  // Called (on the caller's thread, from Poll) for each request of a later start.
  void Poll(const std::function<void()>& bring_to_front);

 private:
  int fd_ = -1;
};

}  // namespace plat
