// Shared between the socket calls and the event watcher: a read or accept call makes its
// event possible again.
#pragma once

#include <cstdint>

#include "platform/net/Socket.h"

namespace plat::net {

void RearmEvents(SocketHandle s, uint32_t events);

}  // namespace plat::net
