// UDP sockets whose blocking receive waits in poll on the socket and on an eventfd, so
// that a close from another thread ends the wait.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/Socket.h"

namespace plat::net {

// Pairs a non-blocking UDP socket with an eventfd and lets the receiver block in poll on both.
// Wake sets a flag and makes the eventfd readable; nothing reads it back, so the wake-up lasts
// until the next successful Open. To stop, call Wake, let the receiving thread end, then Close,
// since RecvFrom uses the descriptors without a lock.
UdpSocket::~UdpSocket() { Close(); }

UdpSocket::OpenResult UdpSocket::Open(uint16_t port) {
  Close();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return OpenResult::kCreateFailed;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return OpenResult::kBindFailed;
  }
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    ::close(fd);
    return OpenResult::kCreateFailed;
  }
  // The members are set only once both descriptors exist, so a failed Open leaves the object
  // closed.
  fd_ = fd;
  wake_fd_ = wake;
  // A wake-up meant for the earlier socket must not interrupt the new one.
  woken_ = false;
  return OpenResult::kOk;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int UdpSocket::SendTo(const void* data, size_t size, uint32_t ip_net, uint16_t port) {
  if (fd_ < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip_net;
  a.sin_port = htons(port);
  ssize_t n;
  do {
    n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size) ? 0 : -1;
}

UdpSocket::RecvResult UdpSocket::RecvFrom(void* data, size_t size, size_t* length,
                                          uint32_t* ip_net, uint16_t* port, int* error) {
  *length = 0;
  if (error) *error = 0;
  for (;;) {
    // Also the answer for a socket that is not open, so a receive loop ends there too.
    if (fd_ < 0 || woken_) return RecvResult::kInterrupted;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return RecvResult::kError;
    }
    // A wake-up wins over a datagram that arrived at the same time.
    if (woken_ || fds[1].revents) return RecvResult::kInterrupted;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // With MSG_TRUNC a 1500-byte datagram read into 512 bytes returns 1500, though only 512 are
    // copied.
    ssize_t n = ::recvfrom(fd_, data, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) {
      // poll can report a datagram that is gone by the time it is read, so this goes back to
      // waiting.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      if (errno == ECONNREFUSED) return RecvResult::kReset;
      if (error) *error = errno;
      return RecvResult::kError;
    }
    *length = static_cast<size_t>(n);
    if (ip_net) *ip_net = a.sin_addr.s_addr;
    if (port) *port = ntohs(a.sin_port);
    // An empty datagram is valid in UDP and does not mean that the peer closed.
    return n == 0 ? RecvResult::kEmpty : RecvResult::kData;
  }
}

void UdpSocket::Wake() {
  // Set before the write, so a thread released by the eventfd finds the flag already true.
  woken_ = true;
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  fd_ = wake_fd_ = -1;
}

}  // namespace plat::net
