// The transport's result codes: 0 for success or one of these words.
#pragma once

#include <cstdint>

namespace net {

// Gives each kind of transport failure its own nonzero word with 0xFFFF in the upper half, so a
// caller can test against 0 and still tell a failed UDP socket (0xFFFF0008) from a failed UDP bind
// (0xFFFF0009).
constexpr uint32_t kNetErrTcpSocket = 0xFFFF0001;
constexpr uint32_t kNetErrAsyncSelect = 0xFFFF0002;
constexpr uint32_t kNetErrBind = 0xFFFF0003;
constexpr uint32_t kNetErrConnect = 0xFFFF0004;
constexpr uint32_t kNetErrListen = 0xFFFF0005;
constexpr uint32_t kNetErrResolve = 0xFFFF0006;
constexpr uint32_t kNetErrAccept = 0xFFFF0007;
constexpr uint32_t kNetErrUdpSocket = 0xFFFF0008;
constexpr uint32_t kNetErrUdpBind = 0xFFFF0009;
constexpr uint32_t kNetErrSend = 0xFFFF000B;
constexpr uint32_t kNetErrConnectPending = 0xFFFF000E;
constexpr uint32_t kNetErrThread = 0xFFFF000F;
constexpr uint32_t kNetErrKeepAliveLost = 0xFFFF0010;

}  // namespace net
