// The HTTP client of the public-address lookup against a fake endpoint on 127.0.0.1: the
// request text, status and body parsing, the address line, and the bounds on time and
// size.
#include "lib/SendHTTP.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "net/NetSocket.h"
#include "net/NetTestPeers.h"

namespace {

TEST(HttpParse, Status) {
  // The code must be exactly three digits, so "2000" and "20x" fail, and a well-formed 404 is not
  // accepted either. The version may differ, several blanks may precede the code, and the line end
  // may be missing.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n", true},   {"HTTP/1.1 200\n", true},       {"HTTP/1.0 404 Not Found\n", false},
      {"HTTP/1.0 2000 OK\n", false},   {"FOO/1.0 200 OK\n", false},    {"", false},
      {"HTTP/1.0  200 OK", true},      {"HTTP/1.0 20x OK\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int status = 0;
    EXPECT_EQ(lib::ParseHttpStatus(c.text, std::strlen(c.text), &status), c.ok);
  }
}

TEST(HttpParse, BodyAfterTheFirstEmptyLine) {
  struct Case {
    std::string text;
    // An empty body and no body are different results: a text that ends right after the empty line
    // gives "" with zero bytes left, while one without an empty line gives null.
    const char* body;  // null: none
  } cases[] = {
      {"HTTP/1.0 200 OK\nA: b\n\nbody", "body"},
      {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody", "body"},
      {"HTTP/1.0 200 OK\rA: b\r\rbody", "body"},
      {"HTTP/1.0 200 OK\r\n\r\n", ""},
      {"HTTP/1.0 200 OK\nA: b\n", nullptr},
      // Double-byte characters in a header are stepped over whole.
      {std::string("HTTP/1.0 200 OK\nA: \x82\xA0\x81\x40\n\nZ"), "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t left = 0;
    // The result points into the text itself and left counts the bytes from there to its end, so
    // the body is compared by length and not by a terminator.
    const char* body = lib::FindHttpBody(c.text.data(), c.text.size(), &left);
    if (!c.body) {
      EXPECT_EQ(body, nullptr);
      continue;
    }
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, left), c.body);
  }
}

TEST(HttpParse, RequestText) {
  lib::SendHTTPData r;
  // Without a target set by SetGet there is nothing to build.
  EXPECT_EQ(r.Build(), -1);
  r.SetGet("addr.test", "/ip.cgi");
  ASSERT_EQ(r.Build(), 0);
  // The request uses bare line feeds, and the empty line at its end is what FakeEndpoint::Serve
  // waits for.
  EXPECT_EQ(r.request, "GET /ip.cgi HTTP/1.0\nHost: addr.test\n\n");
}

// Serves one connection: reads the request, writes the answer, closes unless told to hold.
class FakeEndpoint {
 public:
  // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
  // back for port(). Listening starts before the constructor returns, so a client may connect
  // before the thread reaches accept. The thread is started last because Serve needs the listening
  // socket.
  FakeEndpoint(std::string answer, bool hold) : answer_(std::move(answer)), hold_(hold) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = net_test::Ip("127.0.0.1");
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The flag lets Serve leave its loops, and the join must come before the close because Serve
  // still uses the listening socket until it returns.
  ~FakeEndpoint() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // Call this only once the client has its answer: Serve fills the string on its own thread
  // without a lock, and finishes it before it sends.
  std::string request() const { return request_; }

 private:
  void Serve() {
    pollfd p{fd_, POLLIN, 0};
    // Waits up to 300 times 10 ms, about three seconds, and looks at the stop flag between the
    // waits, so a test that never connects does not hang in the destructor.
    for (int i = 0; i < 300 && !stop_ && ::poll(&p, 1, 10) == 0; ++i) {
    }
    if (stop_ || !(p.revents & POLLIN)) return;
    int c = ::accept(fd_, nullptr, nullptr);
    char buf[512];
    // With a one-second receive limit, a client that never finishes its request cannot hold up the
    // join for good.
    timeval tv{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (request_.find("\n\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    size_t sent = 0;
    while (sent < answer_.size() && !stop_) {
      // The client may stop reading early, as in the oversized case. MSG_NOSIGNAL turns the broken
      // connection into an error return where SIGPIPE would end the whole test program. A send may
      // also take only part of the answer, hence the running offset.
      ssize_t n = ::send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    while (hold_ && !stop_) ::usleep(1000);
    ::close(c);
  }

  std::string answer_;
  // When set, the connection stays open after the answer until the destructor runs, so the client
  // never sees the end of the data.
  bool hold_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string request_;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Points the client's static port and time limit at a test endpoint for one scope. The member
// initializers save the old values before the constructor body overwrites them, and the destructor
// puts them back for the tests that follow.
struct ScopedHttp {
  net_test::ScopedResolver names;
  uint16_t saved_port = lib::SendHTTP::port;
  uint32_t saved_limit = lib::SendHTTP::time_limit_ms;
  explicit ScopedHttp(uint16_t port) {
    names.resolver.table["addr.test"] = "127.0.0.1";
    lib::SendHTTP::port = port;
    // Keeps the endpoint that never closes from holding up the test for long.
    lib::SendHTTP::time_limit_ms = 500;
  }
  ~ScopedHttp() {
    lib::SendHTTP::port = saved_port;
    lib::SendHTTP::time_limit_ms = saved_limit;
  }
};

TEST(HttpGetRemoteAddr, AnswersOfTheEndpoint) {
  // The address line counts only in the body and only at the start of a line. A longer address is
  // cut to the 15 characters that fit before the terminator. "never closes" fails although the
  // full address was sent, since the client waits for the end of the data until its time runs out.
  struct Case {
    const char* name;
    std::string answer;
    bool hold;
    int result;
    const char* address;
  } cases[] = {
      {"LF", "HTTP/1.0 200 OK\nContent-Type: text/plain\n\nREMOTE_ADDR:203.0.113.5\n", false, 0, "203.0.113.5"},
      {"CR LF", "HTTP/1.0 200 OK\r\n\r\nHOST:x\r\nREMOTE_ADDR:\t198.51.100.7\r\n", false, 0, "198.51.100.7"},
      {"CR", "HTTP/1.0 200 OK\r\rREMOTE_ADDR:192.0.2.1\r", false, 0, "192.0.2.1"},
      {"cut to 15", "HTTP/1.0 200 OK\n\nREMOTE_ADDR:123.123.123.1234567\n", false, 0, "123.123.123.123"},
      {"not 200", "HTTP/1.0 500 Oops\n\nREMOTE_ADDR:203.0.113.5\n", false, -1, ""},
      {"mid-line", "HTTP/1.0 200 OK\n\nx REMOTE_ADDR:203.0.113.5\n", false, -1, ""},
      {"no body", "HTTP/1.0 200 OK\nREMOTE_ADDR:203.0.113.5\n", false, -1, ""},
      {"empty", "", false, -1, ""},
      {"never closes", "HTTP/1.0 200 OK\n\nREMOTE_ADDR:203.0.113.5\n", true, -1, ""},
      {"oversized", "HTTP/1.0 200 OK\n\n" + std::string(70000, 'x'), false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEndpoint server(c.answer, c.hold);
    ScopedHttp http(server.port());
    // Left unset on purpose of the check below: the failing cases expect "", so the function has
    // to write the buffer on failure too.
    char address[16];
    EXPECT_EQ(lib::HttpGetRemoteAddr("addr.test", "/ip", address), c.result);
    EXPECT_STREQ(address, c.address);
    if (c.result == 0) {
      EXPECT_EQ(server.request(), "GET /ip HTTP/1.0\nHost: addr.test\n\n");
    }
  }
}

TEST(HttpGetRemoteAddr, ConnectionFailures) {
  net_test::ScopedResolver names;
  lib::SendHTTPData request;
  request.SetGet("nowhere.test", "/");
  request.Build();
  lib::RecvHTTPData response;
  lib::SendHTTP http;
  // The resolver table has no entry for this name. Names that cannot be resolved give -200, and a
  // refused connect further down gives -202.
  EXPECT_EQ(http.Open(&request, &response), -200);
  request.SetGet("bad/host", "/");
  EXPECT_EQ(http.Open(&request, &response), -200);
  // A closed port on loopback refuses the connect.
  names.resolver.table["closed.test"] = "127.0.0.1";
  net_test::RawUdp port_holder;  // a port number with no TCP listener behind it
  uint16_t saved = lib::SendHTTP::port;
  lib::SendHTTP::port = port_holder.Port();
  request.SetGet("closed.test", "/");
  EXPECT_EQ(http.Open(&request, &response), -202);
  // Put back by hand, since this test does not use ScopedHttp. The EXPECT checks above do not
  // return early, so this line is reached even when they fail.
  lib::SendHTTP::port = saved;
}

TEST(LookupPublicIP, StoresTheAddressOrClearsIt) {
  struct Case {
    // Every value arrives in a well-formed 200 answer, so the rejections come from checking the
    // address itself: parts above 255, three parts instead of four, and a name.
    const char* value;
    bool found;
  } cases[] = {{"203.0.113.9", true}, {"999.999.999.999", false}, {"203.0.113", false}, {"localhost", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakeEndpoint server(std::string("HTTP/1.0 200 OK\n\nREMOTE_ADDR:") + c.value + "\n", false);
    ScopedHttp http(server.port());
    net::CWinSockLib lib;
    lib.SetPublicAddressEndpoint("addr.test", "/ip");
    EXPECT_EQ(lib.LookupPublicIP(), c.found);
    EXPECT_STREQ(lib.global_address, c.found ? c.value : "");
  }
  net_test::ScopedResolver names;
  net::CWinSockLib lib;
  lib.SetPublicAddressEndpoint("nowhere.test", "/ip");
  // A lookup that never reaches an endpoint must also leave the address empty.
  EXPECT_FALSE(lib.LookupPublicIP());
  EXPECT_STREQ(lib.global_address, "");
}

}  // namespace
