// The guard is an abstract Unix socket: binding it is the lock, the kernel frees it when
// the process ends however it ends, and a later start connects to it to ask for the front.
#include "platform/window/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace plat {
namespace {

socklen_t MakeAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // One instance per user session: the user and the session's runtime folder name the
  // socket, hashed with the name so that any text fits.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string scope = name + '\n' + (runtime ? runtime : "");
  std::string key = "tvos-instance-" + std::to_string(getuid()) + "-" +
                    std::to_string(std::hash<std::string>{}(scope));
  size_t n = std::min(key.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, key.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() {
  if (fd_ >= 0) close(fd_);
}

bool SingleInstanceGuard::Acquire(const std::string& name) {
  sockaddr_un addr;
  socklen_t len = MakeAddress(name, addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;  // no guard possible: let the game run
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 4) == 0) {
    fd_ = fd;
    return true;
  }
  close(fd);
  int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c >= 0) {
    if (connect(c, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      const char request = 'F';
      (void)!write(c, &request, 1);
    }
    close(c);
  }
  return false;
}

void SingleInstanceGuard::Poll(const std::function<void()>& bring_to_front) {
  if (fd_ < 0) return;
  for (;;) {
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    close(c);
    if (bring_to_front) bring_to_front();
  }
}

}  // namespace plat
