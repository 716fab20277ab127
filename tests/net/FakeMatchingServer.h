// A matchmaking server on 127.0.0.1 for the network tests: it answers the login, the user
// information, the existence probes, the status changes and the logout of every matching
// client that writes to it, records the VS boot answers, and sends the VS start, host-ready,
// dissolve and end notices a test asks for. The session tests drive one in-process client
// through it; the two-process match runs it as a program that pairs two clients.
#pragma once

#include <sys/socket.h>

#include <map>
#include <string>
#include <vector>

#include "lib/DataCursor.h"
#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"

namespace net_test {

// What the server knows of one client, by the random id every datagram of it carries.
struct MatchingPeer {
  uint32_t own_id = 0;
  uint16_t port = 0;  // where its datagrams come from
  uint16_t port_a = 0, port_b = 0;  // its own ports, from the user information
  uint16_t boot_seq = 0;
  uint16_t requested_status = 0;  // the last status change acknowledged
  std::vector<uint16_t> boot_answers;
  bool logged_in = false;
  bool logged_out = false;
};

class FakeMatchingServer {
 public:
  // A server on a free port for the client of a test, which the Send operations address.
  explicit FakeMatchingServer(CAppMatchingClient& client) : c_(&client) {}
  // A server of any clients on `port`; a port that could not be bound gives Port() != port.
  explicit FakeMatchingServer(uint16_t port) : sock_("127.0.0.1", port) {}
  virtual ~FakeMatchingServer() = default;

  uint16_t Port() const { return sock_.Port(); }
  std::string PortText() const { return std::to_string(Port()); }

  // Everything the clients have sent so far, answered.
  void Serve() {
    for (;;) {
      std::vector<uint8_t> b(2048);
      sockaddr_in a{};
      socklen_t len = sizeof a;
      ssize_t r = ::recvfrom(sock_.fd, b.data(), b.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
      if (r < 2) return;
      client_port_ = ntohs(a.sin_port);
      b.resize(static_cast<size_t>(r));
      Answer(b);
    }
  }

  // The VS start: role 0 host, 1 client (with the host's ports), 2 the host is ready.
  void SendBoot(uint16_t role, uint32_t match, uint32_t peer_address, uint16_t port_a = 0, uint16_t port_b = 0) {
    SendBootTo(TestClient(), role, match, 555, peer_address, port_a, port_b);
  }
  void SendBootTo(MatchingPeer& p, uint16_t role, uint32_t match, uint32_t opponent, uint32_t opponent_address,
                  uint16_t port_a = 0, uint16_t port_b = 0) {
    // The host-ready notice names no new request: the client keeps its boot sequence.
    const uint16_t seq = role == 2 ? p.boot_seq : ++p.boot_seq;
    Bytes b;
    b.U16(5).U32(p.own_id).U32(opponent).U32(match).U16(seq).U16(role).U32(opponent_address).U32(opponent_address);
    if (role == 1) b.U16(port_a).U16(port_b);
    sock_.SendTo(b.b, p.port);
  }
  void SendDissolve(uint32_t match) {
    MatchingPeer& p = TestClient();
    sock_.SendTo(Bytes().U16(6).U32(p.own_id).U32(match).U16(++p.boot_seq).U32(4).U16(8).b, p.port);
  }
  // The server ends the login (reason 0: end code 5).
  void SendEndNotice(uint16_t reason) {
    MatchingPeer& p = TestClient();
    sock_.SendTo(Bytes().U16(3).U16(reason).U32(p.own_id).b, p.port);
  }

  std::vector<uint16_t> boot_answers;  // the answer word of every VS boot answer
  uint32_t logouts = 0;
  uint32_t global_address = Ip("203.0.113.9");
  // Existence probes acknowledged; a silent server lets the client's check run out.
  bool acknowledge_probes = false;
  std::map<uint32_t, MatchingPeer> peers;

 protected:
  // After each datagram of a known type has been answered.
  virtual void Saw(MatchingPeer&, uint16_t /*type*/, const std::vector<uint8_t>& /*datagram*/) {}

 private:
  // Where each client datagram carries the sender's random id.
  static size_t OwnIdOffset(uint16_t type) {
    switch (type) {
      case 0: return 14;  // login
      case 3: return 12;  // existence probe
      case 4: case 6: return 18;  // VS boot answer, VS boot error
      default: return 10;
    }
  }

  MatchingPeer& TestClient() {
    MatchingPeer& p = peers[c_->own_id];
    p.own_id = c_->own_id;
    if (p.port == 0) p.port = client_port_;
    return p;
  }

  void Answer(const std::vector<uint8_t>& d) {
    const uint16_t type = LoadU16(d.data());
    const size_t at = OwnIdOffset(type);
    if (type > 7 || d.size() < at + 4) return;
    const uint32_t id = LoadU32(d.data() + at);
    MatchingPeer& p = peers[id];
    p.own_id = id;
    p.port = client_port_;
    switch (type) {
      case 0:  // login
        p.logged_in = true;
        Reply(p, Bytes().U16(0).U32(id).U32(77).U32(global_address).U16(0).U32(5));
        break;
      case 1:  // user information
        if (d.size() >= 18) {
          p.port_a = LoadU16(d.data() + 14);
          p.port_b = LoadU16(d.data() + 16);
        }
        Reply(p, Bytes().U16(2).U32(id).U32(1).U32(3).U32(4).U32(5).U32(6));
        break;
      case 2:  // logout
        ++logouts;
        p.logged_out = true;
        Reply(p, Bytes().U16(1).U32(id));
        break;
      case 3:  // existence probe
        if (acknowledge_probes) Reply(p, Bytes().U16(8).U32(id).U32(5));
        break;
      case 4:  // VS boot answer
        if (d.size() < 24) return;
        boot_answers.push_back(LoadU16(d.data() + 22));
        p.boot_answers.push_back(boot_answers.back());
        break;
      case 5:  // status change: acknowledged as asked
        if (d.size() < 18) return;
        p.requested_status = LoadU16(d.data() + 14);
        Reply(p, Bytes().U16(7).U32(id).U16(LoadU16(d.data() + 16)).U16(p.requested_status).U32(9).U32(1).U16(3));
        break;
      default:
        break;
    }
    Saw(p, type, d);
  }
  void Reply(const MatchingPeer& p, const Bytes& b) { sock_.SendTo(b.b, p.port); }

  CAppMatchingClient* c_ = nullptr;
  RawUdp sock_;
  uint16_t client_port_ = 0;
};

}  // namespace net_test
