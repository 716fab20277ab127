// Window-message socket events on one watcher thread: it polls every registered socket
// and posts the event once, waiting for the game to read or accept before it looks at the
// socket again.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/SocketInternal.h"
#include "platform/window/Window.h"

namespace plat::net {
namespace {

struct Watch {
  Window* window = nullptr;
  uint32_t message = 0;
  uint32_t events = 0;
  bool read_armed = true;
  bool accept_armed = true;
  bool listening = false;        // accept events only once the socket listens
  bool connect_pending = false;  // between the connect call and its outcome
  bool connected = false;        // read and close events only on a connected socket
  bool closed = false;  // the close (or a failed connect) was posted: nothing follows
  uint64_t generation = 0;
};

class Watcher {
 public:
  Watcher() {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread([this] { Run(); }).detach();
  }

  void Register(SocketHandle s, Window* window, uint32_t message, uint32_t events) {
    std::lock_guard<std::mutex> lock(m_);
    Watch& w = watches_[s];
    w = Watch{};
    w.window = window;
    w.message = message;
    w.events = events;
    // A socket that will connect hears nothing before its connect completes; until
    // then poll reports an unconnected socket as hung up.
    w.connected = (events & kEventConnect) == 0;
    w.generation = ++generation_;
    Wake();
  }

  void Cancel(SocketHandle s) {
    std::lock_guard<std::mutex> lock(m_);
    if (watches_.erase(s)) Wake();
  }

  void Rearm(SocketHandle s, uint32_t events) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = watches_.find(s);
    if (it == watches_.end()) return;
    if (events & kEventRead) it->second.read_armed = true;
    if (events & kEventAccept) it->second.accept_armed = true;
    if (events & kEventListen) it->second.listening = true;
    if ((events & kEventConnectStarted) && !it->second.connected) it->second.connect_pending = true;
    Wake();
  }

 private:
  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }

  void Run() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> generations;
    for (;;) {
      fds.clear();
      generations.clear();
      fds.push_back({wake_fd_, POLLIN, 0});
      generations.push_back(0);
      {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& [fd, w] : watches_) {
          short want = 0;
          if (w.closed) continue;
          if (w.connect_pending) {
            want = POLLOUT;
          } else if (w.events & kEventAccept) {
            if (w.listening && w.accept_armed) want = POLLIN;
          } else if (w.connected && (w.events & (kEventRead | kEventClose)) && w.read_armed) {
            want = POLLIN;
          }
          if (want) {
            fds.push_back({fd, want, 0});
            generations.push_back(w.generation);
          }
        }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) continue;
      if (fds[0].revents) {
        uint64_t v;
        [[maybe_unused]] ssize_t n = ::read(wake_fd_, &v, sizeof v);
      }
      std::lock_guard<std::mutex> lock(m_);
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = watches_.find(fds[i].fd);
        if (it == watches_.end() || it->second.generation != generations[i]) continue;
        Handle(fds[i].fd, it->second, fds[i].revents);
      }
    }
  }

  static void Post(SocketHandle s, Watch& w, uint32_t event, int error) {
    w.window->PostMessage(w.message, static_cast<uint64_t>(s),
                          static_cast<int64_t>(event | (static_cast<uint32_t>(error & 0xFFFF) << 16)));
  }

  static void Handle(SocketHandle s, Watch& w, short revents) {
    if (w.connect_pending) {
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
      w.connect_pending = false;
      if (error != 0) w.closed = true;
      w.connected = error == 0;
      Post(s, w, kEventConnect, error);
      return;
    }
    if (w.events & kEventAccept) {
      if (!(revents & POLLIN)) return;
      w.accept_armed = false;
      Post(s, w, kEventAccept, 0);
      return;
    }
    char byte;
    ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      w.read_armed = false;
      if (w.events & kEventRead) Post(s, w, kEventRead, 0);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      int error = n == 0 ? 0 : errno;
      w.closed = true;
      if (w.events & kEventClose) Post(s, w, kEventClose, error);
    }
  }

  std::mutex m_;
  std::map<SocketHandle, Watch> watches_;
  uint64_t generation_ = 0;
  int wake_fd_ = -1;
};

// Lives for the whole run: sockets closed by global destructors still cancel here.
Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;
  return *watcher;
}

}  // namespace

bool AsyncSelect(SocketHandle s, Window* window, uint32_t message, uint32_t events) {
  if (s < 0 || !window) return false;
  TheWatcher().Register(s, window, message, events);
  return true;
}

void CancelAsyncSelect(SocketHandle s) {
  if (s >= 0) TheWatcher().Cancel(s);
}

void RearmEvents(SocketHandle s, uint32_t events) { TheWatcher().Rearm(s, events); }

}  // namespace plat::net
