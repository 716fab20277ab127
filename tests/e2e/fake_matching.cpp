// A test program (not shipped): the matchmaking server of the two-process match, on
// 127.0.0.1. It logs its clients in, pairs the first player waiting with host ports with
// the first waiting without (one match), tells the host first, then the client with the
// ports to reach the host (those given, or the host's own), sends the client the host-ready
// notice once both have answered, and logs the players out.
//
//   tvos_fake_matching --port N [--host-ports TCP,UDP] [--max-seconds S]
//
// Prints "ready" once it listens, a line for each thing it sees, and at exit
// "matching: logins L logouts O matches M". Ends on TERM or after S seconds.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/FakeMatchingServer.h"

namespace {

volatile sig_atomic_t Stopping = 0;
void OnTerm(int) { Stopping = 1; }

using Clock = std::chrono::steady_clock;

constexpr auto kHostReadyResend = std::chrono::seconds(1);
const uint32_t kLoopback = net_test::Ip("127.0.0.1");

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
}

class PairingServer final : public net_test::FakeMatchingServer {
 public:
  PairingServer(uint16_t port, uint16_t host_tcp, uint16_t host_udp)
      : FakeMatchingServer(port), host_tcp_(host_tcp), host_udp_(host_udp) {
    // Every player is on this machine: the address the server sees is loopback.
    global_address = kLoopback;
    acknowledge_probes = true;
  }

  // The host-ready notice until the client has answered it.
  void Tick() {
    if (match_ == 0 || !ready_sent_ || ready_answered_) return;
    if (Clock::now() - ready_at_ < kHostReadyResend) return;
    SendHostReady();
  }

  uint32_t logins = 0;
  uint32_t matches() const { return match_ == 0 ? 0 : 1; }

 protected:
  void Saw(net_test::MatchingPeer& p, uint16_t type, const std::vector<uint8_t>& d) override {
    switch (type) {
      case 0:
        ++logins;
        Say("login %08x", p.own_id);
        break;
      case 1:
        Say("user info %08x ports %u %u", p.own_id, p.port_a, p.port_b);
        break;
      case 2:
        Say("logout %08x", p.own_id);
        break;
      case 4:
        OnAnswer(p, p.boot_answers.back());
        break;
      case 5:
        Say("status %08x asks %u", p.own_id, p.requested_status);
        if (p.requested_status == 1) Pair();
        break;
      case 6:
        Say("boot error %08x", p.own_id);
        break;
      default:
        (void)d;
        break;
    }
  }

 private:
  static bool Waiting(const net_test::MatchingPeer& p) {
    return p.logged_in && !p.logged_out && p.requested_status == 1;
  }

  // One match a run: a player with ports hosts, one without joins.
  void Pair() {
    if (match_ != 0) return;
    net_test::MatchingPeer *host = nullptr, *client = nullptr;
    for (auto& [id, p] : peers) {
      if (!Waiting(p)) continue;
      if (p.port_a != 0 && !host) host = &p;
      if (p.port_a == 0 && !client) client = &p;
    }
    if (!host || !client) return;
    match_ = 4501;
    host_id_ = host->own_id;
    client_id_ = client->own_id;
    const uint16_t tcp = host_tcp_ ? host_tcp_ : host->port_a;
    const uint16_t udp = host_udp_ ? host_udp_ : host->port_b;
    Say("paired match %u host %08x client %08x ports %u %u", match_, host_id_, client_id_, tcp, udp);
    SendBootTo(*host, 0, match_, client_id_, kLoopback);
    SendBootTo(*client, 1, match_, host_id_, kLoopback, tcp, udp);
  }

  void OnAnswer(net_test::MatchingPeer& p, uint16_t answer) {
    Say("boot answer %08x %u", p.own_id, answer);
    if (match_ == 0) return;
    if (p.own_id == host_id_ && answer == 0) host_answered_ = true;
    if (p.own_id == client_id_ && answer == 1) client_answered_ = true;
    if (p.own_id == client_id_ && answer == 2) ready_answered_ = true;
    if (host_answered_ && client_answered_ && !ready_sent_) SendHostReady();
  }

  void SendHostReady() {
    ready_sent_ = true;
    ready_at_ = Clock::now();
    Say("host ready to %08x", client_id_);
    SendBootTo(peers[client_id_], 2, match_, host_id_, kLoopback);
  }

  uint16_t host_tcp_, host_udp_;
  uint32_t match_ = 0, host_id_ = 0, client_id_ = 0;
  bool host_answered_ = false, client_answered_ = false, ready_sent_ = false, ready_answered_ = false;
  Clock::time_point ready_at_{};
};

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0, host_tcp = 0, host_udp = 0, max_seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port") {
      port = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (a == "--host-ports") {
      if (std::sscanf(argv[i + 1], "%lu,%lu", &host_tcp, &host_udp) != 2) port = 0;
    } else if (a == "--max-seconds") {
      max_seconds = std::strtoul(argv[i + 1], nullptr, 10);
    } else {
      port = 0;
      break;
    }
  }
  if (argc % 2 == 0 || port == 0 || port > 65535 || host_tcp > 65535 || host_udp > 65535) {
    std::fprintf(stderr, "usage: %s --port N [--host-ports TCP,UDP] [--max-seconds S]\n", argv[0]);
    return 64;
  }
  signal(SIGTERM, OnTerm);
  signal(SIGINT, OnTerm);
  PairingServer server(static_cast<uint16_t>(port), static_cast<uint16_t>(host_tcp), static_cast<uint16_t>(host_udp));
  if (server.Port() != port) {
    std::fprintf(stderr, "cannot bind 127.0.0.1:%lu\n", port);
    return 1;
  }
  Say("ready");
  const auto end = Clock::now() + std::chrono::seconds(max_seconds);
  while (!Stopping && (max_seconds == 0 || Clock::now() < end)) {
    server.Serve();
    server.Tick();
    ::usleep(2000);
  }
  Say("matching: logins %u logouts %u matches %u", server.logins, server.logouts, server.matches());
  return 0;
}
