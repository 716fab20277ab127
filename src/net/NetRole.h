// The network role of this machine: 0 on the host, 1 on the client, -1 while no role is
// set. The host plays with pad 0 and the client with pad 1.
#pragma once

#include <cstdint>

// The transport's role field under the name the rest of the program reads.
extern int32_t& NetIsClient;
