// libcurl's connect-only mode under the game's HTTP client.
#include "platform/net/Http.h"

#include <curl/curl.h>
#include <poll.h>

#include <chrono>
#include <mutex>

#include "platform/net/Socket.h"

namespace plat::net {
namespace {

// Opens a TCP connection through libcurl and then moves raw bytes over it, leaving the request
// text and the reading of the answer to the caller. Open leaves a connected handle in curl_, which
// Send and Receive use; a failed Open leaves it null, so both then fail at once. When curl reports
// that it would block, they wait in poll for no longer than what is left until the deadline that
// Open set.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The name is also pasted into a colon-separated resolve entry, where a ":" inside it would shift
// the fields. 253 characters is the longest DNS name in text form.
bool IsPlainHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

CURL* Handle(void* p) { return static_cast<CURL*>(p); }

}  // namespace

HttpConnection::~HttpConnection() { Close(); }

// Zero or negative once the time is up; the steady clock keeps changes of the wall clock out of
// it.
int64_t HttpConnection::RemainingMs() const { return deadline_ms_ - NowMs(); }

int HttpConnection::Open(const std::string& host, uint16_t port, uint32_t time_limit_ms) {
  Close();
  static std::once_flag once;
  // Global initialisation must not run twice at once, so the first caller does it and others wait.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!IsPlainHostName(host)) return kNotResolved;
  // Set before the lookup, so connecting uses up the same budget: of 5000 ms, a connect that takes
  // 1200 leaves 3800 for the waits that follow.
  deadline_ms_ = NowMs() + time_limit_ms;

  // A test resolver answers instead of the name server.
  curl_slist* pinned = nullptr;
  if (HasTestResolver()) {
    uint32_t ip = 0;
    if (!CurrentResolver().Resolve(host, &ip)) return kNotResolved;
    std::string entry = host + ":" + std::to_string(port) + ":" + FormatIPv4(ip);
    pinned = curl_slist_append(nullptr, entry.c_str());
  }

  CURL* c = curl_easy_init();
  if (!c) {
    curl_slist_free_all(pinned);
    return kNoSocket;
  }
  std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(c, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Zero would select curl's own long default, so it becomes 1 ms.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(time_limit_ms ? time_limit_ms : 1));
  if (pinned) curl_easy_setopt(c, CURLOPT_RESOLVE, pinned);
  CURLcode rc = curl_easy_perform(c);
  // curl reads the list during the perform, so it can go only now, and before the result is tested
  // so that failures free it too.
  curl_slist_free_all(pinned);
  if (rc != CURLE_OK) {
    curl_easy_cleanup(c);
    if (rc == CURLE_COULDNT_RESOLVE_HOST) return kNotResolved;
    if (rc == CURLE_OUT_OF_MEMORY || rc == CURLE_FAILED_INIT) return kNoSocket;
    return kConnectFailed;
  }
  curl_ = c;
  return kOk;
}

bool HttpConnection::WaitSocket(bool for_write) {
  curl_socket_t s = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(Handle(curl_), CURLINFO_ACTIVESOCKET, &s) != CURLE_OK ||
      s == CURL_SOCKET_BAD) {
    return false;
  }
  int64_t left = RemainingMs();
  if (left <= 0) return false;
  pollfd p{static_cast<int>(s), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
  int r = ::poll(&p, 1, static_cast<int>(left));
  // An error or hang-up on the socket also counts as ready; the next send or receive then reports
  // it.
  return r > 0;
}

int HttpConnection::Send(const void* data, size_t size) {
  if (!curl_) return kSendFailed;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    size_t sent = 0;
    CURLcode rc = curl_easy_send(Handle(curl_), p, size, &sent);
    if (rc == CURLE_AGAIN) {
      if (!WaitSocket(true)) return kSendFailed;
      continue;
    }
    if (rc != CURLE_OK) return kSendFailed;
    // curl may take only part: if 1000 of 3000 bytes went out, the next round offers the other
    // 2000.
    p += sent;
    size -= sent;
  }
  return kOk;
}

int HttpConnection::Receive(const std::function<bool(const char*, size_t)>& sink) {
  if (!curl_) return kReceiveFailed;
  char chunk[1024];
  for (;;) {
    size_t got = 0;
    CURLcode rc = curl_easy_recv(Handle(curl_), chunk, sizeof chunk, &got);
    if (rc == CURLE_AGAIN) {
      if (!WaitSocket(false)) return kReceiveFailed;
      continue;
    }
    if (rc != CURLE_OK) return kReceiveFailed;
    // Success with no bytes means the server closed the connection, which is the normal end of an
    // answer.
    if (got == 0) return kOk;
    if (!sink(chunk, got)) return kReceiveFailed;
  }
}

void HttpConnection::Close() {
  if (curl_) curl_easy_cleanup(Handle(curl_));
  curl_ = nullptr;
}

}  // namespace plat::net
