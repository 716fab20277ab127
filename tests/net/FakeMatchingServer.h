// A matchmaking server for the session tests, on 127.0.0.1: it answers the login, the user
// information, the status changes and the logout of one matching client at once, records
// the VS boot answers, and sends the VS start, host-ready, dissolve and end notices a test
// asks for.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "lib/DataCursor.h"
#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"

namespace net_test {

class FakeMatchingServer {
 public:
  explicit FakeMatchingServer(CAppMatchingClient& client) : c_(client) {}

  std::string PortText() const { return std::to_string(sock_.Port()); }

  // Everything the client has sent so far, answered.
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
    Bytes b;
    b.U16(5).U32(c_.own_id).U32(555).U32(match).U16(++boot_seq_).U16(role).U32(peer_address).U32(peer_address);
    if (role == 1) b.U16(port_a).U16(port_b);
    sock_.SendTo(b.b, client_port_);
  }
  void SendDissolve(uint32_t match) {
    sock_.SendTo(Bytes().U16(6).U32(c_.own_id).U32(match).U16(++boot_seq_).U32(4).U16(8).b, client_port_);
  }
  // The server ends the login (reason 0: end code 5).
  void SendEndNotice(uint16_t reason) { sock_.SendTo(Bytes().U16(3).U16(reason).U32(c_.own_id).b, client_port_); }

  std::vector<uint16_t> boot_answers;  // the role word of every VS boot answer
  uint32_t logouts = 0;
  uint32_t global_address = Ip("203.0.113.9");

 private:
  void Answer(const std::vector<uint8_t>& d) {
    switch (LoadU16(d.data())) {
      case 0:  // login
        Reply(Bytes().U16(0).U32(c_.own_id).U32(77).U32(global_address).U16(0).U32(5));
        break;
      case 1:  // user information
        Reply(Bytes().U16(2).U32(c_.own_id).U32(1).U32(3).U32(4).U32(5).U32(6));
        break;
      case 2:  // logout
        ++logouts;
        Reply(Bytes().U16(1).U32(c_.own_id));
        break;
      case 4:  // VS boot answer
        if (d.size() >= 24) boot_answers.push_back(LoadU16(d.data() + 22));
        break;
      case 5:  // status change: acknowledged as asked
        if (d.size() >= 18) {
          Reply(Bytes().U16(7).U32(c_.own_id).U16(LoadU16(d.data() + 16)).U16(LoadU16(d.data() + 14)).U32(9).U32(1).U16(3));
        }
        break;
      default:
        break;
    }
  }
  void Reply(const Bytes& b) { sock_.SendTo(b.b, client_port_); }

  CAppMatchingClient& c_;
  RawUdp sock_;
  uint16_t client_port_ = 0;
  uint16_t boot_seq_ = 0;
};

}  // namespace net_test
