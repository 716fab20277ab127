// The minimal HTTP/1.0 client of the public-address lookup: the request builder, the
// response buffer with its parsers, and the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Http.h"

namespace lib {

class SendHTTPData {
 public:
  virtual ~SendHTTPData() = default;
  void SetGet(const char* host, const char* path);
  // 0, or -1 when no method is set.
  int Build();

  int method = -1;  // -1 none, 0 GET
  std::string host;
  std::string request;
};

class RecvHTTPData {
 public:
  // The answer is refused beyond this many bytes (an endpoint's answer is a few lines).
  static constexpr size_t kMaxData = 64 * 1024;

  virtual ~RecvHTTPData() = default;
  virtual void Prepare(size_t chunk_size, size_t growth);
  virtual void PrepareDefault() { Prepare(1024, 1024); }
  virtual void Clear() { data_.clear(); }
  // 100 to go on, -1 when the answer would grow past kMaxData.
  virtual int Append(const char* bytes, size_t n);
  virtual bool ParseStatus(int* status) const;
  virtual const char* FindBody(size_t* remaining) const;
  const char* Data() const { return data_.data(); }
  size_t Size() const { return data_.size(); }

 private:
  std::string data_;
  size_t chunk_size_ = 1024;
};

class SendHTTP {
 public:
  // The whole exchange of one lookup, connect to close.
  static constexpr uint32_t kTimeLimitMs = 5000;

  virtual ~SendHTTP() { conn_.Close(); }
  // -200 not resolved, -201 no socket, -202 connect failed; 0.
  int Open(SendHTTPData* request, RecvHTTPData* response);
  virtual int Send();
  // Until the server closes; -400 on an error, the time limit or an oversized answer.
  virtual int Receive();

  // Port 80; tests point it at their own endpoint.
  static uint16_t port;
  static uint32_t time_limit_ms;

 private:
  plat::net::HttpConnection conn_;
  SendHTTPData* request_ = nullptr;
  RecvHTTPData* response_ = nullptr;
};

// The first token must start the answer; the second is the status number. True for 200.
bool ParseHttpStatus(const char* text, size_t length, int* status);
// The byte after the first empty line (LF, CR LF or a lone CR each end a line), or null.
const char* FindHttpBody(const char* text, size_t length, size_t* remaining);
// The whole lookup into a 16-byte address text; 0, or -1 on any failure.
int HttpGetRemoteAddr(const char* host, const char* path, char (&address)[16]);

}  // namespace lib
