// Address texts and name resolution, with a table resolver so no name server is asked.
#include <gtest/gtest.h>

#include "net/NetSocket.h"
#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"
#include "support/TempDir.h"

namespace {

// Each of the four groups needs one to three digits and a value up to 255, read as decimal: "010"
// is 10, not octal 8. "0001" is refused for its length although its value would fit.
TEST(NetAddress, ParseDottedQuad) {
  struct Case {
    const char* text;
    bool ok;
    const char* normal;
    const char* padded;
  } cases[] = {
      {"10.0.0.1", true, "10.0.0.1", "010.000.000.001"},
      {"010.000.000.001", true, "10.0.0.1", "010.000.000.001"},
      {"255.255.255.255", true, "255.255.255.255", "255.255.255.255"},
      {"256.1.1.1", false, nullptr, nullptr},
      {"1.2.3", false, nullptr, nullptr},
      {"1.2.3.4.5", false, nullptr, nullptr},
      {"1..2.3", false, nullptr, nullptr},
      {"1.2.3.4 ", false, nullptr, nullptr},
      {"0001.2.3.4", false, nullptr, nullptr},
      {"a.b.c.d", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(net::ParseDottedQuad(c.text), c.ok);
    // Holds the longest result exactly: twelve digits, three dots and the closing null make 16.
    char out[16] = {};
    EXPECT_EQ(net::NormalizeAddressText(c.text, out, sizeof out), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.normal);
    }
    EXPECT_EQ(net::FormatAddressText3(c.text, out, sizeof out), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.padded);
    }
  }
}

TEST(NetAddress, ResolveAddress) {
  net_test::ScopedResolver r;
  r.resolver.table["server.test"] = "127.0.0.5";
  // Refused dotted texts are tried as names.
  r.resolver.table["1.2.3.4 "] = "127.0.0.6";
  struct Case {
    const char* text;
    uint32_t code;
    const char* ip;
  } cases[] = {
      {"10.0.0.1", 0, "10.0.0.1"},
      {"010.000.000.001", 0, "10.0.0.1"},
      {"server.test", 0, "127.0.0.5"},
      {"1.2.3.4 ", 0, "127.0.0.6"},
      {"255.255.255.255", net::kNetErrResolve, nullptr},
      {"nowhere.test", net::kNetErrResolve, nullptr},
      {"256.1.1.1", net::kNetErrResolve, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t ip = 0;
    EXPECT_EQ(net::ResolveAddress(c.text, &ip), c.code);
    if (c.ip) {
      EXPECT_EQ(ip, net_test::Ip(c.ip));
    }
  }
}

TEST(NetAddress, AddressValuesPutTheFirstGroupLowest) {
  net::CWinSockLib lib;
  // This text also serves the last check, which needs something for the failed lookup to clear.
  std::snprintf(lib.global_address, sizeof lib.global_address, "1.2.3.4");
  EXPECT_EQ(lib.GetGlobalAddressValue(), 0x04030201u);
  std::snprintf(lib.local_address, sizeof lib.local_address, "bad");
  EXPECT_EQ(lib.GetLocalAddressValue(), 0u);
  // No endpoint configured: the lookup fails at once and leaves the text cleared.
  EXPECT_FALSE(lib.LookupPublicIP());
  EXPECT_STREQ(lib.global_address, "");
}

TEST(NetAddress, UdpSocketCloseEndsABlockedReceiveThread) {
  struct Sock : net::CUDPSocket2 {
    // The thread runs ThreadBody and writes result, both part of this derived type, so it has to
    // end before the base destructor runs. This also covers an ASSERT that leaves the test early.
    ~Sock() override { Close(); }
    uint32_t ThreadBody() override {
      uint8_t b[16];
      size_t n;
      uint32_t ip;
      uint16_t port;
      result = RecvFrom(b, sizeof b, &n, &ip, &port);
      return 0;
    }
    int result = -1;
  } s;
  ASSERT_EQ(net::OpenUDPSocket(0, &s.socket()), 0u);
  EXPECT_NE(s.socket().LocalPort(), 0);
  // Nothing sends to this port, so only Close can end the receive. The 10 ms pause gives the
  // thread time to block in it first.
  ASSERT_EQ(s.StartThread(), 0u);
  ::usleep(10000);
  EXPECT_TRUE(s.Close());
  // Reading result here relies on Close having waited for the thread to finish.
  EXPECT_EQ(s.result, net::CUDPSocket::kRecvInterrupted);
  EXPECT_FALSE(s.Close());
}

}  // namespace

namespace {

TEST(NetAddress, EndpointAndServerFilesGiveTheirFirstTwoTokens) {
  tvos_test::ScopedTempDir dir;
  net::CWinSockLib lib;
  lib.LoadPublicAddressEndpoint();
  EXPECT_EQ(lib.endpoint_host, "");
  // Covers a comment line to skip and a third token to ignore. The load before it, with no file,
  // had to leave the host empty.
  tvos_test::WriteFile("net/_PublicAddress.txt", "// where the address comes from\naddr.test /ip.cgi extra\n");
  lib.LoadPublicAddressEndpoint();
  EXPECT_EQ(lib.endpoint_host, "addr.test");
  EXPECT_EQ(lib.endpoint_path, "/ip.cgi");

  CAppMatchingClient client;
  std::string address, port;
  EXPECT_EQ(client.ReadMatchingServer(&address, &port), 0);
  // Here the comment shares a line with the address, and the tokens stand on two lines with CRLF
  // endings; neither may end up in the texts. The port stays text.
  tvos_test::WriteFile("net/_MatchingServer.txt", "/* server */ 127.0.0.1\r\n46320\r\n");
  EXPECT_EQ(client.ReadMatchingServer(&address, &port), 1);
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, "46320");
}

}  // namespace
