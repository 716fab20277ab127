// A test program (not shipped): a hostile network peer of a host on this machine, seeded.
//
//   tvos_hostile_peer --accept TCP --seed N --cases N
//     Against a host waiting for a client: batches of cases on the connections the host
//     takes (random bytes, truncated and oversized messages, every message type 0 to 36 with
//     random fields, hellos with wrong markers and unterminated texts, floods), each with a
//     datagram at the host's UDP port TCP + 1, connections shut half way, the connections
//     it refuses as busy meanwhile, and last a connection that it takes and that says
//     nothing.
//   tvos_hostile_peer --relay LISTEN:TCP --udp UDP --seed N --cases N --go FILE
//     A TCP relay between a real client and the host, which carries the client's messages
//     whole. Once FILE exists it puts a case between two of the client's messages (every
//     message type but 17, 33 and 35 with random fields, refusals among them, hellos, floods
//     of them) and sends forged datagrams at the host's UDP port: key data far ahead of or
//     behind the receive window, with wrong counts and lengths, resend requests, ping answers
//     with random start times, oversized and short ones. After the cases the relay goes
//     silent both ways with both connections open, the end of a peer's network that keeps
//     its sockets.
//
// It prints "cases K" with the counts per kind when done, and ends on TERM.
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
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "net/NetWire.h"

namespace {

using Bytes = std::vector<uint8_t>;

volatile sig_atomic_t Stop = 0;
void OnTerm(int) { Stop = 1; }

using tvos_e2e::Loopback;

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const Bytes& b) {
  size_t sent = 0;
  while (sent < b.size()) {
    const ssize_t n = send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Cases {
 public:
  explicit Cases(uint32_t seed) : rng_(seed) {}

  uint32_t Word() {
    // Random words lean on the edges, where ranges break.
    switch (rng_() % 6) {
      case 0: return 0;
      case 1: return 0xFFFFFFFFu;
      case 2: return 0x80000000u;
      case 3: return 0x7FFFFFFFu;
      case 4: return rng_() % 64;
      default: return static_cast<uint32_t>(rng_());
    }
  }
  Bytes Random(size_t max) {
    Bytes b(1 + rng_() % max);
    for (uint8_t& c : b) c = static_cast<uint8_t>(rng_());
    return b;
  }
  // One message of the type with random fields of its size.
  Bytes Message(uint32_t type) {
    Bytes b;
    U32(b, type);
    size_t payload = net::TcpPayloadBytes(type);
    if (type == 4) return Hello();
    if (type == 32) {
      // A short text whose length is true: the oversized one ends a stream (see below).
      const uint32_t n = rng_() % 64;
      U32(b, n);
      Bytes t = Random(64);
      b.insert(b.end(), t.begin(), t.begin() + std::min<size_t>(n, t.size()));
      b.resize(8 + n);
      return b;
    }
    while (payload >= 4) {
      U32(b, Word());
      payload -= 4;
    }
    for (; payload > 0; --payload) b.push_back(static_cast<uint8_t>(rng_()));
    return b;
  }
  // A hello with a marker other than 1, or the right marker and texts without an end,
  // and random link fields.
  Bytes Hello() {
    Bytes b;
    U32(b, 4);
    for (size_t i = 4; i < net::kHelloBytes; ++i) b.push_back(static_cast<uint8_t>(0x20 + rng_() % 0x5F));
    uint32_t marker = rng_() % 2 ? 1 : Word();
    std::memcpy(b.data() + 128, &marker, 4);
    return b;
  }
  // A type the receiver of a live link answers with nothing that ends it. (Not 17, which
  // moves the key data to another port; nor the keep-alive probe 33: more than 30 of them
  // within one frame are the probes of a peer that saw no frame for half a minute, which
  // ends the link as a stall, as the peer could by closing it.)
  uint32_t SurvivableType() {
    static const uint32_t kTypes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                      31, 32, 34, 36, 99, 0x7FFFFFFF, 0xFFFFFFFF};
    return kTypes[rng_() % std::size(kTypes)];
  }
  Bytes Flood() {
    Bytes b;
    for (int i = 0; i < 200; ++i) {
      Bytes m = Message(SurvivableType());
      b.insert(b.end(), m.begin(), m.end());
    }
    return b;
  }
  // A datagram the host must drop or answer without harm.
  Bytes Datagram(std::string* kind) {
    Bytes d;
    U32(d, rng_() % 4 ? 1 : Word());  // the client's side, mostly
    const uint32_t k = rng_() % 10;
    auto key_data = [&](uint32_t seq, uint32_t n, uint32_t length) {
      U32(d, rng_() % 2 ? net::kUdpKeyData : net::kUdpResend);
      U32(d, seq);
      U32(d, rng_() % 4);
      U32(d, length);
      U32(d, 1);
      U32(d, n);
      for (uint32_t i = 0; i < std::min<uint32_t>(n, 41) * 6; ++i) U32(d, Word());
    };
    switch (k) {
      case 0: *kind = "far-ahead key data"; key_data(0x40000000u + static_cast<uint32_t>(rng_() % 0x3FFFFFFF), 1, 32); break;
      case 1: *kind = "key data behind"; key_data(0xFFFFFF00u + rng_() % 200, 2, 56); break;
      case 2: *kind = "key data of wrong count"; key_data(rng_() % 40, 42 + rng_() % 1000, 8 + 24 * 41); break;
      case 3: *kind = "key data of wrong length"; key_data(rng_() % 40, 3, Word()); break;
      case 4: *kind = "resend request"; U32(d, net::kUdpResendRequest); U32(d, Word()); break;
      case 5: *kind = "not-held answer"; U32(d, net::kUdpNotHeld); U32(d, Word()); break;
      case 6: {
        *kind = "ping answer";
        U32(d, net::kUdpPingAnswer);
        U32(d, rng_() % 12);
        U32(d, 0);
        U32(d, rng_() % 3);
        U32(d, 0);
        U32(d, Word());
        U32(d, Word());
        break;
      }
      case 7: *kind = "short datagram"; d.resize(rng_() % 8); break;
      case 8: *kind = "oversized datagram"; d = Random(1); d.resize(1025 + rng_() % 400); break;
      default: *kind = "unknown kind"; U32(d, 7 + rng_() % 1000); break;
    }
    return d;
  }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

struct Udp {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ~Udp() { close(fd); }
  void SendTo(const Bytes& d, uint16_t port) {
    sockaddr_in a = Loopback(port);
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

std::map<std::string, int> Counts;
int Total = 0;
void Count(const std::string& kind) {
  ++Counts[kind];
  ++Total;
}
void PrintCounts() {
  std::printf("cases %d:", Total);
  for (const auto& [kind, n] : Counts) std::printf(" %s %d;", kind.c_str(), n);
  std::printf("\n");
  std::fflush(stdout);
}

// ---- a host waiting for a client ----

// The first message of a fresh connection: 4 when the host took it (its hello), 15 when it
// refused it as busy, 0 for nothing within a second.
uint32_t FirstMessage(int fd) {
  pollfd p{fd, POLLIN, 0};
  uint32_t type = 0;
  if (poll(&p, 1, 1000) == 1 && recv(fd, &type, 4, MSG_WAITALL) == 4) return type;
  return 0;
}

// One case on a connection the host took.
void SendCase(int fd, Cases& c) {
  std::string kind;
  Bytes b;
  switch (c.rng()() % 7) {
    case 0: kind = "random bytes"; b = c.Random(600); break;
    case 1: {
      kind = "truncated message";
      b = c.Message(c.rng()() % 2 ? 4 : 1 + c.rng()() % 35);
      b.resize(b.size() > 1 ? c.rng()() % b.size() : 0);
      break;
    }
    case 2: kind = "oversized text"; U32(b, 32); U32(b, 0xFFFFFFF0u); b.resize(4096, 'x'); break;
    case 3: kind = "stall message"; b = c.Message(35); break;
    case 4: kind = "hello"; b = c.Hello(); break;
    case 5: kind = "flood"; b = c.Flood(); break;
    default: kind = "typed message"; b = c.Message(static_cast<uint32_t>(c.rng()() % 37)); break;
  }
  Count(kind);
  SendAll(fd, b);
}

int RunAccept(uint16_t tcp, Cases& c, int cases) {
  Udp udp;
  int busy = 0;
  while (Total < cases && !Stop) {
    // While the host shows a lost link's message it may listen no more: it must again soon.
    int fd = Connect(tcp);
    for (int wait = 0; fd < 0 && wait < 600 && !Stop; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      fd = Connect(tcp);
    }
    if (fd < 0) {
      std::fprintf(stderr, "the host no longer accepts (after %d cases)\n", Total);
      return 1;
    }
    const uint32_t first = FirstMessage(fd);
    if (first != 4) {
      // Refused as busy while it still ends the last connection: a flood of those is a case
      // of its own, and the next try waits a little.
      ++busy;
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Taken: a batch of cases, datagrams at its UDP port between them, then the end of the
    // connection, at once or with its sending side shut first.
    for (int i = 0; i < 20 && Total < cases; ++i) {
      std::string kind;
      udp.SendTo(c.Datagram(&kind), static_cast<uint16_t>(tcp + 1));
      Count("datagram: " + kind);
      SendCase(fd, c);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (c.rng()() % 2) shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(fd);
  }
  // Last a half-open connection that the host takes and that then says nothing: its
  // keep-alive must give it up.
  int fd = -1;
  for (int wait = 0; !Stop && wait < 600; ++wait) {
    fd = Connect(tcp);
    if (fd >= 0 && FirstMessage(fd) == 4) break;
    if (fd >= 0) close(fd);
    fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Count(fd >= 0 ? "half-open" : "half-open never taken");
  std::printf("busy refusals %d\n", busy);
  PrintCounts();
  std::printf("silent\n");
  std::fflush(stdout);
  while (!Stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (fd >= 0) close(fd);
  return 0;
}

// ---- a linked pair, through the relay ----

// Reads what is there; false when the connection ended.
bool ReadSome(int fd, Bytes& into) {
  uint8_t buf[4096];
  const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n > 0) into.insert(into.end(), buf, buf + n);
  return n > 0 || errno == EAGAIN || errno == EWOULDBLOCK;
}

// The length of the first whole message of a stream, 0 when it is not all there.
size_t WholeMessage(const Bytes& b) {
  if (b.size() < 4) return 0;
  uint32_t type;
  std::memcpy(&type, b.data(), 4);
  size_t need = 4 + net::TcpPayloadBytes(type);
  if (type == 32 && b.size() >= 8) {
    uint32_t n;
    std::memcpy(&n, b.data() + 4, 4);
    need += n;
  }
  return b.size() >= need ? need : 0;
}

int RunRelay(uint16_t listen_port, uint16_t tcp, uint16_t udp_port, Cases& c, int cases, const std::string& go) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(listen_port);
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const int client = accept(listener, nullptr, nullptr);
  const int host = Connect(tcp);
  if (client < 0 || host < 0) return 1;
  Udp udp;
  Bytes from_client, from_host;
  int done = 0;
  bool silent = false;
  while (!Stop) {
    pollfd p[2] = {{client, POLLIN, 0}, {host, POLLIN, 0}};
    poll(p, 2, 5);
    if (silent) continue;  // both connections stay open; nothing moves any more
    if (!ReadSome(client, from_client) || !ReadSome(host, from_host)) break;
    SendAll(client, from_host);
    from_host.clear();
    while (size_t n = WholeMessage(from_client)) {
      SendAll(host, Bytes(from_client.begin(), from_client.begin() + static_cast<ptrdiff_t>(n)));
      from_client.erase(from_client.begin(), from_client.begin() + static_cast<ptrdiff_t>(n));
    }
    // A case only between two whole messages of the client.
    if (done < cases && from_client.empty() && std::filesystem::exists(go)) {
      std::string kind;
      Bytes b;
      if (c.rng()() % 10 == 0) {
        kind = "flood";
        b = c.Flood();
      } else {
        const uint32_t type = c.SurvivableType();
        kind = type == 4 ? "hello" : "typed message";
        b = c.Message(type);
      }
      SendAll(host, b);
      Count(kind);
      udp.SendTo(c.Datagram(&kind), udp_port);
      Count("datagram: " + kind);
      ++done;
    }
    if (done >= cases && !silent) {
      PrintCounts();
      std::printf("silent\n");
      std::fflush(stdout);
      silent = true;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, OnTerm);
  signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> o;
  for (int i = 1; i + 1 < argc; i += 2) o[argv[i]] = argv[i + 1];
  Cases c(static_cast<uint32_t>(std::stoul(o.count("--seed") ? o["--seed"] : "1")));
  const int cases = std::stoi(o.count("--cases") ? o["--cases"] : "100");
  if (o.count("--accept")) return RunAccept(static_cast<uint16_t>(std::stoi(o["--accept"])), c, cases);
  if (o.count("--relay") && o.count("--udp") && o.count("--go")) {
    const std::string r = o["--relay"];
    const size_t colon = r.find(':');
    if (colon == std::string::npos) return 64;
    return RunRelay(static_cast<uint16_t>(std::stoi(r.substr(0, colon))),
                    static_cast<uint16_t>(std::stoi(r.substr(colon + 1))),
                    static_cast<uint16_t>(std::stoi(o["--udp"])), c, cases, o["--go"]);
  }
  std::fprintf(stderr, "usage: %s --accept TCP | --relay LISTEN:TCP --udp UDP --go FILE [--seed N] [--cases N]\n",
               argv[0]);
  return 64;
}
