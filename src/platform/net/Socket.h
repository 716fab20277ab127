// IPv4 sockets in place of Winsock: non-blocking TCP with window-message events, UDP
// whose blocking receive a close can wake, name lookup behind a replaceable resolver and
// the machine's own interface address.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace plat::net {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Event bits of the socket message's low word (the Winsock numbers the game reads).
enum : uint32_t {
  kEventRead = 1,
  kEventAccept = 8,
  kEventConnect = 16,
  kEventClose = 32,
};

// Addresses are IPv4 in network byte order (as in a socket address); ports in host order.
std::string FormatIPv4(uint32_t ip_net);

// TCP. Sockets are non-blocking; sends never raise SIGPIPE.
SocketHandle CreateTcpSocket();
// Binds to any address; a listening socket reuses its port at once after a restart.
bool BindTcp(SocketHandle s, uint16_t port);
bool Listen(SocketHandle s, int backlog);
// The accepted socket (non-blocking) or kInvalidSocket; re-arms the accept event.
SocketHandle Accept(SocketHandle s, uint32_t* peer_ip_net, uint16_t* peer_port);
enum class ConnectResult { kDone, kInProgress, kFailed };
// The all-zero address is refused, as Windows does.
ConnectResult Connect(SocketHandle s, uint32_t ip_net, uint16_t port);
// Bytes sent, or -1.
int64_t Send(SocketHandle s, const void* data, size_t size);
// Bytes received, 0 once the peer closed, -1 when nothing is there or on an error. Every
// call re-arms the read event, so a message reader that takes part of the data gets
// another event for the rest.
int64_t Recv(SocketHandle s, void* data, size_t size);
void Shutdown(SocketHandle s);
// Closes the socket and cancels its events.
void CloseSocket(SocketHandle s);
uint16_t LocalPort(SocketHandle s);

// Posts message `message` to the window for the socket's events (wparam the socket,
// lparam the event in the low word and the error in the high word). As with Winsock, a
// read event is not repeated before the socket is read, and the close event comes only
// after the data before it was read. False when the socket is invalid.
bool AsyncSelect(SocketHandle s, Window* window, uint32_t message, uint32_t events);
void CancelAsyncSelect(SocketHandle s);

// UDP with a receive that blocks until a datagram comes or Wake is called.
class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  enum class OpenResult { kOk, kCreateFailed, kBindFailed };
  // Port 0 binds any free port.
  OpenResult Open(uint16_t port);
  bool IsOpen() const { return fd_ >= 0; }
  uint16_t LocalPort() const;
  // 0, or -1 when the send failed.
  int SendTo(const void* data, size_t size, uint32_t ip_net, uint16_t port);

  enum class RecvResult { kData, kEmpty, kInterrupted, kReset, kError };
  // One datagram; `length` is its whole length, also when it was larger than the buffer
  // (the copied part then is the buffer's size).
  RecvResult RecvFrom(void* data, size_t size, size_t* length, uint32_t* ip_net,
                      uint16_t* port, int* error);
  // Makes every waiting and later RecvFrom answer kInterrupted (safe from any thread).
  void Wake();
  // After the receiving thread has ended.
  void Close();

 private:
  int fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> woken_{false};
};

// Name lookup, IPv4 only. Tests install a table so that no name server is asked.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // The first IPv4 address of the name; false when it does not resolve.
  virtual bool Resolve(const std::string& name, uint32_t* ip_net) = 0;
  // True when the address has an entry of its own (a name it maps back to).
  virtual bool ReverseLookup(uint32_t ip_net) = 0;
};
Resolver& CurrentResolver();
// Null restores the system's resolver.
void SetResolver(Resolver* resolver);
// True when a test resolver is installed.
bool HasTestResolver();

// The first interface that is up, not loopback and has an IPv4 address (a Debian host
// name maps to loopback, so the name cannot be asked).
bool FirstInterfaceIPv4(uint32_t* ip_net);
// The machine's host name, cut to size - 1 bytes; false when it cannot be read.
bool HostName(char* out, size_t size);

}  // namespace plat::net
