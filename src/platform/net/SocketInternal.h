// Shared between the socket calls and the event watcher: a read or accept call makes its
// event possible again.
#pragma once

#include <cstdint>

#include "platform/net/Socket.h"

namespace plat::net {

// Beyond the event bits: the socket now listens; a connect was started.
constexpr uint32_t kEventListen = 0x10000;
constexpr uint32_t kEventConnectStarted = 0x20000;

void RearmEvents(SocketHandle s, uint32_t events);

}  // namespace plat::net
