// TCP sockets, interface address and host name on POSIX.
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/net/SocketInternal.h"

namespace plat::net {

// Wraps the POSIX calls for TCP sockets and tells the event watcher, through RearmEvents, when a
// listen, accept, connect or receive makes an event possible again. Addresses stay in network byte
// order throughout, while ports are swapped on the way in and out. A server calls BindTcp, Listen
// and Accept in that order; a client goes straight to Connect.
std::string FormatIPv4(uint32_t ip_net) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip_net);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

namespace {

sockaddr_in MakeAddress(uint32_t ip_net, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip_net;
  a.sin_port = htons(port);
  return a;
}

}  // namespace

SocketHandle CreateTcpSocket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool BindTcp(SocketHandle s, uint16_t port) {
  if (s < 0) return false;
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = MakeAddress(htonl(INADDR_ANY), port);
  return ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(SocketHandle s, int backlog) {
  // Backlog 0 still takes one pending connection on Linux, as SOMAXCONN-limited Winsock.
  if (s < 0 || ::listen(s, backlog) != 0) return false;
  RearmEvents(s, kEventListen);
  return true;
}

SocketHandle Accept(SocketHandle s, uint32_t* peer_ip_net, uint16_t* peer_port) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int fd = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // Done before the result is tested, so an accept that found nobody waiting still lets the next
  // connection raise its event.
  RearmEvents(s, kEventAccept);
  if (fd < 0) return kInvalidSocket;
  // Both outputs are optional and stay untouched on failure.
  if (peer_ip_net) *peer_ip_net = a.sin_addr.s_addr;
  if (peer_port) *peer_port = ntohs(a.sin_port);
  return fd;
}

ConnectResult Connect(SocketHandle s, uint32_t ip_net, uint16_t port) {
  if (s < 0 || ip_net == 0) return ConnectResult::kFailed;
  sockaddr_in a = MakeAddress(ip_net, port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    RearmEvents(s, kEventConnectStarted);
    return ConnectResult::kDone;
  }
  // A non-blocking connect normally ends here with EINPROGRESS; other errors are final, and the
  // watcher is not told of them.
  if (errno != EINPROGRESS) return ConnectResult::kFailed;
  RearmEvents(s, kEventConnectStarted);
  return ConnectResult::kInProgress;
}

int64_t Send(SocketHandle s, const void* data, size_t size) {
  if (s < 0) return -1;
  ssize_t n;
  do {
    n = ::send(s, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // The count may be smaller than size, and the caller then has to send the rest. A full send
  // buffer gives -1.
  return n;
}

int64_t Recv(SocketHandle s, void* data, size_t size) {
  if (s < 0) return -1;
  ssize_t n;
  do {
    n = ::recv(s, data, size, 0);
  } while (n < 0 && errno == EINTR);
  RearmEvents(s, kEventRead);
  return n;
}

void Shutdown(SocketHandle s) {
  // Ends both directions but keeps the descriptor, which CloseSocket still has to release.
  if (s >= 0) ::shutdown(s, SHUT_RDWR);
}

void CloseSocket(SocketHandle s) {
  if (s < 0) return;
  // Cancelled first, because the system may give the number to a new socket as soon as it is
  // closed.
  CancelAsyncSelect(s);
  ::close(s);
}

uint16_t LocalPort(SocketHandle s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // After a bind to port 0 this tells which port the system chose; 0 means failure or not bound.
  if (s < 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

bool FirstInterfaceIPv4(uint32_t* ip_net) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    *ip_net = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    found = true;
  }
  ::freeifaddrs(list);
  return found;
}

bool HostName(char* out, size_t size) {
  if (size == 0) return false;
  // Zeroed and passed one byte short, so the name is terminated even if the system cuts it.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return false;
  std::snprintf(out, size, "%s", name);
  return true;
}

}  // namespace plat::net
