// A test program (not shipped): a relay between a network client and its host on this
// machine, the way a poor line would carry them. It listens on 127.0.0.1 only:
//
//   tvos_net_relay --tcp LISTEN:TARGET --udp LISTEN:TARGET [--seed N] [--max-seconds S]
//
// TCP is carried in order, each chunk 50 ms late. UDP from the client (whoever sends to the
// LISTEN port) goes to the host's TARGET port from a socket of the relay, and the host's
// answers to that socket go back to the client; every datagram is seeded at random dropped
// (10 %), duplicated (1 %) and held 30 to 70 ms (so that datagrams overtake each other). At
// most 4096 datagrams wait, none longer than 200 ms. It prints "ready" once listening, its
// counts at exit, and ends on TERM or after the given seconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr auto kTcpDelay = Ms(50);
constexpr int kUdpDelayMinMs = 30, kUdpDelayMaxMs = 70;
constexpr auto kUdpHoldLimit = Ms(200);
constexpr size_t kUdpQueueLimit = 4096;
constexpr double kDropRate = 0.10, kDuplicateRate = 0.01;

volatile sig_atomic_t Stop = 0;
void OnTerm(int) { Stop = 1; }

using tvos_e2e::Loopback;

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int BoundSocket(int type, uint16_t port) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  NonBlocking(fd);
  return fd;
}

bool ParsePair(const char* text, uint16_t* listen, uint16_t* target) {
  unsigned a = 0, b = 0;
  if (std::sscanf(text, "%u:%u", &a, &b) != 2 || a == 0 || b == 0 || a > 65535 || b > 65535) return false;
  *listen = static_cast<uint16_t>(a);
  *target = static_cast<uint16_t>(b);
  return true;
}

// One direction of a TCP pair: bytes read, sent on once they are old enough.
struct TcpLeg {
  int from = -1, to = -1;
  std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> pending;
  bool closed = false;  // the reading side ended
};

struct TcpPair {
  TcpLeg up, down;  // client to host, host to client
};

struct Datagram {
  Clock::time_point due;
  uint64_t order;  // ties keep their arrival order
  int via;         // the relay's socket that sends it
  sockaddr_in to;
  std::vector<uint8_t> bytes;
  bool operator<(const Datagram& o) const { return due != o.due ? due < o.due : order < o.order; }
};

struct Counts {
  uint64_t tcp_bytes = 0, udp_in = 0, udp_out = 0, dropped = 0, duplicated = 0, reordered = 0, overflow = 0,
           expired = 0;
};

// Reads what the leg's source has; false once it ended.
bool ReadLeg(TcpLeg& leg, Counts& counts) {
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = recv(leg.from, buffer, sizeof buffer, 0);
    if (n > 0) {
      leg.pending.emplace_back(Clock::now() + kTcpDelay, std::vector<uint8_t>(buffer, buffer + n));
      counts.tcp_bytes += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

// Sends what is due; false when the destination is gone.
bool FlushLeg(TcpLeg& leg) {
  const auto now = Clock::now();
  while (!leg.pending.empty() && leg.pending.front().first <= now) {
    std::vector<uint8_t>& bytes = leg.pending.front().second;
    const ssize_t n = send(leg.to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (static_cast<size_t>(n) < bytes.size()) {
      bytes.erase(bytes.begin(), bytes.begin() + n);
      return true;
    }
    leg.pending.pop_front();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t tcp_listen = 0, tcp_target = 0, udp_listen = 0, udp_target = 0;
  uint32_t seed = 1;
  long max_seconds = 900;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    bool ok = true;
    if (a == "--tcp") ok = ParsePair(argv[i + 1], &tcp_listen, &tcp_target);
    else if (a == "--udp") ok = ParsePair(argv[i + 1], &udp_listen, &udp_target);
    else if (a == "--seed") seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (a == "--max-seconds") max_seconds = std::strtol(argv[i + 1], nullptr, 10);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "bad argument %s %s\n", argv[i], argv[i + 1]);
      return 64;
    }
  }
  if (tcp_listen == 0 || udp_listen == 0) {
    std::fprintf(stderr, "usage: %s --tcp LISTEN:TARGET --udp LISTEN:TARGET [--seed N] [--max-seconds S]\n",
                 argv[0]);
    return 64;
  }
  signal(SIGTERM, OnTerm);
  signal(SIGINT, OnTerm);
  const int listener = BoundSocket(SOCK_STREAM, tcp_listen);
  const int client_udp = BoundSocket(SOCK_DGRAM, udp_listen);
  const int host_udp = BoundSocket(SOCK_DGRAM, 0);
  if (listener < 0 || client_udp < 0 || host_udp < 0 || listen(listener, 8) != 0) {
    std::perror("relay sockets");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::mt19937 random(seed);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<int> delay_ms(kUdpDelayMinMs, kUdpDelayMaxMs);
  Counts counts;
  std::vector<TcpPair> pairs;
  std::multimap<Clock::time_point, Datagram> queue;
  uint64_t order = 0, last_sent_order = 0;
  sockaddr_in client_address{};
  bool client_known = false;
  const sockaddr_in host_address = Loopback(udp_target);
  const auto end = Clock::now() + std::chrono::seconds(max_seconds);

  auto take_datagram = [&](int fd, bool from_client) {
    uint8_t buffer[65536];
    for (;;) {
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (n < 0) return;
      if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
      if (from_client) {
        client_address = from;
        client_known = true;
      } else if (!client_known) {
        continue;
      }
      ++counts.udp_in;
      if (chance(random) < kDropRate) {
        ++counts.dropped;
        continue;
      }
      const int copies = chance(random) < kDuplicateRate ? 2 : 1;
      if (copies == 2) ++counts.duplicated;
      for (int c = 0; c < copies; ++c) {
        if (queue.size() >= kUdpQueueLimit) {
          ++counts.overflow;
          continue;
        }
        Datagram d;
        d.due = Clock::now() + Ms(delay_ms(random));
        d.order = ++order;
        d.via = from_client ? host_udp : client_udp;
        d.to = from_client ? host_address : client_address;
        d.bytes.assign(buffer, buffer + n);
        queue.emplace(d.due, std::move(d));
      }
    }
  };

  while (!Stop && Clock::now() < end) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}, {client_udp, POLLIN, 0}, {host_udp, POLLIN, 0}};
    for (TcpPair& p : pairs) {
      fds.push_back({p.up.from, static_cast<short>(p.up.closed ? 0 : POLLIN), 0});
      fds.push_back({p.down.from, static_cast<short>(p.down.closed ? 0 : POLLIN), 0});
    }
    poll(fds.data(), fds.size(), 5);
    if (fds[0].revents & POLLIN) {
      const int accepted = accept(listener, nullptr, nullptr);
      if (accepted >= 0) {
        const int upstream = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = Loopback(tcp_target);
        if (upstream >= 0 && connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
          NonBlocking(accepted);
          NonBlocking(upstream);
          TcpPair p;
          p.up.from = p.down.to = accepted;
          p.up.to = p.down.from = upstream;
          pairs.push_back(std::move(p));
        } else {
          // The host is not there: the client sees its connection end.
          if (upstream >= 0) close(upstream);
          close(accepted);
        }
      }
    }
    take_datagram(client_udp, true);
    take_datagram(host_udp, false);
    for (size_t i = 0; i < pairs.size();) {
      TcpPair& p = pairs[i];
      if (!p.up.closed && !ReadLeg(p.up, counts)) p.up.closed = true;
      if (!p.down.closed && !ReadLeg(p.down, counts)) p.down.closed = true;
      const bool sent = FlushLeg(p.up) && FlushLeg(p.down);
      // A side that ended is ended on the other once what it sent has gone through.
      const bool drained = (p.up.closed && p.up.pending.empty()) || (p.down.closed && p.down.pending.empty());
      if (!sent || drained) {
        close(p.up.from);
        close(p.up.to);
        pairs.erase(pairs.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    const auto now = Clock::now();
    while (!queue.empty() && queue.begin()->first <= now) {
      Datagram& d = queue.begin()->second;
      if (now - d.due > kUdpHoldLimit) {
        ++counts.expired;
      } else {
        if (d.order < last_sent_order) ++counts.reordered;
        last_sent_order = std::max(last_sent_order, d.order);
        sendto(d.via, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
        ++counts.udp_out;
      }
      queue.erase(queue.begin());
    }
  }
  std::printf("relay: tcp %llu bytes; udp %llu in, %llu out, %llu dropped, %llu duplicated, %llu reordered, "
              "%llu over the queue, %llu held too long\n",
              static_cast<unsigned long long>(counts.tcp_bytes), static_cast<unsigned long long>(counts.udp_in),
              static_cast<unsigned long long>(counts.udp_out), static_cast<unsigned long long>(counts.dropped),
              static_cast<unsigned long long>(counts.duplicated), static_cast<unsigned long long>(counts.reordered),
              static_cast<unsigned long long>(counts.overflow), static_cast<unsigned long long>(counts.expired));
  return 0;
}
