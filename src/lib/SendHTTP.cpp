// HTTP/1.0 GET over a connect-only connection: the request text is ours, and the answer
// is parsed raw, so the status line, the empty line and the address line are read here.
#include "lib/SendHTTP.h"

#include <cstring>

#include "lib/TextScan.h"

namespace lib {

// Fetches one page over HTTP/1.0 and takes the value after a fixed key out of the reply.
// HttpGetRemoteAddr runs the steps in order: SetGet and Build make the request text, Open stores
// pointers to both data objects and connects, Send writes, Receive fills the buffer, and only then
// are the status and body parsed. Send and Receive use the pointers from Open, so it must come
// first and both objects must outlive the exchange.
uint16_t SendHTTP::port = 80;
uint32_t SendHTTP::time_limit_ms = SendHTTP::kTimeLimitMs;

void SendHTTPData::SetGet(const char* h, const char* path) {
  method = 0;
  host = h ? h : "";
  request = "GET ";
  request += path ? path : "";
}

int SendHTTPData::Build() {
  if (method != 0) return -1;
  // Appends to the text SetGet began, so each Build needs a fresh SetGet before it.
  request += " HTTP/1.0\n";
  request += "Host: ";
  request += host;
  request += "\n\n";
  return 0;
}

void RecvHTTPData::Prepare(size_t chunk_size, size_t growth) {
  chunk_size_ = chunk_size;
  data_.clear();
  data_.reserve(growth);
}

int RecvHTTPData::Append(const char* bytes, size_t n) {
  // Compared by subtraction so that a huge n cannot overflow a sum. The difference cannot go below
  // zero, because this test keeps the stored size at 65536 or less.
  if (n > kMaxData - data_.size()) return -1;
  data_.append(bytes, n);
  return 100;
}

bool RecvHTTPData::ParseStatus(int* status) const { return ParseHttpStatus(Data(), Size(), status); }

const char* RecvHTTPData::FindBody(size_t* remaining) const {
  return FindHttpBody(Data(), Size(), remaining);
}

int SendHTTP::Open(SendHTTPData* request, RecvHTTPData* response) {
  request_ = request;
  response_ = response;
  return conn_.Open(request->host, port, time_limit_ms);
}

int SendHTTP::Send() {
  int r = conn_.Send(request_->request.data(), request_->request.size());
  // A failed send ends the exchange here; after a good one the connection stays open for Receive.
  if (r != 0) conn_.Close();
  return r;
}

int SendHTTP::Receive() {
  int r = conn_.Receive([this](const char* p, size_t n) { return response_->Append(p, n) == 100; });
  conn_.Close();
  return r;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool ParseHttpStatus(const char* text, size_t length, int* status) {
  *status = 0;
  if (!text) return false;
  size_t i = 0;
  // First token: "HTTP/" and its version, which is not used.
  while (i < length && !IsBlank(text[i]) && !IsLineEnd(text[i])) ++i;
  // The length test comes first so that memcmp stays inside a short text.
  if (i < 5 || std::memcmp(text, "HTTP/", 5) != 0) return false;
  while (i < length && IsBlank(text[i])) ++i;
  int value = 0;
  size_t digits = 0;
  // Four digits at most keep value below 10000; a fifth digit then fails the test after the loop.
  while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 4) {
    value = value * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || (i < length && !IsBlank(text[i]) && !IsLineEnd(text[i]))) return false;
  *status = value;
  // A well-formed 404 still puts 404 into status but returns false.
  return value == 200;
}

const char* FindHttpBody(const char* text, size_t length, size_t* remaining) {
  *remaining = 0;
  if (!text) return nullptr;
  int line_ends = 0;
  size_t i = 0;
  while (i < length) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b == '\n' || b == '\r') {
      // CR LF counts as one line end. In "a\r\n\r\nb" i goes 1, 3, 5, and the body is the one byte
      // at 5.
      i += (b == '\r' && i + 1 < length && text[i + 1] == '\n') ? 2 : 1;
      if (++line_ends == 2) {
        *remaining = length - i;
        return text + i;
      }
      continue;
    }
    line_ends = 0;
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && i + 1 < length) {
      auto t = static_cast<uint8_t>(text[i + 1]);
      // A lead byte followed by CR or LF is no pair, so that line end still counts.
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return nullptr;
}

int HttpGetRemoteAddr(const char* host, const char* path, char (&address)[16]) {
  std::memset(address, 0, sizeof address);
  SendHTTPData request;
  request.SetGet(host, path);
  if (request.Build() != 0) return -1;
  RecvHTTPData response;
  SendHTTP http;
  if (http.Open(&request, &response) != 0) return -1;
  if (http.Send() != 0) return -1;
  response.PrepareDefault();
  if (http.Receive() != 0) return -1;
  int status = 0;
  if (!response.ParseStatus(&status)) return -1;
  size_t body_length = 0;
  const char* body = response.FindBody(&body_length);
  if (!body) return -1;
  char value[RecvHTTPData::kMaxData > 256 ? 256 : RecvHTTPData::kMaxData] = {};
  // The scan also succeeds on an empty value, hence the test of the first byte.
  if (!ScanFindRemoteAddr(body, static_cast<int32_t>(body_length), value, sizeof value) || !value[0]) {
    return -1;
  }
  // Longer values are cut to 15 bytes; shorter ones bring their zeros from the cleared array.
  std::memcpy(address, value, 15);
  address[15] = 0;
  return 0;
}

}  // namespace lib
