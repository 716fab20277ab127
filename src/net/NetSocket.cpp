// Address texts, name resolution and the UDP socket classes of the network code.
#include "net/NetSocket.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "lib/SendHTTP.h"
#include "lib/TextScan.h"

namespace net {

// Turns address and port texts into values, finds this machine's local and public addresses, and
// wraps the platform's UDP socket with the network error codes. ParseDottedQuad is the one gate
// for numeric addresses: formatting, resolving and the public lookup all go through it. Received
// datagrams land in CUDPReadData, whose Read fills the buffer and whose ReadBytes then takes it
// apart in order. CUDPSocket2 adds a receive thread that has to end before its socket is closed.
const char kPublicAddressFile[] = "./net/_PublicAddress.txt";

// True means the file could be loaded, even if it held no token; the strings are then empty. The
// buffer is read up to its first zero byte, so it has to be terminated.
bool ReadFirstTwoTokens(const char* path, std::string* first, std::string* second) {
  first->clear();
  second->clear();
  uint8_t* bytes = LoadWholeFile(path);
  if (!bytes) return false;
  std::string text(reinterpret_cast<const char*>(bytes));
  FreeBuffer(bytes);
  auto len = static_cast<int32_t>(text.size());
  char token[256];
  int32_t pos = lib::ScanToken(text.data(), len, 0, token, sizeof token);
  *first = token;
  if (first->empty()) return true;
  lib::ScanToken(text.data(), len, pos, token, sizeof token);
  *second = token;
  return true;
}

void CWinSockLib::LoadPublicAddressEndpoint() {
  std::string host, path;
  // The result can be ignored: without a file both strings are empty, and LookupPublicIP then
  // returns false.
  ReadFirstTwoTokens(kPublicAddressFile, &host, &path);
  SetPublicAddressEndpoint(host, path);
}

CWinSockLib::CWinSockLib() {
  endpoint_host.reserve(128);
  endpoint_path.reserve(128);
}

// The instance is built on the first call, so static initializers elsewhere can call this before
// the reference below is bound.
CWinSockLib& InitWinSockLibGlobal() {
  static CWinSockLib instance;
  return instance;
}
CWinSockLib& WinSockLib = InitWinSockLibGlobal();

bool CWinSockLib::ReadComputerName() {
  std::memset(computer_name, 0, sizeof computer_name);
  return plat::net::HostName(computer_name, sizeof computer_name);
}

bool CWinSockLib::GetLocalIP() {
  // Cleared first, so after a failure the text is empty and GetLocalAddressValue gives 0.
  std::memset(local_address, 0, sizeof local_address);
  uint32_t ip = 0;
  if (!plat::net::FirstInterfaceIPv4(&ip)) return false;
  std::snprintf(local_address, sizeof local_address, "%s", plat::net::FormatIPv4(ip).c_str());
  return true;
}

namespace {

// First group in the lowest byte: the same bytes as a network-order address.
uint32_t AddressValue(const char* text) {
  char groups[4][4];
  if (!ParseDottedQuad(text, &groups)) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(std::atoi(groups[i])) << (8 * i);
  return v;
}

}  // namespace

uint32_t CWinSockLib::GetGlobalAddressValue() const { return AddressValue(global_address); }
uint32_t CWinSockLib::GetLocalAddressValue() const { return AddressValue(local_address); }

void CWinSockLib::SetPublicAddressEndpoint(const std::string& host, const std::string& path) {
  endpoint_host = host;
  endpoint_path = path;
}

bool CWinSockLib::LookupPublicIP() {
  std::memset(global_address, 0, sizeof global_address);
  char address[16] = {};
  if (endpoint_host.empty() || endpoint_path.empty()) return false;
  if (lib::HttpGetRemoteAddr(endpoint_host.c_str(), endpoint_path.c_str(), address) != 0) return false;
  // The endpoint's text is outside input: an answer that is no address is no answer.
  if (!ParseDottedQuad(address)) return false;
  std::memcpy(global_address, address, sizeof global_address);
  global_address[15] = 0;
  return true;
}

// Accepts exactly four groups of one to three digits, each at most 255, with nothing before or
// after. Leading zeros are allowed, so padded addresses pass. The groups are optional and are
// written only on success.
bool ParseDottedQuad(const char* text, char (*groups)[4][4]) {
  if (!text) return false;
  const char* p = text;
  char local[4][4];
  for (int g = 0; g < 4; ++g) {
    int digits = 0;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      // Tested before the digit is stored, which keeps a group within its four bytes including the
      // terminator.
      if (++digits > 3) return false;
      local[g][digits - 1] = *p;
      value = value * 10 + (*p - '0');
      ++p;
    }
    if (digits == 0 || value > 255) return false;
    local[g][digits] = 0;
    if (g < 3) {
      if (*p != '.') return false;
      ++p;
    }
  }
  if (*p != 0) return false;
  if (groups) std::memcpy(*groups, local, sizeof local);
  return true;
}

namespace {

bool FormatGroups(const char* text, char* out, size_t out_size, const char* format) {
  char groups[4][4];
  if (!ParseDottedQuad(text, &groups)) return false;
  // atoi reads each group as decimal, so 010 means 10 and not octal 8; padded addresses depend on
  // this.
  std::snprintf(out, out_size, format, std::atoi(groups[0]), std::atoi(groups[1]),
                std::atoi(groups[2]), std::atoi(groups[3]));
  return true;
}

}  // namespace

bool NormalizeAddressText(const char* text, char* out, size_t out_size) {
  return FormatGroups(text, out, out_size, "%d.%d.%d.%d");
}

bool FormatAddressText3(const char* text, char* out, size_t out_size) {
  return FormatGroups(text, out, out_size, "%03d.%03d.%03d.%03d");
}

// Numeric text is converted directly and only other text goes to the resolver. The output is
// written only on success.
uint32_t ResolveAddress(const char* text, uint32_t* ip_net) {
  if (!text) return kNetErrResolve;
  char normal[16];
  if (NormalizeAddressText(text, normal, sizeof normal)) {
    uint32_t v = AddressValue(normal);
    if (v == 0xFFFFFFFFu) return kNetErrResolve;
    *ip_net = v;
    return 0;
  }
  uint32_t ip = 0;
  if (!plat::net::CurrentResolver().Resolve(text, &ip)) return kNetErrResolve;
  *ip_net = ip;
  return 0;
}

// A numeric address passes only if a reverse lookup succeeds, a name only if it resolves.
bool LookUpHostCheckAddress(const char* text) {
  if (!text) return false;
  char normal[16];
  if (NormalizeAddressText(text, normal, sizeof normal)) {
    const uint32_t v = AddressValue(normal);
    return v != 0xFFFFFFFFu && plat::net::CurrentResolver().ReverseLookup(v);
  }
  uint32_t ip = 0;
  return plat::net::CurrentResolver().Resolve(text, &ip);
}

// Allows leading spaces and one sign, but nothing after the digits, so "46318 " fails. The output
// is 0 after a failure.
bool ParseDecimal(const char* text, int32_t* out) {
  *out = 0;
  if (!text) return false;
  while (*text == ' ') ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  if (*text < '0' || *text > '9') return false;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // One above INT32_MAX is let through so that -2147483648 can be read; without the minus sign
    // the later check refuses it. Stopping here also keeps long digit strings from overflowing v.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (*text != 0) return false;
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// 0 stands for bad text, for a value out of range such as 70000, and for a written 0 alike.
uint16_t PortFromText(const char* text) {
  int32_t v = 0;
  if (!ParseDecimal(text, &v) || v < 0 || v > 0xFFFF) return 0;
  return static_cast<uint16_t>(v);
}

uint32_t OpenUDPSocket(uint16_t port, plat::net::UdpSocket* out) {
  switch (out->Open(port)) {
    case plat::net::UdpSocket::OpenResult::kOk:
      return 0;
    case plat::net::UdpSocket::OpenResult::kCreateFailed:
      return kNetErrUdpSocket;
    default:
      return kNetErrUdpBind;
  }
}

CUDPSocket::~CUDPSocket() { socket_.Close(); }

bool CUDPSocket::Close() {
  bool was_open = socket_.IsOpen();
  socket_.Close();
  return was_open;
}

uint32_t CUDPSocket::SendTo(const void* data, size_t size, uint32_t ip_net, uint16_t port) {
  return socket_.SendTo(data, size, ip_net, port) == 0 ? 0 : kNetErrSend;
}

int CUDPSocket::RecvFrom(void* data, size_t size, size_t* length, uint32_t* ip_net,
                         uint16_t* port, int* error) {
  using R = plat::net::UdpSocket::RecvResult;
  switch (socket_.RecvFrom(data, size, length, ip_net, port, error)) {
    case R::kData:
      return kRecvData;
    case R::kEmpty:
      return kRecvEmpty;
    case R::kInterrupted:
      return kRecvInterrupted;
    case R::kReset:
      return kRecvReset;
    default:
      return kRecvError;
  }
}

// A derived class with its own ThreadBody must call Close in its own destructor, as
// CMatchingClientUDOSocket does: by the time this one runs, the derived part is gone.
CUDPSocket2::~CUDPSocket2() { CUDPSocket2::Close(); }

bool CUDPSocket2::Close() {
  bool was_open = socket_.IsOpen();
  // The order matters: wake a waiting receive, join the thread, and only then close the socket the
  // thread was using.
  socket_.Wake();
  thread_.Join();
  socket_.Close();
  return was_open;
}

uint32_t CUDPSocket2::StartThread() { return thread_.Start(this) ? 0 : kNetErrThread; }

void CUDPReadData::Reset() {
  read_position = 0;
  length = 0;
  buffer.assign(kBufferSize, 0);
}

int CUDPReadData::Read(CUDPSocket& socket) {
  if (buffer.size() < kBufferSize) buffer.assign(kBufferSize, 0);
  read_position = 0;
  length = 0;
  datagram_length = 0;
  int r = socket.RecvFrom(buffer.data(), buffer.size(), &datagram_length, &source_ip,
                          &source_port, &error);
  // datagram_length keeps the size the socket reported, while length is limited to the buffer, so
  // ReadBytes cannot run past it.
  length = static_cast<uint32_t>(datagram_length < buffer.size() ? datagram_length : buffer.size());
  return r;
}

bool CUDPReadData::ReadBytes(size_t n, void* out) {
  // Compares with what is left instead of adding to the position, so a huge n cannot wrap around.
  // With length 10 and position 8, a request for 4 fails and consumes nothing.
  if (n > length - read_position) return false;
  std::memcpy(out, buffer.data() + read_position, n);
  read_position += static_cast<uint32_t>(n);
  return true;
}

}  // namespace net
