// The small socket layer of the network code: the holder of the machine's address texts,
// the IPv4 address text helpers, name resolution, the UDP socket classes with their
// receive thread, and the datagram read buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/Thread.h"
#include "net/NetErrors.h"
#include "platform/net/Socket.h"

namespace net {

class CWinSockLib {
 public:
  CWinSockLib();
  virtual ~CWinSockLib() = default;

  // The machine's name, at most 15 characters; false when it cannot be read.
  bool ReadComputerName();
  // The first up, non-loopback IPv4 interface as dotted text; false (text cleared) when
  // there is none.
  bool GetLocalIP();
  // First group in the lowest byte; 0 when the text does not parse.
  uint32_t GetGlobalAddressValue() const;
  uint32_t GetLocalAddressValue() const;
  void SetPublicAddressEndpoint(const std::string& host, const std::string& path);
  // Host and path from the endpoint file; none when it is missing (the lookup then fails
  // at once: no endpoint is built in).
  void LoadPublicAddressEndpoint();
  // The public address through the configured endpoint; false (text cleared) on failure.
  bool LookupPublicIP();

  std::string endpoint_host;
  std::string endpoint_path;
  char global_address[16] = "0.0.0.0";
  char local_address[16] = "0.0.0.0";
  char computer_name[16] = {};
};

// Where the public-address endpoint is configured: its first two tokens.
extern const char kPublicAddressFile[];  // "./net/_PublicAddress.txt"

// The first two tokens of a data file (packs first, then disk; "//" and "/* */" comments
// skipped); false when the file is missing.
bool ReadFirstTwoTokens(const char* path, std::string* first, std::string* second);

// The program's one instance.
CWinSockLib& InitWinSockLibGlobal();
extern CWinSockLib& WinSockLib;

// Four groups of 1 to 3 digits, each at most 255, separated by "." and nothing after;
// the group texts go to `groups` when it is given.
bool ParseDottedQuad(const char* text, char (*groups)[4][4] = nullptr);
// "%d.%d.%d.%d" of an accepted text.
bool NormalizeAddressText(const char* text, char* out, size_t out_size);
// "%03d.%03d.%03d.%03d" of an accepted text.
bool FormatAddressText3(const char* text, char* out, size_t out_size);
// A dotted text, or else a host name's first address; 0 or kNetErrResolve.
uint32_t ResolveAddress(const char* text, uint32_t* ip_net);
// A signed decimal number after optional leading blanks (the two-character settings texts
// right-align one digit behind a blank); false for anything else, or one beyond 32 bits.
bool ParseDecimal(const char* text, int32_t* out);
// Whether the own connection still reaches the name service: a dotted text must map back
// to a name, any other text to an address. It may wait long on a network that is down.
bool LookUpHostCheckAddress(const char* text);
// A decimal port text; 0 when it is no port number.
uint16_t PortFromText(const char* text);
// A datagram socket bound to any address and the port (0: any free port).
uint32_t OpenUDPSocket(uint16_t port, plat::net::UdpSocket* out);

class CSocketBase {
 public:
  virtual ~CSocketBase() = default;
};

class CUDPSocket : public CSocketBase {
 public:
  enum : int { kRecvData = 0, kRecvEmpty = 1, kRecvInterrupted = 2, kRecvReset = 3, kRecvError = 4 };

  ~CUDPSocket() override;
  // True when a socket was open.
  virtual bool Close();
  uint32_t SendTo(const void* data, size_t size, uint32_t ip_net, uint16_t port);
  // `length` is the datagram's whole length (larger than `size` when it did not fit).
  int RecvFrom(void* data, size_t size, size_t* length, uint32_t* ip_net, uint16_t* port,
               int* error = nullptr);

  plat::net::UdpSocket& socket() { return socket_; }
  bool IsOpen() const { return socket_.IsOpen(); }

 protected:
  plat::net::UdpSocket socket_;
};

class CUDPSocket2 : public CUDPSocket, public lib::CThreadOwner {
 public:
  // Subclasses close in their own destructor: the thread body must not outlive them.
  ~CUDPSocket2() override;
  // Wakes the receive, waits for the thread to end, then closes the socket.
  bool Close() override;
  // 0, or kNetErrThread.
  virtual uint32_t StartThread();

 private:
  lib::CBeginThreadEx thread_;
};

class CUDPReadData {
 public:
  static constexpr size_t kBufferSize = 2048;
  virtual ~CUDPReadData() = default;
  virtual void Reset();
  // One datagram into the buffer; the RecvFrom code. A datagram larger than the buffer
  // keeps its true length in `datagram_length`, so readers can refuse it.
  virtual int Read(CUDPSocket& socket);
  // n bytes at the read position when they are there.
  bool ReadBytes(size_t n, void* out);

  uint32_t read_position = 0;
  uint32_t length = 0;
  size_t datagram_length = 0;
  uint32_t source_ip = 0;
  uint16_t source_port = 0;
  int error = 0;
  std::vector<uint8_t> buffer;
};

}  // namespace net
