// Loopback fixtures of the network tests: transports that each pump a headless window
// into their own socket handler, a linked host and client, raw POSIX peers that send
// exact bytes, and a table resolver so that no name server is ever asked. Every wait is
// bounded and every socket is on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/WSServerClient.h"
#include "platform/net/Socket.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

namespace net_test {

inline uint32_t Ip(const char* dotted) { return inet_addr(dotted); }

class TableResolver final : public plat::net::Resolver {
 public:
  std::map<std::string, std::string> table;
  // Dotted addresses that have an entry of their own.
  std::set<std::string> reverse;
  bool Resolve(const std::string& name, uint32_t* ip_net) override {
    auto it = table.find(name);
    if (it == table.end()) return false;
    *ip_net = Ip(it->second.c_str());
    return true;
  }
  bool ReverseLookup(uint32_t ip_net) override {
    in_addr a{};
    a.s_addr = ip_net;
    return reverse.count(inet_ntoa(a)) != 0;
  }
};

// Installs the table resolver for one test.
struct ScopedResolver {
  TableResolver resolver;
  ScopedResolver() { plat::net::SetResolver(&resolver); }
  ~ScopedResolver() { plat::net::SetResolver(nullptr); }
};

struct ScopedVirtualClock {
  plat::VirtualClock clock;
  ScopedVirtualClock() { plat::SetClock(&clock); }
  ~ScopedVirtualClock() { plat::SetClock(nullptr); }
};

struct Peer {
  std::unique_ptr<plat::Window> window = plat::Window::CreateHeadless({});
  std::unique_ptr<CWSServerClient> t = std::make_unique<CWSServerClient>();
  ~Peer() { t.reset(); }
  void Pump() {
    plat::WindowMessage m;
    while (window->PollMessage(m)) {
      if (m.id == CWSServerClient::kSocketMessage) t->OnNetSocketEvent(m.wparam, m.lparam);
    }
  }
};

// Pumps until the condition holds, within a bounded real time.
inline bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done,
                      int max_ms = 3000) {
  // Each pass sleeps a millisecond or more, so the pass count bounds the wait.
  for (int pass = 0; pass <= max_ms; ++pass) {
    for (Peer* p : peers) p->Pump();
    if (done()) return true;
    ::usleep(1000);
  }
  return false;
}

inline bool WaitFor(const std::function<bool()>& done, int max_ms = 3000) {
  return PumpUntil({}, done, max_ms);
}

// A port free for both TCP and UDP inside the range the port rules accept (1024 to
// 49151, below the system's ephemeral ports), tried from a point that differs per process.
// Test processes run side by side have neighbouring ids: each starts its own block of ports,
// since a port that two processes find free at once is bound by only one of them.
inline uint16_t FreeRegisteredPort() {
  constexpr uint32_t kPortsPerProcess = 64;
  static uint32_t next = static_cast<uint32_t>(::getpid()) * kPortsPerProcess % 12000;
  for (int tries = 0; tries < 2000; ++tries) {
    const uint16_t port = static_cast<uint16_t>(20000 + (next++ % 12000));
    bool free = true;
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
      int fd = ::socket(AF_INET, type, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      free = free && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
    }
    if (free) return port;
  }
  return 0;
}

inline uint16_t ListenPort(CWSServerClient& t) { return plat::net::LocalPort(t.listen_socket()); }

// A host listening on a free port.
inline bool StartHost(Peer& host) {
  host.t->Init();
  return host.t->OpenListenSocket(host.window.get(), "0") == 0 && host.t->StartListening() == 0;
}

struct LinkedPair {
  Peer host, client;

  bool Link() {
    if (!StartHost(host)) return false;
    client.t->Init();
    if (client.t->OpenClientSocket(client.window.get()) != 0) return false;
    std::string port = std::to_string(ListenPort(*host.t));
    uint32_t r = client.t->ConnectToHost("127.0.0.1", port.c_str());
    if (r != 0 && r != net::kNetErrConnectPending) return false;
    return net_test::PumpUntil({&host, &client}, [&] {
      return host.t->link_status == CWSServerClient::kLinkUp && client.t->link_status == CWSServerClient::kLinkUp;
    });
  }

  // Both UDP sockets on free ports, each told the other's.
  bool LinkUdp() {
    if (host.t->StartUDPLink("0", "0") != 0 || client.t->StartUDPLink("0", "0") != 0) return false;
    host.t->peer_udp_port = client.t->UdpLocalPort();
    client.t->peer_udp_port = host.t->UdpLocalPort();
    return true;
  }

  bool PumpUntil(const std::function<bool()>& done, int max_ms = 3000) {
    return net_test::PumpUntil({&host, &client}, done, max_ms);
  }
};

// A blocking POSIX TCP client for exact bytes.
struct RawTcp {
  int fd = -1;
  ~RawTcp() {
    if (fd >= 0) ::close(fd);
  }
  bool Connect(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = Ip("127.0.0.1");
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Send(const std::vector<uint8_t>& b) {
    return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
  }
  // Up to n bytes within the receive time-out.
  std::vector<uint8_t> Recv(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
};

// A POSIX UDP socket bound to one loopback address, on a free port unless one is named.
struct RawUdp {
  int fd = -1;
  explicit RawUdp(const char* address = "127.0.0.1", uint16_t port = 0) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = Ip(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    timeval tv{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawUdp() { ::close(fd); }
  uint16_t Port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  void SendTo(const std::vector<uint8_t>& b, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = Ip("127.0.0.1");
    ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram, or empty after the time-out; the source port goes to `from`.
  std::vector<uint8_t> Recv(uint16_t* from = nullptr) {
    std::vector<uint8_t> b(2048);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t r = ::recvfrom(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    b.resize(r > 0 ? static_cast<size_t>(r) : 0);
    if (from) *from = ntohs(a.sin_port);
    return b;
  }
};

// Little-endian byte builders.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& r) {
    b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  Bytes& Zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// A key-data datagram: header, packet header and n entries whose first button word is
// `mark` (so a test can see which packet delivered an entry).
inline std::vector<uint8_t> KeyDatagram(uint32_t sender_side, uint32_t kind, uint32_t seq, uint32_t n,
                                        uint32_t mark = 0, uint32_t sub = 0) {
  Bytes d;
  d.U32(sender_side).U32(kind).U32(seq).U32(sub).U32(8 + 24 * n).U32(sender_side).U32(n);
  for (uint32_t i = 0; i < n; ++i) d.U32(mark).Zeros(20);
  return d.b;
}

}  // namespace net_test
