// The socket layer on loopback: window-message events with their re-enabling rules, UDP
// receive and wake-up, oversized datagrams, and the all-zero address.
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/window/Window.h"

namespace {

using namespace plat::net;

constexpr uint32_t kMsg = 0x8001;
// Addresses are passed in network byte order, hence the conversion.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Messages of the window within a bounded wait; stops early once `want` arrived.
std::vector<plat::WindowMessage> Pump(plat::Window& w, size_t want, int max_ms = 2000) {
  std::vector<plat::WindowMessage> out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (out.size() < want && std::chrono::steady_clock::now() < end) {
    plat::WindowMessage m;
    if (w.PollMessage(m)) {
      // Messages with other ids are taken off the queue and dropped, so they cannot be counted or
      // block the ones behind them.
      if (m.id == kMsg) out.push_back(m);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return out;
}

// The low 16 bits of lparam name the event; the bits above carry the error code, 0 for success.
uint32_t EventOf(const plat::WindowMessage& m) { return static_cast<uint32_t>(m.lparam) & 0xFFFF; }

// A connected client and server on loopback whose events all go to one window, so wparam is what
// tells the sockets apart. The destructor body closes the sockets before the window member is
// destroyed. A test that closes one early sets its member to kInvalidSocket, so the old handle is
// not closed again.
struct TcpPair {
  std::unique_ptr<plat::Window> w = plat::Window::CreateHeadless({});
  SocketHandle listener = kInvalidSocket, client = kInvalidSocket, server = kInvalidSocket;
  ~TcpPair() {
    CloseSocket(listener);
    CloseSocket(client);
    CloseSocket(server);
  }
  void Connect() {
    listener = CreateTcpSocket();
    // The accept event is asked for before the socket listens, so no connection can arrive
    // unannounced.
    ASSERT_TRUE(AsyncSelect(listener, w.get(), kMsg, kEventAccept));
    // Port 0 lets the system choose a free port, which LocalPort then returns for the client.
    ASSERT_TRUE(BindTcp(listener, 0));
    ASSERT_TRUE(Listen(listener, 0));
    client = CreateTcpSocket();
    ASSERT_TRUE(AsyncSelect(client, w.get(), kMsg, kEventRead | kEventConnect | kEventClose));
    // The full name is needed because the member function Connect hides the one in the namespace.
    ConnectResult r = plat::net::Connect(client, kLoopback, LocalPort(listener));
    // A connect that is still under way is fine here; its outcome arrives as the connect event.
    ASSERT_NE(r, ConnectResult::kFailed);
    // The accept and connect events may come in either order, so both are collected first and then
    // matched by socket.
    auto events = Pump(*w, 2);
    ASSERT_EQ(events.size(), 2u);
    bool saw_accept = false, saw_connect = false;
    for (auto& m : events) {
      if (EventOf(m) == kEventAccept && static_cast<SocketHandle>(m.wparam) == listener) saw_accept = true;
      if (EventOf(m) == kEventConnect && static_cast<SocketHandle>(m.wparam) == client) {
        saw_connect = (m.lparam >> 16) == 0;
      }
    }
    ASSERT_TRUE(saw_accept && saw_connect);
    server = Accept(listener, nullptr, nullptr);
    ASSERT_NE(server, kInvalidSocket);
    ASSERT_TRUE(AsyncSelect(server, w.get(), kMsg, kEventRead | kEventClose));
  }
};

TEST(PlatSocket, ReadEventWaitsForARecvAndCloseComesAfterTheData) {
  TcpPair p;
  p.Connect();
  const char a[] = "abcdefgh";
  ASSERT_EQ(Send(p.client, a, 8), 8);
  auto first = Pump(*p.w, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(EventOf(first[0]), kEventRead);
  EXPECT_EQ(static_cast<SocketHandle>(first[0].wparam), p.server);
  // More data before any read: no second read event.
  ASSERT_EQ(Send(p.client, a, 8), 8);
  // Nothing is expected, so the wait is kept to 100 ms instead of the full 2 seconds.
  EXPECT_TRUE(Pump(*p.w, 1, 100).empty());
  // A partial read re-enables the event for the rest.
  char buf[16];
  // 16 bytes are waiting and 4 are taken. The remaining 12 have to be announced again, although no
  // new data arrives.
  ASSERT_EQ(Recv(p.server, buf, 4), 4);
  auto again = Pump(*p.w, 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(EventOf(again[0]), kEventRead);
  // The peer closes; the close event waits for the rest of the data to be read.
  Shutdown(p.client);
  CloseSocket(p.client);
  p.client = kInvalidSocket;
  // (The client's own shut-down may be reported for the client socket; only the
  // server's events count here.)
  auto of_server = [&](std::vector<plat::WindowMessage> ms) {
    std::vector<plat::WindowMessage> out;
    for (auto& m : ms) {
      if (static_cast<SocketHandle>(m.wparam) == p.server) out.push_back(m);
    }
    return out;
  };
  // The 12 unread bytes hold back the close event, and their read event was already delivered
  // above.
  EXPECT_TRUE(of_server(Pump(*p.w, 2, 100)).empty());
  ASSERT_EQ(Recv(p.server, buf, 12), 12);
  std::vector<plat::WindowMessage> close;
  // A message for the client can use up one pump and be filtered out, so the wait is repeated up
  // to three times.
  for (int i = 0; i < 3 && close.empty(); ++i) close = of_server(Pump(*p.w, 1, 500));
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(EventOf(close[0]), kEventClose);
}

TEST(PlatSocket, ConnectToTheAllZeroAddressFails) {
  SocketHandle s = CreateTcpSocket();
  EXPECT_EQ(plat::net::Connect(s, 0, 1234), ConnectResult::kFailed);
  CloseSocket(s);
}

TEST(PlatSocket, ClosedSocketPostsNothingMore) {
  TcpPair p;
  p.Connect();
  // The number is kept for comparison only, because the member is reset after the close.
  SocketHandle closed = p.server;
  CloseSocket(p.server);
  p.server = kInvalidSocket;
  const char a[] = "abcd";
  Send(p.client, a, 4);
  // The client hears the close; the closed socket itself is never named again.
  for (auto& m : Pump(*p.w, 2, 100)) EXPECT_NE(static_cast<SocketHandle>(m.wparam), closed);
}

TEST(PlatUdp, DatagramsCarryTheirTrueLengthAndSource) {
  UdpSocket rx, tx;
  ASSERT_EQ(rx.Open(0), UdpSocket::OpenResult::kOk);
  ASSERT_EQ(tx.Open(0), UdpSocket::OpenResult::kOk);
  std::vector<uint8_t> big(1500, 7);
  ASSERT_EQ(tx.SendTo(big.data(), big.size(), kLoopback, rx.LocalPort()), 0);
  // An empty datagram is valid in UDP and is queued behind the large one.
  ASSERT_EQ(tx.SendTo(big.data(), 0, kLoopback, rx.LocalPort()), 0);
  uint8_t buf[1025];
  size_t len = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  // The buffer has room for 1025 bytes, yet the reported length is the datagram's full 1500, so a
  // caller can tell that it was cut.
  EXPECT_EQ(rx.RecvFrom(buf, sizeof buf, &len, &ip, &port, nullptr), UdpSocket::RecvResult::kData);
  EXPECT_EQ(len, 1500u);
  EXPECT_EQ(ip, kLoopback);
  EXPECT_EQ(port, tx.LocalPort());
  // This is the empty datagram, reported apart from data. With nothing queued the call would
  // block, as the next test shows.
  EXPECT_EQ(rx.RecvFrom(buf, sizeof buf, &len, &ip, &port, nullptr), UdpSocket::RecvResult::kEmpty);
}

TEST(PlatUdp, WakeEndsABlockedReceive) {
  UdpSocket rx;
  ASSERT_EQ(rx.Open(0), UdpSocket::OpenResult::kOk);
  // The start value differs from the expected one, so the check passes only if the thread really
  // stored its result.
  UdpSocket::RecvResult result = UdpSocket::RecvResult::kData;
  std::thread t([&] {
    uint8_t buf[16];
    size_t len;
    uint32_t ip;
    uint16_t port;
    result = rx.RecvFrom(buf, sizeof buf, &len, &ip, &port, nullptr);
  });
  // This gives the thread time to block in the receive before it is woken.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  rx.Wake();
  // The join also makes it valid to read the result, which the other thread writes without a lock.
  t.join();
  EXPECT_EQ(result, UdpSocket::RecvResult::kInterrupted);
  rx.Close();
}

TEST(PlatUdp, BindingAPortInUseFails) {
  UdpSocket a, b;
  ASSERT_EQ(a.Open(0), UdpSocket::OpenResult::kOk);
  EXPECT_EQ(b.Open(a.LocalPort()), UdpSocket::OpenResult::kBindFailed);
}

}  // namespace
