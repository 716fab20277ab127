// A raw TCP exchange with a web server on libcurl in connect-only mode: curl resolves and
// connects with time-outs, and the caller writes its own request text and reads the
// whole raw answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plat::net {

class HttpConnection {
 public:
  // Results in the numbering of the game's HTTP client.
  enum : int {
    kOk = 0,
    kNotResolved = -200,
    kNoSocket = -201,
    kConnectFailed = -202,
    kSendFailed = -300,
    kReceiveFailed = -400,
  };

  HttpConnection() = default;
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Host names are letters, digits, "." and "-" only; anything else is refused before
  // it can reach a URL. The whole exchange, from here to the end of Receive, is bounded
  // by time_limit_ms.
  int Open(const std::string& host, uint16_t port, uint32_t time_limit_ms);
  int Send(const void* data, size_t size);
  // Feeds every received piece to the sink until the server closes; the sink answers
  // false to stop (too much data), which fails the receive.
  int Receive(const std::function<bool(const char*, size_t)>& sink);
  void Close();
  bool IsOpen() const { return curl_ != nullptr; }

 private:
  // Waits until the socket is readable or writable; false when the time is up.
  bool WaitSocket(bool for_write);
  int64_t RemainingMs() const;

  void* curl_ = nullptr;
  int64_t deadline_ms_ = 0;
};

}  // namespace plat::net
